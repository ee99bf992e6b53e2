/*
 * Fills OptoSettings from the parameter map through a table that pairs row keys with float fields,
 * plus one switch read on its own.
 */
#include "engine/devices/dynamics/opto/opto_settings.hpp"

#include "engine/devices/row_settings.hpp"

namespace brovane {
namespace {

constexpr RowField<OptoSettings> kOptoSettingsFields[] = {
    {"peak_reduction", &OptoSettings::peak_reduction},
    {"gain_db", &OptoSettings::gain_db},
    {"warmth", &OptoSettings::warmth},
    {"mix", &OptoSettings::mix},
};

}  // namespace

std::span<const ParamSpec> opto_rows() { return device_rows("opto"); }

OptoSettings read_opto_settings(const ParamMap& params, std::span<const ParamSpec> rows) {
  OptoSettings s = read_row_settings(params, rows, kOptoSettingsFields);
  // A bool, unlike the table's fields; exactly 0.5 reads as off.
  s.limit = row_value(params, rows, "limit") > 0.5f;
  return s;
}

}  // namespace brovane
