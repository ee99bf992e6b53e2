#include "panels/devices/zarv/synth/zarv_filter_graph.hpp"

#include <algorithm>
#include <cmath>

#include "panels/devices/zarv/synth/zarv_curves.hpp"
#include "panels/devices/zarv/zarv_kit.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/colour_mix.hpp"

namespace brovane {

namespace {

constexpr float kLowHz = 16.0f, kHighHz = 24000.0f;
constexpr float kFloorDb = -42.0f, kCeilDb = 24.0f;

// Rows from filter N's first row: on, type, cutoff, res, drive, keytrack, morph, mix.
constexpr std::size_t zfg_first_row(std::size_t index) { return 86 + 8 * index; }

}  // namespace

float ZarvFilterAxes::x(float hz) const {
  return rect.left + rect.width() * std::log(std::max(hz, 1.0f) / kLowHz) / std::log(kHighHz / kLowHz);
}

float ZarvFilterAxes::y(float db) const {
  const float d = std::clamp(db, kFloorDb, kCeilDb);  // NaN stays NaN: the response never gives one
  return (rect.bottom - 4.0f) - (rect.height() - 8.0f) * (d - kFloorDb) / (kCeilDb - kFloorDb);
}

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

zarv::ZarvFilterSettings zarv_filter_settings(const ZarvFrame& f, std::size_t index, bool modulated) {
  const std::size_t r = zfg_first_row(index);
  const auto value = [&](std::size_t row) {
    const double v = f.param(row);
    return static_cast<float>(modulated ? modulated_param_value(f.live, row, v) : v);
  };
  zarv::ZarvFilterSettings s;
  const double type = std::trunc(f.param(r + 1));
  s.filter_type = type > 0.0 ? static_cast<std::uint64_t>(std::min(type, 1e9)) : 0;
  s.cutoff_hz = value(r + 2);
  s.res = value(r + 3);
  s.drive = 0.0f;
  s.morph = value(r + 6);
  s.mix = value(r + 7);
  return s;
}

void zarv_filter_section(const ZarvFrame& f, const Rect& rect, std::size_t focused, std::size_t /*id*/) {
  static const Rgba kZeroLine = at_alpha(Rgba::hex(0x1c272a), 89);
  static const Rgba kFillTop = at_alpha(Rgba::hex(0x0c322b), 56);
  static const Rgba kOtherCurve = at_alpha(Rgba::hex(0x2e587f), 127);
  static const Rgba kModulated = at_alpha(Rgba::hex(0xc0cfe5), 229);
  Painter& p = f.ui.painter();
  p.rect_filled(rect, 4.0f, zv::kWell);
  const ZarvFilterAxes axes{rect};
  const std::array<bool, 2> on = {f.on(zfg_first_row(0)), f.on(zfg_first_row(1))};
  const std::array<zarv::ZarvFilterSettings, 2> set = {zarv_filter_settings(f, 0, false),
                                                         zarv_filter_settings(f, 1, false)};
  static constexpr std::array<float, 3> kGrid = {100.0f, 1000.0f, 10000.0f};
  for (const float hz : kGrid) {
    const float x = std::round(axes.x(hz)) + 0.5f;
    p.line_segment({x, rect.top}, {x, rect.bottom}, Stroke{1.0f, zv::kStroke});
  }
  p.line_segment({rect.left, axes.y(0.0f)}, {rect.right, axes.y(0.0f)}, Stroke{1.0f, kZeroLine});
  std::array<Vec2, kFilterCurvePoints> points{};
  const std::size_t focus = focused == 0 ? 0 : 1;
  for (const std::size_t i : {1 - focus, focus}) {
    if (!on[i]) continue;
    filter_curve_points(axes, set[i], points);
    if (i == focus) {
      fill_zarv_curve_area(p, points, rect.bottom, kFillTop, Rgba{});
      glow_line(p, points, zv::kAccent, 1.8f);
    } else {
      p.polyline(points, Stroke{1.2f, kOtherCurve});
    }
  }
  static constexpr std::array<std::string_view, 3> kGridLabels = {"100", "1k", "10k"};
  for (std::size_t i = 0; i < kGrid.size(); ++i) {
    mono_text(p, {axes.x(kGrid[i]) + 3.0f, rect.bottom - 7.0f}, Align2::left_centre(), kGridLabels[i], 8.5f, zv::kDim);
  }
  if (f.live.live) {
    for (std::size_t i = 0; i < 2; ++i) {
      if (!on[i]) continue;
      const zarv::ZarvFilterSettings m = zarv_filter_settings(f, i, true);
      if (m.cutoff_hz == set[i].cutoff_hz && m.res == set[i].res && m.morph == set[i].morph && m.mix == set[i].mix) {
        continue;
      }
      filter_curve_points(axes, m, points);
      p.polyline(points, Stroke{1.2f, kModulated});
    }
  }
  if (!on[0] && !on[1]) {
    TextRun run;
    run.text = "Both filters off: straight to the amp";
    run.size = 10.5f;
    run.colour = zv::kDim;
    p.text(rect.center(), Align2::centre_centre(), run);
  }
  p.rect_stroke(rect, 4.0f, Stroke{1.0f, zv::kStroke}, StrokeAlign::Inside);
}

}  // namespace brovane
