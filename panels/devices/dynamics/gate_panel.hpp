#pragma once
// The noise gate's editor: input and gated output as level history with the threshold
// as a draggable line over the zone the gate closes on, the open badge, the key row, a
// gain-reduction bar and five knobs. Nothing is kept between frames.
#include "engine/panel_snapshot.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

struct FxPanelContext;
struct MeterTap;

inline constexpr Rgba kGateAccent = Rgba::hex(0x58b98a);
inline constexpr float kGateLowDb = -84.0f;  // the level scale's bottom; its top is 0 dB

// The areas of the panel in a panel rectangle at a threshold.
struct GateLayout {
  Rect graph;      // G
  Rect band;       // K
  float knob = 30.0f;
  float row_height = 0.0f;
  Rect plot;       // P
  Rect levels;     // A, the plot below its header
  Rect bar;        // R
  Rect key_strip;  // S
  float threshold_y = 0.0f;
  Rect closed_zone;        // from the threshold line down to the bottom of A
  Rect threshold_handle;   // empty when A has no height
  Rect badge;
};
GateLayout gate_layout(const Rect& panel, double threshold_db);

// The gain-reduction bar's full scale for a range: max(-range, 6) dB.
float gate_bar_full_scale(double range_db);

// Draws the panel and applies the user's edits.
void gate_panel(const FxPanelContext& ctx, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
                const MeterTap* tap);

}  // namespace brovane
