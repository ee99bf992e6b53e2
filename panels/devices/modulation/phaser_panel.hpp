#pragma once
// The phaser's editor: the notch sweep of both channels over two LFO cycles on a
// logarithmic 50..16000 Hz axis with markers at the processor's phase, the rate caption
// with the notch count, and the rate, sync and sweep knobs.
#include "engine/devices/modulation/lfo_sweeps.hpp"
#include "engine/panel_snapshot.hpp"
#include "panels/fx/fx_panel.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

struct MeterTap;

inline constexpr Rgba kPhaserAccent = Rgba::hex(0x57b894);

// The sweep the panel draws for the editor's values.
PhaserSweep phaser_panel_sweep(EditorSurface& editor);

struct ModGraph;
// The LFO picture of the editor's values: a logarithmic 50..16000 Hz axis, grid at 100,
// 1000 and 10000 Hz.
ModGraph phaser_graph(EditorSurface& editor);

void phaser_panel(const FxPanelContext& ctx, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
                  const MeterTap* tap);

}  // namespace brovane
