/*
 * Connects parameter names to settings members through one table, which the shared row reader
 * walks to fill the struct from a parameter map. A new setting needs both a struct member and an
 * entry here.
 */
#include "engine/devices/colour/bassenh/bassenh_settings.hpp"

#include "engine/devices/row_settings.hpp"

namespace brovane {
namespace {

constexpr RowField<BassEnhancerSettings> kBassenhFields[] = {
    {"freq", &BassEnhancerSettings::freq},
    {"harmonics", &BassEnhancerSettings::harmonics},
    {"bass_db", &BassEnhancerSettings::bass_db},
    {"output_db", &BassEnhancerSettings::output_db},
};

}  // namespace

std::span<const ParamSpec> bassenh_rows() { return device_rows("bassenh"); }

BassEnhancerSettings read_bassenh_settings(const ParamMap& params, std::span<const ParamSpec> rows) {
  return read_row_settings(params, rows, kBassenhFields);
}

}  // namespace brovane
