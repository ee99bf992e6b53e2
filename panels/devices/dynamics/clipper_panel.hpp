#pragma once
// The clipper's editor in the classic arrangement: INPUT and CEILING in the side
// columns; the clipped-off meter over the clipping curve (linear in and out up to +6 dB,
// a draggable ceiling line, a dot for the held input level) beside the level history;
// and a knob row with SHAPE, OUTPUT TRIM, the delta switch and the oversampling note
// with its latency.
#include <array>
#include <cstdint>

#include "engine/panel_snapshot.hpp"
#include "panels/fx/fx_panel.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

inline constexpr Rgba kClipperAccent = Rgba::hex(0x9a7bd8);
inline constexpr std::size_t kClipCurvePoints = 161;
// The slot of the held input level in the view state's display values.
inline constexpr std::size_t kClipperHeldSlot = 0;

// The curve box (C) and its plot (Q, linear 0 .. 2 on both axes) in a panel
// rectangle; empty when the panel has no room for them.
struct ClipperLayout {
  Rect curve_box;
  Rect plot;
  Rect history;
};
ClipperLayout clipper_layout(const Rect& panel);

// Screen positions of linear amplitudes on the plot.
float clip_plot_x(const Rect& q, float v);
float clip_plot_y(const Rect& q, float v);

// The 161 screen points of the clipping curve at a ceiling (linear) and shape, from a
// per-thread cache while the plot, ceiling and shape stay the same.
const std::array<Vec2, kClipCurvePoints>& clip_curve_points(const Rect& q, float ceiling, float shape);
// How many times this thread has built the points.
std::uint64_t clip_curve_builds();

// One frame of the held input level: up at once to x, else 12 % of the way down to it.
// A value that is not finite counts as 0.
float clipper_held_level(float held, float x);

// "{:.1} ms · 48 smp" of the clipper's fixed latency at a sample rate.
std::string clipper_latency_text(double sample_rate);

// Draws the panel and applies the user's edits; keeps the held level in the view.
void clipper_panel(const FxPanelContext& ctx, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
                   EditorViewState& view);

}  // namespace brovane
