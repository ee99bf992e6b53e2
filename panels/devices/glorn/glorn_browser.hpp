#pragma once
// The PRESETS view of Glorn's panel: factory and user presets searched by words, chosen
// by category and tag, starred into "glorn-favourites.txt", loaded (and auditioned) with
// a click and saved under a new name. Every change goes through commands.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/devices/glorn/glorn_presets.hpp"
#include "engine/presets/user_presets.hpp"
#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

inline constexpr std::string_view kGlornFavouritesFile = "glorn-favourites.txt";
// Favourites files longer than this are not read.
inline constexpr std::size_t kGlornFavouritesMaxBytes = 1024 * 1024;

inline constexpr std::string_view GLORN_BROWSER_CATEGORIES[] = {
    "all", "favourites", "user", "bass", "lead", "brass", "keys", "pad", "sequence", "arp", "sync", "fx", "perc", "modern"};

// The search words of a search text: trimmed, lower-cased, split at white space.
std::vector<std::string> glorn_search_words(std::string_view search);
// Whether every word stands in the preset's lower-cased name, about, category and tags.
bool glorn_factory_preset_matches(std::span<const std::string> words, const GlornPreset& preset);
// Whether every word stands in the user preset's lower-cased name, about and tags.
bool glorn_user_preset_matches(std::span<const std::string> words, const UserPreset& preset);

// One listed preset, with its lower-cased search text.
struct GlornBrowserEntry {
  std::string name, about, category;
  std::vector<std::string> tags;
  bool user = false;
  std::string search;
};

struct GlornBrowserState {
  // The factory presets listed (the shipped bank) and their entries, made on first use.
  std::span<const GlornPreset> factory = glorn_factory_presets();
  std::vector<GlornBrowserEntry> factory_entries;
  const GlornPreset* factory_built_from = nullptr;
  std::string search;
  std::string save_name;
  std::optional<std::string> tag_filter;
  std::optional<std::vector<std::string>> favourites;
  std::size_t category = 0;
  float scroll = 0.0f;
  bool favourites_only = false;
  std::uint8_t audition = 2;  // 2: not yet set (on at the first frame), then 1 on, 0 off
  // The user presets as last listed, and when: listed again when the browser opens (the
  // panel clears `listed`), after SAVE and when the folder's modification time moves.
  bool listed = false;
  std::vector<GlornBrowserEntry> users;
  std::filesystem::path user_folder;
  std::optional<std::filesystem::file_time_type> user_stamp;
  std::uint64_t listings = 0;
};

// settings folder / "presets" / "glorn" / "glorn-favourites.txt".
std::filesystem::path glorn_favourites_path();
// The favourites, read from the file on first use (missing or unreadable: none).
const std::vector<std::string>& load_glorn_favourites(GlornBrowserState& state);
// Writes the loaded favourites (one per line, no line feed after the last) under a
// temporary name renamed into place; failures are silent and keep the old file.
void save_glorn_favourites(GlornBrowserState& state);

// The cards shown: the rows after search, tag, favourites-only and category filters.
std::vector<const GlornBrowserEntry*> glorn_browser_cards(GlornBrowserState& state);

// The grid's column count for a width.
std::size_t glorn_browser_columns(float width);

// `open` is cleared by Close and by a double-click on a card; `current` is the preset
// name the header shows.
void glorn_preset_browser(EditorSurface& editor, Ui& ui, const Rect& r, std::string_view track,
                          GlornBrowserState& state, bool& open, std::string_view current);

}  // namespace brovane
