/*
 * Draws the half-time graph and its pattern cells from a HalftimeGraphView that the caller fills
 * anew for a frame. halftime_readouts first turns raw meter levels into bounded numbers;
 * halftime_graph then paints level strip, grid, read curve and playhead in that order, so later
 * layers lie over earlier ones. Heights of read positions all go through halftime_plot_y with one
 * shared floor, which keeps grid, curve and marker in line. What outlives a frame is the strip's
 * buffer in widget memory and the pattern parameter, which a click on a cell rewrites.
 */
#include "panels/devices/voice/halftime_graph.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/devices/voice/halftime/halftime.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/numeric.hpp"
#include "panels/fx/dynamics/fx_shared.hpp"
#include "panels/kit/finite_value.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/param_widgets.hpp"

namespace brovane {

namespace {

// Serves as both the clamp in halftime_strip_count and the room reserved in level_strip, so the
// two change together.
constexpr std::size_t kStripMax = 1023;
// Neighbouring curve points are 1/240 apart in time, so only a slope steeper than about 19 counts
// as a jump.
constexpr float kJump = 0.08f;
constexpr Rgba kHalftimeGraphWhite = Rgba::hex(0xffffff);
constexpr Rgba kCellFill = Rgba::hex(0x2a2e33);
constexpr Rgba kCellHover = Rgba::hex(0x363b42);
constexpr Rgba kCappedText = Rgba::hex(0xe06a5e);
constexpr Rgba kStripColour = Rgba::premultiplied(50, 50, 60, 114);
constexpr Rgba kPlayhead = Rgba::premultiplied(153, 153, 153, 153);

// Draws the newest n levels as bars over the played part of the plot. At a rate of 100, 2 seconds
// and half the window played, n and span are both 100, and bar 50 stands a quarter of the way
// across.
void level_strip(Ui& ui, Painter& c, const Rect& plot, const PanelSnapshot& snapshot, const HalftimeGraphView& v) {
  const MeterTap& tap = *v.tap;
  if (tap.lane_count() == 0) return;
  const float rate = finite_or_zero(tap.lane_rate.load(std::memory_order_relaxed));
  const float p = v.readouts.progress;
  const std::size_t n = halftime_strip_count(rate, v.readouts.seconds, p);
  // The id includes the snapshot's scope, so panels with different scopes do not share a buffer.
  auto& scratch = ui.memory().get_or<HalftimeStripBuffer>(ui.make_id("ht_scr", snapshot.scope), [] {
    HalftimeStripBuffer b;
    b.values.reserve(kStripMax);
    return b;
  });
  tap_read_last_into(tap.lane(0), n, scratch.values);
  const float span = std::max(rate * std::max(v.readouts.seconds, 0.05f) * p, 1.0f);
  const float w = plot.width();
  const float h = plot.height();
  // Bar spacing less a gap of 1: 50 bars over 200 points are 3 wide. The count is at least 1, so
  // the division is defined.
  const float width = std::clamp(p * w / static_cast<float>(n) - 1.0f, 1.0f, 6.0f);
  for (std::size_t i = 0; i < n; ++i) {
    const float x = plot.left + static_cast<float>(i) / span * p * w;
    // The lower bound keeps silence at -140 dB instead of the logarithm of 0. Below, -60 to 0 dB
    // maps to 0 to 1, so -30 dB draws a bar 11% of the plot's height.
    const float db = 20.0f * std::log10(std::max(scratch.values[i], 1e-7f));
    const float t = std::clamp((db + 60.0f) / 60.0f, 0.0f, 1.0f);  // NaN stays NaN: skipped
    if (!(t > 0.0f)) continue;
    c.line_segment({x, plot.bottom}, {x, plot.bottom - t * 0.22f * h}, Stroke{width, kStripColour});
  }
}

void grid(Painter& c, const Rect& plot, const HalftimeGraphView& v, float floor) {
  const std::size_t m = halftime_grid_columns(v.mode, v.slice);
  for (std::size_t k = 0; k <= m; ++k) {
    // Rounding and then adding a half centres the 1-wide line in one unit column instead of
    // spreading it over two.
    const float x = std::round(plot.left + static_cast<float>(k) / static_cast<float>(m) * plot.width()) + 0.5f;
    const Rgba colour = k == 0 || k == m ? fx_colour::kStrongGrid : fx_colour::kWeakGrid;
    c.line_segment({x, plot.top}, {x, plot.bottom}, Stroke{1.0f, colour});
  }
  for (float r : {0.0f, 0.5f, 1.0f}) {
    const float y = std::round(halftime_plot_y(plot, floor, r)) + 0.5f;
    c.line_segment({plot.left, y}, {plot.right, y}, Stroke{1.0f, fx_colour::kWeakGrid});
  }
  const float y0 = halftime_plot_y(plot, floor, 0.0f);
  const float y1 = halftime_plot_y(plot, floor, 1.0f);
  mono_text(c, {plot.left - 4.0f, y0}, Align2::right_centre(), "start", 8.0f, fx_colour::kCaption);
  mono_text(c, {plot.left - 4.0f, y1}, Align2::right_centre(), "end", 8.0f, fx_colour::kCaption);
  mono_text(c, {plot.left, plot.bottom + 9.0f}, Align2::left_centre(), "0", 8.0f, fx_colour::kCaption);
  mono_text(c, {plot.right, plot.bottom + 9.0f}, Align2::right_centre(), v.length_text, 8.0f, fx_colour::kCaption);
  // Where the read position equals the elapsed time. With a floor below 0 it starts above the
  // plot's bottom edge, as the "start" label does.
  c.dashed_line({plot.left, y0}, {plot.right, y1}, Stroke{1.0f, fx_colour::kCaption}, 4.0f, 4.0f);
}

// Samples the mode's read position at evenly spaced times and draws it as separate runs, so a jump
// leaves a gap, not a steep line.
void read_curve(Painter& c, const Rect& plot, const HalftimeGraphView& v, float floor) {
  std::array<Vec2, kHalftimeCurvePoints> pts;
  std::size_t start = 0;
  float last = 0.0f;
  const Stroke stroke{2.2f, v.accent};
  for (std::size_t k = 0; k < kHalftimeCurvePoints; ++k) {
    const float t = static_cast<float>(k) / static_cast<float>(kHalftimeCurvePoints - 1);
    const float r = halftime_read(v.mode, v.slice, t);
    if (k > 0 && std::fabs(r - last) > kJump) {
      // Runs before point k is stored, so the line ends at k - 1. If the position drops from 0.25
      // to 0 at k = 60, points 0 to 59 go out and a new run starts at 60. A run of one point has
      // no line to draw.
      if (k - start > 1) c.polyline(std::span<const Vec2>(pts.data() + start, k - start), stroke);
      start = k;
    }
    pts[k] = {plot.left + t * plot.width(), halftime_plot_y(plot, floor, r)};
    last = r;
  }
  // The last run has no jump after it to trigger its drawing.
  if (kHalftimeCurvePoints - start > 1) {
    c.polyline(std::span<const Vec2>(pts.data() + start, kHalftimeCurvePoints - start), stroke);
  }
}

void playhead(Painter& c, const Rect& plot, float top, const HalftimeGraphView& v, float floor) {
  const HalftimeReadouts& r = v.readouts;
  const float x = plot.left + r.progress * plot.width();
  c.line_segment({x, top}, {x, plot.bottom}, Stroke{1.0f, kPlayhead});
  if (r.acting()) {
    // The read position can be as low as -1, so it is lifted to the plot's floor to keep the
    // marker inside.
    const Vec2 at{x, halftime_plot_y(plot, floor, std::min(std::max(r.read, floor), 1.0f))};
    c.circle_filled(at, 5.0f, kHalftimeGraphWhite);
    c.circle_stroke(at, 5.0f, Stroke{2.0f, v.accent});
  } else {
    // With the effect idle, the height is the progress itself, which puts the dot on the dashed
    // line.
    c.circle_filled({x, halftime_plot_y(plot, floor, r.progress)}, 3.5f, fx_colour::kSecondary);
  }
}

}  // namespace

HalftimeReadouts halftime_readouts(const MeterTap* tap) {
  HalftimeReadouts r;
  if (tap == nullptr) return r;
  r.progress = std::clamp(finite_or_zero(tap->level(kHalftimeWindowPosSlot)), 0.0f, 1.0f);
  r.read = std::clamp(finite_or_zero(tap->level(kHalftimeHeadSlot)), -1.0f, 1.0f);
  // Saturating before the clamp lets a level too large for int end at 7 instead of overflowing in
  // the cast.
  r.window = static_cast<std::size_t>(std::clamp(saturating_cast<int>(tap->level(kHalftimeStepSlot)), 0, 7));
  r.activity = finite_or_zero(tap->level(kHalftimeWetSlot));
  r.seconds = std::max(finite_or_zero(tap->level(kHalftimeSecondsSlot)), 0.0f);
  r.capped = tap->level(kHalftimeShortenedSlot) > 0.5f;
  return r;
}

// The left margin holds the "start" and "end" labels, the bottom one the captions centred 9 below
// the plot.
Rect halftime_plot_rect(const Rect& a) { return {a.left + 34.0f, a.top + 8.0f, a.right - 10.0f, a.bottom - 16.0f}; }

// Needs a floor below 1, and does not clamp: v outside floor to 1 lands outside the plot. With a
// floor of -1, a v of 0 is at half height.
float halftime_plot_y(const Rect& plot, float floor, float v) {
  return plot.bottom - (v - floor) / (1.0f - floor) * plot.height();
}

std::size_t halftime_strip_count(float rate, float seconds, float progress) {
  // A product that is not a number counts as 0; one too large for any count saturates.
  const float product = std::floor(rate * std::max(seconds, 0.05f) * progress);
  // At least 1 even at zero progress, because level_strip divides by the count. A rate of 100, 2
  // seconds and progress 0.25 give 50.
  return std::clamp<std::size_t>(saturating_cast<std::size_t>(product), 1, kStripMax);
}

void halftime_graph(Ui& ui, const Rect& graph, const PanelSnapshot& snapshot, const HalftimeGraphView& v) {
  if (graph.is_empty()) return;
  Painter& p = ui.painter();
  paint_graph_bg(p, graph);
  Painter c = p.with_clip(graph.shrink(1.0f));
  const Rect a = graph_header_rule(c, graph);
  const Rect plot = halftime_plot_rect(a);
  if (!plot.is_empty()) {
    const float floor = halftime_read_floor(v.mode, v.slice);
    if (v.live && v.tap != nullptr) level_strip(ui, c, plot, snapshot, v);
    grid(c, plot, v, floor);
    read_curve(c, plot, v, floor);
    if (v.live) playhead(c, plot, a.top + 8.0f, v, floor);
  }
  // Outside the plot check, so the note appears even when the graph is too small for a plot.
  if (v.readouts.capped) {
    label_at(c, graph.right - 8.0f, graph.bottom - 10.0f, Align2::right_centre(), "WINDOW CAPPED AT 10 S",
             kCappedText);
  }
}

void halftime_pattern_strip(EditorSurface& editor, Ui& ui, const Rect& card, const Rect& graph,
                            const PanelSnapshot& snapshot, const HalftimeGraphView& v) {
  const float top = graph.bottom + 8.0f;
  if (!(card.bottom > top) || card.is_empty()) return;
  Painter& p = ui.painter();
  label_at(p, card.left + 2.0f, (top + card.bottom) / 2.0f, Align2::left_centre(), "PATTERN", fx_colour::kCaption);
  // Bit k stands for cell k. A pattern of 5 lights cells 1 and 3, and a click on cell 2 writes 5
  // XOR 2 = 7; bits above the eighth pass through unchanged.
  const auto pattern = saturating_cast<unsigned>(std::max(std::round(editor.get_param("pattern")), 0.0));
  // The label takes 64 and the cells share the rest: a card 544 wide gives steps of 60, each a
  // cell of 56 and a gap of 4. The minimum of 10 can push cells past the right edge of a narrow
  // card.
  const float w = std::max((card.width() - 64.0f) / 8.0f, 10.0f);
  for (std::size_t k = 0; k < 8; ++k) {
    const float x0 = card.left + 64.0f + static_cast<float>(k) * w;
    const Rect cell{x0, top, x0 + w - 4.0f, card.bottom};
    const Response r = ui.interact(cell, ui.make_id("pat", snapshot.scope, k), Sense::clicks());
    const bool on = ((pattern >> k) & 1u) != 0;
    // The playing window is marked whether its cell is on or off: the white outline shows in both
    // cases, the stronger fill only when on.
    const bool playing = v.live && k == v.readouts.window;
    const Rgba fill = on ? mix_colour(kCellFill, v.accent, playing ? 0.75f : 0.38f) : r.hovered ? kCellHover : kCellFill;
    p.rect_filled(cell, 2.0f, fill);
    p.rect_stroke(cell, 2.0f, playing ? Stroke{1.5f, kHalftimeGraphWhite} : Stroke{1.0f, fx_colour::kInnerBorder},
                  StrokeAlign::Inside);
    mono_text(p, cell.center(), Align2::centre_centre(), std::to_string(k + 1), 10.0f,
              on ? kHalftimeGraphWhite : fx_colour::kCaption);
    if (r.hovered) {
      std::string tip = "Window " + std::to_string(k + 1) + " of every 8 (";
      tip += v.length_text;
      tip += " each): click to switch the effect on or off there";
      ui.tooltip(tip);
    }
    if (r.clicked) set_params_json(editor, {{"pattern", pattern ^ (1u << k)}}, false);
  }
}

}  // namespace brovane
