/*
 * Draws the de-esser's panel for one frame and turns pointer input into parameter edits. The
 * settings are read once at the start, deesser_layout splits the rectangle, and the spectrum,
 * detector scale, split handle, reduction bar and knobs follow in paint order. The small pure
 * functions map frequency and level to pixels, so the drawn marks share one scale. Live data comes
 * from the meter tap in the view state, which also carries the spectrum smoothing from frame to
 * frame.
 */
#include "panels/devices/dynamics/deesser_panel.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/tap.hpp"
#include "panels/fx/dynamics/fx_shared.hpp"
#include "panels/fx/dynamics/level_history.hpp"
#include "panels/kit/frames.hpp"
#include "panels/kit/graph.hpp"
#include "panels/kit/text.hpp"
#include "panels/kit/value_text.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "panels/widgets/param_drag.hpp"
#include "panels/widgets/param_knob.hpp"
#include "panels/widgets/unit_kind.hpp"

namespace brovane {

namespace {

// Has to agree with kDeesserLowHz and kDeesserHighHz: deesser_split_x divides by it, while the
// grid and the drag take the two limits directly. Changing one alone would move the split line off
// the grid.
constexpr float kAxisSpan = 4.700480365792417f;  // ln(22000 / 200)
constexpr float kSpectrumLowDb = -84.0f;
constexpr float kSpectrumHighDb = -6.0f;
constexpr float kDeesserPanelSilentDb = -120.0f;
constexpr float kTilt = 4.5f;
constexpr std::size_t kInputLane = 2;
constexpr Rgba kThreshold = Rgba::hex(0xe3a545);
constexpr Rgba kDeesserPanelWhite = Rgba::hex(0xffffff);
constexpr Rgba kScaleBg = Rgba::premultiplied(34, 37, 41, 204);

struct DeesserPanelKnobEntry {
  std::string_view id;
  std::string_view caption;
};
constexpr std::array<DeesserPanelKnobEntry, 3> kDeesserPanelKnobs = {{
    {"freq", "FREQUENCY"},
    {"threshold_db", "THRESHOLD"},
    {"amount_db", "REDUCTION"},
}};

struct SpectrumStyle {
  Rgba line;
  float fill_alpha;
  float line_alpha;
};
// Entry k styles tap lane kInputLane + k and smooths in view.spectra[k]; the later entry is
// painted over the earlier one.
constexpr std::array<SpectrumStyle, 2> kSpectra = {{
    {fx_colour::kLaneIn, 0.16f, 0.5f},
    {fx_colour::kLaneOut, 0.2f, 0.9f},
}};

}  // namespace

// The default-constructed Painter lets the areas be computed without the caller's painter. The bar
// takes the right 34 px and leaves an 8 px gap: a graph from 0 to 400 gives a spectrum from 0 to
// 358 and a bar from 366 to 400.
DeesserLayout deesser_layout(const Rect& panel) {
  Painter none;
  const PanelLayout f = fx_panel_layout(none, panel, 1);
  const Rect& g = f.graph;
  return {g, f.band, f.knob_size, {g.left, g.top, g.right - 42.0f, g.bottom}, {g.right - 34.0f, g.top, g.right, g.bottom}};
}

// Logarithmic position: 200 Hz falls on the left edge, 22 kHz on the right, and 2000 Hz at ln(10)
// / 4.70, about 0.49 of the width. Values below 1 Hz count as 1 to keep the logarithm finite, but
// the result is not held inside the area.
float deesser_split_x(const Rect& s, double freq) {
  return s.left + static_cast<float>(std::log(std::max(freq, 1.0) / kDeesserLowHz) / kAxisSpan) * s.width();
}

std::size_t deesser_bins(float width) {
  const float n = std::clamp(std::floor(width / 2.0f), 64.0f, 560.0f);  // NaN falls to 64
  return n >= 64.0f ? static_cast<std::size_t>(n) : 64;
}

// Linear in dB: -18 dB gives 54 / 72, so 0.75 of the height. A NaN level passes through the clamp
// and is caught by the finite test.
float detector_height(float level_db, float h) {
  const float t = std::clamp((level_db - kDetectorLowDb) / -kDetectorLowDb, 0.0f, 1.0f);
  return std::isfinite(t) ? t * h : 0.0f;
}

void deesser_panel(EditorSurface& editor, bool live, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
                   EditorViewState& view) {
  if (rect.is_empty()) return;
  Painter& p = ui.painter();
  const Rgba accent = snapshot.dimmed ? fx_colour::kCaption : kDeesserAccent;
  const double freq = editor.get_param("freq");
  const float threshold = static_cast<float>(editor.get_param("threshold_db"));
  const float amount = static_cast<float>(editor.get_param("amount_db"));
  const MeterTap* tap = view.meter_tap.get();

  const PanelLayout frame = fx_panel_layout(p, rect, 1);
  const DeesserLayout l = deesser_layout(rect);
  const Rect& s = l.spectrum;
  const float x0 = s.left;
  const float y0 = s.top;
  const float y1 = s.bottom;
  // Stays 0 without a tap or without room for the spectrum; the bar is still drawn then.
  float gr = 0.0f;

  if (!s.is_empty()) {
    paint_graph_bg(p, s);
    Painter c = p.with_clip(s.shrink(1.0f));
    const FreqAxis axis{s, kDeesserLowHz, kDeesserHighHz};
    paint_freq_grid(axis, c);
    const float xf = deesser_split_x(s, freq);
    c.rect_filled({xf, y0, s.right, y1}, 0.0f, with_alpha(accent, 0.07f));

    if (tap != nullptr) {
      const std::size_t n = deesser_bins(s.width());
      // Caps the smoothing step, so a long pause between frames counts as at most a tenth of a
      // second.
      const float dt = std::min(ui.delta_time(), 0.1f);
      for (std::size_t k = 0; k < kSpectra.size(); ++k) {
        const std::size_t lane = kInputLane + k;
        if (lane >= tap->lane_count()) break;
        const std::span<const float> bins =
            spectrum_view(view.spectra[k], tap->lane(lane), tap->sample_rate.load(std::memory_order_relaxed), axis, n,
                          dt, kTilt);
        // A lane with no bin at -120 dB or above is skipped before the repaint request, so silence
        // does not keep the panel redrawing from here.
        if (std::none_of(bins.begin(), bins.end(), [](float v) { return v >= kDeesserPanelSilentDb; })) continue;
        ui.request_repaint();
        const std::vector<Vec2> pts = curve_points(bins, s, kSpectrumLowDb, kSpectrumHighDb);
        const SpectrumStyle& st = kSpectra[k];
        fill_under_curve(c, pts, y1, with_alpha(st.line, st.fill_alpha), with_alpha(st.line, 0.02f));
        c.polyline(pts, Stroke{1.2f, with_alpha(st.line, st.line_alpha)});
      }
      const float top = y0 + 22.0f;
      const float bottom = y1 - 16.0f;
      c.rect_filled({xf + 6.0f, top, xf + 12.0f, bottom}, 2.0f, kScaleBg);
      // Only the level bar depends on live; the threshold mark below is drawn whenever there is a
      // tap. Both heights come from detector_height over the same span, so the bar reaches the
      // mark as the level reaches the threshold.
      if (live) {
        const float level = tap->level(1);
        const float h = detector_height(level, bottom - top);
        if (h > 0.0f) {
          c.rect_filled({xf + 6.0f, bottom - h, xf + 12.0f, bottom}, 2.0f,
                        level > threshold ? accent : with_alpha(accent, 0.45f));
        }
      }
      const float yt = bottom - detector_height(threshold, bottom - top);
      c.line_segment({xf + 3.0f, yt}, {xf + 58.0f, yt}, Stroke{1.5f, kThreshold});
      mono_text(c, {xf + 18.0f, yt - 7.0f}, Align2::left_centre(), format_value_by_kind(UnitKind::Db, threshold), 9.0f,
                kThreshold);
      gr = std::max(tap->level(0), 0.0f);  // NaN gives 0
    }

    // The split handle: its drag follows the pointer along the axis.
    const Rect strip = Rect{xf - 6.0f, y0, xf + 6.0f, y1}.intersect(p.clip_rect());
    const Response handle = ui.interact(strip, ui.make_id("grab", snapshot.scope, "freq"), Sense::drags());
    // Uses the same edges and frequency limits as the drawn axis, which keeps the line under the
    // pointer. xf was computed earlier, so an edit made here shows in the next frame.
    param_drag(editor, ui, handle, "freq", LogFreqAxisDrag{s.left, s.right, kDeesserLowHz, kDeesserHighHz});
    const bool active = handle.hovered || handle.dragged;
    if (active) ui.set_cursor(CursorShape::ResizeHorizontal);
    c.line_segment({xf, y0}, {xf, y1}, active ? Stroke{2.0f, kDeesserPanelWhite} : Stroke{1.5f, accent});

    std::string caption = "SIBILANCE ABOVE ";
    caption += format_hz(freq);
    const float w = measure_text(p, caption, FontFamily::Proportional, kCaptionSize, kCaptionSpacing);
    // The caption sits right of the line while it fits with 6 px to spare, otherwise left of it.
    // With the right edge at 358 and a 120 px caption, it flips once xf reaches 214.
    if (s.right - 6.0f > xf + 18.0f + w) {
      label_at(c, xf + 18.0f, y0 + 10.0f, Align2::left_centre(), caption, accent);
    } else {
      label_at(c, xf - 8.0f, y0 + 10.0f, Align2::right_centre(), caption, accent);
    }
    label_at(c, x0 + 8.0f, y0 + 10.0f, Align2::left_centre(), "SPECTRUM", fx_colour::kCaption);
    paint_well(p, s);
  }
  if (!l.gr.is_empty()) gr_bar(p, l.gr, gr, std::max(amount, 6.0f));

  const Rect& k = frame.band;
  if (k.is_empty()) return;
  const KnobRowPlace row = knob_row_place(k.left, k.right, kDeesserPanelKnobs.size(), k.top, frame.knob_size, frame.row_height, 0);
  for (std::size_t i = 0; i < kDeesserPanelKnobs.size(); ++i) {
    param_knob(editor, ui, row.x(i), row.y, frame.knob_size, kDeesserPanelKnobs[i].id, kDeesserPanelKnobs[i].caption, accent);
  }
}

}  // namespace brovane
