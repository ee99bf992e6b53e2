#pragma once
// Glorn's factory presets: the embedded preset text, its reader, the bank built from it
// once per process, and the lookup by a loosely typed name.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/or_message.hpp"
#include "engine/param_map.hpp"

namespace brovane {
namespace glorn {
// The factory preset text, byte for byte (written into the build by the configure step).
std::string_view embedded_glorn_presets_text();
}  // namespace glorn

// The eleven categories in the order the text and the messages use them.
inline constexpr std::string_view GLORN_PRESET_CATEGORIES[] = {
    "bass", "lead", "brass", "keys", "pad", "sequence", "arp", "sync", "fx", "perc", "modern"};

struct GlornPreset {
  std::vector<std::string> tags;
  std::string name;
  std::string category;
  std::string about;
  ParamMap params;  // what the preset sets or inherits, level_db from its header
};

// The presets of a preset text in text order, or the first fault as
// "presets.txt line N: ...".
OrMessage<std::vector<GlornPreset>> parse_glorn_presets(std::string_view text);

// The presets a process has, and why there are none when the shipped text did not read.
struct GlornBank {
  std::vector<GlornPreset> presets;
  std::string message;  // empty when the text read
};
// Built from the embedded text on first use from any thread, then only read.
const GlornBank& glorn_factory_bank();
std::span<const GlornPreset> glorn_factory_presets();

// Whether a word of at least three bytes stands in the preset's lower-cased name or in
// one of its tags as stored.
bool glorn_preset_has_word(std::span<const std::string> words, const GlornPreset& preset);

// One preset for a loosely typed name (older names mapped to their new ones): the name
// whose search key equals the query's, else the one name holding it; otherwise a message
// offering up to eight names.
OrMessage<const GlornPreset*> find_glorn_preset(std::span<const GlornPreset> bank, std::string_view name);

}  // namespace brovane
