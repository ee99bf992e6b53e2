/*
 * Fills GateSettings from a parameter map through one table pairing row keys with members. A
 * setting added to the struct needs an entry in the table, or the map's value never reaches it.
 */
#include "engine/devices/dynamics/gate/gate_settings.hpp"

#include "engine/devices/row_settings.hpp"

namespace brovane {
namespace {

constexpr RowField<GateSettings> kGateSettingsFields[] = {
    {"threshold_db", &GateSettings::threshold_db},
    {"range_db", &GateSettings::range_db},
    {"attack_ms", &GateSettings::attack_ms},
    {"hold_ms", &GateSettings::hold_ms},
    {"release_ms", &GateSettings::release_ms},
};

}  // namespace

std::span<const ParamSpec> gate_rows() { return device_rows("gate"); }

GateSettings read_gate_settings(const ParamMap& params, std::span<const ParamSpec> rows) {
  return read_row_settings(params, rows, kGateSettingsFields);
}

}  // namespace brovane
