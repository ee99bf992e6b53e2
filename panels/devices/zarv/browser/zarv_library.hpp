#pragma once
// The model behind Zarv's preset browser: one flat list of factory and user presets, the
// source and category filters, the search, the tag suggestions and the sidebar counts;
// and the browser's own state between frames (favourites, recent list, audition queue).
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/devices/zarv/library/factory_presets.hpp"
#include "engine/presets/user_presets.hpp"

namespace brovane {

inline constexpr std::string_view ZARV_PRESET_CATEGORIES[] = {
    "bass", "lead",  "supersaw", "pluck",   "keys",    "pad",   "strings", "brass", "bell",  "arp",  "fx",       "drums",
    "vocal", "texture", "huge",  "funk",    "house",   "electro", "dubstep", "dnb", "drone", "edm", "synthwave"};
inline constexpr std::size_t kZarvCategoryCount = std::size(ZARV_PRESET_CATEGORIES);

struct ZarvLibraryEntry {
  std::string name;
  std::string about;
  std::string category;  // "user" for a user preset without one
  std::string tags;      // joined with one space
  std::string search;    // lower-cased name, category, tags, about (and "user")
  std::uint64_t table = 0;
  bool user = false;
};

struct ZarvLibraryFilter {
  enum class Source : std::uint8_t { All, Fav, Recent, User, Factory };
  Source source = Source::All;
  std::uint8_t category = 0;  // for Factory only
  bool operator==(const ZarvLibraryFilter& o) const {
    return source == o.source && (source != Source::Factory || category == o.category);
  }
  // "All", "Fav", ... and "Factory(3)".
  std::string debug_text() const;
};

// What the last filtering used.
struct ZarvLibraryKey {
  ZarvLibraryFilter filter;
  std::string search;
  std::size_t favourites = 0;
  std::uint64_t stamp = 0;  // entries x 1000 + recent names
  bool operator==(const ZarvLibraryKey&) const = default;
};

struct ZarvLibrary {
  std::optional<std::size_t> selection;
  ZarvLibraryFilter filter;
  std::optional<ZarvLibraryKey> filter_key;
  std::vector<ZarvLibraryEntry> entries;
  std::string search_text;
  std::vector<std::size_t> filtered;
  std::vector<std::pair<std::string, std::size_t>> tag_list;
  std::vector<std::string> favourites;
  std::vector<std::string> recent;
  // The entries of each factory category and the user entries, counted when built.
  std::array<std::size_t, kZarvCategoryCount> factory_counts{};
  std::size_t user_count = 0;
  bool built = false;
};

inline constexpr std::size_t kZarvTagSuggestions = 14;

// The browser's fields of the panel state.
struct ZarvQueuedAudition {
  std::string name;
  double due = 0.0;
};
struct ZarvBrowserState {
  ZarvLibrary library;
  bool recent_read = false;
  std::optional<std::string> last_noted;
  std::optional<ZarvQueuedAudition> queued_audition;
  float list_scroll = 0.0f;
  bool audition_switch = true;
  bool focus_search = false;
  std::string save_name;
  // What the four macros of the factory preset named `macros_of` drive, worked out when the
  // detail pane first shows that preset.
  std::string macros_of;
  std::array<std::string, 4> macro_labels;
};

// The macro labels of factory preset `name`; all empty when no factory preset has that
// name or its map does not read.
std::array<std::string, 4> zarv_factory_macro_labels(std::string_view name);

// The osc1_table value as an index: saturating above, 0 for negative values and NaN.
std::uint64_t zarv_table_index(double value);

// Rebuilds the entries from these presets (factory first), sets built, drops the key.
void build_zarv_library(ZarvLibrary& library, std::span<const zarv::FactoryPreset> factory,
                        std::span<const UserPreset> users);
// The same from the factory bank and the user presets listed for "zarv".
void build_zarv_library(ZarvLibrary& library);
// Recomputes filtered and the tag list unless the key shows nothing changed.
void filter_zarv_library(ZarvLibrary& library);
std::size_t count_zarv_library(const ZarvLibrary& library, ZarvLibraryFilter filter);
// The source test of the chosen filter (Recent: none), then the search test.
bool zarv_library_matches(const ZarvLibrary& library, std::size_t entry, std::span<const std::string> words);
bool zarv_is_favourite(const ZarvLibrary& library, std::string_view name);

// The recent list's file: settings folder / "zarv-recent.json".
inline constexpr std::string_view kZarvRecentFile = "zarv-recent.json";
inline constexpr std::size_t kZarvRecentMaxBytes = 1024 * 1024;
inline constexpr std::size_t kZarvRecentLength = 30;
std::filesystem::path zarv_recent_path();
// Any JSON array of strings; none for anything else.
std::optional<std::vector<std::string>> parse_zarv_recent(std::string_view text);
// Compact: ["B","A"].
std::string zarv_recent_text(std::span<const std::string> names);
// Moves the name to the front (once), cut to 30; "Init" is never added.
bool note_zarv_recent(std::vector<std::string>& recent, std::string_view name);

}  // namespace brovane
