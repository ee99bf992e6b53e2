#include "engine/devices/dynamics/limiter/limiter_settings.hpp"

#include <cmath>
#include <limits>

namespace brovane {
namespace {

// A row's map value as a 32-bit float.
float value_f32(const ParamMap& params, const ParamSpec& row) {
  double v = param_or(params, row.id, row.default_value);
  if (std::isnan(v)) v = row.default_value;
  constexpr double kMax = std::numeric_limits<float>::max();
  if (v > kMax) return std::numeric_limits<float>::infinity();
  if (v < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

}  // namespace

std::span<const ParamSpec> limiter_rows() {
  static const std::span<const ParamSpec> rows = find_builtin_spec("limiter")->params;
  return rows;
}

LimiterSettings limiter_settings(const ParamMap& params) {
  LimiterSettings s{};
  for (const ParamSpec& row : limiter_rows()) {
    const float v = value_f32(params, row);
    if (row.id == "gain_db") s.gain_db = v;
    if (row.id == "ceiling_db") s.ceiling_db = v;
    if (row.id == "release_ms") s.release_ms = v;
  }
  return s;
}

LimiterSettings limiter_default_settings() { return limiter_settings(ParamMap{}); }

}  // namespace brovane
