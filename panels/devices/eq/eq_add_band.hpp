#pragma once
// Adding a band through the engine's "eq_band_add" command, and picking up its reply on
// a later frame: the new band becomes the selection; a failure goes to the status line.
#include <cstdint>

#include <nlohmann/json.hpp>

#include "engine/panel_snapshot.hpp"
#include "panels/devices/eq/eq_panel_state.hpp"
#include "panels/editor_surface.hpp"

namespace brovane {

inline constexpr std::string_view kEqBandAdd = "eq_band_add";

// The command's arguments: "freq" snapped (null when not finite), "gain" for the gain
// types (held to +-30, to 0.1 dB; null when not finite), "plugin", "slope" 24 for the
// cuts, "target" and "type".
nlohmann::json eq_add_band_args(std::string_view target, const PanelSnapshot& snapshot, std::uint8_t type,
                                double freq, double gain);

// Sends the request; returns at once.
void eq_add_band(EditorSurface& editor, std::string_view target, const PanelSnapshot& snapshot, std::uint8_t type,
                 double freq, double gain);

// Takes the reply of an earlier request, if one came: {"band": n} with a whole n in
// 1 .. 24 selects band n - 1, any other value clears the selection, a message is shown.
void eq_take_add_reply(EditorSurface& editor, EqPanelState& state);

}  // namespace brovane
