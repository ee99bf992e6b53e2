#pragma once
// The half-time effect's editor: where in the captured window the chosen mode reads from
// as time runs through it, over the played part as a level strip, with the playhead and
// the read point; eight pattern cells that switch the effect per window; the mode
// buttons with the window and slice lengths and the state; the on switch and four knobs.
#include "engine/panel_snapshot.hpp"
#include "panels/fx/fx_panel.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

struct MeterTap;

inline constexpr float kHalftimeSideWidth = 170.0f;
// The knobs' steps in beats.
inline constexpr double kHalftimeWindowSteps[] = {0.25, 0.5, 1.0, 1.5, 2.0, 3.0, 4.0, 6.0, 8.0};
inline constexpr double kHalftimeSliceSteps[] = {0.0625, 0.125, 0.1875, 0.25, 0.375, 0.5, 1.0, 2.0};

void halftime_panel(const FxPanelContext& ctx, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
                    const MeterTap* tap);

}  // namespace brovane
