/*
 * Draws a stereo scope beside its readouts, with three knobs below. imager_layout splits the graph
 * area; the scope part then reads the tap, and the correlation and side level it picks up there
 * are carried in locals to the readouts, so the scope must be handled first. Each frame with dots
 * also moves the stored scale through scope_scale_step before scope_point uses it. Without a live
 * tap the grid and the width and bass-mono settings are still drawn.
 */
#include "panels/devices/modulation/imager_panel.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/tap.hpp"
#include "panels/fx/dynamics/fx_shared.hpp"
#include "panels/kit/finite_value.hpp"
#include "panels/kit/frames.hpp"
#include "panels/kit/graph.hpp"
#include "panels/kit/number_text.hpp"
#include "panels/kit/text.hpp"
#include "panels/kit/value_text.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "panels/widgets/param_knob.hpp"

namespace brovane {

namespace {

// 1 / sqrt(2): the sine and cosine of 45 degrees.
constexpr float kDiag = 0.70710677f;
constexpr float kImagerPanelPi = std::numbers::pi_v<float>;
constexpr float kMonoAxisSpan = 6.907755278982137f;  // ln(20000 / 20)
constexpr Rgba kNegative = Rgba::hex(0xe05545);
constexpr Rgba kPositive = Rgba::hex(0x4cb87c);
constexpr Rgba kImagerPanelTrack = Rgba::hex(0x2a2e33);
constexpr std::size_t kArcSteps = 40;

// Uses the same 20 Hz limit as the bass-mono bar, so the knob and the bar agree on when it is off.
std::string mono_below_text(double hz) { return hz < 20.0 ? std::string("off") : format_hz(hz); }

// 41 points from angle a0 to a1 (0 points up, clockwise).
void arc_points(std::vector<Vec2>& out, Vec2 c, float r, float a0, float a1) {
  // Appends without clearing, so a caller can put the centre in front and get a wedge; both end
  // angles are included.
  for (std::size_t j = 0; j <= kArcSteps; ++j) {
    const float a = a0 + static_cast<float>(j) * (a1 - a0) / static_cast<float>(kArcSteps);
    out.push_back({c.x + r * std::sin(a), c.y - r * std::cos(a)});
  }
}

// The dots: one mesh of 1536 squares, oldest faintest.
void draw_dots(Painter& p, const ImagerLayout& l, const std::vector<float>& left, const std::vector<float>& right,
               float k, Rgba accent) {
  // Each pair takes four corners and two triangles, 6144 vertices and 9216 indices in all. Both
  // sample vectors must hold at least kScopePairs values.
  std::vector<MeshVertex> vertices(kScopePairs * 4);
  std::vector<std::uint32_t> indices(kScopePairs * 6);
  for (std::size_t i = 0; i < kScopePairs; ++i) {
    const Vec2 c = scope_point(l.centre, k, finite_or_zero(left[i]), finite_or_zero(right[i]));
    // Opacity climbs with the index from 0.15 to just under 0.75; pair 768 gets 0.45.
    const Rgba colour = with_alpha(accent, static_cast<float>(i) / static_cast<float>(kScopePairs) * 0.6f + 0.15f);
    MeshVertex* v = &vertices[i * 4];
    v[0] = {{c.x - 0.8f, c.y - 0.8f}, colour};
    v[1] = {{c.x + 0.8f, c.y - 0.8f}, colour};
    v[2] = {{c.x + 0.8f, c.y + 0.8f}, colour};
    v[3] = {{c.x - 0.8f, c.y + 0.8f}, colour};
    // Two triangles sharing the diagonal from corner 0 to corner 2.
    const auto b = static_cast<std::uint32_t>(i * 4);
    std::uint32_t* ix = &indices[i * 6];
    ix[0] = b;
    ix[1] = b + 1;
    ix[2] = b + 2;
    ix[3] = b;
    ix[4] = b + 2;
    ix[5] = b + 3;
  }
  p.mesh(vertices, indices);
}

}  // namespace

// The scope is as wide as the graph is high, but takes at most half its width. A 600 x 200 graph
// gives a 200 wide scope, readouts 392 wide after the gap of 8, and radius 100 - 16 = 84. A scope
// 32 wide or less leaves no positive radius.
ImagerLayout imager_layout(const Rect& panel) {
  Painter none;
  const PanelLayout f = fx_panel_layout(none, panel, 1);
  ImagerLayout l;
  l.graph = f.graph;
  l.band = f.band;
  l.knob = f.knob_size;
  const Rect& g = f.graph;
  const float h = g.height();
  const float s = std::max(std::min(h, g.width() / 2.0f), 0.0f);
  l.scope = {g.left, g.top, g.left + s, g.bottom};
  l.readouts = {g.left + s + 8.0f, g.top, g.right, g.bottom};
  l.centre = {g.left + s / 2.0f, (g.top + g.bottom) / 2.0f};
  l.radius = std::min(s, h) / 2.0f - 16.0f;
  return l;
}

// Scale 1 with peak 0.5 relaxes to 0.975. The result does not drop below the peak, which keeps the
// dots inside the diamond. The step is per drawn frame, so the speed follows the frame rate.
float scope_scale_step(float m, float peak) {
  if (!std::isfinite(m) || m < peak) return peak;
  return m + (peak - m) * kScopeRelease;
}

// Turns the pair by 45 degrees; y is subtracted because the screen's y runs downwards. Equal
// samples 1, 1 land straight above the centre by 1.414 k, and left alone (1, 0) lands up and to
// the left by 0.707 k each way.
Vec2 scope_point(Vec2 c, float k, float l, float r) {
  return {c.x - kDiag * k * (l - r), c.y - kDiag * k * (l + r)};
}

void imager_panel(EditorSurface& editor, bool live, Ui& ui, const Rect& rect, bool grey, EditorViewState& view) {
  if (rect.is_empty()) return;
  Painter& p = ui.painter();
  const Rgba accent = grey ? fx_colour::kCaption : kImagerAccent;
  const float width = static_cast<float>(editor.get_param("width"));
  const float mono_below = static_cast<float>(editor.get_param("mono_below"));
  const MeterTap* tap = view.meter_tap.get();

  const PanelLayout frame = fx_panel_layout(p, rect, 1);
  // Repeats the layout for the same rectangle and arguments, so the scope and readouts fit the
  // frame just laid out.
  const ImagerLayout l = imager_layout(rect);
  const Rect& b = l.scope;
  const Rect& q = l.readouts;

  // Values for when nothing is measured: -120 lies under the -90 limit below, so the width setting
  // is shown, and the correlation number becomes a dash.
  float corr = 0.0f;
  float side = -120.0f;
  bool shown = false;
  if (!b.is_empty()) {
    paint_graph_bg(p, b);
    Painter c1 = p.with_clip(b.shrink(1.0f));
    const float r = l.radius;
    const Vec2 c = l.centre;
    if (r > 0.0f) {
      const float a = kDiag * r;
      for (float rr : {0.5f * r, r}) {
        const std::array<Vec2, 4> diamond = {{{c.x, c.y - rr}, {c.x + rr, c.y}, {c.x, c.y + rr}, {c.x - rr, c.y}}};
        c1.closed_path(diamond, Rgba::transparent(), Stroke{1.0f, fx_colour::kStrongGrid});
      }
      c1.line_segment({c.x, c.y - r}, {c.x, c.y + r}, Stroke{1.0f, fx_colour::kStrongGrid});
      c1.line_segment({c.x - r, c.y}, {c.x + r, c.y}, Stroke{1.0f, fx_colour::kWeakGrid});
      c1.line_segment({c.x - a, c.y - a}, {c.x + a, c.y + a}, Stroke{1.0f, fx_colour::kWeakGrid});
      c1.line_segment({c.x + a, c.y - a}, {c.x - a, c.y + a}, Stroke{1.0f, fx_colour::kWeakGrid});
      label_at(c1, c.x - a - 4.0f, c.y - a - 6.0f, Align2::centre_centre(), "L", fx_colour::kSecondary);
      label_at(c1, c.x + a + 4.0f, c.y - a - 6.0f, Align2::centre_centre(), "R", fx_colour::kSecondary);
      label_at(c1, c.x, c.y - r - 8.0f, Align2::centre_centre(), "MID", fx_colour::kCaption);
    }
    if (tap != nullptr && live) {
      // Dots need both channels and a positive radius; the two levels below are read regardless.
      if (r > 0.0f && tap->lane_count() >= 2) {
        const std::vector<float> left = tap_read_last(tap->lane(0), kScopePairs);
        const std::vector<float> right = tap_read_last(tap->lane(1), kScopePairs);
        // The small starting peak keeps the scale above 0 in silence, and non-finite samples are
        // left out so that they cannot spoil it.
        float peak = 1e-4f;
        for (std::size_t i = 0; i < kScopePairs; ++i) {
          for (float v : {left[i], right[i]}) {
            if (std::isfinite(v)) peak = std::max(peak, std::fabs(v));
          }
        }
        // A reference into the view state, so the new scale is there for the next frame.
        float& m = view.display[kScopeScaleSlot];
        const float before = m;
        m = scope_scale_step(m, peak);
        // Asks for another frame only while the scale still moves.
        if (m != before) ui.request_repaint();
        // With the scale at least the peak, a dot's horizontal and vertical offsets add up to at
        // most 1.414 / 1.5 = 0.94 of the radius, inside the outer diamond. The 0.001 limit stops
        // near silence from being magnified without end.
        draw_dots(c1, l, left, right, r / (1.5f * std::max(m, 0.001f)), accent);
      }
      corr = tap->level(0);
      side = tap->level(1);
      shown = true;
    }
    label_at(c1, b.left + 8.0f, b.top + 10.0f, Align2::left_centre(), "VECTORSCOPE",
             fx_colour::kCaption);
    paint_well(p, b);
  }

  if (!q.is_empty()) {
    const float q0 = q.left;
    const float x1 = q.right;
    const float y0 = q.top;
    const float y1 = q.bottom;
    paint_graph_bg(p, q);
    Painter c2 = p.with_clip(q.shrink(1.0f));
    label_at(c2, q0 + 8.0f, y0 + 10.0f, Align2::left_centre(), "CORRELATION", fx_colour::kCaption);
    bipolar_bar(c2, {q0 + 14.0f, y0 + 24.0f, x1 - 14.0f, y0 + 38.0f}, finite_or_zero(corr), kNegative, kPositive);
    mono_text(c2, {q0 + 14.0f, y0 + 46.0f}, Align2::left_centre(), "-1", 8.5f, fx_colour::kCaption);
    mono_text(c2, {(q0 + x1) / 2.0f, y0 + 46.0f}, Align2::centre_centre(), "0", 8.5f, fx_colour::kCaption);
    mono_text(c2, {x1 - 14.0f, y0 + 46.0f}, Align2::right_centre(), "+1", 8.5f, fx_colour::kCaption);
    std::string number = "\u2014";
    if (shown) {
      number.clear();
      append_fixed_signed(number, corr, 2);
    }
    mono_text(c2, {x1 - 14.0f, y0 + 10.0f}, Align2::right_centre(), number, 10.0f,
              corr < 0.0f ? kNegative : fx_colour::kPrimary);

    label_at(c2, q0 + 8.0f, y0 + 64.0f, Align2::left_centre(), "WIDTH", fx_colour::kCaption);
    std::string width_text;
    // A side level at or below -90 dB, or NaN, falls back to the setting: width 1.5 reads "150 %".
    if (side > -90.0f) {
      width_text = "side ";
      append_fixed_signed(width_text, side, 1);
      width_text += " dB vs mid";
    } else {
      width_text = fixed_text(100.0 * width, 0);
      width_text += " %";
    }
    mono_text(c2, {x1 - 14.0f, y0 + 64.0f}, Align2::right_centre(), width_text, 9.5f, fx_colour::kSecondary);

    // The gauge: its opening is the width setting; the guides mark width 1.
    const Vec2 gc{(q0 + x1) / 2.0f, std::max(y1 - 30.0f, y0 + 104.0f)};
    // The radius leaves 80 above the arc for the texts and 14 at either side. The centre is at
    // least 104 below the top, so the height allows 24 or more, and the minimum of 10 matters only
    // in a box narrower than 48.
    const float gr = std::max(std::min(gc.y - y0 - 80.0f, (x1 - q0 - 28.0f) / 2.0f), 10.0f);
    std::vector<Vec2> arc;
    arc.reserve(kArcSteps + 2);
    arc_points(arc, gc, gr, -kImagerPanelPi / 2.0f, kImagerPanelPi / 2.0f);
    c2.polyline(arc, Stroke{1.0f, fx_colour::kStrongGrid});
    c2.line_segment(gc, {gc.x - kDiag * gr, gc.y - kDiag * gr}, Stroke{1.0f, fx_colour::kStrongGrid});
    c2.line_segment(gc, {gc.x + kDiag * gr, gc.y - kDiag * gr}, Stroke{1.0f, fx_colour::kStrongGrid});
    // Half-angle of the wedge: width 1 gives 45 degrees and meets the guides, width 2 or more
    // gives 90 and fills the half circle.
    const float opening = std::clamp(width * 0.5f, 0.0f, 1.0f) * kImagerPanelPi / 2.0f;
    if (opening > 0.01f) {
      arc.clear();
      // Starting at the centre makes the closed path a wedge rather than a cap; with the 41 arc
      // points it fills the reserved 42.
      arc.push_back(gc);
      arc_points(arc, gc, gr, -opening, opening);
      c2.closed_path(arc, with_alpha(accent, 0.22f), Stroke{1.5f, accent});
    } else {
      // A wedge this thin has next to no area, so a single upright line stands for it.
      c2.line_segment(gc, {gc.x, gc.y - gr}, Stroke{2.0f, accent});
    }

    const Rect track{q0 + 14.0f, y1 - 20.0f, x1 - 14.0f, y1 - 12.0f};
    c2.rect_filled(track, 2.0f, kImagerPanelTrack);
    if (mono_below >= 20.0f) {
      // Logarithmic position from 20 Hz to 20 kHz over the track's width: 200 Hz gives 2.303 /
      // 6.908, a third of the way.
      const float xm = track.left + (x1 - q0 - 28.0f) * std::log(std::max(mono_below, 1.0f) / 20.0f) / kMonoAxisSpan;
      c2.rect_filled({track.left, track.top, xm, track.bottom}, 2.0f, fx_colour::kAmber);
      std::string text = "MONO BELOW ";
      text += format_hz(mono_below);
      label_at(c2, xm + 6.0f, y1 - 27.0f, Align2::left_centre(), text, fx_colour::kAmber);
    } else {
      label_at(c2, q0 + 14.0f, y1 - 27.0f, Align2::left_centre(), "BASS MONO OFF", fx_colour::kCaption);
    }
    paint_well(p, q);
  }

  const Rect& k = frame.band;
  if (!k.is_empty()) {
    const float d = frame.knob_size;
    // Knobs sit a third of the band apart, but no further than their size plus 60, so a wide band
    // keeps them grouped round its middle.
    const float sp = std::min(k.width() / 3.0f, d + 60.0f);
    const float cx = k.center().x;
    const float cy = k.top + 10.0f + d / 2.0f;
    param_knob(editor, ui, cx - sp, cy, d, "width", "WIDTH", accent);
    param_knob(editor, ui, cx, cy, d, "mono_below", "MONO BELOW", fx_colour::kAmber, mono_below_text);
    param_knob(editor, ui, cx + sp, cy, d, "output_db", "OUTPUT", accent);
  }
}

}  // namespace brovane
