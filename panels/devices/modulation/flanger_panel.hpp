#pragma once
// The flanger's editor: the swept delay of both channels over two LFO cycles (from 0, or
// through zero with a dashed zero line), markers at the processor's phase, the rate
// caption, the rate, sync, depth, feedback, delay and stereo knobs and the through-zero
// switch.
#include "engine/devices/modulation/lfo_sweeps.hpp"
#include "engine/panel_snapshot.hpp"
#include "panels/devices/modulation/curve_sample_points.hpp"
#include "panels/fx/fx_panel.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

struct MeterTap;

inline constexpr Rgba kFlangerAccent = Rgba::hex(0xd98ac0);

FlangerSweep flanger_panel_sweep(EditorSurface& editor);
// 0..A, or -A..A through zero, with A = max(delay, 0.5) ms.
ValueAxis flanger_axis(float delay_ms, bool through_zero);

struct ModGraph;
// The LFO picture of the editor's values: the axis above, grid at a quarter, half and
// three quarters of the delay (through zero at minus half, 0 and half of it).
ModGraph flanger_graph(EditorSurface& editor);

void flanger_panel(const FxPanelContext& ctx, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
                   const MeterTap* tap);

}  // namespace brovane
