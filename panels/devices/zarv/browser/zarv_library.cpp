/*
 * Turns factory and user presets into one list of entries and works out which of them the browser
 * shows. Building fills the entries and the counts and discards the filter key; filtering then
 * compares that key with the current state and, if it differs, rebuilds the row indices and the
 * tag suggestions. The rows are indices into the entries, so a rebuild has to be followed by
 * filtering before they are used. The recent names are kept as a JSON array of strings, newest
 * first.
 */
#include "panels/devices/zarv/browser/zarv_library.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "engine/text/unicode.hpp"
#include "panels/kit/search_words.hpp"
#include "platform/folders.hpp"

namespace brovane {

namespace {

// A preset that does not set the parameter counts as using table 0.
std::uint64_t zlib_table_of(const ParamMap& params) {
  const auto it = params.find("osc1_table");
  return it == params.end() ? 0 : zarv_table_index(it->second);
}

bool zlib_source_accepts(const ZarvLibrary& library, const ZarvLibraryEntry& e) {
  using S = ZarvLibraryFilter::Source;
  switch (library.filter.source) {
    case S::All: return true;
    case S::User: return e.user;
    case S::Factory:
      // The range check comes first, since the category number indexes the table of names.
      return !e.user && library.filter.category < kZarvCategoryCount &&
             e.category == ZARV_PRESET_CATEGORIES[library.filter.category];
    case S::Fav: return zarv_is_favourite(library, e.name);
    // Recent is handled by filter_zarv_library in a loop of its own, which keeps the order of the
    // recent list.
    case S::Recent: return false;
  }
  return false;
}

// Counts the tags of the filtered rows and keeps the most frequent as suggestions.
void zlib_count_tags(ZarvLibrary& library, std::span<const std::string> words) {
  std::vector<std::pair<std::string, std::size_t>> tags;
  for (const std::size_t row : library.filtered) {
    for (const std::string_view tag : unicode_words(library.entries[row].tags)) {
      const auto it = std::find_if(tags.begin(), tags.end(), [&](const auto& t) { return t.first == tag; });
      if (it == tags.end()) {
        tags.emplace_back(std::string(tag), 1);
      } else {
        ++it->second;
      }
    }
  }
  // Tags already searched for are removed before the list is cut, so they do not use up places.
  std::erase_if(tags, [&](const auto& t) {
    const std::string lower = to_lower_full(t.first);
    return std::find(words.begin(), words.end(), lower) != words.end();
  });
  // Higher counts first, then by name: warm 7, pad 5 and bass 5 come out as warm, bass, pad.
  std::stable_sort(tags.begin(), tags.end(), [](const auto& a, const auto& b) {
    if (a.second != b.second) return a.second > b.second;
    return a.first < b.first;
  });
  if (tags.size() > kZarvTagSuggestions) tags.resize(kZarvTagSuggestions);
  library.tag_list = std::move(tags);
}

}  // namespace

std::string ZarvLibraryFilter::debug_text() const {
  switch (source) {
    case Source::All: return "All";
    case Source::Fav: return "Fav";
    case Source::Recent: return "Recent";
    case Source::User: return "User";
    case Source::Factory: return "Factory(" + std::to_string(category) + ")";
  }
  return "All";
}

std::uint64_t zarv_table_index(double value) {
  // Written as a negated test so that NaN gives 0 along with zero and negative values. Fractions
  // are cut, so 3.9 gives 3.
  if (!(value > 0.0)) return 0;
  // The limit is 2 to the 64th; converting a double that large to 64 bits is undefined, so it is
  // caught first.
  if (value >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

void build_zarv_library(ZarvLibrary& library, std::span<const zarv::FactoryPreset> factory,
                        std::span<const UserPreset> users) {
  library.entries.clear();
  library.entries.reserve(factory.size() + users.size());
  for (const zarv::FactoryPreset& p : factory) {
    ZarvLibraryEntry e;
    e.name = p.name;
    e.about = p.description;
    e.category = p.category;
    e.tags = joined_words(p.tags);
    e.search = search_text_of({p.name, p.category, e.tags, p.description});
    e.table = zlib_table_of(p.params);
    library.entries.push_back(std::move(e));
  }
  for (const UserPreset& p : users) {
    ZarvLibraryEntry e;
    e.name = p.name;
    e.about = p.about;
    e.category = p.category.empty() ? "user" : p.category;
    e.tags = joined_words(p.tags);
    // The word user is added to the search text, so typing it finds these presets whatever their
    // category.
    e.search = search_text_of({p.name, p.category, e.tags, p.about, "user"});
    e.table = zlib_table_of(p.params);
    e.user = true;
    library.entries.push_back(std::move(e));
  }
  library.factory_counts.fill(0);
  library.user_count = 0;
  for (const ZarvLibraryEntry& e : library.entries) {
    if (e.user) {
      ++library.user_count;
      continue;
    }
    const auto* k = std::find(std::begin(ZARV_PRESET_CATEGORIES), std::end(ZARV_PRESET_CATEGORIES), e.category);
    // A factory preset whose category is not in the table is still listed under All but adds to no
    // category's count.
    if (k != std::end(ZARV_PRESET_CATEGORIES)) ++library.factory_counts[static_cast<std::size_t>(k - std::begin(ZARV_PRESET_CATEGORIES))];
  }
  library.built = true;
  // Without this, a rebuild that leaves the key's values unchanged would keep row indices into the
  // old entries.
  library.filter_key.reset();
}

void build_zarv_library(ZarvLibrary& library) {
  const std::vector<UserPreset> users = list_user_presets("zarv");
  build_zarv_library(library, zarv::factory_presets(), users);
}

// Favourites are kept by name, so a factory and a user preset with the same name share one star.
bool zarv_is_favourite(const ZarvLibrary& library, std::string_view name) {
  return std::find(library.favourites.begin(), library.favourites.end(), name) != library.favourites.end();
}

bool zarv_library_matches(const ZarvLibrary& library, std::size_t entry, std::span<const std::string> words) {
  if (entry >= library.entries.size()) return false;
  const ZarvLibraryEntry& e = library.entries[entry];
  return zlib_source_accepts(library, e) && all_words_in(words, e.search);
}

void filter_zarv_library(ZarvLibrary& library) {
  // Entries count in thousands with the recent names added: 200 entries and 12 names give 200012.
  ZarvLibraryKey key{library.filter, library.search_text, library.favourites.size(),
                     static_cast<std::uint64_t>(library.entries.size()) * 1000 + library.recent.size()};
  if (library.filter_key && *library.filter_key == key) return;
  const std::vector<std::string> words = preset_search_words(library.search_text);
  library.filtered.clear();
  if (library.filter.source == ZarvLibraryFilter::Source::Recent) {
    // Goes through the names and not the entries, so the rows come newest first; names without an
    // entry are skipped.
    for (const std::string& name : library.recent) {
      const auto it = std::find_if(library.entries.begin(), library.entries.end(),
                                   [&](const ZarvLibraryEntry& e) { return e.name == name; });
      if (it != library.entries.end() && all_words_in(words, it->search)) {
        library.filtered.push_back(static_cast<std::size_t>(it - library.entries.begin()));
      }
    }
  } else {
    for (std::size_t i = 0; i < library.entries.size(); ++i) {
      if (zarv_library_matches(library, i, words)) library.filtered.push_back(i);
    }
  }
  zlib_count_tags(library, words);
  library.filter_key = std::move(key);
  // A selection past the new end is dropped; one still in range keeps its row number.
  if (library.selection && *library.selection >= library.filtered.size()) library.selection.reset();
}

std::size_t count_zarv_library(const ZarvLibrary& library, ZarvLibraryFilter filter) {
  using S = ZarvLibraryFilter::Source;
  switch (filter.source) {
    case S::All: return library.entries.size();
    case S::Fav: return library.favourites.size();
    case S::Recent: return library.recent.size();
    case S::User: return library.user_count;
    case S::Factory: return filter.category < kZarvCategoryCount ? library.factory_counts[filter.category] : 0;
  }
  return 0;
}

std::filesystem::path zarv_recent_path() { return platform::settings_dir() / kZarvRecentFile; }

std::optional<std::vector<std::string>> parse_zarv_recent(std::string_view text) {
  // Parsing without exceptions turns bad text into a discarded value, which is not an array. One
  // item that is not a string rejects the whole list, while an empty array gives an empty list.
  const nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  if (!value.is_array()) return std::nullopt;
  std::vector<std::string> names;
  names.reserve(value.size());
  for (const auto& item : value) {
    if (!item.is_string()) return std::nullopt;
    names.push_back(item.get<std::string>());
  }
  return names;
}

std::string zarv_recent_text(std::span<const std::string> names) {
  nlohmann::json array = nlohmann::json::array();
  for (const std::string& n : names) array.push_back(n);
  // Invalid UTF-8 in a name is replaced, where the default handler would throw.
  return array.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Moves the name to the front: noting C in A, B, C gives C, A, B. The name must not view a string
// inside recent, because the erase shifts those strings. For Init the list is left alone and the
// result is false.
bool note_zarv_recent(std::vector<std::string>& recent, std::string_view name) {
  if (name == "Init") return false;
  std::erase(recent, name);
  recent.insert(recent.begin(), std::string(name));
  if (recent.size() > kZarvRecentLength) recent.resize(kZarvRecentLength);
  return true;
}

}  // namespace brovane
