#include "engine/devices/dynamics/compressor/compressor_settings.hpp"

#include <cmath>
#include <limits>
#include <string_view>

namespace brovane {
namespace {

// A row's map value as a 32-bit float; a missing key or a NaN takes the row's default.
float row_value(const ParamMap& params, std::string_view id) {
  double fallback = std::numeric_limits<double>::quiet_NaN();
  for (const ParamSpec& row : compressor_rows()) {
    if (row.id == id) fallback = row.default_value;
  }
  double v = param_or(params, id, fallback);
  if (std::isnan(v)) v = fallback;
  constexpr double kMax = std::numeric_limits<float>::max();
  if (v > kMax) return std::numeric_limits<float>::infinity();
  if (v < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

}  // namespace

std::span<const ParamSpec> compressor_rows() {
  static const std::span<const ParamSpec> rows = find_builtin_spec("compressor")->params;
  return rows;
}

CompressorSettings compressor_settings(const ParamMap& params) {
  CompressorSettings s;
  s.threshold_db = row_value(params, "threshold_db");
  s.ratio = row_value(params, "ratio");
  s.attack_ms = row_value(params, "attack_ms");
  s.release_ms = row_value(params, "release_ms");
  s.knee_db = row_value(params, "knee_db");
  s.makeup_db = row_value(params, "makeup_db");
  s.mix = row_value(params, "mix");
  s.range_db = row_value(params, "range_db");
  s.key_hpf_hz = row_value(params, "key_hpf_hz");
  s.key_listen = row_value(params, "key_listen") > 0.5f;
  return s;
}

CompressorSettings compressor_default_settings() { return compressor_settings(ParamMap{}); }

}  // namespace brovane
