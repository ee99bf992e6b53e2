#pragma once
// What the command dispatcher needs of the monophonic synthesizer's sound library.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/commands/command.hpp"
#include "engine/panel_snapshot.hpp"

namespace brovane {

struct GlornFactoryNames {
  std::span<const std::string_view> names;  // the factory presets' names, bank order
  std::string_view unavailable;             // why the names are unknown; empty when they are known
};

// The names of the factory preset bank.
GlornFactoryNames glorn_factory_preset_names();

// "glorn_patch": picks a base sound ("preset", "category" or "init"), applies "params",
// "mods" and "pattern" to the snapshot and replies with a description of the sound.
CommandReply glorn_patch_command(const nlohmann::ordered_json& args, PanelSnapshot& snapshot);

// The synthesizer's state text for a sound loaded from a named preset: the compact JSON
// object {"preset": name}; none without a name.
std::optional<std::string> glorn_preset_entry_json(std::optional<std::string_view> name);

}  // namespace brovane
