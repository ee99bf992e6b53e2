/*
 * Draws the suppressor's graph and handles the dragging of its focus edges. Each frame first
 * advances the smoothed cuts, then paints grid, shading, spectra, cut curve and depth line, and
 * finally the two handles above them. Horizontal positions share one logarithmic mapping, and the
 * curve and the depth line share one dB scale, so they can be compared by eye. Without a tap the
 * spectra, curve and depth line are left out, but the handles still work.
 */
#include "panels/devices/voice/resonance_graph.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/devices/voice/resonance/resonance.hpp"
#include "engine/dsp/tap.hpp"
#include "panels/devices/voice/cut_curve_points.hpp"
#include "panels/devices/voice/resonance_cut_display.hpp"
#include "panels/fx/dynamics/fx_shared.hpp"
#include "panels/kit/graph.hpp"
#include "panels/kit/number_text.hpp"
#include "panels/kit/text.hpp"
#include "panels/kit/value_text.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "panels/widgets/param_drag.hpp"
#include "panels/widgets/spectrum_view.hpp"

namespace brovane {

namespace {

constexpr double kResonanceGraphLowHz = 20.0;
constexpr double kResonanceGraphHighHz = 20000.0;
constexpr float kDecades = 6.907755278982137f;  // ln(1000)
constexpr float kResonanceGraphSpectrumLowDb = -90.0f;
constexpr float kResonanceGraphSpectrumHighDb = -6.0f;
constexpr float kResonanceGraphSilentDb = -120.0f;
constexpr float kSpectrumSmoothing = 4.5f;
constexpr Rgba kResonanceGraphWhite = Rgba::hex(0xffffff);

std::string upper(std::string s) {
  // The cast to unsigned char is required because toupper is undefined for negative char values
  // other than EOF.
  for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

// Lane 0 is painted first as a filled curve, and lane 1 goes over it as a brighter line. A tap
// with fewer than two lanes draws neither.
void draw_spectra(Ui& ui, Painter& c, const Rect& plot, EditorViewState& view, const MeterTap& tap) {
  if (tap.lane_count() < 2) return;
  const std::size_t n = resonance_spectrum_points(plot.width());
  const float dt = std::min(ui.delta_time(), 0.1f);
  const float rate = tap.sample_rate.load(std::memory_order_relaxed);
  const FreqAxis axis{plot, kResonanceGraphLowHz, kResonanceGraphHighHz};
  for (std::size_t k = 0; k < 2; ++k) {
    const std::span<const float> bins =
        spectrum_view(view.spectra[k], tap.lane(k), rate, axis, n, dt, kSpectrumSmoothing);
    // A spectrum with nothing above the silent level is skipped before the repaint request, so
    // this function stops asking for frames once both have died away.
    if (std::none_of(bins.begin(), bins.end(), [](float v) { return v > kResonanceGraphSilentDb; })) continue;
    ui.request_repaint();
    const std::vector<Vec2> pts = curve_points(bins, plot, kResonanceGraphSpectrumLowDb, kResonanceGraphSpectrumHighDb);
    if (k == 0) {
      fill_under_curve(c, pts, plot.bottom, at_alpha(kResonanceIn, 51), at_alpha(kResonanceIn, 7));
      c.polyline(pts, Stroke{1.0f, at_alpha(kResonanceIn, 153)});
    } else {
      c.polyline(pts, Stroke{1.4f, at_alpha(kResonanceOut, 242)});
    }
  }
}

struct Handle {
  std::string_view id;
  std::string_view word;
  float x;
  bool left_label;
};

// One edge of the focus band: takes the pointer, applies the drag to the parameter, then paints
// the line and its label. The label is read after the drag has been handled.
void draw_handle(EditorSurface& editor, Ui& ui, Painter& c, const Rect& plot, const PanelSnapshot& snapshot,
                 Rgba accent, const Handle& h) {
  // Six points either side of the line make it easier to grab, and the intersection keeps parts
  // scrolled or clipped out of view from reacting.
  const Rect band = Rect{h.x - 6.0f, plot.top, h.x + 6.0f, plot.bottom}.intersect(ui.painter().clip_rect());
  const Response r = ui.interact(band, ui.make_id("focus", snapshot.scope, h.id), Sense::drags());
  param_drag(editor, ui, r, h.id, LogFreqAxisDrag{plot.left, plot.right, kResonanceGraphLowHz, kResonanceGraphHighHz});
  const bool active = r.hovered || r.dragged;
  if (active) ui.set_cursor(CursorShape::ResizeHorizontal);
  c.line_segment({h.x, plot.top}, {h.x, plot.bottom}, active ? Stroke{2.0f, kResonanceGraphWhite} : Stroke{1.2f, accent});
  std::string label(h.word);
  label += ' ';
  label += upper(format_hz(editor.get_param(h.id)));
  const float y = plot.bottom - 34.0f;
  // The low edge writes its label to its right and the high edge to its left, so both point into
  // the focus band.
  if (h.left_label) {
    label_at(c, h.x + 5.0f, y, Align2::left_centre(), label, accent);
  } else {
    label_at(c, h.x - 5.0f, y, Align2::right_centre(), label, accent);
  }
}

}  // namespace

Rect resonance_plot_rect(const Rect& graph) { return {graph.left, graph.top + 21.0f, graph.right, graph.bottom}; }

// Not limited to the plot: 20 Hz falls on the left edge and 2000 Hz two thirds across, but 1 Hz
// lies 0.43 widths to the left. The floor of 1 Hz only keeps the logarithm finite.
float resonance_plot_x(const Rect& plot, double hz) {
  return plot.left + static_cast<float>(std::log(std::max(hz, 1.0) / kResonanceGraphLowHz)) / kDecades * plot.width();
}

std::size_t resonance_spectrum_points(float width) {
  // One point for every two points of width: 300 gives 150, while 100 is raised to 64.
  const float n = std::clamp(std::floor(width / 2.0f), 64.0f, 560.0f);
  return n >= 64.0f ? static_cast<std::size_t>(n) : 64;  // NaN gives 64
}

float resonance_cut_scale(float plot_height, double depth_db) {
  const double d = std::isfinite(depth_db) ? depth_db : 0.0;
  const float c = static_cast<float>(std::max(std::max(d, 6.0) * 1.25, 1.0));
  return plot_height * 0.42f / c;
}

float resonance_graph(EditorSurface& editor, Ui& ui, const Rect& graph, const PanelSnapshot& snapshot,
                      EditorViewState& view, const MeterTap* tap) {
  Painter& p = ui.painter();
  const Rgba cut_colour = snapshot.dimmed ? fx_colour::kCaption : kResonanceCut;
  const Rgba accent = snapshot.dimmed ? fx_colour::kCaption : kResonanceAccent;
  // Keyed by the snapshot's scope, so panels with different scopes keep separate smoothing states.
  ResonanceCutDisplay& cuts =
      ui.memory().get_or<ResonanceCutDisplay>(ui.make_id("res_scr", snapshot.scope), [] { return ResonanceCutDisplay{}; });
  // Stepped before the early returns, so the bands keep moving and the caller gets its read-out
  // even when the graph has no room.
  const float cut_now = resonance_cut_step(cuts, tap, ui.delta_time());
  if (graph.is_empty()) return cut_now;

  p.rect_filled(graph, 4.0f, fx_colour::kGraphBg);
  Painter c = p.with_clip(graph.shrink(1.0f));
  const Rect plot = graph_header_rule(c, graph);
  if (plot.is_empty()) return cut_now;  // and no handles: their drags divide by the width
  const double low = editor.get_param("low_hz");
  const double high = editor.get_param("high_hz");
  const double depth = editor.get_param("depth_db");

  paint_freq_grid(FreqAxis{plot, kResonanceGraphLowHz, kResonanceGraphHighHz}, c);
  // Sorting the two edges keeps the shading outside the band whichever parameter is larger.
  const float xl = resonance_plot_x(plot, std::max(std::min(low, high), 1.0));
  const float xh = resonance_plot_x(plot, std::max(std::max(low, high), 1.0));
  const Rgba shade = Rgba::premultiplied(0, 0, 0, 90);
  if (xl > plot.left) c.rect_filled({plot.left, plot.top, xl, plot.bottom}, 0.0f, shade);
  if (xh < plot.right) c.rect_filled({xh, plot.top, plot.right, plot.bottom}, 0.0f, shade);

  const float k = resonance_cut_scale(plot.height(), depth);
  if (tap != nullptr) {
    draw_spectra(ui, c, plot, view, *tap);
    if (resonance_cut_visible(cuts)) {
      const CutCurveMap map{resonance_top_hz(tap), plot.left, plot.right, kResonanceGraphLowHz, kResonanceGraphHighHz, k, plot.top};
      // Only the first n entries of the point buffer belong to this frame, so the span below is
      // cut to that length.
      const std::size_t n = cut_curve_points(cuts.shown, map, cuts.points);
      const std::span<const Vec2> pts(cuts.points.data(), n);
      fill_under_curve(c, pts, plot.top, at_alpha(cut_colour, 140), at_alpha(cut_colour, 63));
      c.polyline(pts, Stroke{1.6f, cut_colour});
    }
    const float yd = plot.top + static_cast<float>(depth) * k;
    // A depth that is not finite gets no line and no label.
    if (std::isfinite(yd)) {
      c.dashed_line({xl, yd}, {xh, yd}, Stroke{1.0f, at_alpha(cut_colour, 153)}, 4.0f, 3.0f);
      std::string text = "-";
      append_fixed(text, depth, 1);
      text += " dB";
      mono_text(c, {xh - 6.0f, yd + 8.0f}, Align2::right_centre(), text, 9.0f, at_alpha(cut_colour, 229));
    }
  }

  // Drawn last so that the lines stay on top, and outside the tap check so that the edges can be
  // moved without meter data.
  draw_handle(editor, ui, c, plot, snapshot, accent, {"low_hz", "LOW", xl, true});
  draw_handle(editor, ui, c, plot, snapshot, accent, {"high_hz", "HIGH", xh, false});
  return cut_now;
}

}  // namespace brovane
