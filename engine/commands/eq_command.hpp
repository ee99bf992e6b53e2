#pragma once
// The equalizer's "eq_band_add" command.
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/commands/command.hpp"
#include "engine/panel_snapshot.hpp"

namespace brovane {

// Adds a band to the equalizer of the snapshot (its `params` changed in place). The
// dispatcher calls it only for "eq_band_add" when the plug-in id is "eq".
CommandOutcome eq_command(const nlohmann::ordered_json& args, PanelSnapshot& snapshot);

// The equalizer's handler: eq_command for "eq_band_add" when the plug-in id is "eq",
// NotMine otherwise.
CommandOutcome run_eq_command(std::string_view name, const nlohmann::ordered_json& args, PanelSnapshot& snapshot);

}  // namespace brovane
