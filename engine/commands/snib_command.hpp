#pragma once
// The sample slicer's command handler.
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/commands/command.hpp"
#include "engine/panel_snapshot.hpp"

namespace brovane {

// Claims "snib" and "snib_slice" when the snapshot's plug-in id is "snib".
CommandOutcome run_snib_command(std::string_view name, const nlohmann::ordered_json& args, PanelSnapshot& snapshot);

}  // namespace brovane
