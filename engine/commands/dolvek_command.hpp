#pragma once
// The amp matcher's command handler.
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/commands/command.hpp"
#include "engine/panel_snapshot.hpp"

namespace brovane {

// Claims "dolvek_ab", "dolvek_set", "dolvek_rigs", "dolvek_save" and "dolvek_load" whatever
// the editor's device (the handlers check the device themselves); NotMine for other names.
CommandOutcome run_dolvek_command(std::string_view name, const nlohmann::ordered_json& args, PanelSnapshot& snapshot);

}  // namespace brovane
