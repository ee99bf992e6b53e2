/*
 * Draws one of four envelopes as a curve with draggable handles and writes drags back to its
 * parameter rows. Each pass reads the eight values, derives one geometry from them, and uses that
 * geometry for both the curve and the handles, so the two line up. The curve goes through a cached
 * layer identified by a key over the rect and values, while the live level bar and the handles are
 * painted directly on top. envelope_handle_value turns pointer movement into a new value.
 */
#include "panels/devices/zarv/synth/zarv_envelope_graph.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/devices/zarv/library/param_text.hpp"
#include "engine/devices/zarv/zarv_params.hpp"
#include "panels/devices/zarv/synth/zarv_curves.hpp"
#include "panels/devices/zarv/zarv_kit.hpp"
#include "panels/devices/zarv/zarv_widgets.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "panels/widgets/param_drag.hpp"

namespace brovane {

namespace {

constexpr Rgba kCurve = Rgba::hex(0x9ef0d2);
// Envelopes hold eight rows each from row 102, so envelope 3 with k = 4 is row 130. The code uses
// k 0 to 4 for attack, hold, decay, sustain and release, and 5 to 7 for the bends of attack, decay
// and release. A larger envelope number is treated as 3.
constexpr std::size_t zenv_row(std::size_t envelope, std::size_t k) { return 102 + 8 * std::min<std::size_t>(envelope, 3) + k; }

float zenv_share(std::size_t row, double value) { return zarv::param_to_unit(row, static_cast<float>(value)); }

}  // namespace

ZarvEnvelopeValues zarv_envelope_values(const ZarvFrame& f, std::size_t envelope) {
  ZarvEnvelopeValues v{};
  for (std::size_t k = 0; k < v.size(); ++k) v[k] = f.param(zenv_row(envelope, k));
  return v;
}

ZarvEnvelopeGeometry zarv_envelope_geometry(const Rect& rect, std::size_t e, const ZarvEnvelopeValues& v) {
  ZarvEnvelopeGeometry g;
  g.inner = {rect.left + 14.0f, rect.top + 12.0f, rect.right - 14.0f, rect.bottom - 12.0f};
  g.width = g.inner.width();
  g.height = g.inner.height();
  g.quarter = g.width / 4.0f;
  // A time's width is its knob position times a quarter of the inner width, with a floor of 0.02
  // so a very short segment keeps some width. At a width of 400, position 0.5 gives 50 px and
  // position 0 gives 2 px.
  const auto span_of = [&](std::size_t k) { return g.quarter * std::max(zenv_share(zenv_row(e, k), v[k]), 0.02f); };
  g.x0 = g.inner.left;
  g.xa = g.x0 + span_of(0);
  // A hold of zero skips that floor and puts xh on xa, so no plateau appears.
  g.xh = g.xa + (v[1] > 0.0 ? 0.6f * span_of(1) : 0.0f);
  g.xd = g.xh + span_of(2);
  // Sustain has no duration, so it gets a fixed 14 percent of the width.
  g.xs = g.xd + 0.14f * g.width;
  g.xr = g.xs + span_of(4);
  g.ys = g.y(static_cast<float>(std::clamp(v[3], 0.0, 1.0)));
  return g;
}

float envelope_segment_shape(float t, float c) {
  // Near zero bend the formula below approaches 0 / 0, so a straight line is returned; the negated
  // test also sends NaN here. Otherwise the shape still runs from 0 to 1: at t = 0.5 a bend of 0.5
  // gives about 0.82 and a bend of -0.5 about 0.18.
  if (!(std::abs(c) >= 0.001f)) return t;
  return (1.0f - std::exp(-6.0f * c * t)) / (1.0f - std::exp(-6.0f * c));
}

namespace {

template <class Level>
void zenv_segment(float x, float w, const Level& level, const ZarvEnvelopeGeometry& g,
                  std::span<Vec2, kEnvelopeSegmentPoints> out) {
  for (std::size_t i = 0; i < kEnvelopeSegmentPoints; ++i) {
    // Dividing by the count minus one makes t reach exactly 0 and 1, so a segment starts and ends
    // on the x positions its neighbours use.
    const float t = static_cast<float>(i) / static_cast<float>(kEnvelopeSegmentPoints - 1);
    out[i] = {x + t * w, g.y(level(t))};
  }
}

float zenv_sustain(const ZarvEnvelopeValues& v) { return static_cast<float>(std::clamp(v[3], 0.0, 1.0)); }

}  // namespace

void envelope_attack_points(const ZarvEnvelopeGeometry& g, const ZarvEnvelopeValues& v,
                            std::span<Vec2, kEnvelopeSegmentPoints> out) {
  const float c = static_cast<float>(v[5]);
  zenv_segment(g.x0, g.xa - g.x0, [c](float t) { return envelope_segment_shape(t, c); }, g, out);
}

void envelope_decay_points(const ZarvEnvelopeGeometry& g, const ZarvEnvelopeValues& v,
                           std::span<Vec2, kEnvelopeSegmentPoints> out) {
  const float c = static_cast<float>(v[6]), s = zenv_sustain(v);
  // Falls from full level to the sustain level: with s = 0.4 and a shape value of 0.5 the level is
  // 0.7.
  zenv_segment(g.xh, g.xd - g.xh, [c, s](float t) { return 1.0f - (1.0f - s) * envelope_segment_shape(t, c); }, g,
               out);
}

void envelope_release_points(const ZarvEnvelopeGeometry& g, const ZarvEnvelopeValues& v,
                             std::span<Vec2, kEnvelopeSegmentPoints> out) {
  const float c = static_cast<float>(v[7]), s = zenv_sustain(v);
  zenv_segment(g.xs, g.xr - g.xs, [c, s](float t) { return s * (1.0f - envelope_segment_shape(t, c)); }, g, out);
}

std::array<Vec2, kEnvelopeCurvePoints> envelope_curve_points(const ZarvEnvelopeGeometry& g,
                                                             const ZarvEnvelopeValues& v) {
  std::array<Vec2, kEnvelopeCurvePoints> pts{};
  constexpr std::size_t n = kEnvelopeSegmentPoints;
  envelope_attack_points(g, v, std::span<Vec2, n>(pts.data(), n));
  // This lone point ends the hold plateau, and the one at xs ends the sustain plateau. They shift
  // the later segments to offsets n + 1 and 2n + 2, for 3n + 2 points in total.
  pts[n] = {g.xh, g.inner.top};
  envelope_decay_points(g, v, std::span<Vec2, n>(pts.data() + n + 1, n));
  pts[2 * n + 1] = {g.xs, g.ys};
  envelope_release_points(g, v, std::span<Vec2, n>(pts.data() + 2 * n + 2, n));
  return pts;
}

// Always works from the value and movement since the drag began, not from the last result. Sustain
// follows the vertical movement: from 0.8, dragging 20 px down in a height of 100 gives 0.6, or
// 0.76 with Shift. The others follow the horizontal movement on the knob scale, where one quarter
// width covers the whole range.
double envelope_handle_value(std::size_t e, std::size_t k, double start, float dx, float dy, bool shift,
                             float quarter, float height) {
  const double fine = shift ? 0.2 : 1.0;
  const std::size_t row = zenv_row(e, k);
  if (k == 3) {
    // A collapsed graph has no scale to divide by, so the value stays as it was; the quarter test
    // below does the same for the times.
    if (!(height > 0.0f)) return start;
    return start - static_cast<double>(dy) * fine / static_cast<double>(height);
  }
  if (!(quarter > 0.0f)) return start;
  const float u = std::clamp(zenv_share(row, start) + static_cast<float>(dx * fine / quarter), 0.0f, 1.0f);
  return zarv::param_from_unit(row, u);
}

// The bends are hashed along with the times and the level, since they change the curve without
// moving a handle. Another input to the drawing would need to go into this key as well.
std::uint64_t envelope_layer_key(const Rect& rect, const ZarvEnvelopeValues& v) {
  LayerKey key("env");
  key.rounded(rect);
  for (const double value : v) key.bits(static_cast<float>(value));
  return key.value();
}

Layer build_envelope_layer(LayerCache& cache, Ui& ui, std::uint64_t id, std::uint64_t key,
                           const ZarvEnvelopeGeometry& g, const ZarvEnvelopeValues& v) {
  return cache.layer(ui, id, key, [&](ShapeList& s) {
    static const Rgba kMarker = at_alpha(Rgba::hex(0x141c1d), 63);
    static const Rgba kFill = at_alpha(Rgba::hex(0x23352e), 56);
    s.line_segment({g.xs, g.inner.top}, {g.xs, g.inner.bottom}, Stroke{1.0f, kMarker});
    const auto pts = envelope_curve_points(g, v);
    // The fill is recorded before the line so that the line stays on top of it.
    fill_zarv_curve_area(s, pts, g.inner.bottom, kFill, Rgba{});
    glow_line(s, pts, kCurve, 1.8f);
  });
}

void zarv_envelope_graph(const ZarvFrame& f, const Rect& rect, std::size_t envelope, bool editor) {
  const std::size_t e = std::min<std::size_t>(envelope, 3);
  Painter& p = f.ui.painter();
  p.rect_filled(rect, 4.0f, zv::kWell);
  const ZarvEnvelopeValues v = zarv_envelope_values(f, e);
  const ZarvEnvelopeGeometry g = zarv_envelope_geometry(rect, e, v);
  // The editor and the plain graph use different layer ids, so showing both does not make them
  // share one cache entry.
  const Layer layer = build_envelope_layer(f.state.layers, f.ui, zarv_layer_id("env", editor ? 10 : 0),
                                           envelope_layer_key(rect, v), g, v);
  Painter clipped = p.with_clip(rect.shrink(1.0f));
  draw_layer(clipped, layer);
  if (f.live.live) {
    // Envelope e is read from live source e + 1, and the clamp keeps the bar inside the graph's
    // inner height.
    const float level = std::clamp(f.live.sources[e + 1], 0.0f, 1.0f);
    p.line_segment({rect.right - 6.0f, g.inner.bottom}, {rect.right - 6.0f, g.inner.bottom - g.height * level},
                   Stroke{3.0f, zv::kLit});
  }
  p.rect_stroke(rect, 4.0f, Stroke{1.0f, zv::kStroke}, StrokeAlign::Inside);
  struct Handle {
    std::size_t k;
    Vec2 at;
  };
  const std::array<Handle, 5> handles = {{{0, {g.xa, g.inner.top}},
                                          {1, {std::max(g.xh, g.xa + 8.0f), g.inner.top}},
                                          {2, {g.xd, g.ys}},
                                          {3, {(g.xd + g.xs) / 2.0f, g.ys}},
                                          {4, {g.xr, g.inner.bottom}}}};
  for (const Handle& h : handles) {
    if (h.k == 1 && !editor) continue;
    const std::size_t row = zenv_row(e, h.k);
    const ParamSpec& spec = zarv::param_rows()[row];
    // The sustain target spans its plateau, which is 0.14 of the width, but is at least 18 px
    // wide: an inner width of 100 gives 18 instead of 14.
    const Vec2 hit = h.k == 3 ? Vec2{std::max(0.14f * g.width, 18.0f), 14.0f} : Vec2{18.0f, 18.0f};
    const Response r = f.ui.interact(Rect::from_center_size(h.at, hit),
                                     f.ui.make_id("zarv_envh", f.track, e, h.k, editor), Sense::click_and_drag());
    const float q = g.quarter, H = g.height;
    const std::size_t k = h.k;
    // The geometry is captured by value, so the callback does not refer to this pass's locals.
    param_drag(f.editor, f.ui, r, spec.id, [e, k, q, H](const DragContext&, double start, float dx, float dy, bool shift) {
      return envelope_handle_value(e, k, start, dx, dy, shift, q, H);
    });
    if (r.double_clicked) set_zarv_param(f.editor, row, spec.default_value);
    const bool hot = r.hovered || r.dragged || r.pressed;
    if (k == 3) {
      if (hot) p.line_segment({g.xd, g.ys}, {g.xs, g.ys}, Stroke{3.0f, zv::kLit});
    } else {
      const float radius = hot ? 5.5f : 4.0f;
      p.circle_filled(h.at, radius, hot ? zv::kLit : (k == 1 ? zv::kSecondary : kCurve));
      p.circle_stroke(h.at, radius, Stroke{1.5f, zv::kWell});
    }
    if (r.hovered) {
      std::string tip = e == 0 && k == 0 ? std::string("amp envelope: attack") : std::string(spec.help);
      tip += ": ";
      tip += zarv::format_param_value(row, f.param(row));
      tip += "\nDrag \u00b7 Shift for fine \u00b7 double-click to reset";
      f.ui.tooltip(tip);
    }
  }
}

}  // namespace brovane
