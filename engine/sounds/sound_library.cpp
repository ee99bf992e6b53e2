/*
 * Answers the two sound commands from one process-wide list of favourite ids and writes that list
 * back to disk after each change. A command takes the lock, loads the file if no path is recorded
 * yet, then reads or edits the list. Ids are migrated both when the file is read and when a
 * command brings one in, so comparisons see a single form. The helpers that take the library as a
 * parameter expect the caller to hold its mutex already.
 */
#include "engine/sounds/sound_library.hpp"

#include <algorithm>
#include <mutex>
#include <optional>
#include <system_error>

#include "engine/json/document.hpp"
#include "engine/json/writer.hpp"
#include "engine/presets/preset_names.hpp"
#include "platform/files.hpp"
#include "platform/folders.hpp"

namespace brovane {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kSoundsMaxBytes = 16 * 1024 * 1024;

struct SoundLibrary {
  std::mutex mutex;
  std::vector<std::string> favorites;
  std::vector<std::string> folders;  // passed through unchanged
  // Doubles as the loaded flag: once set, ensure_loaded does nothing more.
  std::optional<fs::path> path;
};

// Never destroyed: command threads may still use it while the process exits.
SoundLibrary& library() {
  static SoundLibrary& lib = *new SoundLibrary;
  return lib;
}

// A missing key or a value that is not an array gives an empty list, and elements that are not
// strings are skipped: ["a", 3, "b"] yields "a" and "b".
std::vector<std::string> strings_of(const nlohmann::ordered_json& doc, const char* key) {
  std::vector<std::string> out;
  if (!doc.is_object()) return out;
  const auto it = doc.find(key);
  if (it == doc.end() || !it->is_array()) return out;
  for (const auto& v : *it) {
    if (v.is_string()) out.push_back(v.get<std::string>());
  }
  return out;
}

void load_locked(SoundLibrary& lib, const fs::path& path) {
  // Recorded before the read, so a file that does not exist yet still counts as loaded and the
  // first save has a target.
  lib.path = path;
  const std::optional<std::string> text = platform::read_text_file(path, kSoundsMaxBytes);
  if (!text) return;
  json::Options options;
  options.max_bytes = kSoundsMaxBytes;
  options.duplicate_keys = json::DuplicateKeys::keep_last;  // a hand-edited file still loads
  json::Result<nlohmann::ordered_json> doc = json::parse(*text, options);
  if (!doc.ok()) return;
  std::vector<std::string> favorites = strings_of(*doc, "favorites");
  for (std::string& id : favorites) id = migrate_sound_id(id);
  // Reached only after a successful parse. From here both lists are replaced, so a document
  // without "favorites" leaves that list empty.
  lib.favorites = std::move(favorites);
  lib.folders = strings_of(*doc, "folders");
}

void ensure_loaded(SoundLibrary& lib) {
  if (!lib.path) load_locked(lib, platform::settings_dir() / "sounds.json");
}

std::string sounds_json(const SoundLibrary& lib) {
  json::Writer w(json::Style::pretty);
  w.begin_object();
  w.key("favorites");
  w.begin_array();
  for (const std::string& id : lib.favorites) w.string(id);
  w.end_array();
  w.key("folders");
  w.begin_array();
  for (const std::string& f : lib.folders) w.string(f);
  w.end_array();
  w.end_object();
  return w.take();
}

CommandReply sound_favorite(const nlohmann::ordered_json& args) {
  OrMessage<std::string> given = arg_str(args, "id");
  if (!given) return CommandReply::failure(given.message());
  // The stored ids were migrated on load, so the incoming one must be too, or the erase below
  // would miss its match.
  const std::string id = migrate_sound_id(given.value());
  bool on = true;
  // A value of "on" that is not a boolean is ignored and counts as true.
  if (const auto it = args.find("on"); it != args.end() && it->is_boolean()) on = it->get<bool>();

  SoundLibrary& lib = library();
  {
    std::lock_guard lock(lib.mutex);
    ensure_loaded(lib);
    // Erasing first keeps the id from appearing twice and moves a repeated favourite to the end:
    // with a, b, c stored, a turned on gives b, c, a, and a turned off gives b, c.
    std::erase(lib.favorites, id);
    if (on) lib.favorites.push_back(id);
    if (lib.path) {
      std::error_code ec;
      if (lib.path->has_parent_path()) fs::create_directories(lib.path->parent_path(), ec);
      (void)platform::replace_file(*lib.path, sounds_json(lib), ".json.tmp");  // failures are silent
    }
  }
  nlohmann::ordered_json reply = nlohmann::ordered_json::object();
  reply["favorite"] = on;
  reply["id"] = id;
  return CommandReply::success(std::move(reply));
}

CommandReply sound_list() {
  std::vector<std::string> favorites;
  {
    SoundLibrary& lib = library();
    std::lock_guard lock(lib.mutex);
    ensure_loaded(lib);
    // Copied under the lock so the reply can be built after it is released.
    favorites = lib.favorites;
  }
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  for (std::string& id : favorites) {
    nlohmann::ordered_json item = nlohmann::ordered_json::object();
    item["id"] = std::move(id);
    items.push_back(std::move(item));
  }
  nlohmann::ordered_json reply = nlohmann::ordered_json::object();
  reply["items"] = std::move(items);
  return CommandReply::success(std::move(reply));
}

}  // namespace

CommandOutcome run_sound_command(std::string_view name, const nlohmann::ordered_json& args) {
  if (name == "sound_list") return CommandOutcome::handled(sound_list());
  if (name == "sound_favorite") return CommandOutcome::handled(sound_favorite(args));
  return CommandOutcome::not_mine();
}

void load_sound_library(const fs::path& path) {
  SoundLibrary& lib = library();
  std::lock_guard lock(lib.mutex);
  load_locked(lib, path);
}

// The prefixes end in a colon, so only the exact device word matches. "preset:quorbin:X" becomes
// "preset:glorn:" plus the renamed X; an id that fits no case comes back unchanged.
std::string migrate_sound_id(std::string_view id) {
  constexpr std::string_view kQuorbinPreset = "preset:quorbin:";
  constexpr std::string_view kGlornPreset = "preset:glorn:";
  constexpr std::string_view kZarvPreset = "preset:zarv:";
  if (id == "inst:quorbin") return "inst:glorn";
  if (id.starts_with(kQuorbinPreset)) {
    return std::string(kGlornPreset) + rename_old_preset_more(id.substr(kQuorbinPreset.size()));
  }
  if (id.starts_with(kGlornPreset)) return std::string(kGlornPreset) + rename_old_preset_more(id.substr(kGlornPreset.size()));
  if (id.starts_with(kZarvPreset)) return std::string(kZarvPreset) + rename_old_preset(id.substr(kZarvPreset.size()));
  return std::string(id);
}

// Does not trigger a load, so the answer is empty until a command or load_sound_library has filled
// the list.
std::vector<std::string> sound_favorites() {
  SoundLibrary& lib = library();
  std::lock_guard lock(lib.mutex);
  return lib.favorites;
}

std::optional<fs::path> sound_library_path() {
  SoundLibrary& lib = library();
  std::lock_guard lock(lib.mutex);
  return lib.path;
}

}  // namespace brovane
