#pragma once
// The chord tool's command handler.
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/commands/command.hpp"
#include "engine/panel_snapshot.hpp"

namespace brovane {

// Claims "tamrisk_set" when the snapshot's plug-in id is "tamrisk".
CommandOutcome run_tamrisk_command(std::string_view name, const nlohmann::ordered_json& args, PanelSnapshot& snapshot);

}  // namespace brovane
