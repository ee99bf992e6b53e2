/*
 * Reads the preset text line by line into GlornPreset records and finds a preset by a typed name.
 * parse_glorn_presets fills one draft at a time: a header opens it, the lines below it change its
 * parameter map, and the next header or the end of the text moves it into the bank. The first
 * fault ends the read, and its message is returned in place of the presets. glorn_factory_bank
 * runs this once for the embedded text, and find_glorn_preset returns pointers into whichever bank
 * it is given.
 */
#include "engine/devices/glorn/glorn_presets.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/devices/glorn/glorn_mods.hpp"
#include "engine/devices/glorn/glorn_param_text.hpp"
#include "engine/devices/glorn/glorn_params.hpp"
#include "engine/devices/glorn/glorn_step_text.hpp"
#include "engine/devices/zarv/library/factory_presets.hpp"
#include "engine/presets/preset_names.hpp"
#include "engine/presets/preset_text.hpp"
#include "engine/text/decimal_range.hpp"
#include "engine/text/unicode.hpp"

namespace brovane {
namespace {

using GlornStatus = OrMessage<std::monostate>;

GlornStatus glorn_preset_fault(std::string message) { return GlornStatus::failure(std::move(message)); }

// The comparison is exact, so "Bass" with a capital is refused.
bool glorn_known_category(std::string_view word) {
  return std::find(std::begin(GLORN_PRESET_CATEGORIES), std::end(GLORN_PRESET_CATEGORIES), word) !=
         std::end(GLORN_PRESET_CATEGORIES);
}

std::optional<double> glorn_preset_number(std::string_view text) {
  const std::optional<double> v = parse_decimal(text);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

// The value goes in as a one-entry change, so glorn_apply_changes decides whether it is taken and
// its message reaches the line's fault.
GlornStatus glorn_preset_set(ParamMap& params, std::string_view key, double value) {
  return glorn_apply_changes(params, ParamMap{{std::string(key), value}});
}

// One key=value token of a settings line.
GlornStatus glorn_preset_token(ParamMap& params, std::string_view token) {
  // Splits at the first '=', so a later one stays in the value.
  const std::size_t eq = token.find('=');
  if (eq == std::string_view::npos) return glorn_preset_fault("'" + std::string(token) + "' is not name=value");
  const std::string_view key = token.substr(0, eq);
  const std::string_view value = token.substr(eq + 1);

  if (key == "fenv" || key == "aenv") {
    const std::vector<std::string_view> parts = preset_split_at(value, ',');
    if (parts.size() != 4) return glorn_preset_fault(std::string(key) + "=attack,decay,sustain,release");
    static constexpr std::string_view kStages[] = {"_attack_ms", "_decay_ms", "_sustain", "_release_ms"};
    for (std::size_t i = 0; i < 4; ++i) {
      const std::optional<double> v = glorn_preset_number(parts[i]);
      if (!v) return glorn_preset_fault("bad number in " + std::string(token));
      // The stages are applied in turn: fenv=5,300,0.4,200 sets fenv_attack_ms 5, fenv_decay_ms
      // 300, fenv_sustain 0.4 and fenv_release_ms 200. A refusal midway leaves the earlier stages
      // set, which does not matter because the parser then drops the draft.
      if (GlornStatus s = glorn_preset_set(params, std::string(key) + std::string(kStages[i]), *v); !s) return s;
    }
    return GlornStatus::success({});
  }

  if (key == "mod" || key == "wmod") {
    const std::size_t colon = value.find(':');
    const std::string_view route = value.substr(0, colon);
    const std::size_t arrow = route.find('>');
    // For "a>b:0.5" the colon is at 3 and the arrow at 1, giving from "a", to "b" and amount 0.5.
    // The arrow is searched only before the colon, and both must be found before the positions are
    // used below.
    if (colon == std::string_view::npos || arrow == std::string_view::npos) {
      return glorn_preset_fault(std::string(key) + "=source>destination:amount");
    }
    const std::optional<double> amount = glorn_preset_number(value.substr(colon + 1));
    if (!amount) return glorn_preset_fault("bad amount in " + std::string(token));
    const nlohmann::ordered_json mod{{"from", std::string(route.substr(0, arrow))},
                                     {"to", std::string(route.substr(arrow + 1))},
                                     {"amount", *amount},
                                     {"wheel", key == "wmod"}};
    return apply_glorn_mods(params, mod);
  }

  const std::optional<std::size_t> row = glorn_param_row(key);
  if (!row) return glorn_preset_fault("no parameter '" + std::string(key) + "'");
  std::optional<double> v;
  // A Choice value skips the plain number attempt, so glorn_parse_value reads its text even when
  // it is all digits. Other kinds go there only when they are not a plain decimal.
  if (glorn_param_kind(*row) != ParamKind::Choice) v = parse_decimal(value);
  if (!v) {
    const OrMessage<double> parsed = *glorn_parse_value(key, value);
    if (!parsed) return glorn_preset_fault(parsed.message());
    v = parsed.value();
  }
  return glorn_preset_set(params, key, *v);
}

// The header's level waits beside the preset until the draft is finished, because an '@' line
// replaces the whole parameter map and would wipe a level written earlier.
struct GlornPresetDraft {
  GlornPreset preset;
  std::optional<double> level;
};

void glorn_finish_preset(std::vector<GlornPreset>& bank, std::optional<GlornPresetDraft>& draft) {
  if (!draft) return;
  // Written last, so it wins over an inherited level_db or one set by a token: a parent at -8 with
  // -5 in this header gives -5, and with no header level -8 stays.
  if (draft->level) draft->preset.params.insert_or_assign("level_db", *draft->level);
  bank.push_back(std::move(draft->preset));
  draft.reset();
}

}  // namespace

// A line is told apart by its start: '=' header, '@' parent, "seq:" pattern, anything else setting
// tokens. A text without headers or settings succeeds with an empty bank.
OrMessage<std::vector<GlornPreset>> parse_glorn_presets(std::string_view text) {
  using Result = OrMessage<std::vector<GlornPreset>>;
  std::vector<GlornPreset> bank;
  std::optional<GlornPresetDraft> draft;
  const std::vector<std::string_view> lines = preset_split_at(text, '\n');
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const std::string_view line = trim_unicode_whitespace(lines[index]);
    const auto fault = [index](std::string_view message) { return Result::failure(preset_line_error(index, message)); };
    if (line.empty() || line.starts_with('#')) continue;

    if (line.starts_with('=')) {
      // Finishing the previous draft first puts it in the bank, where the new preset's '@' line
      // can find it. The new draft is not in the bank yet, so it cannot name itself as parent.
      glorn_finish_preset(bank, draft);
      std::vector<std::string_view> fields = preset_split_at(line.substr(1), '|');
      for (std::string_view& field : fields) field = trim_unicode_whitespace(field);
      // "= Low | bass | Round | warm, dark | -6" gives five trimmed fields and the tags "warm" and
      // "dark"; the level may be left out.
      if (fields.size() < 4) return fault("header is = Name | category | about | tags | level");
      if (!glorn_known_category(fields[1])) return fault("unknown category '" + std::string(fields[1]) + "'");
      GlornPresetDraft next;
      next.preset.name = fields[0];
      next.preset.category = fields[1];
      next.preset.about = fields[2];
      for (std::string_view tag : preset_split_at(fields[3], ',')) {
        tag = trim_unicode_whitespace(tag);
        if (!tag.empty()) next.preset.tags.emplace_back(tag);
      }
      if (fields.size() >= 5) next.level = glorn_preset_number(fields[4]);
      draft = std::move(next);
      continue;
    }
    if (!draft) return fault("settings before the first header");

    if (line.starts_with('@')) {
      const std::string_view parent = trim_unicode_whitespace(line.substr(1));
      const auto found = std::find_if(bank.begin(), bank.end(), [&](const GlornPreset& p) { return p.name == parent; });
      if (found == bank.end()) return fault("no earlier preset '" + std::string(parent) + "'");
      // Copies the parent's whole map over the draft's, so settings placed above the '@' line are
      // lost. Category, about and tags are not inherited.
      draft->preset.params = found->params;
      continue;
    }
    if (line.starts_with("seq:")) {
      const OrMessage<std::vector<GlornStep>> steps = parse_step_pattern(line.substr(4));
      if (!steps) return fault(steps.message());
      // Rewrites all sixteen steps, so nothing of a parent's longer pattern remains.
      apply_glorn_pattern(draft->preset.params, steps.value());
      continue;
    }
    for (std::string_view token : unicode_words(line)) {
      if (const GlornStatus s = glorn_preset_token(draft->preset.params, token); !s) return fault(s.message());
    }
  }
  // No header follows the last preset, so it is moved into the bank here.
  glorn_finish_preset(bank, draft);
  return Result::success(std::move(bank));
}

const GlornBank& glorn_factory_bank() {
  // Never destroyed: command threads may still read it while the process exits. A text
  // that does not read leaves the bank empty with the reader's message, never a stop.
  static const GlornBank& bank = *[] {
    auto* made = new GlornBank;
    OrMessage<std::vector<GlornPreset>> parsed = parse_glorn_presets(glorn::embedded_glorn_presets_text());
    if (parsed) {
      made->presets = std::move(parsed).value();
    } else {
      made->message = parsed.message();
    }
    return made;
  }();
  return bank;
}

std::span<const GlornPreset> glorn_factory_presets() { return glorn_factory_bank().presets; }

// The words must arrive lower-cased, as find_glorn_preset passes them; only the name is lowered
// here.
bool glorn_preset_has_word(std::span<const std::string> words, const GlornPreset& preset) {
  std::optional<std::string> name;  // lower-cased once, when a word needs it
  for (const std::string& word : words) {
    if (word.size() < 3) continue;
    if (!name) name = to_lower_full(preset.name);
    if (name->find(word) != std::string::npos) return true;
    for (const std::string& tag : preset.tags) {
      if (tag.find(word) != std::string::npos) return true;
    }
  }
  return false;
}

// Works in stages: equal key, then a single name containing the key, then a word search that only
// supplies suggestions and never a result, even with one match. The returned pointer is valid only
// while the bank's storage stays in place.
OrMessage<const GlornPreset*> find_glorn_preset(std::span<const GlornPreset> bank, std::string_view name) {
  using Result = OrMessage<const GlornPreset*>;
  const std::string query = rename_old_preset_more(name);
  const std::string key = zarv::preset_search_key(query);
  // One pass for both name stages: an equal key anywhere wins, else the names holding it.
  std::vector<const GlornPreset*> close;
  for (const GlornPreset& preset : bank) {
    const std::string name_key = zarv::preset_search_key(preset.name);
    if (name_key == key) return Result::success(&preset);
    // An empty key would be found inside every name, so it is kept out of this stage.
    if (!key.empty() && name_key.find(key) != std::string::npos) close.push_back(&preset);
  }
  if (close.size() == 1) return Result::success(close.front());
  if (close.empty()) {
    std::vector<std::string> words;
    for (std::string_view piece : unicode_words(query)) words.push_back(to_lower_full(piece));
    for (const GlornPreset& preset : bank) {
      if (close.size() == 8) break;
      if (glorn_preset_has_word(words, preset)) close.push_back(&preset);
    }
  }
  if (close.empty()) return Result::failure("no Glorn preset '" + query + "' (glorn_presets lists them)");
  std::string message = "no Glorn preset '" + query + "'. Close: ";
  // The word search stops at eight by itself, but the key stage can collect more, hence the limit
  // here.
  for (std::size_t i = 0; i < close.size() && i < 8; ++i) {
    if (i > 0) message += ", ";
    message += close[i]->name;
  }
  return Result::failure(std::move(message));
}

}  // namespace brovane
