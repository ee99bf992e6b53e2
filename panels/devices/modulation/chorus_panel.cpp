/*
 * Turns the chorus parameters into a graph and a row of knobs, drawn afresh on each call.
 * chorus_panel reads the values from the editor, chorus_scale fits a millisecond range to delay
 * and depth, and ChorusScale::y places the grid, the dashed base line, both curves and the markers
 * on it, so they agree. The curves and the markers take their delays from the same
 * chorus_delay_ms, so a marker sits on its curve. The tap supplies the phase only.
 */
#include "panels/devices/modulation/chorus_panel.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string_view>
#include <vector>

#include "engine/devices/modulation/chorus/chorus_delay_curve.hpp"
#include "engine/dsp/tap.hpp"
#include "panels/fx/dynamics/fx_shared.hpp"
#include "panels/kit/frames.hpp"
#include "panels/kit/graph.hpp"
#include "panels/kit/number_text.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "panels/widgets/param_knob.hpp"

namespace brovane {

namespace {

// Dark filling for the markers, so the curve does not show through the ring.
constexpr Rgba kMarkerCentre = Rgba::hex(0x0d0e10);

struct ChorusPanelKnobEntry {
  std::string_view id;
  std::string_view caption;
};
// Left-to-right order of the knob row; chorus_panel also reads the first four ids with get_param,
// so a renamed id must change in both places.
constexpr std::array<ChorusPanelKnobEntry, 5> kChorusPanelKnobs = {{
    {"rate_hz", "RATE"},
    {"depth_ms", "DEPTH"},
    {"delay_ms", "DELAY"},
    {"feedback", "FEEDBACK"},
    {"mix", "MIX"},
}};

// The wide left inset keeps the curves clear of the millisecond labels, the top one clear of the
// header.
Rect plot_in(const Rect& g) { return {g.left + 52.0f, g.top + 34.0f, g.right - 12.0f, g.bottom - 14.0f}; }

}  // namespace

// With hi equal to lo there is no division: the value goes to the bottom edge.
float ChorusScale::y(const Rect& a, float v) const {
  const float span = hi - lo;
  const float t = span > 0.0f ? std::clamp((v - lo) / span, 0.0f, 1.0f) : 0.0f;
  return a.bottom - a.height() * t;
}

// Takes the smallest step that cuts the padded range into at most 9 parts, or 10 ms when none
// does, then rounds both ends outward to whole steps. Depth 7 and delay 15 give margin 2.45 and
// span 18.9: step 2 would need 9.45 parts, so step 5 is taken, and 5.55..24.45 becomes 5..25.
ChorusScale chorus_scale(float depth, float delay) {
  const float margin = std::max(0.35f * depth, 1.0f);
  const float span = 2.0f * (depth + margin);
  ChorusScale s;
  s.step = 10.0f;
  for (float t : {0.5f, 1.0f, 2.0f, 5.0f}) {
    if (span / t <= 9.0f) {
      s.step = t;
      break;
    }
  }
  // The lower end is held at 0 before rounding, so a depth above the delay does not open a
  // negative range.
  s.lo = std::floor(std::max(delay - depth - margin, 0.0f) / s.step) * s.step;
  s.hi = std::ceil((delay + depth + margin) / s.step) * s.step;
  return s;
}

std::string chorus_readout(float rate, float depth, float feedback) {
  std::string out = fixed_text(1.0f / std::max(rate, 0.01f), 2);
  out += " s per cycle   \u00b1";
  // Depth in seconds times 2 pi times rate is the steepest slope of a sine-shaped delay, and that
  // slope is the relative pitch change. Rate 0.5 and depth 3 give a ratio of 1.00942, shown as 16
  // cents.
  const double cents = 1200.0 * std::log2(1.0 + depth * 0.001 * 2.0 * std::numbers::pi * rate);
  append_fixed(out, cents, 0);
  out += " cents";
  if (feedback > 0.01f) out += "   feedback on";
  return out;
}

// Uses the same layout call and insets as chorus_panel, so the two rectangles match.
Rect chorus_plot_area(const Rect& panel) {
  Painter none;
  return plot_in(fx_panel_layout(none, panel, 1).graph);
}

void chorus_panel(EditorSurface& editor, bool live, Ui& ui, const Rect& rect, bool grey, const MeterTap* tap) {
  if (rect.is_empty()) return;
  Painter& p = ui.painter();
  const Rgba accent = grey ? fx_colour::kCaption : kChorusAccent;
  const float rate = static_cast<float>(editor.get_param("rate_hz"));
  const float depth = static_cast<float>(editor.get_param("depth_ms"));
  const float delay = static_cast<float>(editor.get_param("delay_ms"));
  const float feedback = static_cast<float>(editor.get_param("feedback"));

  const PanelLayout layout = fx_panel_layout(p, rect, 1);
  const Rect& g = layout.graph;
  if (!g.is_empty()) {
    paint_graph_bg(p, g);
    Painter c = p.with_clip(g.shrink(1.0f));
    const Rect a = plot_in(g);
    const ChorusScale scale = chorus_scale(depth, delay);
    graph_header_rule(c, g);

    for (int i = 0;; ++i) {
      const float v = scale.lo + static_cast<float>(i) * scale.step;
      // The 0.01 slack keeps the top line despite rounding; the negated test also stops on NaN,
      // and the index limit ends the loop if the range is infinite.
      if (!(v <= scale.hi + 0.01f) || i > 1000) break;
      const float yv = std::round(scale.y(a, v)) + 0.5f;
      c.line_segment({g.left, yv}, {g.right, yv}, Stroke{1.0f, fx_colour::kWeakGrid});
      std::string label = fixed_text(v, scale.step < 1.0f ? 1 : 0);
      label += " ms";
      mono_text(c, {g.left + 6.0f, yv - 6.5f}, Align2::left_centre(), label, 8.5f, fx_colour::kCaption);
    }

    float phase = live && tap != nullptr ? tap->level(0) : 0.0f;
    if (!std::isfinite(phase)) phase = 0.0f;
    const float yb = scale.y(a, delay);
    c.dashed_line({a.left, yb}, {a.right, yb}, Stroke{1.0f, fx_colour::kCaption}, 4.0f, 3.0f);

    // One point per two units of width; below 2 units n is 0, and the block is skipped before it
    // can divide by n.
    const auto n = static_cast<std::size_t>(std::max(std::floor(a.width() / 2.0f), 0.0f));
    if (n > 0) {
      std::vector<Vec2> left(n + 1), right(n + 1), base(n + 1);
      for (std::size_t j = 0; j <= n; ++j) {
        const float e = static_cast<float>(j) / static_cast<float>(n);
        const float x = a.left + a.width() * e;
        left[j] = {x, scale.y(a, chorus_delay_ms(delay, depth, 2.0f * e))};
        right[j] = {x, scale.y(a, chorus_delay_ms(delay, depth, 2.0f * e + kChorusRightPhaseOffset))};
        base[j] = {x, yb};
      }
      fill_between_curves(c, left, base, with_alpha(accent, 0.12f));
      fill_between_curves(c, right, base, with_alpha(kChorusRight, 0.08f));
      c.polyline(right, Stroke{1.5f, kChorusRight});
      c.polyline(left, Stroke{2.0f, accent});

      const float frac = phase - std::floor(phase);
      // The plot spans two cycles, so the marker runs through the left half only: a phase of 0.5
      // lands at a quarter of the width.
      const float xm = a.left + a.width() * frac * 0.5f;
      const std::array<std::pair<Rgba, float>, 2> markers = {{{accent, 0.0f}, {kChorusRight, kChorusRightPhaseOffset}}};
      for (const auto& [colour, offset] : markers) {
        const Vec2 at{xm, scale.y(a, chorus_delay_ms(delay, depth, offset + phase))};
        c.circle_filled(at, 4.5f, kMarkerCentre);
        c.circle_stroke(at, 4.5f, Stroke{2.0f, colour});
      }
    }

    const std::array<TextTag, 2> tags = {{{"LEFT", accent}, {"RIGHT", kChorusRight}}};
    tagged_header_row(c, g, "DELAY TIME", tags, chorus_readout(rate, depth, feedback), fx_colour::kSecondary);
    paint_well(p, g);
  }

  const Rect& k = layout.band;
  if (k.is_empty()) return;
  const KnobRowPlace row = knob_row_place(k.left, k.right, kChorusPanelKnobs.size(), k.top, layout.knob_size, layout.row_height, 0);
  for (std::size_t i = 0; i < kChorusPanelKnobs.size(); ++i) {
    param_knob(editor, ui, row.x(i), row.y, layout.knob_size, kChorusPanelKnobs[i].id, kChorusPanelKnobs[i].caption, accent);
  }
}

}  // namespace brovane
