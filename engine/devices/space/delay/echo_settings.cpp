/*
 * Maps parameter keys to EchoSettings members in one table and passes it, with the caller's rows,
 * to the shared row reader.
 */
#include "engine/devices/space/delay/echo_settings.hpp"

#include "engine/devices/row_settings.hpp"

namespace brovane {
namespace {

// read_echo_settings reaches the members only through this table, so a member added to
// EchoSettings needs an entry here to be read from the map.
constexpr RowField<EchoSettings> kEchoSettingsFields[] = {
    {"time_ms", &EchoSettings::time_ms},       {"sync", &EchoSettings::sync},
    {"feedback", &EchoSettings::feedback},     {"ping_pong", &EchoSettings::ping_pong},
    {"low_cut", &EchoSettings::low_cut},       {"high_cut", &EchoSettings::high_cut},
    {"mix", &EchoSettings::mix},               {"style", &EchoSettings::style},
    {"feel", &EchoSettings::feel},             {"saturation", &EchoSettings::saturation},
    {"wobble", &EchoSettings::wobble},         {"duck", &EchoSettings::duck},
    {"width", &EchoSettings::width},           {"heads", &EchoSettings::heads},
};

}  // namespace

std::span<const ParamSpec> echo_rows() { return device_rows("delay"); }

EchoSettings read_echo_settings(const ParamMap& params, std::span<const ParamSpec> rows) {
  return read_row_settings(params, rows, kEchoSettingsFields);
}

}  // namespace brovane
