#pragma once
// The wavetable synthesizer's command handler.
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/commands/command.hpp"
#include "engine/panel_snapshot.hpp"

namespace brovane {

// Claims "synth_preset_save" and "synth_patch" when the snapshot's plug-in id is "zarv".
CommandOutcome run_zarv_command(std::string_view name, const nlohmann::ordered_json& args, PanelSnapshot& snapshot);

}  // namespace brovane
