/*
 * Fills the settings struct from a parameter map through one table that ties row names to struct
 * fields.
 */
#include "engine/devices/dynamics/multiband/multiband_settings.hpp"

#include "engine/devices/row_settings.hpp"

namespace brovane {
namespace {

// The names are the link to the parameter rows, so renaming a row means changing its string here.
// A field added to MultibandSettings needs its own entry, since this table is all that
// read_row_settings is told about the struct.
constexpr RowField<MultibandSettings> kMultibandFields[] = {
    {"low_freq", &MultibandSettings::low_freq},
    {"high_freq", &MultibandSettings::high_freq},
    {"low_threshold_db", &MultibandSettings::low_threshold_db},
    {"low_ratio", &MultibandSettings::low_ratio},
    {"low_gain_db", &MultibandSettings::low_gain_db},
    {"mid_threshold_db", &MultibandSettings::mid_threshold_db},
    {"mid_ratio", &MultibandSettings::mid_ratio},
    {"mid_gain_db", &MultibandSettings::mid_gain_db},
    {"high_threshold_db", &MultibandSettings::high_threshold_db},
    {"high_ratio", &MultibandSettings::high_ratio},
    {"high_gain_db", &MultibandSettings::high_gain_db},
    {"attack_ms", &MultibandSettings::attack_ms},
    {"release_ms", &MultibandSettings::release_ms},
};

}  // namespace

std::span<const ParamSpec> multiband_rows() { return device_rows("multiband"); }

MultibandSettings read_multiband_settings(const ParamMap& params, std::span<const ParamSpec> rows) {
  return read_row_settings(params, rows, kMultibandFields);
}

}  // namespace brovane
