#pragma once
// The recent list kept in "zarv-recent.json" and the loading of a preset onto the track.
#include <string_view>

#include "panels/devices/zarv/zarv_panel.hpp"

namespace brovane {

// Once per frame after the loaded preset name is fresh: reads the file on the first call,
// then notes each new loaded name (not the opening one, never "Init") and writes the list
// through a temporary file renamed into place (failures are silent; the old file stays).
void update_zarv_recent(ZarvPanelState& state);
// Stops an audition that plays, drops the queued one and sends "synth_patch".
void load_zarv_preset(EditorSurface& editor, ZarvPanelState& state, std::string_view track, std::string_view name);

}  // namespace brovane
