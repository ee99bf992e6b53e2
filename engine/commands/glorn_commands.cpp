#include "engine/commands/glorn_commands.hpp"

#include <cmath>

#include "engine/commands/glorn_library.hpp"
#include "engine/devices/glorn/glorn_params.hpp"
#include "engine/presets/user_presets.hpp"
#include "engine/text/unicode.hpp"

namespace brovane {
namespace {

bool equals_ascii_ci(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

CommandReply glorn_preset_save(const nlohmann::ordered_json& args, PanelSnapshot& snapshot,
                               std::span<const std::string_view> factory_names) {
  OrMessage<std::string> typed = arg_str(args, "name");
  if (!typed) return CommandReply::failure(typed.message());
  const std::string name(trim_unicode_whitespace(typed.value()));

  for (std::string_view factory : factory_names) {
    if (equals_ascii_ci(name, factory)) {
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
    if (it == snapshot.params.end()) continue;
    if (std::fabs(it->second - row.default_value) > 1e-9) preset.params.emplace(std::string(row.id), it->second);
  }

  OrMessage<std::filesystem::path> saved = save_user_preset(preset);
  if (!saved) return CommandReply::failure(saved.message());

  snapshot.state_text = glorn_preset_entry_json(name);
  nlohmann::ordered_json reply = nlohmann::ordered_json::object();
  reply["saved"] = name;
  reply["type"] = "glorn";
  reply["file"] = saved.value().string();
  return CommandReply::success(std::move(reply));
}

CommandOutcome run_glorn_command(std::string_view name, const nlohmann::ordered_json& args,
                                 PanelSnapshot& snapshot) {
  if (snapshot.plugin_id != "glorn") return CommandOutcome::not_mine();
  if (name == "glorn_preset_save") {
    const GlornFactoryNames factory = glorn_factory_preset_names();
    if (!factory.unavailable.empty()) return CommandOutcome::handled(CommandReply::failure(std::string(factory.unavailable)));
    return CommandOutcome::handled(glorn_preset_save(args, snapshot, factory.names));
  }
  if (name == "glorn_patch") return CommandOutcome::handled(glorn_patch_command(args, snapshot));
  return CommandOutcome::not_mine();
}

}  // namespace brovane
