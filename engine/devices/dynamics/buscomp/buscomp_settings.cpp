/*
 * Fills BusCompressorSettings from a parameter map by way of a table that pairs each key with a
 * member pointer; the caller supplies the rows.
 */
#include "engine/devices/dynamics/buscomp/buscomp_settings.hpp"

#include "engine/devices/row_settings.hpp"

namespace brovane {
namespace {

// A field added to the struct needs its own entry here, since the reader passes on only the fields
// this table names.
constexpr RowField<BusCompressorSettings> kBuscompSettingsFields[] = {
    {"threshold_db", &BusCompressorSettings::threshold_db},
    {"ratio", &BusCompressorSettings::ratio},
    {"attack_ms", &BusCompressorSettings::attack_ms},
    {"release_s", &BusCompressorSettings::release_s},
    {"auto_release", &BusCompressorSettings::auto_release},
    {"makeup_db", &BusCompressorSettings::makeup_db},
    {"mix", &BusCompressorSettings::mix},
    {"sc_hpf_hz", &BusCompressorSettings::sc_hpf_hz},
};

}  // namespace

std::span<const ParamSpec> bus_compressor_rows() { return device_rows("buscomp"); }

BusCompressorSettings read_bus_compressor_settings(const ParamMap& params,
                                                   std::span<const ParamSpec> rows) {
  return read_row_settings(params, rows, kBuscompSettingsFields);
}

}  // namespace brovane
