/*
 * Builds an AmpSettings from a parameter map, mostly through a key-to-field table, with cab and
 * level_db read separately.
 */
#include "engine/devices/colour/amp/amp_settings.hpp"

#include <cmath>

#include "engine/devices/row_settings.hpp"

namespace brovane {
namespace {

constexpr RowField<AmpSettings> kAmpFields[] = {
    {"model", &AmpSettings::model}, {"gain_db", &AmpSettings::gain_db},
    {"bass", &AmpSettings::bass},   {"mid", &AmpSettings::mid},
    {"treble", &AmpSettings::treble}, {"presence", &AmpSettings::presence},
};

}  // namespace

std::span<const ParamSpec> amp_rows() { return device_rows("amp"); }

AmpSettings read_amp_settings(const ParamMap& params, std::span<const ParamSpec> rows) {
  AmpSettings s = read_row_settings(params, rows, kAmpFields);
  s.cab = row_value(params, rows, "cab") > 0.5f;
  // row_value would answer a missing or NaN level with the row's default, so the key is checked
  // first and kAmpMissingLevelDb takes its place.
  const auto level = params.find(std::string_view("level_db"));
  const bool given = level != params.end() && !std::isnan(level->second);
  s.level_db = given ? row_value(params, rows, "level_db") : kAmpMissingLevelDb;
  return s;
}

}  // namespace brovane
