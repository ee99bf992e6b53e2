/*
 * Looks up each drum kit setting by its parameter key and gathers them in one plain struct, which
 * drums_set can use without knowing the map.
 */
#include "engine/devices/instruments/drums/drums_settings.hpp"

#include "engine/devices/instruments/drums/pad_roles.hpp"
#include "engine/devices/row_settings.hpp"

namespace brovane {

std::span<const ParamSpec> drums_rows() { return device_rows("drums"); }

DrumsSettings read_drums_settings(const ParamMap& params, std::span<const ParamSpec> rows) {
  DrumsSettings s{};
  s.kit = row_value(params, rows, "kit");
  s.tune_st = row_value(params, rows, "tune_st");
  s.decay = row_value(params, rows, "decay");
  s.tone = row_value(params, rows, "tone");
  s.drive = row_value(params, rows, "drive");
  // The order of kDrumFamilyLevels must match the family numbers in PAD_ROLES, which later index
  // the gains made from these.
  for (std::size_t f = 0; f < s.family_db.size(); ++f) s.family_db[f] = row_value(params, rows, kDrumFamilyLevels[f]);
  s.gain_db = row_value(params, rows, "gain_db");
  return s;
}

}  // namespace brovane
