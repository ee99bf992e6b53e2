#pragma once
// The optical leveller's editor in the classic arrangement: PEAK REDUCTION and GAIN in
// the side columns, the gain-reduction meter (with what the cell holds and how long it
// lets go over) above the level history, and a knob row with the compress / limit
// choice, WARMTH, MIX and the cell-memory box.
#include "engine/panel_snapshot.hpp"
#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

struct MeterTap;

inline constexpr Rgba kOptoAccent = Rgba::hex(0x57b894);

// Draws the panel and applies the user's edits. `live` false: no live readouts.
void opto_panel(EditorSurface& editor, bool live, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
                const MeterTap* tap);

}  // namespace brovane
