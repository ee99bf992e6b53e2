#include "engine/devices/dynamics/limiter/limiter_settings.hpp"

#include <cmath>
#include <limits>
#include <string_view>

#include "engine/builtin_spec.hpp"

namespace brovane {
namespace {

// A map value as a 32-bit float (beyond the float range: an infinity).
float value_f32(const ParamMap& params, const ParamSpec& row) {
  double v = param_or(params, row.id, row.default_value);
  if (std::isnan(v)) v = row.default_value;
  constexpr double kMax = std::numeric_limits<float>::max();
  if (v > kMax) return std::numeric_limits<float>::infinity();
  if (v < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

}  // namespace

LimiterSettings limiter_settings(const ParamMap& params) {
  LimiterSettings s{};
  for (const ParamSpec& row : find_builtin_spec("limiter")->params) {
    const float v = value_f32(params, row);
    if (row.id == "gain_db") s.gain_db = v;
    if (row.id == "ceiling_db") s.ceiling_db = v;
    if (row.id == "release_ms") s.release_ms = v;
  }
  return s;
}

}  // namespace brovane
