#pragma once
// The sounds index: the user's favourite sounds across every device and instance of the
// process, kept in settings folder / "sounds.json".
//
// Sound ids: "inst:" + device id, or "preset:" + device id + ":" + preset name.
// One library per process, loaded at the first command and never reloaded; one lock
// guards it, the file write included.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/commands/command.hpp"

namespace brovane {

// "sound_list" (reply {"items": [{"id": ...}, ...]}) and "sound_favorite" (arguments
// "id", "on" (default true); reply {"favorite": on, "id": id}); NotMine for other names.
CommandOutcome run_sound_command(std::string_view name, const nlohmann::ordered_json& args);

// Fills the library from a "sounds.json" file and records the path for later writes. An
// unreadable or malformed file leaves the lists as they are.
void load_sound_library(const std::filesystem::path& path);

// An id in the form in use: quorbin ids become glorn ids, and older preset names of the
// synthesizers are renamed.
std::string migrate_sound_id(std::string_view id);

// A copy of the favourites, oldest first.
std::vector<std::string> sound_favorites();
// The file the library was loaded from and is saved to; none before the first load.
std::optional<std::filesystem::path> sound_library_path();

}  // namespace brovane
