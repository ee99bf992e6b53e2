/*
 * Draws a wavetable preview as curves stacked in depth, with a brighter curve over them for a
 * modulated position. zarv_oscillator_display reads the oscillator's rows, picks the frame nearest
 * the stored position and fetches the landscape through the layer cache; the moving curve is
 * painted directly on top. Both take their curves from morph_frame_points and their place from
 * preview_geometry, scaled by the same table peak, so the moving curve fits the landscape's
 * perspective. The cached picture depends on the key built in zarv_oscillator_display, which must
 * cover each input that changes it.
 */
#include "panels/devices/zarv/synth/zarv_oscillator_display.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "panels/devices/zarv/synth/zarv_curves.hpp"
#include "panels/devices/zarv/synth/zarv_synth_layout.hpp"
#include "panels/devices/zarv/synth/zarv_table_names.hpp"
#include "panels/devices/zarv/zarv_kit.hpp"
#include "panels/widgets/colour_mix.hpp"

namespace brovane {

namespace {

// The lit colour (also the horizon's), the horizon line, the far colour and the off base;
// the floor is the well colour and the off front line the dim text colour.
constexpr Rgba kLit = Rgba::hex(0xd6e6ff);
constexpr Rgba kHorizonLine = Rgba::hex(0xddeeff);
constexpr Rgba kFar = Rgba::hex(0x1c4a6e);
constexpr Rgba kOffBase = Rgba::hex(0x3c6173);
// The peak is a divisor in morph_frame_points; this floor keeps a silent table from dividing by
// zero.
constexpr float kPeakFloor = 0.000001f;

// Keeps NaN and infinities out of the curve's coordinates, in line with table_preview_peak, which
// passes over them.
float zosc_sample(float v) { return std::isfinite(v) ? v : 0.0f; }

// Frame c's samples; a frame the preview holds too few samples for is silent.
std::span<const float> zosc_frame(const zarv::WavetablePreview& preview, std::size_t c) {
  // Static because the returned span points into it after the call ends.
  static const std::array<float, zarv::kPreviewSamples> kSilent{};
  const std::size_t first = c * zarv::kPreviewSamples;
  if (first + zarv::kPreviewSamples > preview.samples.size()) return kSilent;
  return std::span(preview.samples).subspan(first, zarv::kPreviewSamples);
}

// The whole part, saturated to an index (NaN gives 0).
std::size_t zosc_index(double v) {
  if (!(v > 0.0)) return 0;
  // Converting a double beyond the integer's range is undefined, so large values and infinity are
  // caught before the cast.
  if (v >= static_cast<double>(std::numeric_limits<std::size_t>::max())) return std::numeric_limits<std::size_t>::max();
  return static_cast<std::size_t>(v);
}

}  // namespace

// One peak serves the whole table, so a quiet frame is drawn lower than a loud one instead of
// being stretched to the same height.
float table_preview_peak(const zarv::WavetablePreview& preview) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  float e = 0.0f;
  for (const float v : preview.samples) {
    const float a = std::fabs(v);
    e = a < kInf && a > e ? a : e;  // NaN and infinities fail both tests
  }
  return std::max(e, kPeakFloor);
}

// For H = 100, depth 0 has its base 28 above the bottom and amplitude 20; depth 1 has its base 80
// above and amplitude 7.6. The left edge moves in by 0.14 W while the span loses 0.28 W, so far
// curves stay centred.
PreviewGeometry preview_geometry(const Rect& r, float g, bool single, float peak) {
  const float W = r.width(), H = r.height();
  if (single) return {0.36f * H, (r.top + r.bottom) / 2.0f + 4.0f, r.left + 10.0f, W - 20.0f, peak};
  return {(1.0f - 0.62f * g) * 0.2f * H, r.bottom - 0.28f * H - 0.52f * H * g, r.left + 10.0f + 0.14f * W * g,
          W - 20.0f - 0.28f * W * g, peak};
}

// Passing the same frame as a and b with mix 0 draws that frame unmorphed, which is how
// render_table_preview uses it. Positions past the end of a span count as 0, and a positive sample
// moves the point up, towards smaller y.
void morph_frame_points(std::span<const float> a, std::span<const float> b, float mix, const PreviewGeometry& g,
                        std::span<Vec2, kPreviewCurvePoints> out) {
  const float step = g.span / static_cast<float>(kPreviewCurvePoints - 1);
  const float k = g.amplitude / g.peak;
  for (std::size_t j = 0; j < kPreviewCurvePoints; ++j) {
    const float s0 = 2 * j < a.size() ? zosc_sample(a[2 * j]) : 0.0f;
    const float s1 = 2 * j < b.size() ? zosc_sample(b[2 * j]) : 0.0f;
    out[j] = {g.left + static_cast<float>(j) * step, g.base - (s0 + (s1 - s0) * mix) * k};
  }
}

void render_table_preview(ShapeList& shapes, const Rect& r, const zarv::WavetablePreview& preview,
                          std::size_t front, Rgba colour, bool on) {
  const std::size_t F = preview.frames;
  const float e = table_preview_peak(preview);
  const bool single = F < 2;
  if (!single) {
    // 0.2 of the height from the top is also the base line preview_geometry gives at depth 1, so
    // the farthest frame stands on the horizon.
    const float yh = r.top + 0.2f * r.height();
    const Rgba glow = at_alpha(kLit, on ? 11 : 5);
    const std::array<MeshVertex, 4> v = {{{{r.left, r.top}, Rgba{}},
                                          {{r.right, r.top}, Rgba{}},
                                          {{r.right, yh}, glow},
                                          {{r.left, yh}, glow}}};
    static constexpr std::array<std::uint32_t, 6> kQuad = {0, 1, 2, 0, 2, 3};
    shapes.mesh(v, kQuad);
    shapes.line_segment({r.left + 8.0f, yh}, {r.right - 8.0f, yh}, Stroke{1.0f, at_alpha(kHorizonLine, 15)});
  }
  const Rgba B = on ? colour : kOffBase;
  const std::size_t frames = std::max<std::size_t>(F, 1);
  // Picks at most 22 frames, spread evenly with both ends included. For 256 frames l is 255 and u
  // is 21: k = 21 gives frame 255, k = 1 gives (255 + 10) / 21 = 12 and k = 0 gives 0. With 22
  // frames or fewer, c equals k. A single frame makes u zero, hence the separate case in the loop.
  const std::size_t n = std::min(frames, kPreviewBackLayers);
  const std::size_t l = frames - 1, u = n - 1;
  std::array<Vec2, kPreviewCurvePoints> points{};
  const Rgba bottom = at_alpha(zv::kWell, 249);
  // Runs from the farthest layer to the nearest, because each nearly opaque fill has to cover the
  // curves behind it.
  for (std::size_t k = n; k-- > 0;) {
    const std::size_t c = single ? 0 : (l * k + u / 2) / u;
    const float d = single ? 0.0f : static_cast<float>(c) / static_cast<float>(l);
    const std::span<const float> frame = zosc_frame(preview, c);
    // The exponent 0.8 pushes the nearer frames further back: d = 0.5 becomes a depth of about
    // 0.57.
    morph_frame_points(frame, frame, 0.0f, preview_geometry(r, std::pow(d, 0.8f), single, e), points);
    const Rgba c1 = move_toward(B, kFar, 0.55f + 0.4f * d);
    const Rgba c2 = move_toward(c1, zv::kWell, 0.55f + 0.3f * d);
    fill_zarv_curve_area(shapes, points, r.bottom - 1.0f, at_alpha(c2, 234), bottom);
    const Rgba c3 = move_toward(B, kFar, std::min(1.1f * d, 0.9f));
    // The line fades with distance, from alpha 183 at d = 0 to 56 at d = 1.
    const float alpha = std::clamp(((1.0f - d) * 0.5f + 0.22f) * 255.0f, 0.0f, 255.0f);
    const auto a = static_cast<std::uint8_t>(alpha);
    if (a > 0) shapes.polyline(points, Stroke{1.0f, at_alpha(c3, a)});
  }
  // A front index past the table falls back to the last frame.
  const std::size_t f = std::min(front, frames - 1);
  // The same exponent as in the back layers, so the front frame is drawn at its own depth in the
  // stack. F - 1 is at least 1 here, as one frame takes the other branch.
  const float g = single ? 0.0f : std::pow(static_cast<float>(f) / static_cast<float>(F - 1), 0.8f);
  const PreviewGeometry geo = preview_geometry(r, g, single, e);
  const std::span<const float> frame = zosc_frame(preview, f);
  morph_frame_points(frame, frame, 0.0f, geo, points);
  // A sample of minus the peak reaches base + amplitude; the fill ends 5% of the amplitude below
  // that.
  fill_zarv_curve_area(shapes, points, geo.base + 1.05f * geo.amplitude, at_alpha(B, on ? 66 : 25), Rgba{});
  glow_line(shapes, points, on ? move_toward(B, kLit, 0.25f) : zv::kDim, 1.8f);
}

Layer table_preview_layer(LayerCache& cache, Ui& ui, std::uint64_t id, std::uint64_t key, const Rect& rect,
                          const zarv::WavetablePreview& preview, std::size_t front, Rgba colour, bool on) {
  return cache.layer(ui, id, key, [&](ShapeList& shapes) {
    // The inset leaves the outermost point for the border stroked by zarv_oscillator_display.
    render_table_preview(shapes, rect.shrink(1.0f), preview, front, colour, on);
  });
}

void draw_frame_curve(Painter& p, const Rect& r, const zarv::WavetablePreview& preview, float position, float peak) {
  const std::size_t F = preview.frames;
  if (F < 2) return;
  const float last = static_cast<float>(F - 1);
  // With 5 frames and position 0.6, d is 2.4: frames 2 and 3 are mixed at 0.4. At position 1, d is
  // 4, t is 0 and i1 stays on the last frame.
  const float d = std::clamp(std::isnan(position) ? 0.0f : position, 0.0f, 1.0f) * last;
  const std::size_t i0 = std::min(zosc_index(d), F - 1);
  const float t = d - std::floor(d);
  const std::size_t i1 = std::min(i0 + 1, F - 1);
  std::array<Vec2, kPreviewCurvePoints> points{};
  morph_frame_points(zosc_frame(preview, i0), zosc_frame(preview, i1), t,
                     preview_geometry(r, std::pow(d / last, 0.8f), false, peak), points);
  p.polyline(points, Stroke{5.0f, at_alpha(kLit, 20)});
  p.polyline(points, Stroke{1.4f, kLit});
}

void zarv_oscillator_display(const ZarvFrame& f, const Rect& D, std::size_t X, Rgba colour, bool on) {
  // Each oscillator has 18 rows: for X = 1 the base is 37, the table row 38 and the position row
  // 39.
  const std::size_t base = 19 + 18 * X;
  Painter p = f.ui.painter().with_clip(D);
  p.rect_filled(D, 4.0f, zv::kWell);
  const std::size_t table = zarv_unsigned_index(f.param(base + 1));
  const zarv::WavetablePreviewPtr preview = zarv_table_preview(f.state, table);
  const auto pos = static_cast<float>(f.param(base + 2));
  const std::size_t n = std::max<std::size_t>(preview->frames, 1);
  // Rounding to a whole frame means the key changes when the position reaches another frame, not
  // with each small movement.
  const float at = std::round(static_cast<float>(n - 1) * std::clamp(std::isnan(pos) ? 0.0f : pos, 0.0f, 1.0f));
  const std::size_t front = zosc_index(at);
  // The samples themselves are not hashed; the table's name, index and frame count stand for them.
  const std::uint64_t key = LayerKey("swell")
                                .text(zarv_table_name(f.state, table))
                                .number(table)
                                .number(n)
                                .number(front)
                                .rounded(D)
                                .colour(colour)
                                .flag(on)
                                .value();
  draw_layer(p, table_preview_layer(f.state.layers, f.ui, zarv_layer_id("swell", X), key, D, *preview, front, colour, on));
  if (on && f.live.live) {
    const auto m = static_cast<float>(modulated_param_value(f.live, base + 2, pos));
    // Shifts of 0.004 or less draw no extra curve, and neither does a NaN position, since the
    // comparison is then false.
    if (std::fabs(m - pos) > 0.004f) {
      ZarvPanelState::PreviewPeak& known = f.state.preview_peaks[std::min<std::size_t>(X, 2)];
      // Finding the peak scans the whole table, so it is kept per oscillator and recomputed when
      // the preview pointer differs from the remembered one.
      if (known.preview != preview) known = {preview, table_preview_peak(*preview)};
      draw_frame_curve(p, D.shrink(1.0f), *preview, m, known.peak);
    }
  }
  p.rect_stroke(D, 4.0f, Stroke{1.0f, zv::kStroke}, StrokeAlign::Inside);
}

}  // namespace brovane
