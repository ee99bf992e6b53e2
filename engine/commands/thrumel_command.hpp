#pragma once
// The drum machine's command handler.
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/commands/command.hpp"
#include "engine/panel_snapshot.hpp"

namespace brovane {

// Claims "thrumel_mix", "thrumel_kits", "thrumel_pad_set", "thrumel_mic_set",
// "thrumel_kit_load", "thrumel_kit_save", "thrumel_pack_install" and
// "thrumel_sample_assign" whatever the editor's device; NotMine for other names.
CommandOutcome run_thrumel_command(std::string_view name, const nlohmann::ordered_json& args, PanelSnapshot& snapshot);

}  // namespace brovane
