#pragma once
// The chord tool's command handler: "tamrisk_set" sets the whole tool up in one call and
// answers with the key map description.
#include <cstddef>
#include <optional>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "engine/commands/command.hpp"
#include "engine/devices/tamrisk/library/tamrisk_state.hpp"
#include "engine/panel_snapshot.hpp"

namespace brovane {

// Claims "tamrisk_set" when the snapshot's plug-in id is "tamrisk".
CommandOutcome run_tamrisk_command(std::string_view name, const nlohmann::ordered_json& args, PanelSnapshot& snapshot);

namespace tamrisk {

// Applies the arguments to the map and the state in a fixed order of fields; the first
// field that does not read ends it with its message (what earlier fields wrote stays).
OrMessage<std::monostate> tamrisk_set_command(const nlohmann::ordered_json& args, ParamMap& params,
                                              TamriskState& state);

// Stores the value under row `row`'s id, clamped to the row's range; an index past the
// rows changes nothing.
void set_tamrisk_param(ParamMap& params, std::size_t row, double value);

// "Drop 2", "drop-2" and "CLOSE": the index 0 .. 7 of producer, close, open, spread,
// drop2, drop3, shell, quartal.
OrMessage<std::size_t> parse_voicing_name(std::string_view text);

// "Up-Down": the index 0 .. 6 of off, up, down, updown, random, chord, pattern.
std::optional<std::size_t> match_arp_mode(std::string_view text);

}  // namespace tamrisk
}  // namespace brovane
