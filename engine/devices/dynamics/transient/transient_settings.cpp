/*
 * Looks up the rows of the "transient" device and fills the settings from a parameter map, through
 * a table that pairs a parameter key with the field it sets.
 */
#include "engine/devices/dynamics/transient/transient_settings.hpp"

#include "engine/devices/row_settings.hpp"

namespace brovane {
namespace {

constexpr RowField<TransientSettings> kTransientFields[] = {
    {"attack_db", &TransientSettings::attack_db},
    {"sustain_db", &TransientSettings::sustain_db},
};

}  // namespace

std::span<const ParamSpec> transient_rows() { return device_rows("transient"); }

TransientSettings read_transient_settings(const ParamMap& params, std::span<const ParamSpec> rows) {
  return read_row_settings(params, rows, kTransientFields);
}

}  // namespace brovane
