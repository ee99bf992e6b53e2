/*
 * Fills FetSettings from a parameter map: the float settings go through a table that pairs each
 * row key with its member, so a new float setting needs an entry there.
 */
#include "engine/devices/dynamics/fet/fet_settings.hpp"

#include "engine/devices/row_settings.hpp"

namespace brovane {
namespace {

constexpr RowField<FetSettings> kFetSettingsFields[] = {
    {"input_db", &FetSettings::input_db},   {"output_db", &FetSettings::output_db},
    {"attack_us", &FetSettings::attack_us}, {"release_ms", &FetSettings::release_ms},
    {"ratio", &FetSettings::ratio},         {"mix", &FetSettings::mix},
};

}  // namespace

std::span<const ParamSpec> fet_rows() { return device_rows("fet"); }

FetSettings read_fet_settings(const ParamMap& params, std::span<const ParamSpec> rows) {
  FetSettings s = read_row_settings(params, rows, kFetSettingsFields);
  // Read apart from the table, whose members are floats; exactly 0.5 counts as off.
  s.all = row_value(params, rows, "all") > 0.5f;
  return s;
}

}  // namespace brovane
