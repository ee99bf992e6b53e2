/*
 * Edits and saves the synth's sound for a snapshot whose plugin is "zarv", and declines other
 * plugins and command names. A patch command can start from a user preset or a factory preset and
 * puts the edits of the same call on top; a save command stores the present parameters and State
 * as a user preset. Both work on the parameters and State text of the snapshot, and write the
 * State text back with the name of the preset in use.
 */
#include "engine/commands/zarv_command.hpp"

#include "engine/devices/zarv/library/json_patch.hpp"
#include "engine/devices/zarv/library/param_text.hpp"
#include "engine/devices/zarv/library/patch_description.hpp"
#include "engine/devices/zarv/library/zarv_state.hpp"
#include "engine/presets/user_presets.hpp"
#include "engine/text/ascii.hpp"
#include "engine/text/unicode.hpp"

namespace brovane {
namespace zarv_command {

using Json = nlohmann::ordered_json;

// The state a text names; an empty state for none or a text that does not read.
zarv::ZarvState state_of(const std::optional<std::string>& text) {
  if (!text) return {};
  json::Result<zarv::ZarvState> state = zarv::read_zarv_state(*text);
  return state ? std::move(*state) : zarv::ZarvState{};
}


}  // namespace zarv_command

std::optional<std::string> active_preset_name(const PanelSnapshot& snapshot) {
  return zarv_command::state_of(snapshot.state_text).preset;
}

CommandReply synth_patch_command(const zarv::FactoryBank& bank, const nlohmann::ordered_json& args,
                                 PanelSnapshot& snapshot) {
  using namespace zarv_command;
  std::optional<UserPreset> user;
  // With a `category` argument the user's presets are not searched, and `preset` goes on to
  // read_json_patch with the rest.
  if (const std::optional<std::string> preset = arg_opt_str(args, "preset"); preset && !arg_member(args, "category")) {
    user = find_user_preset("zarv", *preset);
  }
  zarv::ZarvState state = state_of(snapshot.state_text);
  Json working;
  const Json* edit = &args;
  if (user) {
    working = args;
    // The user preset is applied below, so its name is taken out and only the remaining edits
    // reach read_json_patch. `working` is declared outside this block because `edit` points to it
    // later.
    working.erase("preset");
    edit = &working;
    // Emptied first, so that no value of the earlier sound survives where the preset does not set
    // one.
    snapshot.params.clear();
    if (auto message = zarv::apply_named_values(snapshot.params, user->params)) {
      return CommandReply::failure(std::move(*message));
    }
    state = state_of(user->state);
    state.preset = user->name;
  }
  OrMessage<const zarv::FactoryPreset*> base = zarv::read_json_patch(bank, snapshot.params, *edit);
  if (!base) return CommandReply::failure(base.message());
  // A factory preset found by the patch gives its name, and `init` without one clears the name.
  // Otherwise the name stays, so a preset that has been edited still counts as the active one.
  if (base.value() != nullptr) {
    state.preset = base.value()->name;
  } else if (arg_is_true(args, "init")) {
    state.preset.reset();
  }
  snapshot.state_text = zarv::write_zarv_state(state);
  return CommandReply::success(Json(zarv::describe_patch(snapshot.params, state.preset)));
}

CommandReply synth_preset_save_command(const zarv::FactoryBank& bank, const nlohmann::ordered_json& args,
                                       PanelSnapshot& snapshot) {
  OrMessage<std::string> typed = arg_str(args, "name");
  if (!typed) return CommandReply::failure(typed.message());
  const std::string name(trim_unicode_whitespace(typed.value()));
  for (const zarv::FactoryPreset& p : bank.presets) {
    // Case does not count, so "warm pad" is refused when the bank has "Warm Pad".
    if (equals_ascii_nocase(name, p.name)) {
      return CommandReply::failure("'" + typed.value() + "' is a factory preset; save yours under another name");
    }
  }
  zarv::ZarvState state = zarv_command::state_of(snapshot.state_text);
  UserPreset preset;
  preset.name = name;
  preset.type = snapshot.plugin_id;
  if (std::optional<std::string> category = arg_opt_str(args, "category")) preset.category = to_lower_full(*category);
  if (std::optional<std::string> about = arg_opt_str(args, "about")) preset.about = std::move(*about);
  preset.tags = arg_text_list(args, "tags");
  preset.params = snapshot.params;
  // Written before the new name is put into the State, so the saved text may carry the previous
  // name; synth_patch_command sets the user preset's own name after loading it.
  preset.state = zarv::write_zarv_state(state);
  OrMessage<std::filesystem::path> saved = save_user_preset(preset);
  // A failed save returns before the snapshot takes the new name.
  if (!saved) return CommandReply::failure(saved.message());
  state.preset = name;
  snapshot.state_text = zarv::write_zarv_state(state);
  nlohmann::ordered_json reply = nlohmann::ordered_json::object();
  reply["saved"] = name;
  reply["file"] = saved.value().string();
  return CommandReply::success(std::move(reply));
}

CommandOutcome run_zarv_command(std::string_view name, const nlohmann::ordered_json& args, PanelSnapshot& snapshot) {
  if (snapshot.plugin_id != "zarv") return CommandOutcome::not_mine();
  if (name == "synth_patch") return CommandOutcome::handled(synth_patch_command(zarv::factory_bank(), args, snapshot));
  if (name == "synth_preset_save") {
    return CommandOutcome::handled(synth_preset_save_command(zarv::factory_bank(), args, snapshot));
  }
  return CommandOutcome::not_mine();
}

}  // namespace brovane
