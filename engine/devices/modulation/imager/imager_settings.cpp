/*
 * Maps parameter keys to ImagerSettings fields through one table, which the shared row reader uses
 * to fill the struct; a new setting needs an entry in that table to be read.
 */
#include "engine/devices/modulation/imager/imager_settings.hpp"

#include "engine/devices/row_settings.hpp"

namespace brovane {
namespace {

constexpr RowField<ImagerSettings> kImagerSettingsFields[] = {
    {"width", &ImagerSettings::width},
    {"mono_below", &ImagerSettings::mono_below},
    {"output_db", &ImagerSettings::output_db},
};

}  // namespace

std::span<const ParamSpec> imager_rows() { return device_rows("imager"); }

ImagerSettings read_imager_settings(const ParamMap& params, std::span<const ParamSpec> rows) {
  return read_row_settings(params, rows, kImagerSettingsFields);
}

}  // namespace brovane
