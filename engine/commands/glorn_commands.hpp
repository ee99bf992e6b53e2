#pragma once
// The monophonic synthesizer's commands, which the dispatcher handles itself.
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/commands/command.hpp"
#include "engine/panel_snapshot.hpp"

namespace brovane {

// "glorn_preset_save": saves the snapshot's sound as a user preset of type "glorn" under
// the trimmed "name" ("tags", "category" (stored lower-cased) and "about" optional),
// keeping only the parameters that differ from their defaults by more than 1e-9. A name
// equal to one of `factory_names` (trimmed, ASCII case ignored) is refused. On success
// the snapshot's state text names the new preset and the reply is
// {"saved": name, "type": "glorn", "file": path}.
CommandReply glorn_preset_save(const nlohmann::ordered_json& args, PanelSnapshot& snapshot,
                               std::span<const std::string_view> factory_names);

// "glorn_preset_save" and "glorn_patch" for a "glorn" editor; NotMine otherwise. The save
// is refused with the library's message while the factory names are unknown.
CommandOutcome run_glorn_command(std::string_view name, const nlohmann::ordered_json& args,
                                 PanelSnapshot& snapshot);

}  // namespace brovane
