/*
 * Applies a JSON patch to a parameter map in a fixed sequence: choose a starting sound, fill in
 * missing defaults, then apply single values, modulation rows and the step pattern. Each later
 * step works on what the earlier ones left, so its writes win. The factory overload checks that
 * the bank was readable when the patch needs it, then hands over to the overload that takes a
 * bank. Every failure comes back as a message for the caller.
 */
#include "engine/devices/glorn/glorn_json_patch.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "engine/devices/glorn/glorn_mods.hpp"
#include "engine/devices/glorn/glorn_param_text.hpp"
#include "engine/devices/glorn/glorn_params.hpp"
#include "engine/devices/glorn/glorn_step_text.hpp"
#include "engine/text/unicode.hpp"

namespace brovane {
namespace {

using GlornPatchResult = OrMessage<const GlornPreset*>;

// For these parameters a JSON number is matched against the option's text instead of being used as
// an index: 8 looks for the option spelled "8".
bool glorn_by_written_number(std::string_view name) {
  return name == "osc1_octave" || name == "osc2_octave" || name == "osc3_octave" || name == "sub_octave" ||
         name == "slope";
}

// Casting a double outside the integer's range is undefined, so values from 9.2e18, just below
// 2^63, go to the limits and NaN becomes 0.
std::int64_t glorn_truncated(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

std::string glorn_joined(std::span<const std::string_view> names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += names[i];
  }
  return out;
}

const nlohmann::ordered_json* glorn_patch_key(const nlohmann::ordered_json& patch, const char* key) {
  if (!patch.is_object()) return nullptr;
  const auto it = patch.find(key);
  return it == patch.end() ? nullptr : &*it;
}

}  // namespace

OrMessage<double> glorn_json_value(std::string_view name, const nlohmann::ordered_json& value) {
  using Result = OrMessage<double>;
  if (value.is_number()) {
    const double number = value.get<double>();
    const std::optional<std::size_t> row = glorn_param_row(name);
    if (row && glorn_by_written_number(name)) {
      const std::span<const std::string_view> options = *glorn_enum_names(*row);
      // The fraction is dropped before comparing, so 8.9 also matches "8". The result is the
      // option's index, not the number written.
      const std::string written = std::to_string(glorn_truncated(number));
      for (std::size_t i = 0; i < options.size(); ++i) {
        if (options[i] == written) return Result::success(double(i));
      }
      return Result::failure(std::string(name) + " is one of: " + glorn_joined(options));
    }
    // Other numbers pass through unchanged, even for an unknown name; range and name are left to
    // the step that applies the changes.
    return Result::success(number);
  }
  if (value.is_boolean()) return Result::success(value.get<bool>() ? 1.0 : 0.0);
  if (value.is_string()) {
    std::optional<OrMessage<double>> parsed = glorn_parse_value(name, value.get_ref<const std::string&>());
    // An empty result means the name is unknown, while a failure inside it means the text did not
    // suit a known parameter.
    if (!parsed) return Result::failure("Glorn has no parameter '" + std::string(name) + "'");
    return std::move(*parsed);
  }
  return Result::failure("'" + std::string(name) + "' needs a number or a name");
}

// Returns the chosen preset, or null when none was named. The pointer leads into bank, which must
// outlive it. The map is edited in place, so a failure in the later steps returns with the
// starting sound already written; a caller that needs the old sound must keep a copy.
OrMessage<const GlornPreset*> read_glorn_patch_json(ParamMap& params, const nlohmann::ordered_json& patch,
                                                    std::span<const GlornPreset> bank) {
  const nlohmann::ordered_json* category_key = glorn_patch_key(patch, "category");
  const nlohmann::ordered_json* preset_key = glorn_patch_key(patch, "preset");
  const nlohmann::ordered_json* init_key = glorn_patch_key(patch, "init");
  std::optional<std::string> category;
  if (category_key && category_key->is_string()) {
    category = to_lower_full(category_key->get_ref<const std::string&>());
    if (std::find(std::begin(GLORN_PRESET_CATEGORIES), std::end(GLORN_PRESET_CATEGORIES), *category) ==
        std::end(GLORN_PRESET_CATEGORIES)) {
      return GlornPatchResult::failure("no category '" + *category + "'. Categories: " +
                                       glorn_joined(GLORN_PRESET_CATEGORIES));
    }
  }
  const std::string* preset_text = preset_key && preset_key->is_string() ? &preset_key->get_ref<const std::string&>() : nullptr;

  const GlornPreset* picked = nullptr;
  if (category && preset_text) {
    const std::string search = to_lower_full(*preset_text);
    for (const GlornPreset& preset : bank) {
      if (preset.category != *category) continue;
      bool hit = to_lower_full(preset.name).find(search) != std::string::npos;
      // The two tests run in opposite directions: the name may contain the search text, or the
      // search text may contain a tag, so "warm bass" hits the tag "bass". The first hit in bank
      // order wins.
      for (std::size_t t = 0; !hit && t < preset.tags.size(); ++t) hit = search.find(preset.tags[t]) != std::string::npos;
      if (hit) {
        picked = &preset;
        break;
      }
    }
    if (!picked) return GlornPatchResult::failure("no " + *category + " preset like '" + *preset_text + "'");
  } else if (category) {
    for (const GlornPreset& preset : bank) {
      if (preset.category == *category) {
        picked = &preset;
        break;
      }
    }
    if (!picked) return GlornPatchResult::failure("empty category");
  } else if (preset_text) {
    OrMessage<const GlornPreset*> found = find_glorn_preset(bank, *preset_text);
    if (!found) return found;
    picked = found.value();
  } else if (init_key && init_key->is_boolean() && init_key->get<bool>()) {
    params.clear();
  }
  if (picked) params = picked->params;

  // Existing values are kept and only gaps are filled. Without a preset or init, the patch
  // therefore edits the current sound.
  for (const ParamSpec& row : GLORN_PARAMS) params.try_emplace(std::string(row.id), row.default_value);

  if (const nlohmann::ordered_json* values = glorn_patch_key(patch, "params"); values && values->is_object()) {
    // All values are parsed into a separate map first, so one bad value stops the patch before any
    // of this group is applied.
    ParamMap changes;
    for (const auto& [name, value] : values->items()) {
      const OrMessage<double> v = glorn_json_value(name, value);
      if (!v) return GlornPatchResult::failure(v.message());
      changes.insert_or_assign(name, v.value());
    }
    if (const OrMessage<std::monostate> applied = glorn_apply_changes(params, changes); !applied) {
      return GlornPatchResult::failure(applied.message());
    }
  }
  if (const nlohmann::ordered_json* mods = glorn_patch_key(patch, "mods"); mods && mods->is_array()) {
    // Rows are applied one by one, so when one fails the rows before it stay in the map.
    for (const nlohmann::ordered_json& mod : *mods) {
      if (const OrMessage<std::monostate> applied = apply_glorn_mods(params, mod); !applied) {
        return GlornPatchResult::failure(applied.message());
      }
    }
  }
  if (const nlohmann::ordered_json* pattern = glorn_patch_key(patch, "pattern"); pattern && pattern->is_string()) {
    const OrMessage<std::vector<GlornStep>> steps = parse_step_pattern(pattern->get_ref<const std::string&>());
    if (!steps) return GlornPatchResult::failure(steps.message());
    apply_glorn_pattern(params, steps.value());
  }
  return GlornPatchResult::success(picked);
}

OrMessage<const GlornPreset*> read_glorn_patch_json(ParamMap& params, const nlohmann::ordered_json& patch) {
  const GlornBank& bank = glorn_factory_bank();
  const auto names_text = [&](const char* key) {
    const nlohmann::ordered_json* v = glorn_patch_key(patch, key);
    return v && v->is_string();
  };
  // An unreadable bank matters only to patches that name a preset or category; plain parameter
  // edits still work.
  if (!bank.message.empty() && (names_text("preset") || names_text("category"))) {
    return GlornPatchResult::failure("Glorn's factory presets could not be read: " + bank.message);
  }
  return read_glorn_patch_json(params, patch, bank.presets);
}

}  // namespace brovane
