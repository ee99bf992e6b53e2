/*
 * Reads a parameter map into a RetroSettings through the shared row reader, using a table that
 * ties each key to its float field.
 */
#include "engine/devices/colour/retro/retro_settings.hpp"

#include "engine/devices/row_settings.hpp"

namespace brovane {
namespace {

// The struct has no default values of its own, so a new field needs an entry here to be read; the
// key must match the device row's spelling.
constexpr RowField<RetroSettings> kRetroSettingsFields[] = {
    {"noise", &RetroSettings::noise},
    {"noise_type", &RetroSettings::noise_type},
    {"wobble", &RetroSettings::wobble},
    {"wobble_rate_hz", &RetroSettings::wobble_rate_hz},
    {"distort", &RetroSettings::distort},
    {"digital", &RetroSettings::digital},
    {"bits", &RetroSettings::bits},
    {"rate_hz", &RetroSettings::rate_hz},
    {"space", &RetroSettings::space},
    {"magnetic", &RetroSettings::magnetic},
    {"tone", &RetroSettings::tone},
    {"magnitude", &RetroSettings::magnitude},
    {"mix", &RetroSettings::mix},
    {"output_db", &RetroSettings::output_db},
};

}  // namespace

std::span<const ParamSpec> retro_rows() { return device_rows("retro"); }

RetroSettings read_retro_settings(const ParamMap& params, std::span<const ParamSpec> rows) {
  return read_row_settings(params, rows, kRetroSettingsFields);
}

}  // namespace brovane
