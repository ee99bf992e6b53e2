#pragma once
// The half-time effect's graph: where in the captured window the effect reads from as
// time runs through it, over the played part of the window as a level strip, with the
// playhead and the read point; and the strip of eight pattern cells below it.
#include <cstddef>
#include <string_view>
#include <vector>

#include "engine/panel_snapshot.hpp"
#include "panels/devices/voice/halftime_read_curve.hpp"
#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

struct MeterTap;

inline constexpr Rgba kHalftimeAccent = Rgba::hex(0xe3a545);
inline constexpr std::size_t kHalftimeCurvePoints = 241;

// The processor's readouts, each 0 when not finite (and without a tap): progress and
// read position are held to 0..1 of the window, the window index to 0..7.
struct HalftimeReadouts {
  float progress = 0.0f;
  float read = 0.0f;
  std::size_t window = 0;
  float activity = 0.0f;
  float seconds = 0.0f;
  bool capped = false;
  bool acting() const { return activity > 0.02f; }
};
HalftimeReadouts halftime_readouts(const MeterTap* tap);

// The level strip's read buffer, kept in the toolkit's widget memory under "ht_scr"
// and the snapshot; made with room for the longest strip, so it never grows.
struct HalftimeStripBuffer {
  std::vector<float> values;
};

// What one frame of the graph shows.
struct HalftimeGraphView {
  HalftimeMode mode = HalftimeMode::Halftime;
  float slice = 1.0f;  // the slice fraction s
  std::string_view length_text;
  bool live = true;
  HalftimeReadouts readouts;
  const MeterTap* tap = nullptr;
  Rgba accent = kHalftimeAccent;
};

// The plot inside the rule's lower area A: (A.x0 + 34, A.y0 + 8, A.x1 - 10, A.y1 - 16).
Rect halftime_plot_rect(const Rect& below_rule);
// y of a read position on the plot, from the floor (bottom) to 1 (top).
float halftime_plot_y(const Rect& plot, float floor, float v);
// Newest level values the strip shows: clamp(floor(rate x max(seconds, 0.05) x p), 1,
// 1023), a product that is not finite counting as 0.
std::size_t halftime_strip_count(float rate, float seconds, float progress);

// The graph G (background, rule, level strip, grid, labels, plain-playback line, read
// curve, playhead and the capped note); the header and the well are the caller's.
void halftime_graph(Ui& ui, const Rect& graph, const PanelSnapshot& snapshot, const HalftimeGraphView& view);

// The eight pattern cells between the graph's bottom + 8 and the card's bottom; a click
// on cell k writes {"pattern": pattern XOR 2^k}.
void halftime_pattern_strip(EditorSurface& editor, Ui& ui, const Rect& card, const Rect& graph,
                            const PanelSnapshot& snapshot, const HalftimeGraphView& view);

}  // namespace brovane
