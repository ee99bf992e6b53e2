/*
 * Turns a parameter map into saturator settings: a table ties row ids to struct members for the
 * shared row reader, and the two settings outside that table are then read by hand. A separate
 * helper turns the float mode into a curve index.
 */
#include "engine/devices/colour/saturator/saturator_settings.hpp"

#include <cmath>

#include "engine/devices/row_settings.hpp"

namespace brovane {
namespace {

constexpr RowField<SaturatorSettings> kSaturatorFields[] = {
    {"drive_db", &SaturatorSettings::drive_db},   {"tone_hz", &SaturatorSettings::tone_hz},
    {"mix", &SaturatorSettings::mix},             {"output_db", &SaturatorSettings::output_db},
    {"tilt_db", &SaturatorSettings::tilt_db},     {"low_cut_hz", &SaturatorSettings::low_cut_hz},
    {"punish", &SaturatorSettings::punish},       {"oversample", &SaturatorSettings::oversample},
};

// A key read with its own fallback (NaN too).
float value_or(const ParamMap& params, std::string_view id, float fallback) {
  const double v = param_or(params, id, fallback);
  return std::isnan(v) ? fallback : static_cast<float>(v);
}

}  // namespace

std::span<const ParamSpec> saturator_rows() { return device_rows("saturator"); }

SaturatorSettings read_saturator_settings(const ParamMap& params, std::span<const ParamSpec> rows) {
  SaturatorSettings s = read_row_settings(params, rows, kSaturatorFields);
  // These assignments must follow the row read, which produces the whole struct.
  s.mode = value_or(params, "mode", 0.0f);
  s.auto_gain = value_or(params, "auto_gain", 0.0f);
  return s;
}

std::uint8_t saturator_mode_index(float mode) {
  const float m = std::round(mode);
  // The negated test also sends NaN to 0. Both bounds are settled before the cast, which is
  // undefined for values outside the integer's range.
  if (!(m > 0.0f)) return 0;
  return m >= 8.0f ? 8 : static_cast<std::uint8_t>(m);
}

}  // namespace brovane
