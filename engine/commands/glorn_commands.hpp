#pragma once
// The monophonic synthesizer's commands: "glorn_patch" changes the sound with a JSON patch
// and answers its description, "glorn_preset_save" stores it as a user preset; both keep
// the state text that names the preset in use.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/commands/command.hpp"
#include "engine/panel_snapshot.hpp"

namespace brovane {

// The state text for the preset in use: the compact object {"preset": name}; none without
// a name.
std::optional<std::string> write_glorn_state(std::optional<std::string_view> name);

// The preset name a state text holds: only a JSON object whose "preset" is text, with
// nothing but white space after it; anything else reads as none.
std::optional<std::string> read_glorn_state(const std::optional<std::string>& text);

// "glorn_patch": a user preset named by "preset" (without "category") first, then the
// factory bank, "init", "params", "mods" and "pattern"; the state text names the preset
// in use and the reply describes the sound. A fault leaves the snapshot as it was.
CommandReply glorn_patch_command(const nlohmann::ordered_json& args, PanelSnapshot& snapshot);

// "glorn_preset_save": saves the snapshot's sound as a user preset of type "glorn" under
// the trimmed "name" ("tags", "category" (stored lower-cased) and "about" optional),
// keeping only the parameters that differ from their defaults by more than 1e-9. A name
// equal to one of `factory_names` (trimmed, ASCII case ignored) is refused. On success
// the snapshot's state text names the new preset and the reply is
// {"saved": name, "type": "glorn", "file": path}.
CommandReply glorn_preset_save(const nlohmann::ordered_json& args, PanelSnapshot& snapshot,
                               std::span<const std::string_view> factory_names);

// "glorn_preset_save" (refusing the factory bank's names) and "glorn_patch" for a "glorn"
// editor; NotMine otherwise.
CommandOutcome glorn_command(std::string_view name, const nlohmann::ordered_json& args, PanelSnapshot& snapshot);

}  // namespace brovane
