/*
 * Fills the flanger's settings from a parameter map through one table of row keys and float
 * members. Values keep their row units here: flanger_set later turns spread from degrees into
 * cycles and through_zero into a switch at 0.5.
 */
#include "engine/devices/modulation/flanger/flanger_settings.hpp"

#include "engine/devices/row_settings.hpp"

namespace brovane {
namespace {

constexpr RowField<FlangerSettings> kFlangerFields[] = {
    {"delay_ms", &FlangerSettings::delay_ms}, {"rate_hz", &FlangerSettings::rate_hz},
    {"sync", &FlangerSettings::sync},         {"depth", &FlangerSettings::depth},
    {"feedback", &FlangerSettings::feedback}, {"through_zero", &FlangerSettings::through_zero},
    {"spread", &FlangerSettings::spread},     {"mix", &FlangerSettings::mix},
};

}  // namespace

std::span<const ParamSpec> flanger_rows() { return device_rows("flanger"); }

FlangerSettings read_flanger_settings(const ParamMap& params, std::span<const ParamSpec> rows) {
  return read_row_settings(params, rows, kFlangerFields);
}

}  // namespace brovane
