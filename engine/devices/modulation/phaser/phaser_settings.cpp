/*
 * Links the phaser's parameter keys to the PhaserSettings fields they fill, so one table drives
 * the whole read from a parameter map.
 */
#include "engine/devices/modulation/phaser/phaser_settings.hpp"

#include "engine/devices/row_settings.hpp"

namespace brovane {
namespace {

// A new setting needs an entry here as well as a field. Spread is read in degrees; phaser_set
// converts it to cycles.
constexpr RowField<PhaserSettings> kPhaserFields[] = {
    {"stages", &PhaserSettings::stages},       {"rate_hz", &PhaserSettings::rate_hz},
    {"sync", &PhaserSettings::sync},           {"depth", &PhaserSettings::depth},
    {"feedback", &PhaserSettings::feedback},   {"center_hz", &PhaserSettings::center_hz},
    {"spread", &PhaserSettings::spread},       {"mix", &PhaserSettings::mix},
};

}  // namespace

std::span<const ParamSpec> phaser_rows() { return device_rows("phaser"); }

PhaserSettings read_phaser_settings(const ParamMap& params, std::span<const ParamSpec> rows) {
  return read_row_settings(params, rows, kPhaserFields);
}

}  // namespace brovane
