/*
 * Draws the playing rig's tone on a logarithmic frequency axis, either as the record against the
 * captured tone or as the cabinet curve alone. draw_rig_spectrum first asks rig_spectrum_range
 * which source and level range apply, then maps levels to points and paints grid, curves, dimming
 * and captions in that order, later layers covering earlier ones. The focus range of the
 * instrument feeds the level range, the dimmed sides and the caption, so these three agree.
 * Nothing is kept between calls.
 */
#include "panels/devices/dolvek/dolvek_spectrum.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "panels/devices/dolvek/dolvek_painters.hpp"
#include "panels/kit/graph.hpp"
#include "panels/kit/number_text.hpp"
#include "panels/widgets/colour_mix.hpp"

namespace brovane {

namespace {

constexpr double kSpectrumLow = 30.0;
constexpr double kSpectrumHigh = 16000.0;
// Bands 2 and 55 sit at about 31.5 Hz and 14.4 kHz, the outermost centres inside the 30 Hz to 16
// kHz axis; band 1 (28 Hz) and band 56 (16.1 kHz) would fall outside it. Changing the axis means
// choosing these again.
constexpr std::size_t kSpectrumFirstBand = 2;
constexpr std::size_t kSpectrumLastBand = 55;
constexpr Rgba kSpectrumGrid = Rgba::premultiplied(7, 7, 7, 8);
constexpr Rgba kSpectrumRecord = Rgba::hex(0x848C98);
constexpr Rgba kSpectrumBand = Rgba::premultiplied(7, 11, 11, 12);
constexpr Rgba kSpectrumCabFill = Rgba::premultiplied(9, 14, 14, 15);
constexpr Rgba kSpectrumCab = Rgba::premultiplied(132, 195, 202, 216);
constexpr Rgba kSpectrumDim = Rgba::premultiplied(5, 6, 7, 158);

struct SpectrumGridLine {
  double hz;
  const char* label;
};
constexpr std::array<SpectrumGridLine, 8> kSpectrumGridLines = {
    {{50, "50"}, {100, "100"}, {200, "200"}, {500, "500"}, {1000, "1k"}, {2000, "2k"}, {5000, "5k"}, {10000, "10k"}}};

// Must stay the same spacing the envelopes were made with, six bands to the octave from 25 Hz, or
// the curves shift sideways against the grid.
double spectrum_band_hz(std::size_t i) { return 25.0 * std::exp2(static_cast<double>(i) / 6.0); }

float spectrum_level_y(double v, const Rect& plot, const RigSpectrumRange& range) {
  const double span = range.top - range.bottom;
  // An empty or inverted range would divide by zero or flip the curve, so its levels go to the
  // bottom edge.
  double g = span > 0.0 ? (v - range.bottom) / span : 0.0;
  // NaN is caught before the clamp, which would let it through into the point. In a range of -54
  // to 0 dB, a level of -27 gives 0.5, the middle of the plot.
  g = std::isnan(g) ? 0.0 : std::clamp(g, -0.05, 1.05);
  return plot.bottom - (plot.bottom - plot.top) * static_cast<float>(g);
}

// Both envelopes need the full band count. A report with one of them shorter is treated as no
// report here, and the cabinet curve is used instead.
bool spectrum_report_mode(const RigView& view) {
  return view.report && view.report->target_env.size() == dolvek::kCabBands &&
         view.report->result_env.size() == dolvek::kCabBands;
}

}  // namespace

std::pair<double, double> rig_focus_range(dolvek::RigInstrument instrument) {
  return instrument == dolvek::RigInstrument::bass ? std::pair{30.0, 5000.0} : std::pair{75.0, 9000.0};
}

std::string rig_matched_caption(dolvek::RigInstrument instrument) {
  const auto [lo, hi] = rig_focus_range(instrument);
  // The upper limit is rounded to a tenth of a kilohertz: 9000 / 100 = 90, then 90 / 10 = 9.
  return "MATCHED " + fixed_text(lo, 0) + " HZ \u2013 " + shortest_text(std::round(hi / 100.0) / 10.0) + " KHZ";
}

float rig_spectrum_x(float left, float right, double hz) {
  // Raising hz to at least 1 keeps the logarithm finite for zero or negative input. 30 Hz gives t
  // = 0 and 16 kHz gives 1; frequencies beyond the axis are not clamped and land outside left and
  // right.
  const double t = std::log(std::max(hz, 1.0) / kSpectrumLow) / std::log(kSpectrumHigh / kSpectrumLow);
  return left + static_cast<float>(t) * (right - left);
}

RigSpectrumRange rig_spectrum_range(const RigView& view) {
  RigSpectrumRange range;
  range.report_mode = spectrum_report_mode(view);
  const auto [lo, hi] = rig_focus_range(view.instrument);
  double peak = -std::numeric_limits<double>::infinity();
  auto take = [&](const std::vector<float>& levels) {
    // The size check matters for the cabinet curve, whose length has not been tested at this
    // point.
    for (std::size_t i = kSpectrumFirstBand; i <= kSpectrumLastBand && i < levels.size(); ++i) {
      const double f = spectrum_band_hz(i);
      // Only bands in the focus range set the scale: for guitar these are bands 10 to 50, about 79
      // Hz to 8.1 kHz. A louder band outside it may run past the top, where spectrum_level_y holds
      // it.
      if (f < lo || f > hi || std::isnan(levels[i])) continue;
      peak = std::max(peak, static_cast<double>(levels[i]));
    }
  };
  if (range.report_mode) {
    take(view.report->target_env);
    take(view.report->result_env);
  } else {
    take(view.cab_curve);
  }
  // With no usable band the peak is still minus infinity, and 0 dB stands in, which puts the top
  // at 12.
  if (!std::isfinite(peak)) peak = 0.0;
  // Leaves at least 7 dB above the peak and rounds up to a multiple of 6, so small level changes
  // seldom move the scale. A peak of 5 gives 12 / 6 = 2 and a top of 12; a peak of 5.5 gives 18.
  range.top = 6.0 * std::ceil((peak + 7.0) / 6.0);
  range.bottom = range.top - (range.report_mode ? 54.0 : 42.0);
  return range;
}

std::vector<Vec2> rig_spectrum_points(const std::vector<float>& levels, const Rect& plot,
                                      const RigSpectrumRange& range) {
  std::vector<Vec2> points;
  // A curve of another length yields no points, and the ghost and glow painters skip anything
  // under two points.
  if (levels.size() != dolvek::kCabBands) return points;
  points.reserve(kSpectrumLastBand - kSpectrumFirstBand + 1);
  for (std::size_t i = kSpectrumFirstBand; i <= kSpectrumLastBand; ++i) {
    points.push_back({rig_spectrum_x(plot.left, plot.right, spectrum_band_hz(i)),
                      spectrum_level_y(levels[i], plot, range)});
  }
  return points;
}

void paint_ghost_lines(Painter& p, std::span<const Vec2> points, Rgba colour, float spacing) {
  if (points.size() < 2) return;
  std::vector<Vec2> moved(points.begin(), points.end());
  // The farther, fainter copy goes first so the nearer one lies over it. The alphas come out as 8
  // for k = 2 and 33 for k = 1. Each pass starts from the original points, so the offsets do not
  // add up.
  for (int k = 2; k >= 1; --k) {
    const double factor = std::clamp(std::floor(0.13 / (k * k) * 255.0), 0.0, 255.0);
    for (std::size_t i = 0; i < points.size(); ++i) moved[i] = {points[i].x, points[i].y - spacing * k};
    p.polyline(moved, Stroke{1.0f, at_alpha(colour, static_cast<std::uint8_t>(factor))});
  }
}

void paint_glow_curve(Painter& p, std::span<const Vec2> points, Rgba colour, float width) {
  if (points.size() < 2) return;
  // A width of zero or less swaps in the transparent colour.
  const Rgba c = width > 0.0f ? colour : Rgba::transparent();
  p.polyline(points, Stroke{5.0f * width, at_alpha(c, 11)});
  p.polyline(points, Stroke{2.4f * width, at_alpha(c, 25)});
  p.polyline(points, Stroke{width, c});
}

void draw_rig_spectrum(Painter& painter, const Rect& rect, const RigView& view, bool compact) {
  // Written as a negated comparison so that a NaN size is turned away along with zero and negative
  // ones.
  if (!(rect.width() > 0.0f) || !(rect.height() > 0.0f)) return;
  const RigSpectrumRange range = rig_spectrum_range(view);
  const std::vector<float>& cab = view.cab_curve;
  if (!range.report_mode && cab.size() != dolvek::kCabBands) return;

  Rect plot = compact ? Rect{rect.left, rect.top + 4.0f, rect.right, rect.bottom - 4.0f}
                      : Rect{rect.left, rect.top + 26.0f, rect.right, rect.bottom - 16.0f};
  // A rect lower than its margins would turn the plot upside down. At height 30 in the full layout
  // the top is at 26 and the bottom at 14, so the bottom is moved to 26.
  plot.bottom = std::max(plot.bottom, plot.top);
  Painter whole = painter.with_clip({rect.left, rect.top - 2.0f, rect.right, rect.bottom});
  // Levels may lie up to 5 % below the plot. This tighter clip keeps the curves off the frequency
  // labels, which are drawn through whole.
  Painter p = whole.with_clip({rect.left, rect.top - 2.0f, rect.right, plot.bottom + 1.0f});

  for (const SpectrumGridLine& g : kSpectrumGridLines) {
    const float x = std::round(rig_spectrum_x(plot.left, plot.right, g.hz)) + 0.5f;
    p.line_segment({x, plot.top}, {x, plot.bottom}, Stroke{1.0f, kSpectrumGrid});
  }
  if (!compact) {
    // Starts at the first multiple of 12 dB inside the range: a bottom of -54 begins at -48.
    for (double level = 12.0 * std::ceil(range.bottom / 12.0); level <= range.top; level += 12.0) {
      const float y = std::round(spectrum_level_y(level, plot, range)) + 0.5f;
      p.line_segment({plot.left, y}, {plot.right, y}, Stroke{1.0f, kSpectrumGrid});
    }
  }
  const float base = std::round(plot.bottom) + 0.5f;
  p.line_segment({plot.left, base}, {plot.right, base}, Stroke{1.0f, dv::kDivider});

  const float spacing = compact ? 5.0f : 9.0f;
  if (range.report_mode) {
    const std::vector<Vec2> record = rig_spectrum_points(view.report->target_env, plot, range);
    const std::vector<Vec2> result = rig_spectrum_points(view.report->result_env, plot, range);
    fill_between_curves(p, record, result, kSpectrumBand);
    p.polyline(record, Stroke{1.1f, kSpectrumRecord});
    paint_ghost_lines(p, result, dv::kAccent, spacing);
    paint_glow_curve(p, result, dv::kAccent, 1.4f);
  } else {
    const std::vector<Vec2> curve = rig_spectrum_points(cab, plot, range);
    fill_under_curve(p, curve, plot.bottom, kSpectrumCabFill, Rgba::transparent());
    paint_ghost_lines(p, curve, dv::kAccent, spacing);
    paint_glow_curve(p, curve, kSpectrumCab, 1.3f);
  }

  const auto [focus_lo, focus_hi] = rig_focus_range(view.instrument);
  const float x_lo = rig_spectrum_x(plot.left, plot.right, focus_lo);
  const float x_hi = rig_spectrum_x(plot.left, plot.right, focus_hi);
  // Painted after the curves so that they are dimmed too. It starts 20 above the plot because the
  // ghost copies are raised by up to 18. For bass the focus starts at 30 Hz, the axis edge, so the
  // left side stays clear.
  if (x_lo > plot.left) p.rect_filled({plot.left, plot.top - 20.0f, x_lo, plot.bottom}, 0.0f, kSpectrumDim);
  if (plot.right > x_hi) p.rect_filled({x_hi, plot.top - 20.0f, plot.right, plot.bottom}, 0.0f, kSpectrumDim);

  if (compact) return;
  for (const SpectrumGridLine& g : kSpectrumGridLines) {
    const float x = std::round(rig_spectrum_x(plot.left, plot.right, g.hz)) + 0.5f;
    paint_dolvek_text(whole, {x, rect.bottom - 5.0f}, Align2::centre_centre(), g.label, 8.5f, dv::kCaption,
                      FontFamily::Monospace);
  }
  const float y = rect.top + 7.0f;
  whole.line_segment({rect.left, y}, {rect.left + 12.0f, y},
                     Stroke{1.2f, range.report_mode ? kSpectrumRecord : dv::kAccent});
  if (range.report_mode) {
    const Rect first = paint_caption(whole, {rect.left + 18.0f, y}, Align2::left_centre(), "THE RECORD", dv::kCaption);
    // The second swatch is placed from the measured end of the first caption, so changing that
    // text does not make them overlap.
    const float swatch = first.right + 18.0f;
    whole.line_segment({swatch, y}, {swatch + 12.0f, y}, Stroke{1.2f, dv::kAccent});
    paint_caption(whole, {swatch + 18.0f, y}, Align2::left_centre(), "THE CAPTURED TONE", dv::kCaption);
  } else {
    const char* legend = !view.nam_summary ? "STARTING RIG CABINET"
                         : view.cab_added ? "CABINET AFTER THE CAPTURE"
                                          : "NO CABINET ADDED";
    paint_caption(whole, {rect.left + 18.0f, y}, Align2::left_centre(), legend, dv::kCaption);
  }
  paint_caption(whole, {rect.right, y}, Align2::right_centre(), rig_matched_caption(view.instrument),
                dv::kDimCaption);
}

}  // namespace brovane
