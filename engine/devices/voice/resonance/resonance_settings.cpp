/*
 * Ties the parameter keys of the suppressor to the float fields of ResonanceSettings, so that a
 * shared row reader can fill the whole record in one call.
 */
#include "engine/devices/voice/resonance/resonance_settings.hpp"

#include "engine/devices/row_settings.hpp"

namespace brovane {
namespace {

// Each key must match its row's spelling. ResonanceSettings has no default member values, so a
// field added there needs an entry here too.
constexpr RowField<ResonanceSettings> kResonanceFields[] = {
    {"depth_db", &ResonanceSettings::depth_db},
    {"sharpness", &ResonanceSettings::sharpness},
    {"selectivity", &ResonanceSettings::selectivity},
    {"low_hz", &ResonanceSettings::low_hz},
    {"high_hz", &ResonanceSettings::high_hz},
    {"attack_ms", &ResonanceSettings::attack_ms},
    {"release_ms", &ResonanceSettings::release_ms},
    {"stereo", &ResonanceSettings::stereo},
    {"delta", &ResonanceSettings::delta},
    {"mix", &ResonanceSettings::mix},
    {"output_db", &ResonanceSettings::output_db},
};

}  // namespace

std::span<const ParamSpec> resonance_rows() { return device_rows("resonance"); }

ResonanceSettings read_resonance_settings(const ParamMap& params, std::span<const ParamSpec> rows) {
  return read_row_settings(params, rows, kResonanceFields);
}

}  // namespace brovane
