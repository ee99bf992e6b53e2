#pragma once
// The tremolo's editor: the level of both channels over two LFO cycles with markers at
// the processor's phase, the mode word (tremolo, stereo tremolo or auto-pan) and rate
// caption, the rate, sync, depth, mix, stereo phase and smoothing knobs, and the shape
// and mode rows.
#include <optional>
#include <string_view>

#include "engine/devices/modulation/lfo_sweeps.hpp"
#include "engine/panel_snapshot.hpp"
#include "panels/fx/fx_panel.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

struct MeterTap;

inline constexpr Rgba kTremoloAccent = Rgba::hex(0xd46a6a);

TremoloSweep tremolo_panel_sweep(EditorSurface& editor);
// round(shape) held to 0..3.
int tremolo_shape_index(double shape);
// "AUTO-PAN" within 1 degree of 180, "TREMOLO" below 1 degree, else "STEREO TREMOLO".
std::string_view tremolo_mode_word(double phase);
// The lit mode segment: 0 below 1 degree, 1 within 1 degree of 180, else none.
std::optional<std::size_t> tremolo_mode_index(double phase);

struct ModGraph;
// The LFO picture of the editor's values: a linear 0..1.05 axis, grid at 25 % steps.
ModGraph tremolo_graph(EditorSurface& editor);

void tremolo_panel(const FxPanelContext& ctx, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
                   const MeterTap* tap);

}  // namespace brovane
