#pragma once
// Zarv's factory presets: the embedded preset text, its reader, the bank built from it once
// per process, and the lookups by name.
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/or_message.hpp"
#include "engine/param_map.hpp"

namespace brovane::zarv {

// The factory preset text, byte for byte (written into the build by the configure step).
std::string_view embedded_factory_presets_text();

// The 23 preset categories in the order messages list them.
inline constexpr std::array<std::string_view, 23> PRESET_CATEGORIES = {
    "bass", "lead",  "supersaw", "pluck", "keys",    "pad",     "strings", "brass",
    "bell", "arp",   "fx",       "drums", "vocal",   "texture", "huge",    "funk",
    "house", "electro", "dubstep", "dnb", "drone",   "edm",     "synthwave"};

struct FactoryPreset {
  std::string name;
  std::string category;
  std::string description;
  std::vector<std::string> tags;
  ParamMap params;  // only what the preset sets
};

// The presets of a preset text in text order, or the first fault as
// "presets.txt line N: ...". Lines may end in LF or CRLF.
OrMessage<std::vector<FactoryPreset>> parse_factory_presets(std::string_view text);

// The presets a process has, and why there are none when the text did not read.
struct FactoryBank {
  std::vector<FactoryPreset> presets;
  std::string message;  // empty when the text read
};
// Built from the embedded text on first use from any thread, then only read.
const FactoryBank& factory_bank();
std::span<const FactoryPreset> factory_presets();

// Lower case by the Unicode mapping, then only the ASCII letters and digits.
std::string preset_search_key(std::string_view text);
// Whether the key of the preset's name holds `query_key` (never for an empty key).
bool preset_name_contains(std::string_view query_key, const FactoryPreset& preset);
// The pieces of `text` between runs of white space, each as its search key; with
// `drop_short`, keys under three characters are left out.
std::vector<std::string> preset_query_words(std::string_view text, bool drop_short);
// The points of `words` for a preset (name 4, category 3, a whole tag 3, description 1);
// none when a word is in none of them.
std::optional<unsigned> close_name_score(std::span<const std::string> words, const FactoryPreset& preset);
// The presets no word rejects, best score first, bank order among equal scores.
std::vector<const FactoryPreset*> rank_close_names(std::span<const FactoryPreset> bank,
                                                   std::span<const std::string> words);

// One preset for a loosely typed name: exact key, then the one name holding it, then the one
// preset the words leave; otherwise a message naming the candidates.
OrMessage<const FactoryPreset*> find_preset_by_name(std::span<const FactoryPreset> bank, std::string_view name);
OrMessage<const FactoryPreset*> find_preset_by_name(std::string_view name);

// The preset of `category` (already lower-cased) that a preset text picks: the name lookup's
// answer when it is of that category, else the first of that category the text's words rank.
OrMessage<const FactoryPreset*> find_preset_in_category(std::span<const FactoryPreset> bank,
                                                        std::string_view category, std::string_view name);

}  // namespace brovane::zarv
