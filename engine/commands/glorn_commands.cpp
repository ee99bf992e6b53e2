/*
 * Saves the glorn sound in a PanelSnapshot as a user preset and changes it with JSON patches.
 * glorn_command picks the command by plug-in id and name. The two commands are linked by the
 * snapshot's state_text, which names the preset in use: read_glorn_state gets the name out and
 * write_glorn_state puts it back. Both commands write to the snapshot only after their last step
 * that can fail, an order to keep when adding steps.
 */
#include "engine/commands/glorn_commands.hpp"

#include <cmath>
#include <vector>

#include "engine/devices/glorn/glorn_description.hpp"
#include "engine/devices/glorn/glorn_json_patch.hpp"
#include "engine/devices/glorn/glorn_param_text.hpp"
#include "engine/devices/glorn/glorn_presets.hpp"
#include "engine/json/writer.hpp"
#include "engine/devices/glorn/glorn_params.hpp"
#include "engine/presets/user_presets.hpp"
#include "engine/text/ascii.hpp"
#include "engine/text/unicode.hpp"

namespace brovane {
namespace {

// The base that a user preset is laid over, because saved presets hold just the values that differ
// from these.
ParamMap glorn_default_map() {
  ParamMap params;
  for (const ParamSpec& row : GLORN_PARAMS) params.emplace(std::string(row.id), row.default_value);
  return params;
}

}  // namespace

CommandReply glorn_preset_save(const nlohmann::ordered_json& args, PanelSnapshot& snapshot,
                               std::span<const std::string_view> factory_names) {
  OrMessage<std::string> typed = arg_str(args, "name");
  if (!typed) return CommandReply::failure(typed.message());
  // The trimmed name is what gets compared, stored and reported; the refusal below quotes the text
  // as typed.
  const std::string name(trim_unicode_whitespace(typed.value()));

  for (std::string_view factory : factory_names) {
    if (equals_ascii_nocase(name, factory)) {
      return CommandReply::failure("'" + typed.value() + "' is a factory preset; save yours under another name");
    }
  }

  UserPreset preset;
  preset.name = name;
  preset.type = "glorn";
  if (std::optional<std::string> category = arg_opt_str(args, "category")) preset.category = to_lower_full(*category);
  if (std::optional<std::string> about = arg_opt_str(args, "about")) preset.about = std::move(*about);
  preset.tags = arg_text_list(args, "tags");
  for (const ParamSpec& row : GLORN_PARAMS) {
    const auto it = snapshot.params.find(row.id);
    // A parameter absent from the snapshot is left out of the preset, just like one at its
    // default, so loading gives both the default in force at that time.
    if (it == snapshot.params.end()) continue;
    if (std::fabs(it->second - row.default_value) > 1e-9) preset.params.emplace(std::string(row.id), it->second);
  }

  OrMessage<std::filesystem::path> saved = save_user_preset(preset);
  if (!saved) return CommandReply::failure(saved.message());

  snapshot.state_text = write_glorn_state(name);
  nlohmann::ordered_json reply = nlohmann::ordered_json::object();
  reply["saved"] = name;
  reply["type"] = "glorn";
  reply["file"] = saved.value().string();
  return CommandReply::success(std::move(reply));
}

std::optional<std::string> write_glorn_state(std::optional<std::string_view> name) {
  if (!name) return std::nullopt;
  json::Writer w(json::Style::compact);
  w.begin_object();
  w.key("preset");
  w.string(*name);
  w.end_object();
  return w.take();
}

std::optional<std::string> read_glorn_state(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  // The null callback and false make the parser return a discarded value for malformed text
  // instead of throwing.
  const nlohmann::ordered_json state = nlohmann::ordered_json::parse(*text, nullptr, false);
  if (state.is_discarded() || !state.is_object()) return std::nullopt;
  const auto preset = state.find("preset");
  if (preset == state.end() || !preset->is_string()) return std::nullopt;
  return preset->get<std::string>();
}

CommandReply glorn_patch_command(const nlohmann::ordered_json& args, PanelSnapshot& snapshot) {
  std::optional<std::string> in_use = read_glorn_state(snapshot.state_text);
  // A copy, because "preset" may have to be erased from it.
  nlohmann::ordered_json patch = args;
  ParamMap params = snapshot.params;  // the snapshot changes only on success

  const std::optional<std::string> asked = arg_opt_str(args, "preset");
  if (asked && !arg_member(args, "category")) {
    if (std::optional<UserPreset> user = find_user_preset("glorn", *asked)) {
      // The name is resolved here, so read_glorn_patch_json must not see it again; the patch's
      // other keys still apply on top of the user preset.
      patch.erase("preset");
      params = glorn_default_map();
      if (const OrMessage<std::monostate> applied = glorn_apply_changes(params, user->params); !applied) {
        return CommandReply::failure(applied.message());
      }
      in_use = user->name;
    }
  }
  const OrMessage<const GlornPreset*> read = read_glorn_patch_json(params, patch);
  if (!read) return CommandReply::failure(read.message());
  // A null pointer is a success without a factory preset: the name from the user preset or the old
  // state then stays, unless "init" clears it.
  if (read.value()) {
    in_use = read.value()->name;
  } else if (arg_is_true(args, "init")) {
    in_use.reset();
  }
  snapshot.params = std::move(params);
  snapshot.state_text = write_glorn_state(in_use);
  return CommandReply::success(describe_glorn_patch(snapshot.params, in_use));
}

CommandOutcome glorn_command(std::string_view name, const nlohmann::ordered_json& args, PanelSnapshot& snapshot) {
  if (snapshot.plugin_id != "glorn") return CommandOutcome::not_mine();
  if (name == "glorn_preset_save") {
    const GlornBank& bank = glorn_factory_bank();
    // Without the bank a clash of names can't be checked, so saving is refused.
    if (!bank.message.empty()) {
      return CommandOutcome::handled(CommandReply::failure("Glorn's factory presets could not be read: " + bank.message));
    }
    std::vector<std::string_view> names;
    names.reserve(bank.presets.size());
    for (const GlornPreset& preset : bank.presets) names.push_back(preset.name);
    return CommandOutcome::handled(glorn_preset_save(args, snapshot, names));
  }
  if (name == "glorn_patch") return CommandOutcome::handled(glorn_patch_command(args, snapshot));
  return CommandOutcome::not_mine();
}

}  // namespace brovane
