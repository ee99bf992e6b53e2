/*
 * Turns the newest samples of a meter tap into screen points and paints them as level and
 * gain-reduction traces, with a legend and a separate reduction bar. level_history sets up one
 * TraceView and passes it to the trace painters, which read their lane, map it to points and then
 * fill and stroke. Level and reduction share the same dB scale, but levels are measured from the
 * bottom edge and reduction from the top.
 */
#include "panels/fx/dynamics/level_history.hpp"

#include <algorithm>
#include <cmath>

#include "engine/dsp/tap.hpp"
#include "panels/fx/dynamics/fx_shared.hpp"
#include "panels/kit/graph.hpp"
#include "panels/kit/number_text.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/colour_mix.hpp"

namespace brovane {

namespace {

// n points have n - 1 gaps between them, so the last one lands exactly on the right edge. A single
// point sits at the left edge, with a divisor of 1 instead of 0.
float x_of_index(const Rect& plot, std::size_t i, std::size_t n) {
  const float span = static_cast<float>(n > 1 ? n - 1 : 1);
  return plot.left + plot.width() * static_cast<float>(i) / span;
}

// A null tap or a lane number past its end gives an empty list, which the trace painters take as
// nothing to draw.
std::vector<float> lane_values(const TraceView& view, std::size_t lane) {
  if (view.tap == nullptr || lane >= view.tap->lane_count()) return {};
  return tap_read_last(view.tap->lane(lane), view.count);
}

}  // namespace

std::vector<Vec2> trace_points(const Rect& plot, std::span<const float> values, const TraceView& view) {
  std::vector<Vec2> out;
  out.reserve(values.size());
  const float span = view.high - view.low;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const float v = values[i] > 1e-7f ? values[i] : 1e-7f;  // NaN reads as silence
    float t = 0.0f;
    // On a window of -60 to 6 dB, a value of 0.5 is about -6 dB, so t = 54 / 66 = 0.82. An empty
    // or reversed window skips the division and leaves a flat line at the bottom.
    if (span > 0.0f) t = std::clamp((20.0f * std::log10(v) - view.low) / span, 0.0f, 1.0f);
    out.push_back({x_of_index(plot, i, values.size()), plot.bottom - plot.height() * t});
  }
  return out;
}

std::vector<Vec2> gr_trace_points(const Rect& plot, std::span<const float> values, const TraceView& view) {
  std::vector<Vec2> out;
  out.reserve(values.size());
  const float span = view.high - view.low;
  // Only the window's span matters here, not its low end: a plot 132 px high over 66 dB gives 2 px
  // per dB, so 6 dB of reduction hangs 12 px down.
  const float per_db = span > 0.0f ? plot.height() / span : 0.0f;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const float v = values[i] > 0.0f ? values[i] : 0.0f;  // NaN and negatives read as 0
    out.push_back({x_of_index(plot, i, values.size()), plot.top + std::min(v * per_db, plot.height())});
  }
  return out;
}

void draw_level_trace(const TraceView& view, Painter& p, std::size_t lane, Rgba colour, float fill_alpha,
                      float line_alpha) {
  const std::vector<float> values = lane_values(view, lane);
  if (values.empty()) return;
  const std::vector<Vec2> pts = trace_points(view.plot, values, view);
  if (fill_alpha > 0.0f) {
    fill_under_curve(p, pts, view.plot.bottom, with_alpha(colour, fill_alpha), with_alpha(colour, fill_alpha / 4.0f));
  }
  const Rgba line = with_alpha(colour, line_alpha);
  // A line_alpha below 1/255 truncates to alpha 0, and the stroke is then skipped.
  if (line.a > 0) p.polyline(pts, Stroke{1.2f, line});
}

void draw_gr_trace(const TraceView& view, Painter& p, std::size_t lane, Rgba colour) {
  const std::vector<float> values = lane_values(view, lane);
  if (values.empty()) return;
  const std::vector<Vec2> pts = gr_trace_points(view.plot, values, view);
  // Passing the top edge as the baseline makes the fill lie between that edge and the curve
  // hanging from it.
  fill_under_curve(p, pts, view.plot.top, at_alpha(colour, 107), at_alpha(colour, 51));
  p.polyline(pts, Stroke{1.3f, colour});
}

void meter_legend(Painter& p, const Rect& box, std::string_view title, std::string_view short_title,
                  std::span<const LegendRow> rows) {
  const float y = box.top + 10.0f;
  float e = box.right - 8.0f;
  // Rows are placed from the last to the first, moving left, so they read in table order. The test
  // comes before the decrement because k is unsigned and must not wrap below 0.
  for (std::size_t k = rows.size(); k-- > 0;) {
    const Rect name = label_at(p, e, y, Align2::right_centre(), rows[k].name, fx_colour::kSecondary);
    const float a = name.left;
    p.rect_filled({a - 11.0f, box.top + 8.0f, a - 4.0f, box.top + 12.0f}, 1.0f, rows[k].colour);
    e = a - 20.0f;
  }
  // e was left 20 px short of the last name and its swatch starts 11 px short, so adding 9 gives
  // the swatch's left edge, the true limit for the title.
  const float room = e + 9.0f;
  const float start = box.left + 8.0f;
  auto fits = [&](std::string_view t) {
    return !t.empty() && room >= start + measure_text(p, t, FontFamily::Proportional, kCaptionSize, kCaptionSpacing) + 10.0f;
  };
  std::string_view shown;
  if (fits(title)) {
    shown = title;
  } else if (fits(short_title)) {
    shown = short_title;
  }
  if (!shown.empty()) label_at(p, start, y, Align2::left_centre(), shown, fx_colour::kCaption);
}

std::string gr_readout_text(float reduction_db) {
  // The negated test also catches NaN. From 0.05 up, one decimal no longer rounds to 0.0, so
  // "-0.0" cannot appear.
  if (!(reduction_db >= 0.05f)) return "0.0";
  std::string out = "-";
  append_fixed(out, reduction_db, 1);
  return out;
}

void gr_bar(Painter& p, const Rect& r, float reduction_db, float full_scale_db) {
  const float g = std::isnan(reduction_db) ? 0.0f : reduction_db;
  const float cx = r.center().x;
  label_at(p, cx, r.top + 6.0f, Align2::centre_centre(), "GR", fx_colour::kCaption);
  // Caption and readout take 34 px of height; in a shorter rect the bar is dropped and the two
  // texts are still drawn.
  const Rect bar{cx - 7.0f, r.top + 16.0f, cx + 7.0f, r.bottom - 18.0f};
  if (!bar.is_empty()) draw_meter_bar(p, bar, g, full_scale_db, fx_colour::kLaneGr);
  mono_text(p, {cx, r.bottom - 7.0f}, Align2::centre_centre(), gr_readout_text(g), 9.5f,
            g > 0.05f ? fx_colour::kLaneGr : fx_colour::kSecondary);
}

void level_history(Painter& p, const Rect& box, const MeterTap* tap, float floor_db, bool key) {
  paint_graph_bg(p, box);
  // The clip keeps grid, traces and legend off the border pixels. The well is painted last through
  // p, because this clip would cut its rings away.
  Painter inner = p.with_clip(box.shrink(1.0f));
  const Rect plot = graph_header_rule(inner, box);
  if (tap != nullptr) {
    const TraceView view{tap, plot, 240, floor_db, 6.0f};
    paint_db_grid(inner, plot, floor_db, 6.0f, 12.0f);
    draw_level_trace(view, inner, 0, fx_colour::kLaneIn, 0.3f, 0.7f);
    draw_level_trace(view, inner, 1, fx_colour::kLaneOut, 0.0f, 0.95f);
    draw_gr_trace(view, inner, 2, fx_colour::kLaneGr);
    // The key flag alone picks the legend, while the trace also needs a fourth lane in the tap.
    if (key && tap->lane_count() >= 4) draw_level_trace(view, inner, 3, fx_colour::kLaneKey, 0.0f, 0.95f);
  }
  if (key) {
    meter_legend(inner, box, "LEVEL \u00b7 GAIN REDUCTION", "LEVEL", kLegendWithKey);
  } else {
    meter_legend(inner, box, "LEVEL \u00b7 GAIN REDUCTION", "LEVEL", kLegendNoKey);
  }
  paint_well(p, box);
}

}  // namespace brovane
