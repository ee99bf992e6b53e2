/*
 * Draws two filters' responses on a grid of log frequency against decibels. zarv_filter_section
 * gathers the stored settings into a ZarvFilterCurves, derives a key from it and fetches the still
 * part through the layer cache, then paints labels, modulated curves and border over it. Still and
 * modulated curves share one settings reader, one set of axes and one point function, so they
 * coincide where their settings agree. What draw_filter_curves reads from its input must also
 * reach filter_curve_key, or a change could leave an outdated layer on screen.
 */
#include "panels/devices/zarv/synth/zarv_filter_graph.hpp"

#include <algorithm>
#include <cmath>

#include "panels/devices/zarv/synth/zarv_curves.hpp"
#include "panels/devices/zarv/zarv_kit.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/colour_mix.hpp"

namespace brovane {

namespace {

// The axis is wider than the curve, which runs from 20 Hz to 20 kHz: its first point lies about 3%
// in from the left and its last at about 97.5%.
constexpr float kLowHz = 16.0f, kHighHz = 24000.0f;
constexpr float kFloorDb = -42.0f, kCeilDb = 24.0f;
// Paired by index with kGridLabels in zarv_filter_section, so change both together.
constexpr std::array<float, 3> kFilterGridHz = {100.0f, 1000.0f, 10000.0f};

// Rows from filter N's first row: on, type, cutoff, res, drive, keytrack, morph, mix.
constexpr std::size_t zfg_first_row(std::size_t index) { return 86 + 8 * index; }

}  // namespace

// 1 kHz lands at ln(62.5) / ln(1500), about 57% of the width. The floor of 1 Hz keeps the
// logarithm finite; a frequency below 16 Hz still falls left of the rectangle.
float ZarvFilterAxes::x(float hz) const {
  return rect.left + rect.width() * std::log(std::max(hz, 1.0f) / kLowHz) / std::log(kHighHz / kLowHz);
}

// With a height of 108, 100 points span the 66 dB, so 0 dB sits 4 + 100 x 42 / 66, about 67.6,
// above the bottom.
float ZarvFilterAxes::y(float db) const {
  const float d = std::clamp(db, kFloorDb, kCeilDb);  // NaN stays NaN: the response never gives one
  return (rect.bottom - 4.0f) - (rect.height() - 8.0f) * (d - kFloorDb) / (kCeilDb - kFloorDb);
}

// Point 0 is 20 Hz, 40 is 200 Hz, 80 is 2 kHz and 120 is 20 kHz; the equal ratios become equal
// steps across the axis.
float filter_curve_frequency(std::size_t i) {
  return 20.0f * std::pow(1000.0f, static_cast<float>(i) / static_cast<float>(kFilterCurvePoints - 1));
}

void filter_curve_points(const ZarvFilterAxes& axes, const zarv::ZarvFilterSettings& settings,
                         std::span<Vec2, kFilterCurvePoints> out) {
  for (std::size_t i = 0; i < kFilterCurvePoints; ++i) {
    const float hz = filter_curve_frequency(i);
    out[i] = {axes.x(hz), axes.y(zarv::zarv_filter_response(settings, 48000.0f, hz))};
  }
}

// With `modulated` set, cutoff, resonance, morph and mix go through modulated_param_value, while
// the type is read as stored either way. The keytrack row is not read.
zarv::ZarvFilterSettings zarv_filter_settings(const ZarvFrame& f, std::size_t index, bool modulated) {
  const std::size_t r = zfg_first_row(index);
  const auto value = [&](std::size_t row) {
    const double v = f.param(row);
    return static_cast<float>(modulated ? modulated_param_value(f.live, row, v) : v);
  };
  zarv::ZarvFilterSettings s;
  // The fraction is dropped, so 2.9 selects type 2. Zero, negatives and NaN give 0, and the cap
  // keeps the conversion to an integer in range.
  const double type = std::trunc(f.param(r + 1));
  s.filter_type = type > 0.0 ? static_cast<std::uint64_t>(std::min(type, 1e9)) : 0;
  s.cutoff_hz = value(r + 2);
  s.res = value(r + 3);
  s.drive = 0.0f;
  s.morph = value(r + 6);
  s.mix = value(r + 7);
  return s;
}

ZarvFilterCurves zarv_filter_curves(const ZarvFrame& f, const Rect& rect, std::size_t focused) {
  ZarvFilterCurves c;
  c.rect = rect;
  // Limited to 0 or 1 because drawing indexes with it and takes 1 - focused as the other filter.
  c.focused = focused == 0 ? 0 : 1;
  for (std::size_t i = 0; i < 2; ++i) {
    c.on[i] = f.on(zfg_first_row(i));
    c.settings[i] = zarv_filter_settings(f, i, false);
  }
  return c;
}

// The settings of a filter that is off count too, so turning its cutoff changes the key although
// its curve is not drawn.
std::uint64_t filter_curve_key(const ZarvFilterCurves& c) {
  LayerKey key("fcurve");
  key.rounded(c.rect).number(c.focused).flag(c.on[0]).flag(c.on[1]);
  for (const zarv::ZarvFilterSettings& s : c.settings) {
    key.number(s.filter_type).bits(s.cutoff_hz).bits(s.res).bits(s.morph).bits(s.mix);
  }
  return key.value();
}

void draw_filter_curves(ShapeList& shapes, const ZarvFilterCurves& c) {
  static const Rgba kZeroLine = at_alpha(Rgba::hex(0x1c272a), 89);
  static const Rgba kFillTop = at_alpha(Rgba::hex(0x0c322b), 56);
  static const Rgba kOtherCurve = at_alpha(Rgba::hex(0x2e587f), 127);
  const Rect& rect = c.rect;
  const ZarvFilterAxes axes{rect};
  for (const float hz : kFilterGridHz) {
    // The half-point offset centres a one-point line inside a whole point column instead of across
    // two.
    const float x = std::round(axes.x(hz)) + 0.5f;
    shapes.line_segment({x, rect.top}, {x, rect.bottom}, Stroke{1.0f, zv::kStroke});
  }
  shapes.line_segment({rect.left, axes.y(0.0f)}, {rect.right, axes.y(0.0f)}, Stroke{1.0f, kZeroLine});
  std::array<Vec2, kFilterCurvePoints> points{};
  // The unfocused filter goes first, so the focused fill and glow lie over it.
  for (const std::size_t i : {1 - c.focused, c.focused}) {
    if (!c.on[i]) continue;
    filter_curve_points(axes, c.settings[i], points);
    if (i == c.focused) {
      fill_zarv_curve_area(shapes, points, rect.bottom, kFillTop, Rgba{});
      glow_line(shapes, points, zv::kAccent, 1.8f);
    } else {
      shapes.polyline(points, Stroke{1.2f, kOtherCurve});
    }
  }
}

Layer build_filter_curve_layer(LayerCache& cache, Ui& ui, std::uint64_t id, std::uint64_t key,
                               const ZarvFilterCurves& c) {
  return cache.layer(ui, id, key, [&](ShapeList& shapes) { draw_filter_curves(shapes, c); });
}

void zarv_filter_section(const ZarvFrame& f, const Rect& rect, std::size_t focused, std::size_t id) {
  static const Rgba kModulated = at_alpha(Rgba::hex(0xc0cfe5), 229);
  Painter& p = f.ui.painter();
  p.rect_filled(rect, 4.0f, zv::kWell);
  const ZarvFilterCurves c = zarv_filter_curves(f, rect, focused);
  draw_layer(p, build_filter_curve_layer(f.state.layers, f.ui, zarv_layer_id("fcurve", id), filter_curve_key(c), c));
  const ZarvFilterAxes axes{rect};
  static constexpr std::array<std::string_view, 3> kGridLabels = {"100", "1k", "10k"};
  for (std::size_t i = 0; i < kFilterGridHz.size(); ++i) {
    mono_text(p, {axes.x(kFilterGridHz[i]) + 3.0f, rect.bottom - 7.0f}, Align2::left_centre(), kGridLabels[i], 8.5f,
              zv::kDim);
  }
  if (f.live.live) {
    std::array<Vec2, kFilterCurvePoints> points{};
    for (std::size_t i = 0; i < 2; ++i) {
      if (!c.on[i]) continue;
      const zarv::ZarvFilterSettings m = zarv_filter_settings(f, i, true);
      const zarv::ZarvFilterSettings& set = c.settings[i];
      // An exact comparison is enough, as both sides come from the same reader. The type is left
      // out because modulation does not touch it.
      if (m.cutoff_hz == set.cutoff_hz && m.res == set.res && m.morph == set.morph && m.mix == set.mix) continue;
      filter_curve_points(axes, m, points);
      p.polyline(points, Stroke{1.2f, kModulated});
    }
  }
  if (!c.on[0] && !c.on[1]) {
    TextRun run;
    run.text = "Both filters off: straight to the amp";
    run.size = 10.5f;
    run.colour = zv::kDim;
    p.text(rect.center(), Align2::centre_centre(), run);
  }
  p.rect_stroke(rect, 4.0f, Stroke{1.0f, zv::kStroke}, StrokeAlign::Inside);
}

}  // namespace brovane
