/*
 * Turns line-based preset text into parameter maps and finds presets by loosely typed names. In
 * the text a header line appends a preset and the lines after it write into that last one, so
 * their order matters; the first bad line ends the parse with a message. The built-in bank is
 * parsed once, on first use, and stays empty with a message if that fails. Lookup narrows in
 * stages, from an equal key through a single containing name to word scoring, and returns pointers
 * into the bank, which must outlive them.
 */
#include "engine/devices/zarv/library/factory_presets.hpp"

#include <algorithm>

#include "engine/devices/zarv/library/json_patch.hpp"
#include "engine/devices/zarv/library/param_text.hpp"
#include "engine/devices/zarv/zarv_params.hpp"
#include "engine/presets/preset_names.hpp"
#include "engine/presets/preset_text.hpp"
#include "engine/text/ascii.hpp"
#include "engine/text/decimal_range.hpp"
#include "engine/text/unicode.hpp"
#include "engine/text/words.hpp"

namespace brovane::zarv {
namespace factory_presets_text {

// Each word gives both a prefix and a switch: dist leads to fx_dist_ and fx_dist_on.
constexpr std::string_view kFxSections[] = {"dist",    "comp",    "gate",      "tape",     "pump",    "delay",
                                            "chorus",  "phaser",  "reverb",    "flanger",  "shimmer", "shifter",
                                            "dimension", "resonator", "eq",    "wah"};

// What a section word stands for: the text put before its keys, the switch its line turns on, and
// which shorthands its keys may use.
struct Section {
  std::string prefix;
  std::string switch_key;  // empty: none
  // Keys go through envelope_key, which expands the short forms.
  bool envelope = false;
  // A steps key may carry a comma-separated list of step values.
  bool lfo = false;
};

// Gives nullopt for an unknown word. What follows osc, filter, env or lfo is not checked here;
// set_key refuses the keys that name no parameter.
std::optional<Section> section_of(std::string_view word) {
  const std::string w(word);
  // No prefix and no switch, so keys in a set line are full parameter names.
  if (word == "set") return Section{};
  if (word == "sub" || word == "noise") return Section{w + "_", w + "_on"};
  if (std::find(std::begin(kFxSections), std::end(kFxSections), word) != std::end(kFxSections)) {
    return Section{"fx_" + w + "_", "fx_" + w + "_on"};
  }
  if (word == "fxfilter") return Section{"fx_filter_", "fx_filter_on"};
  if ((word.size() >= 3 && word.starts_with("osc")) || (word.size() > 5 && word.starts_with("filter"))) {
    return Section{w + "_", w + "_on"};
  }
  if (word.starts_with("env")) return Section{w + "_", "", true, false};
  if (word.starts_with("lfo")) return Section{w + "_", "", false, true};
  return std::nullopt;
}

// Unlisted keys pass through unchanged, so the long names work as well: both a=5 and attack_ms=5
// set the attack.
std::string_view envelope_key(std::string_view key) {
  static constexpr std::pair<std::string_view, std::string_view> kShort[] = {
      {"a", "attack_ms"},     {"h", "hold_ms"},        {"d", "decay_ms"},         {"s", "sustain"},
      {"r", "release_ms"},    {"ac", "attack_curve"},  {"dc", "decay_curve"},     {"rc", "release_curve"}};
  for (const auto& [from, to] : kShort) {
    if (key == from) return to;
  }
  return key;
}

// The pieces of `text` between runs of white space.
std::vector<std::string_view> white_split(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = std::string_view::npos;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    // ASCII bytes skip the decoder. A decoded length of 0 still advances by one byte, so the loop
    // cannot stall.
    const Utf8Decoded d = byte < 0x80 ? Utf8Decoded{byte, 1, true} : decode_utf8(text, pos);
    const std::size_t len = d.length == 0 ? 1 : d.length;
    if (is_unicode_white_space(d.code_point)) {
      // npos in start means that no piece is open, so a run of several spaces yields no empty
      // pieces.
      if (start != std::string_view::npos) out.push_back(text.substr(start, pos - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = pos;
    }
    pos += len;
  }
  // Text that ends without white space leaves its last piece open.
  if (start != std::string_view::npos) out.push_back(text.substr(start));
  return out;
}

// Wraps the value in a map of one entry so that single settings take the same path as whole sets.
// Like the other helpers here, it returns a message on failure and nullopt on success.
std::optional<std::string> set_one(ParamMap& map, std::string_view name, double value) {
  ParamMap one;
  one.emplace(std::string(name), value);
  return apply_named_values(map, one);
}

// One key from text: a number, or a name the parameter takes.
std::optional<std::string> set_key(ParamMap& map, const std::string& full, std::string_view value) {
  // The name is tested before the value, so a misspelt key is reported as such even when its value
  // is unreadable too.
  if (!param_index(full)) return "no parameter '" + quoted_excerpt(full) + "'";
  std::optional<double> number = parse_decimal(value);
  // Only text that is no plain number is offered to the parameter as one of its names.
  if (!number) {
    const std::optional<ParsedNumber> parsed = parse_param_value(full, value);
    if (!parsed) return "no parameter '" + quoted_excerpt(full) + "'";
    if (const auto* message = std::get_if<std::string>(&*parsed)) return *message;
    number = std::get<double>(*parsed);
  }
  return set_one(map, full, *number);
}

// With the prefix lfo1_ the list 0,0.5,1 sets lfo1_steps to 3, lfo1_shape to steps, and lfo1_s1,
// lfo1_s2 and lfo1_s3 to the values in turn. The first failure stops it, with the earlier keys
// already written.
std::optional<std::string> set_lfo_steps(ParamMap& map, const std::string& prefix, std::string_view value) {
  const std::vector<std::string_view> pieces = preset_split_at(value, ',');
  if (auto m = set_key(map, prefix + "steps", std::to_string(pieces.size()))) return m;
  if (auto m = set_key(map, prefix + "shape", "steps")) return m;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (auto m = set_key(map, prefix + "s" + std::to_string(i + 1), pieces[i])) return m;
  }
  return std::nullopt;
}

// Each token reads source>target=amount, with an optional *via at the end: a>b=0.5*c routes a to b
// by 0.5 through c. Rows placed before a bad token stay in the map.
std::optional<std::string> read_mod_line(ParamMap& map, std::span<const std::string_view> tokens) {
  for (std::string_view token : tokens) {
    const std::size_t eq = token.find('=');
    // The arrow counts only in front of the equals sign. A missing equals sign also leaves gt at
    // npos, so one test catches both mistakes.
    const std::size_t gt = eq == std::string_view::npos ? eq : token.substr(0, eq).find('>');
    if (gt == std::string_view::npos) return "bad mod '" + quoted_excerpt(token) + "'";
    const std::string_view rhs = token.substr(eq + 1);
    const std::size_t star = rhs.find('*');
    // Without a star the position is npos, and the substr below then takes the whole right-hand
    // side as the amount.
    const std::optional<double> amount = parse_decimal(rhs.substr(0, star));
    if (!amount) return "bad amount in '" + quoted_excerpt(token) + "'";
    std::optional<std::string_view> via;
    if (star != std::string_view::npos) via = rhs.substr(star + 1);
    auto placed = check_mod_row(map, token.substr(0, gt), token.substr(gt + 1, eq - gt - 1), *amount, via);
    if (!placed) return placed.message();
  }
  return std::nullopt;
}

// Reads one line of the form section: key=value key=value into the map. Values may not contain
// white space, since that is what separates the tokens.
std::optional<std::string> read_section_line(ParamMap& map, std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return "expected 'section: key=value'";
  const std::string_view word = trim_unicode_whitespace(line.substr(0, colon));
  const std::vector<std::string_view> tokens = white_split(line.substr(colon + 1));
  if (word == "mod") return read_mod_line(map, tokens);
  const std::optional<Section> section = section_of(word);
  if (!section) return "unknown section '" + quoted_excerpt(word) + "'";
  // Naming a section turns it on, even with no keys after the colon. This runs before the keys, so
  // an on=0 in the same line still has the last word.
  if (!section->switch_key.empty()) {
    if (auto m = set_one(map, section->switch_key, 1.0)) return m;
  }
  for (std::string_view token : tokens) {
    const std::size_t eq = token.find('=');
    if (eq == std::string_view::npos) return "expected key=value, got '" + quoted_excerpt(token) + "'";
    std::string_view key = token.substr(0, eq);
    const std::string_view value = token.substr(eq + 1);
    if (section->envelope) key = envelope_key(key);
    std::optional<std::string> failure;
    // Only a comma makes a list; steps=8 is an ordinary count and takes the other path.
    if (section->lfo && key == "steps" && value.find(',') != std::string_view::npos) {
      failure = set_lfo_steps(map, section->prefix, value);
    } else {
      failure = set_key(map, section->prefix + std::string(key), value);
    }
    // The message grows outwards from section to token to reason, so a long line still shows which
    // setting failed.
    if (failure) return std::string(word) + ": " + quoted_excerpt(token) + ": " + *failure;
  }
  return std::nullopt;
}

// Reads the header fields, split at bars and trimmed: four are required, a fifth is the level in
// dB, and further ones are ignored. The preset is appended only once all of them have passed, so a
// bad header adds nothing.
std::optional<std::string> read_header(std::vector<FactoryPreset>& presets, std::string_view rest) {
  std::vector<std::string_view> fields = preset_split_at(rest, '|');
  for (std::string_view& f : fields) f = trim_unicode_whitespace(f);
  if (fields.size() < 4) return "header needs name | category | description | tags";
  // The category must match a listed one exactly, letter case included.
  if (std::find(PRESET_CATEGORIES.begin(), PRESET_CATEGORIES.end(), fields[1]) == PRESET_CATEGORIES.end()) {
    return "unknown category '" + quoted_excerpt(fields[1]) + "'";
  }
  FactoryPreset p;
  p.name = fields[0];
  p.category = fields[1];
  p.description = fields[2];
  for (std::string_view tag : preset_split_at(fields[3], ',')) {
    tag = trim_unicode_whitespace(tag);
    // Empty tags, as from a doubled or trailing comma, are dropped.
    if (!tag.empty()) p.tags.emplace_back(tag);
  }
  if (fields.size() >= 5) {
    const std::optional<double> level = parse_decimal(fields[4]);
    if (!level) return "bad level";
    if (auto m = set_one(p.params, "level_db", *level)) return m;
  }
  presets.push_back(std::move(p));
  return std::nullopt;
}

// Replaces the last preset's settings with a copy of the named preset's, so the line belongs
// directly under the header: settings written before it are lost, apart from the level. The name
// must match exactly, and the first preset bearing it is used.
std::optional<std::string> read_parent(std::vector<FactoryPreset>& presets, std::string_view name) {
  const auto parent = std::find_if(presets.begin(), presets.end(), [&](const FactoryPreset& p) { return p.name == name; });
  if (parent == presets.end()) return "no earlier preset '" + quoted_excerpt(name) + "'";
  ParamMap& own = presets.back().params;
  const auto level = own.find("level_db");
  const std::optional<double> kept = level == own.end() ? std::nullopt : std::optional<double>(level->second);
  ParamMap copy = parent->params;
  // The level is not inherited. With the parent at -6 and no level in the child's header, the
  // child ends up without a level_db entry.
  copy.erase("level_db");
  if (kept) copy.emplace("level_db", *kept);
  own = std::move(copy);
  return std::nullopt;
}

}  // namespace factory_presets_text

// Skips blank lines and those starting with #; the first character of any other line decides its
// kind. Text without presets succeeds with an empty list, while an error discards the presets read
// so far.
OrMessage<std::vector<FactoryPreset>> parse_factory_presets(std::string_view text) {
  using namespace factory_presets_text;
  std::vector<FactoryPreset> presets;
  std::size_t index = 0;
  // The index advances for skipped lines too, so that errors point at the right line of the text.
  // The bound includes size(), and a last line without a newline sets start to size() + 1 to end
  // the loop.
  for (std::size_t start = 0; start <= text.size(); ++index) {
    const std::size_t end = text.find('\n', start);
    const std::string_view raw = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    start = end == std::string_view::npos ? text.size() + 1 : end + 1;
    const std::string_view line = trim_unicode_whitespace(raw);
    if (line.empty() || line[0] == '#') continue;
    std::optional<std::string> failure;
    if (line[0] == '=') {
      failure = read_header(presets, line.substr(1));
    } else if (presets.empty()) {
      failure = "settings before the first preset";
    } else if (line[0] == '@') {
      failure = read_parent(presets, trim_unicode_whitespace(line.substr(1)));
    } else {
      failure = read_section_line(presets.back().params, line);
    }
    if (failure) return OrMessage<std::vector<FactoryPreset>>::failure(preset_line_error(index, *failure));
  }
  return OrMessage<std::vector<FactoryPreset>>::success(std::move(presets));
}

const FactoryBank& factory_bank() {
  // A function-local static is initialised once even when several threads arrive together, and it
  // lives to the end of the program, so pointers into this bank stay good.
  static const FactoryBank bank = [] {
    FactoryBank b;
    auto parsed = parse_factory_presets(embedded_factory_presets_text());
    if (parsed) {
      b.presets = std::move(parsed).value();
    } else {
      b.message = parsed.message();
    }
    return b;
  }();
  return bank;
}

std::span<const FactoryPreset> factory_presets() { return factory_bank().presets; }

// Queries and names must both pass through this, or the comparisons of keys below would miss.
std::string preset_search_key(std::string_view text) { return normalized_name(text); }

// Expects a query that is already a key. The empty one is refused because find would report it
// inside every name.
bool preset_name_contains(std::string_view query_key, const FactoryPreset& preset) {
  return !query_key.empty() && preset_search_key(preset.name).find(query_key) != std::string::npos;
}

std::vector<std::string> preset_query_words(std::string_view text, bool drop_short) {
  std::vector<std::string> words;
  for (std::string_view piece : factory_presets_text::white_split(text)) {
    std::string key = preset_search_key(piece);
    // The length is that of the normalised key in bytes, not of the word as typed.
    if (!drop_short || key.size() >= 3) words.push_back(std::move(key));
  }
  return words;
}

namespace factory_presets_text {

// Lower case by the Unicode mapping, without a trip through it for ASCII text.
std::string lowered(std::string_view text) {
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii) return to_lower_full(text);
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

// The score with the name's key already made.
std::optional<unsigned> score(std::span<const std::string> words, const FactoryPreset& preset, std::string_view name) {
  // No words means a score of 0, which still counts as a match, unlike nullopt.
  if (words.empty()) return 0u;
  const std::string category = preset_search_key(preset.category);
  // The description and the tag keys are prepared only when a word has missed the name and the
  // category, then reused for the words that follow.
  std::optional<std::string> description;
  std::vector<std::string> tags;
  unsigned total = 0;
  for (const std::string& w : words) {
    // Each word scores once, at the first place that holds it. With one word in the name and
    // another equal to a tag, the total is 4 + 3 = 7.
    if (name.find(w) != std::string_view::npos) {
      total += 4;
      continue;
    }
    if (category.find(w) != std::string::npos) {
      total += 3;
      continue;
    }
    if (tags.empty() && !preset.tags.empty()) {
      for (const std::string& t : preset.tags) tags.push_back(preset_search_key(t));
    }
    // A tag must equal the whole word, whereas the name, category and description need only
    // contain it.
    if (std::find(tags.begin(), tags.end(), w) != tags.end()) {
      total += 3;
      continue;
    }
    if (!description) description = lowered(preset.description);
    // One word found nowhere rules the preset out, however well the others scored.
    if (description->find(w) == std::string::npos) return std::nullopt;
    total += 1;
  }
  return total;
}

std::vector<std::string> name_keys(std::span<const FactoryPreset> bank) {
  std::vector<std::string> keys;
  keys.reserve(bank.size());
  for (const FactoryPreset& p : bank) keys.push_back(preset_search_key(p.name));
  return keys;
}

// Needs keys[i] to be the key of bank[i]. Presets that score nullopt are left out, and the
// pointers refer to the caller's bank.
std::vector<const FactoryPreset*> ranked(std::span<const FactoryPreset> bank, std::span<const std::string> keys,
                                         std::span<const std::string> words) {
  std::vector<std::pair<unsigned, const FactoryPreset*>> scored;
  for (std::size_t i = 0; i < bank.size(); ++i) {
    if (const auto s = score(words, bank[i], keys[i])) scored.emplace_back(*s, &bank[i]);
  }
  // A stable sort keeps presets of equal score in bank order, so results do not vary between runs.
  std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<const FactoryPreset*> out;
  out.reserve(scored.size());
  for (const auto& s : scored) out.push_back(s.second);
  return out;
}

}  // namespace factory_presets_text

std::optional<unsigned> close_name_score(std::span<const std::string> words, const FactoryPreset& preset) {
  return factory_presets_text::score(words, preset, preset_search_key(preset.name));
}

std::vector<const FactoryPreset*> rank_close_names(std::span<const FactoryPreset> bank,
                                                   std::span<const std::string> words) {
  return factory_presets_text::ranked(bank, factory_presets_text::name_keys(bank), words);
}

namespace factory_presets_text {

// Names past the limit are left off without a mark.
std::string names_joined(std::span<const FactoryPreset* const> presets, std::size_t limit) {
  std::string out;
  for (std::size_t i = 0; i < presets.size() && i < limit; ++i) {
    if (i) out += ", ";
    out += presets[i]->name;
  }
  return out;
}

}  // namespace factory_presets_text

OrMessage<const FactoryPreset*> find_preset_by_name(std::span<const FactoryPreset> bank, std::string_view name) {
  using Found = OrMessage<const FactoryPreset*>;
  using namespace factory_presets_text;
  // The rename comes first, so both the matching and the messages use the renamed text.
  const std::string query = rename_old_preset(name);
  const std::string key = preset_search_key(query);
  // Each name's key is made once per lookup and serves every stage.
  const std::vector<std::string> keys = name_keys(bank);
  for (std::size_t i = 0; i < bank.size(); ++i) {
    // An equal key wins at once, so a name that is also part of longer names can still be chosen.
    // Among equal keys the first in the bank is taken.
    if (keys[i] == key) return Found::success(&bank[i]);
  }
  std::vector<const FactoryPreset*> containing;
  // The test for an empty key stops a query that normalises to nothing from matching the whole
  // bank.
  for (std::size_t i = 0; i < bank.size() && !key.empty(); ++i) {
    if (keys[i].find(key) != std::string::npos) containing.push_back(&bank[i]);
  }
  const std::string quoted = quoted_excerpt(query);
  if (containing.size() == 1) return Found::success(containing[0]);
  if (containing.size() > 1) {
    // Several containing names are an error rather than a guess, and word scoring is not tried.
    return Found::failure("'" + quoted + "' matches several presets: " + names_joined(containing, 10));
  }
  const std::string none = "no preset named '" + quoted + "'. synth_presets lists them by category";
  // Words whose key is under three bytes are dropped, as they would turn up inside too many names.
  const std::vector<std::string> words = preset_query_words(query, true);
  if (words.empty()) return Found::failure(none);
  const std::vector<const FactoryPreset*> best = ranked(bank, keys, words);
  // Accepted only as the sole match. When others match as well, even a clear top score is merely
  // listed among the closest.
  if (best.size() == 1) return Found::success(best[0]);
  if (best.empty()) return Found::failure(none);
  return Found::failure("no preset named '" + quoted + "'. Closest: " + names_joined(best, 8));
}

OrMessage<const FactoryPreset*> find_preset_by_name(std::string_view name) {
  return find_preset_by_name(factory_presets(), name);
}

// Tries the strict lookup first, then takes the best-scoring preset of the category. Unlike
// find_preset_by_name it does not fail when several match, and it keeps short words. A name
// without words scores every preset 0, so the first one in the category is returned.
OrMessage<const FactoryPreset*> find_preset_in_category(std::span<const FactoryPreset> bank,
                                                        std::string_view category, std::string_view name) {
  using Found = OrMessage<const FactoryPreset*>;
  const auto found = find_preset_by_name(bank, name);
  // A match in another category is passed over, and the ranking below gets its turn.
  if (found && found.value()->category == category) return found;
  for (const FactoryPreset* p : rank_close_names(bank, preset_query_words(name, false))) {
    if (p->category == category) return Found::success(p);
  }
  const std::string c(category);
  return Found::failure("no '" + c + "' preset matches '" + quoted_excerpt(name) + "' (synth_presets category=" + c +
                        " lists them)");
}

}  // namespace brovane::zarv
