/*
 * Keeps user presets as JSON files in one folder per device under "presets" in the settings
 * folder, with favourites lists as text files beside those folders. The functions that look up the
 * settings folder first move what is left of the old "quorbin" store to "glorn". Saving and
 * listing hold one process-wide mutex for their whole run, and migrate_locked expects it to be
 * held already. Finding a preset goes through the listing, which reads and parses the files afresh
 * on each call, so nothing is cached.
 */
#include "engine/presets/user_presets.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/json/document.hpp"
#include "engine/json/writer.hpp"
#include "engine/presets/preset_names.hpp"
#include "engine/text/unicode.hpp"
#include "platform/files.hpp"
#include "platform/folders.hpp"

namespace brovane {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kFavouritesMaxBytes = 4 * 1024 * 1024;
// The extension here is "tmp", so list_in passes over a file with this ending.
constexpr std::string_view kTempEnding = ".json.tmp";

// Serialises everything that writes into the store. Never destroyed: command threads
// are never joined and may still save while the process exits.
std::mutex& store_mutex() {
  static std::mutex& m = *new std::mutex;
  return m;
}

fs::path presets_root(const fs::path& settings) { return settings / "presets"; }

fs::path device_dir(const fs::path& settings, std::string_view device_word) {
  // The word goes through the stem, so "a/b" names the single folder "a_b" and not a nested one.
  return presets_root(settings) / preset_file_stem(device_word);
}

fs::path preset_file(const fs::path& dir, std::string_view name) {
  return dir / (preset_file_stem(name) + ".json");
}

// "json" after the last full stop, that full stop not being the first character.
bool has_json_extension(const std::string& file_name) {
  const std::size_t dot = file_name.rfind('.');
  return dot != std::string::npos && dot != 0 && std::string_view(file_name).substr(dot + 1) == "json";
}

// The entries of a folder sorted by file name; empty when it cannot be listed.
std::vector<fs::path> sorted_entries(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  // A device without saved presets may have no folder yet; that counts as an empty one.
  if (ec) return out;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    out.push_back(it->path());
  }
  // Directory iteration has no defined order. Sorting makes listings repeatable and decides the
  // order of presets that tie in list_in.
  std::sort(out.begin(), out.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().native() < b.filename().native(); });
  return out;
}

std::optional<UserPreset> read_preset_file(const fs::path& file) {
  const std::optional<std::string> text = platform::read_text_file(file, kUserPresetMaxBytes);
  if (!text) return std::nullopt;
  std::optional<UserPreset> preset = parse_user_preset(*text);
  // parse_user_preset sees only text, so the path is filled in here; save_user_preset needs it to
  // remove older files.
  if (preset) preset->file = file;
  return preset;
}

bool is_plain_dir(const fs::path& p) {
  std::error_code ec;
  // symlink_status does not follow links, so a link to a folder is not a plain folder and the
  // migration leaves it alone.
  return fs::symlink_status(p, ec).type() == fs::file_type::directory;
}

bool is_plain_file(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() == fs::file_type::regular;
}

bool nothing_at(const fs::path& p) {
  std::error_code ec;
  // A dangling link counts as something present, and so does a path whose status cannot be read,
  // so neither is taken for a free target.
  return fs::symlink_status(p, ec).type() == fs::file_type::not_found;
}

// The caller holds store_mutex. An old file is removed only after its new version has been
// written, so a run that stops halfway is picked up by the next call. Once the old folder and list
// are gone, only two status checks remain.
void migrate_locked(const fs::path& settings) {
  const fs::path root = presets_root(settings);
  const fs::path old_dir = root / "quorbin";
  if (is_plain_dir(old_dir)) {
    const fs::path glorn_dir = root / "glorn";
    std::error_code ec;
    fs::create_directories(glorn_dir, ec);
    for (const fs::path& entry : sorted_entries(old_dir)) {
      std::optional<UserPreset> preset = read_preset_file(entry);
      // What cannot be read as a preset stays where it is, and so keeps the old folder in place.
      if (!preset) continue;
      const fs::path target = glorn_dir / entry.filename();
      // A file already at the new place wins; the old one is neither copied nor removed.
      if (!nothing_at(target)) continue;
      preset->type = "glorn";
      migrate_octave_keys(preset->params);
      const auto failure = platform::replace_file(target, user_preset_json(*preset), kTempEnding);
      if (!failure) fs::remove(entry, ec);
    }
    fs::remove(old_dir, ec);  // only succeeds when it is empty now
  }

  const fs::path old_fav = root / "quorbin-favourites.txt";
  if (is_plain_file(old_fav)) {
    const fs::path new_fav = root / "glorn-favourites.txt";
    std::vector<std::string> names;
    // Names already in the new list come first and keep their order; the old ones are appended
    // after them.
    if (const auto text = platform::read_text_file(new_fav, kFavouritesMaxBytes)) names = parse_favourites(*text);
    const std::optional<std::string> old_text = platform::read_text_file(old_fav, kFavouritesMaxBytes);
    if (!old_text) return;
    std::string_view rest = *old_text;
    while (!rest.empty()) {
      const std::size_t nl = rest.find('\n');
      std::string_view line = rest.substr(0, nl);
      rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
      if (line.ends_with('\r')) line.remove_suffix(1);
      std::string name = rename_old_preset_more(line);
      if (trim_unicode_whitespace(name).empty()) continue;
      // Compared after renaming, so an old "glorn organ" is dropped when "Hearth Organ" is already
      // listed.
      if (std::find(names.begin(), names.end(), name) != names.end()) continue;
      names.push_back(std::move(name));
    }
    std::error_code ec;
    fs::create_directories(root, ec);
    const auto failure = platform::replace_file(new_fav, favourites_text(names), ".txt.tmp");
    if (!failure) fs::remove(old_fav, ec);
  }
}

void migrate(const fs::path& settings) {
  // std::mutex is not recursive: code that already holds it must call migrate_locked instead.
  std::lock_guard lock(store_mutex());
  migrate_locked(settings);
}

// Listing after the migration (which the caller has run).
std::vector<UserPreset> list_in(const fs::path& settings, std::optional<std::string_view> device_word) {
  std::vector<fs::path> folders;
  if (device_word) {
    folders.push_back(device_dir(settings, *device_word));
  } else {
    // Without a device word each entry of the root is tried as a folder; the favourites files
    // there cannot be listed and add nothing.
    folders = sorted_entries(presets_root(settings));
  }

  // The lower-case name is computed once per preset, not in each comparison of the sort.
  std::vector<std::pair<std::string, UserPreset>> keyed;  // lower-case name, preset
  for (const fs::path& folder : folders) {
    for (const fs::path& entry : sorted_entries(folder)) {
      if (!has_json_extension(entry.filename().string())) continue;
      if (std::optional<UserPreset> preset = read_preset_file(entry)) {
        std::string lower = to_lower_full(preset->name);
        keyed.emplace_back(std::move(lower), std::move(*preset));
      }
    }
  }
  // Orders by type, then by name without regard to case; equal pairs keep the folder and file-name
  // order in which they were read.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (a.second.type != b.second.type) return a.second.type < b.second.type;
    return a.first < b.first;
  });
  std::vector<UserPreset> out;
  out.reserve(keyed.size());
  for (auto& [lower, preset] : keyed) out.push_back(std::move(preset));
  return out;
}

bool read_string(const nlohmann::ordered_json& obj, const char* key, std::string& out, bool required) {
  const auto it = obj.find(key);
  // A missing optional key leaves out as it was. A value of the wrong type fails even when the key
  // is optional.
  if (it == obj.end()) return !required;
  if (!it->is_string()) return false;
  out = it->get_ref<const std::string&>();
  return true;
}

}  // namespace

std::string user_preset_json(const UserPreset& preset) {
  json::Writer w(json::Style::pretty);
  w.begin_object();
  w.key("name");
  w.string(preset.name);
  w.key("type");
  w.string(preset.type);
  w.key("category");
  w.string(preset.category);
  w.key("about");
  w.string(preset.about);
  w.key("tags");
  w.begin_array();
  for (const std::string& tag : preset.tags) w.string(tag);
  w.end_array();
  w.key("params");
  w.begin_object();
  for (const auto& [id, value] : preset.params) {
    // The writer would turn NaN or infinity into null, and parse_user_preset rejects the whole
    // preset when one parameter is not a number. Leaving the entry out keeps the rest readable.
    if (!std::isfinite(value)) continue;
    w.key(id);
    w.f64(value);
  }
  w.end_object();
  w.key("state");
  if (preset.state) {
    w.string(*preset.state);
  } else {
    // Read back as a preset without state.
    w.null();
  }
  w.end_object();
  return w.take();
}

std::optional<UserPreset> parse_user_preset(std::string_view text) {
  json::Options options;
  // The same limit as for reading the file, so text from elsewhere is held to it too.
  options.max_bytes = kUserPresetMaxBytes;
  json::Result<nlohmann::ordered_json> doc = json::parse(text, options);
  if (!doc.ok() || !doc->is_object()) return std::nullopt;
  const nlohmann::ordered_json& obj = *doc;
  try {
    UserPreset p;
    if (!read_string(obj, "name", p.name, true) || !read_string(obj, "type", p.type, true) ||
        !read_string(obj, "category", p.category, false) || !read_string(obj, "about", p.about, false)) {
      return std::nullopt;
    }
    if (const auto tags = obj.find("tags"); tags != obj.end()) {
      // Tags may be missing, but a value that is not an array, or one element that is not a
      // string, rejects the preset.
      if (!tags->is_array()) return std::nullopt;
      for (const auto& tag : *tags) {
        if (!tag.is_string()) return std::nullopt;
        p.tags.push_back(tag.get<std::string>());
      }
    }
    const auto params = obj.find("params");
    // Unlike tags, params must be present, though the object may be empty.
    if (params == obj.end() || !params->is_object()) return std::nullopt;
    for (const auto& [id, value] : params->items()) {
      if (!value.is_number()) return std::nullopt;
      // Whole numbers pass is_number too, so 1 is stored as 1.0.
      p.params.insert_or_assign(id, value.get<double>());
    }
    if (const auto state = obj.find("state"); state != obj.end()) {
      if (state->is_string()) {
        p.state = state->get<std::string>();
      } else if (!state->is_null()) {
        return std::nullopt;
      }
    }
    return p;
  } catch (...) {
    return std::nullopt;
  }
}

fs::path preset_dir(std::string_view device_word) {
  const fs::path settings = platform::settings_dir();
  // The migration runs before the path is handed out, so a caller looking in "glorn" finds the
  // moved files. The folder itself is not created for the asked device.
  migrate(settings);
  return device_dir(settings, device_word);
}

fs::path user_preset_path(std::string_view device_word, std::string_view name) {
  return preset_file(preset_dir(device_word), name);
}

std::vector<UserPreset> list_user_presets(std::optional<std::string_view> device_word) {
  try {
    const fs::path settings = platform::settings_dir();
    // Under the store lock: a save in another letter case renames one file in and removes
    // another, and a listing in between must not miss both.
    std::lock_guard lock(store_mutex());
    migrate_locked(settings);
    return list_in(settings, device_word);
  } catch (...) {
    return {};  // out of memory: nothing to offer
  }
}

std::optional<UserPreset> find_user_preset(std::string_view device_word, std::string_view name) {
  const std::string wanted = to_lower_full(trim_unicode_whitespace(name));
  for (UserPreset& p : list_user_presets(device_word)) {
    // Matches the name stored inside the file, not the file name, whose stem may have lost
    // characters. The first match in list order wins; moving out of the list is fine, as it is a
    // temporary of this call.
    if (to_lower_full(p.name) == wanted) return std::move(p);
  }
  return std::nullopt;
}

OrMessage<fs::path> save_user_preset(const UserPreset& preset) {
  using Result = OrMessage<fs::path>;
  try {
    const std::string_view trimmed = trim_unicode_whitespace(preset.name);
    // Without this check a blank name would be saved under the stem "preset".
    if (trimmed.empty()) return Result::failure("the preset needs a name");

    const fs::path settings = platform::settings_dir();
    std::lock_guard lock(store_mutex());
    migrate_locked(settings);

    const fs::path dir = device_dir(settings, preset.type);
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return Result::failure("could not create " + dir.string() + ": " + ec.message());

    // Files of the same preset already there: same name in another case, or a name that
    // differs in characters the stem maps away.
    const std::string wanted = to_lower_full(trimmed);
    // Collected before the write, while the listing still shows the earlier files, and deleted
    // only after it, so a failed write leaves them in place.
    std::vector<fs::path> older;
    for (const UserPreset& p : list_in(settings, preset.type)) {
      if (to_lower_full(p.name) == wanted) older.push_back(p.file);
    }

    const fs::path path = preset_file(dir, preset.name);
    if (const auto failure = platform::replace_file(path, user_preset_json(preset), kTempEnding)) {
      return Result::failure("could not write " + failure->path.string() + ": " + failure->reason);
    }
    for (const fs::path& file : older) {
      // Where file names ignore case, "pad.json" and "Pad.json" are one file under two paths.
      // Comparing paths alone would then delete the preset just saved; equivalent recognises the
      // shared file.
      if (file == path || fs::equivalent(file, path, ec)) continue;
      // A failed removal does not fail the save: the new file is complete, and the older one
      // merely stays listed beside it.
      fs::remove(file, ec);
    }
    return Result::success(path);
  } catch (const std::exception& e) {
    return Result::failure(std::string("could not save the preset: ") + e.what());
  }
}

void migrate_octave_keys(ParamMap& params) {
  for (const char* key : {"osc1_octave", "osc2_octave", "osc3_octave"}) {
    // Only missing keys are filled in, so running this twice, or on a preset that sets its own
    // octaves, changes nothing.
    if (params.find(std::string_view(key)) == params.end()) params.emplace(key, 1.0);
  }
}

void migrate_old_presets() {
  try {
    migrate(platform::settings_dir());
  } catch (...) {
    // Tried again at the next call.
  }
}

fs::path favourites_path(std::string_view device_word) {
  const fs::path settings = platform::settings_dir();
  migrate(settings);
  // For "glorn" this is presets/glorn-favourites.txt, the file that migrate_locked merges the old
  // list into.
  return presets_root(settings) / (preset_file_stem(device_word) + "-favourites.txt");
}

std::vector<std::string> parse_favourites(std::string_view text) {
  std::vector<std::string> names;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (trim_unicode_whitespace(line).empty()) continue;
    // White space counts only for spotting blank lines; the name is kept as written, and repeated
    // names are kept as well.
    names.emplace_back(line);
  }
  return names;
}

std::string favourites_text(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += '\n';
    out += names[i];
  }
  // With no names the text is a single line break, which parse_favourites reads back as an empty
  // list.
  out += '\n';
  return out;
}

}  // namespace brovane
