#pragma once
// The equalizer's "eq_band_add" command.
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/commands/command.hpp"
#include "engine/devices/eq/eq_filter.hpp"
#include "engine/panel_snapshot.hpp"

namespace brovane {

// Adds a band to the equalizer of the snapshot (its `params` changed in place) in the
// first band that is off, and answers with the band's stored settings. The dispatcher
// calls it only for "eq_band_add" when the plug-in id is "eq".
CommandOutcome eq_command(const nlohmann::ordered_json& args, PanelSnapshot& snapshot);

// The equalizer's handler: eq_command for "eq_band_add" when the plug-in id is "eq",
// NotMine otherwise.
CommandOutcome run_eq_command(std::string_view name, const nlohmann::ordered_json& args, PanelSnapshot& snapshot);

// A type name (case, spaces and punctuation ignored: "Low Shelf", "low-shelf"), or none.
std::optional<EqBandType> parse_band_type(std::string_view text);
// A placement name (case ignored), or none.
std::optional<EqPlace> parse_band_place(std::string_view text);

}  // namespace brovane
