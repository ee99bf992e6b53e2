#pragma once
// Scrolling level and gain-reduction traces over a processor's meter tap, the legend of
// a history box, the vertical gain-reduction bar, and the complete history box of the
// classic compressors. Every frame reads the newest values again; nothing is kept.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "panels/ui/painter.hpp"

namespace brovane {

struct MeterTap;

// What the trace painters share for one graph.
struct TraceView {
  const MeterTap* tap = nullptr;
  Rect plot;
  std::size_t count = 240;  // newest values drawn (two seconds at 120 per second)
  float low = -60.0f;       // dB at the bottom edge
  float high = 6.0f;        // dB at the top edge
};

struct LegendRow {
  std::string_view name;
  Rgba colour;
};

inline constexpr LegendRow kLegendNoKey[] = {
    {"IN", Rgba::hex(0x6f7886)}, {"OUT", Rgba::hex(0x4fb3c8)}, {"GR", Rgba::hex(0xe06a4a)}};
inline constexpr LegendRow kLegendWithKey[] = {{"IN", Rgba::hex(0x6f7886)},
                                               {"OUT", Rgba::hex(0x4fb3c8)},
                                               {"KEY", Rgba::hex(0xa98be6)},
                                               {"GR", Rgba::hex(0xe06a4a)}};

// One screen point per linear value, oldest at the left edge, newest at the right:
// 20 log10(max(v, 1e-7)) on the view's dB window, held to the plot.
std::vector<Vec2> trace_points(const Rect& plot, std::span<const float> values, const TraceView& view);
// Gain-reduction points hanging from the top edge by the reduction in dB (NaN as 0).
std::vector<Vec2> gr_trace_points(const Rect& plot, std::span<const float> values, const TraceView& view);

// A level lane: a fill at `fill_alpha` (none when 0) and a 1.2 px line at `line_alpha`.
// A lane the tap does not have is not drawn.
void draw_level_trace(const TraceView& view, Painter& p, std::size_t lane, Rgba colour, float fill_alpha,
                      float line_alpha);
// A gain-reduction lane hanging from the top, filled toward the top edge.
void draw_gr_trace(const TraceView& view, Painter& p, std::size_t lane, Rgba colour);

// The header row of a history box: legend rows at the right in table order, the title
// (or the short title, or none) at the left where it fits.
void meter_legend(Painter& p, const Rect& box, std::string_view title, std::string_view short_title,
                  std::span<const LegendRow> rows);

// The readout under a gain-reduction bar: "0.0" below 0.05 dB, else "-{:.1}".
std::string gr_readout_text(float reduction_db);
// The vertical bar: caption "GR", a meter bar growing down by g / full scale, readout.
void gr_bar(Painter& p, const Rect& r, float reduction_db, float full_scale_db);

// The whole history box: background, header rule, grid and traces (with a tap),
// legend, borders.
void level_history(Painter& p, const Rect& box, const MeterTap* tap, float floor_db, bool key);

}  // namespace brovane
