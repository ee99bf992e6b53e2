#pragma once
// The user preset store: one JSON file per preset under
// settings folder / "presets" / device folder, plus the favourites files of device panels.
//
// Nothing is kept in memory: every call reads the folders again. Writers (saves and the
// one-time quorbin migration) are serialised by one process-wide lock; every file is
// written under a unique temporary name and renamed into place, so a reader never sees
// a half-written preset and a failed save never loses the preset it would replace.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/or_message.hpp"
#include "engine/param_map.hpp"

namespace brovane {

struct UserPreset {
  std::string name;  // as the user typed it
  std::string type;  // the device word ("zarv", "glorn", "dolvek")
  std::string category;
  std::string about;
  std::vector<std::string> tags;
  ParamMap params;
  std::optional<std::string> state;  // the device's own state text
  // The file the preset was read from; empty for one that was not read from a file.
  // Not part of the file's content.
  std::filesystem::path file;
};

// Preset files larger than this are not read.
inline constexpr std::size_t kUserPresetMaxBytes = 16 * 1024 * 1024;

// The pretty JSON of a preset: keys in the order name, type, category, about, tags,
// params (ascending keys), state (null when none), two-space indentation, numbers in
// their shortest exact form with ".0" on whole values. Parameters whose value is not a
// finite number are left out (they could not be read back).
std::string user_preset_json(const UserPreset& preset);
// Reads a preset file's text: "name", "type" and "params" required; a key given twice
// (at any depth), a missing required key or a value of the wrong type fails; other keys
// are ignored.
std::optional<UserPreset> parse_user_preset(std::string_view text);

// settings folder / "presets" / preset_file_stem(device word), after the quorbin migration.
// Creates nothing.
std::filesystem::path preset_dir(std::string_view device_word);
// preset_dir(device word) / preset_file_stem(name) + ".json".
std::filesystem::path user_preset_path(std::string_view device_word, std::string_view name);

// Every readable preset of one device (or of all devices), sorted stably by type and then
// by lower-case name (byte order). Unreadable folders and files are skipped.
std::vector<UserPreset> list_user_presets(std::optional<std::string_view> device_word = std::nullopt);
// The first listed preset whose lower-cased name equals the trimmed, lower-cased name.
std::optional<UserPreset> find_user_preset(std::string_view device_word, std::string_view name);

// Writes the preset and answers the path written. Older files of the same preset (a name
// that differs in case, or in characters the stem maps away) are removed only after the
// new file is in place. Failures: "the preset needs a name", "could not create <dir>: ...",
// "could not write <file>: ...".
OrMessage<std::filesystem::path> save_user_preset(const UserPreset& preset);

// Adds "osc1_octave", "osc2_octave" and "osc3_octave" with the value 1 where missing.
void migrate_octave_keys(ParamMap& params);
// Moves the presets and favourites of the old id "quorbin" over to "glorn"; what cannot be
// moved stays and is tried again at the next call. Cheap when there is nothing to move.
void migrate_old_presets();

// settings folder / "presets" / (preset_file_stem(device word) + "-favourites.txt"), after the
// quorbin migration.
std::filesystem::path favourites_path(std::string_view device_word);
// The names of a favourites text: one per line, a "\r" before the "\n" dropped, blank
// lines skipped.
std::vector<std::string> parse_favourites(std::string_view text);
// The names joined by "\n", followed by one "\n".
std::string favourites_text(const std::vector<std::string>& names);

}  // namespace brovane
