#pragma once
// The transient shaper's editor: a modelled hit before and after the two amounts, the
// gain the shaper applies over the last two seconds above the input and output levels,
// and the two knobs. Nothing is kept between frames.
#include <vector>

#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

struct MeterTap;

inline constexpr Rgba kTransientAccent = Rgba::hex(0x57b894);

// The areas of the panel in a panel rectangle.
struct TransientLayout {
  Rect graph;         // G
  Rect band;          // K
  float knob = 30.0f;
  Rect hit;           // L, the modelled hit
  Rect hit_plot;      // its plot (empty when there is no room)
  Rect history;       // R
  Rect strip;         // the gain strip (empty when there is no room)
  float strip_per_db = 0.0f;  // b, 0 when the strip has no room for the +/-12 lines
  Rect levels;        // the level view below the strip (empty when there is no room)
};
TransientLayout transient_layout(const Rect& panel);

// The modelled hit on a plot: the unshaped and shaped curves (empty when the plot has
// no room for a point step).
struct TransientHitCurves {
  std::vector<Vec2> input;
  std::vector<Vec2> output;
};
TransientHitCurves transient_hit_curves(const Rect& plot, float attack_db, float sustain_db);

// Draws the panel and applies the user's edits.
void transient_panel(EditorSurface& editor, Ui& ui, const Rect& rect, bool grey, const MeterTap* tap);

}  // namespace brovane
