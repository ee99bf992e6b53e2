/*
 * Fills the chorus's settings from a parameter map through one table that ties each row key to the
 * float member it sets, so a new setting needs an entry there besides its member.
 */
#include "engine/devices/modulation/chorus/chorus_settings.hpp"

#include "engine/devices/row_settings.hpp"

namespace brovane {
namespace {

constexpr RowField<ChorusSettings> kChorusSettingsFields[] = {
    {"rate_hz", &ChorusSettings::rate_hz},   {"depth_ms", &ChorusSettings::depth_ms},
    {"delay_ms", &ChorusSettings::delay_ms}, {"feedback", &ChorusSettings::feedback},
    {"mix", &ChorusSettings::mix},
};

}  // namespace

std::span<const ParamSpec> chorus_rows() { return device_rows("chorus"); }

ChorusSettings read_chorus_settings(const ParamMap& params, std::span<const ParamSpec> rows) {
  return read_row_settings(params, rows, kChorusSettingsFields);
}

}  // namespace brovane
