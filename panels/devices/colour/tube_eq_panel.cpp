/*
 * Draws the tube EQ's editor, a response graph above a two-row knob strip. The parameters are read
 * once per frame into TubeEqSettings; tube_eq_view turns them into filter sections and the graph's
 * scale, and both the curves and the drag handles use that one TubeEqGraph, which keeps the
 * handles on the line. Within the graph the order is spectrum, grid, curves, handles, header and
 * border, each over the one before. The curves go through cached_curve and are computed again when
 * their key changes.
 */
#include "panels/devices/colour/tube_eq_panel.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "engine/devices/colour/tubeeq/tubeeq_response.hpp"
#include "engine/devices/colour/tubeeq/tubeeq_settings.hpp"
#include "engine/dsp/tap.hpp"
#include "panels/devices/colour/colour_controls.hpp"
#include "panels/devices/colour/curve_cache.hpp"
#include "panels/devices/colour/tube_eq_curve_grab.hpp"
#include "panels/editor_surface.hpp"
#include "panels/fx/dynamics/fx_shared.hpp"
#include "panels/fx/knob_formatters.hpp"
#include "panels/kit/finite_value.hpp"
#include "panels/kit/frames.hpp"
#include "panels/kit/graph.hpp"
#include "panels/kit/number_text.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "panels/widgets/param_knob.hpp"
#include "panels/widgets/spectrum_view.hpp"

namespace brovane {
namespace {

constexpr float kTubeEqPanelLowHz = 16.0f;
constexpr float kTubeEqPanelHighHz = 24000.0f;
constexpr Rgba kTubeRed = Rgba::hex(0xd46a6a);
constexpr Rgba kTotal = Rgba::hex(0xece6da);
constexpr Rgba kTubeEqPanelZeroLine = Rgba::hex(0x3a3e45);
constexpr Rgba kTubeEqPanelSeparator = Rgba::hex(0x2c3035);
constexpr Rgba kTubeEqPanelWhite = Rgba::hex(0xffffff);

constexpr std::array<std::string_view, 4> kLowItems = {"20 Hz", "30", "60", "100"};
constexpr std::array<std::string_view, 7> kHighItems = {"3k", "4k", "5k", "8k", "10k", "12k", "16k"};
constexpr std::array<std::string_view, 3> kCutItems = {"5k", "10k", "20k"};

}  // namespace

TubeEqSettings tube_eq_panel_settings(const EditorSurface& e) {
  auto get = [&](std::string_view id) { return finite_or_zero(e.get_param(id)); };
  // The values are assigned by position, so their order has to match the fields of TubeEqSettings.
  // Non-finite parameters become 0 before they reach the filter maths.
  return {get("low_freq"),        get("low_boost_db"), get("low_atten_db"), get("high_freq"),
          get("high_boost_db"),   get("high_bw"),      get("high_atten_freq"), get("high_atten_db"),
          get("drive"),           get("output_db")};
}

float tube_eq_range(double lb, double la, double hb, double ha) {
  // The largest single gain picks the scale, not the sum of overlapping bands: 4 dB gives ±6, 8 dB
  // gives ±12 and 12 dB gives ±18.
  const double largest = std::max({std::max(lb, 0.0), la, hb, ha});
  if (!(largest > 4.5)) return 6.0f;
  return largest <= 10.0 ? 12.0f : 18.0f;
}

TubeEqView tube_eq_view(const Rect& panel, const TubeEqSettings& s, double sample_rate) {
  Painter none;
  const PanelLayout f = fx_panel_layout(none, panel, 2);
  TubeEqView v;
  v.graph = f.graph;
  // The top 21 points belong to the header row, whose dividing line is drawn at 20.5.
  v.plot = {f.graph.left, f.graph.top + 21.0f, f.graph.right, f.graph.bottom};
  const TubeEqBands bands = tube_eq_bands(s);
  TubeEqGraph& g = v.response;
  g.rate = static_cast<float>(sample_rate);
  g.sections = tube_eq_sections(bands, g.rate);
  g.x_left = v.plot.left;
  g.x_right = v.plot.right;
  g.f_low = kTubeEqPanelLowHz;
  g.f_high = kTubeEqPanelHighHz;
  g.range = tube_eq_range(s.low_boost_db, s.low_atten_db, s.high_boost_db, s.high_atten_db);
  // The zero line sits 4 points above the middle, and ±range takes half the plot height less 16. A
  // plot 212 high has 90 points for the range: 15 per dB at ±6, 5 per dB at ±18. A plot of 32 or
  // less yields no positive scale, and the handles then stay away.
  g.y0 = (v.plot.top + v.plot.bottom) / 2.0f - 4.0f;
  g.per_db = (v.plot.height() / 2.0f - 16.0f) / g.range;
  return v;
}

void tube_eq_panel(const FxPanelContext& ctx, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
                   EditorViewState& view) {
  if (rect.is_empty() || ctx.ctx == nullptr) return;
  EditorSurface& editor = *ctx.ctx;
  Painter& p = ui.painter();
  const bool grey = snapshot.dimmed;
  const Rgba a = grey ? fx_colour::kCaption : kTubeEqLow;
  const Rgba b = grey ? fx_colour::kCaption : kTubeEqHigh;
  // Without a musical context the response is computed for 48 kHz, so the graph still has a curve.
  const double rate = ctx.musical ? ctx.musical->sample_rate : 48000.0;
  const TubeEqSettings s = tube_eq_panel_settings(editor);
  const TubeEqBands bands = tube_eq_bands(s);

  const PanelLayout frame = fx_panel_layout(p, rect, 2);
  const TubeEqView tv = tube_eq_view(rect, s, rate);
  const Rect& g = tv.graph;
  const Rect& plot = tv.plot;
  const TubeEqGraph& rg = tv.response;

  if (!g.is_empty()) {
    paint_graph_bg(p, g);
    Painter c = p.with_clip(g.shrink(1.0f));
    c.line_segment({g.left, g.top + 20.5f}, {g.right, g.top + 20.5f}, Stroke{1.0f, fx_colour::kStrongGrid});
    const FreqAxis axis{plot, kTubeEqPanelLowHz, kTubeEqPanelHighHz};
    if (!plot.is_empty()) {
      paint_freq_grid(axis, c);
      const MeterTap* tap = view.meter_tap.get();
      if (tap != nullptr && tap->lane_count() >= 2) {
        // One bin for every 3 points of width, held to 48..400: a plot 600 wide gets 200. The
        // frame time passed on is capped at 0.1 s, so a long pause doesn't count as one huge step.
        const auto n = static_cast<std::size_t>(std::clamp(std::floor(plot.width() / 3.0f), 48.0f, 400.0f));
        const std::span<const float> bins =
            spectrum_view(view.spectra[0], tap->lane(1), tap->sample_rate.load(std::memory_order_relaxed), axis, n,
                          std::min(ui.delta_time(), 0.1f), 4.5f);
        // Once no bin reaches -120 dB the spectrum is neither drawn nor a reason to repaint, so a
        // silent panel comes to rest.
        if (std::any_of(bins.begin(), bins.end(), [](float v) { return v >= -120.0f; })) {
          ui.request_repaint();
          const std::vector<Vec2> pts = curve_points(bins, plot, -90.0f, -6.0f);
          fill_under_curve(c, pts, plot.bottom, at_alpha(kTubeEqHigh, 30), at_alpha(kTubeEqHigh, 2));
        }
      }
    }
    // Grid and its labels, the 0 dB line.
    const float r = rg.range;
    // The range is 6, 12 or 18, so its half is whole too and the labels need no decimals.
    for (float v : {-r, -r / 2.0f, r / 2.0f, r}) {
      // The half point puts a line one point wide in the middle of a pixel row at normal scale,
      // which keeps it sharp.
      const float y = std::round(rg.y_of(v)) + 0.5f;
      c.line_segment({plot.left, y}, {plot.right, y}, Stroke{1.0f, fx_colour::kWeakGrid});
      std::string label;
      append_fixed_signed(label, v, 0);
      mono_text(c, {plot.left + 5.0f, y - 6.5f}, Align2::left_centre(), label, 8.5f, fx_colour::kCaption);
    }
    c.line_segment({plot.left, rg.y0}, {plot.right, rg.y0}, Stroke{1.0f, kTubeEqPanelZeroLine});

    // The four cached curves share one key; a miss builds all four at once.
    const std::size_t count = std::max<std::size_t>(width_count(plot.width() / 2.0f), 16);
    // The plot position is in the key because the cached points are screen positions; moving or
    // resizing the panel rebuilds them.
    const std::uint64_t key = curve_key_hash({bands[0], bands[1], bands[2], bands[3], bands[4], bands[5], bands[6],
                                              bands[7], rg.rate, plot.left, plot.top, plot.width(), plot.height()});
    std::optional<TubeEqCurves> built;
    auto curve = [&](std::uint8_t id, std::vector<Vec2> TubeEqCurves::*member) {
      return cached_curve(id_hash_str_u8(snapshot.scope, id), key, [&] {
        if (!built) built = tube_eq_curves(rg, plot.left, plot.right, count);
        return (*built).*member;
      });
    };
    const std::vector<Vec2> total = curve(0, &TubeEqCurves::total);
    const std::vector<Vec2> low = curve(1, &TubeEqCurves::low);
    const std::vector<Vec2> high = curve(2, &TubeEqCurves::high);
    const std::vector<Vec2> zero = curve(3, &TubeEqCurves::zero);
    // The two bands are laid down first and the total last, so the line carrying the handles stays
    // on top.
    fill_between_curves(c, low, zero, at_alpha(a, 25));
    fill_between_curves(c, high, zero, at_alpha(b, 25));
    c.polyline(low, Stroke{1.0f, at_alpha(a, 140)});
    c.polyline(high, Stroke{1.0f, at_alpha(b, 140)});
    fill_between_curves(c, total, zero, at_alpha(kTubeEqPanelWhite, 12));
    c.polyline(total, Stroke{2.2f, grey ? fx_colour::kCaption : kTotal});

    // Handles on the total.
    const Rect clip = c.clip_rect();
    // The low handles are placed at different multiples of fl to keep them apart: 60 gives 45 Hz
    // for the boost and 198 Hz for the cut. The high cut sits at 0.8 of bands[6], at most 15 kHz:
    // 10000 gives 8000, 20000 gives 15000 instead of 16000.
    const float fl = bands[0];
    const std::array<CurveGrab, 4> grabs = {{
        {"low_boost_db", "BOOST", 0.75 * fl, s.low_boost_db, 1.0f, 1.0f, a},
        {"low_atten_db", "CUT", 3.3 * fl, s.low_atten_db, -1.0f, 0.6f, a},
        {"high_boost_db", "BOOST", bands[3], s.high_boost_db, 1.0f, 1.0f, b},
        {"high_atten_db", "CUT", std::min(0.8 * bands[6], 15000.0), s.high_atten_db, -1.0f, 1.0f, b},
    }};
    // A drag edits its parameter after s was read, so the curve and the number beside the handle
    // still show the old value in this frame.
    for (const CurveGrab& grab : grabs) tube_eq_curve_grab(editor, ui, c, rg, clip, snapshot.scope, grab);

    // Header.
    const bool boost = s.low_boost_db > 0.5f;
    const bool cut = s.low_atten_db > 0.5f;
    std::string_view tag;
    if (boost && cut) {
      tag = "LOW: BOOST + CUT = DEEP AND TIGHT";
    } else if (boost) {
      tag = "LOW: SHELF BOOST";
    } else if (cut) {
      tag = "LOW: SHELF CUT";
    }
    std::string tube = "TUBE OFF";
    Rgba tube_colour = fx_colour::kCaption;
    if (s.drive > 0.01f) {
      tube = "TUBE " + knob_text_percent(s.drive);
      tube_colour = grey ? fx_colour::kCaption : kTubeRed;
    }
    const std::array<TextTag, 1> tags = {{{tag, a}}};
    // With no tag the span has length 0, which avoids handing over an empty label.
    tagged_header_row(c, g, "RESPONSE", std::span<const TextTag>(tags.data(), tag.empty() ? 0 : 1), tube,
                      tube_colour);
    paint_well(p, g);
  }

  // Knob strip.
  const Rect& k = frame.band;
  if (k.is_empty()) return;
  const float d = frame.knob_size;
  const float w = k.width();
  // The distance between the two knob rows, added below to place the second one.
  const float pitch = frame.row_height;
  // Only what has room: the choosers and bars need a positive width.
  if (0.36f * w > 24.0f) {
    p.rect_filled({k.left + 8.0f, k.top + 4.0f, k.left + 0.36f * w - 8.0f, k.top + 6.0f}, 1.0f, at_alpha(a, 204));
    captioned_segmented(editor, ui, {k.left + 12.0f, k.top + 22.0f, k.left + 0.36f * w - 12.0f, k.top + 44.0f},
                        "low_freq", "LOW FREQUENCY", kLowItems, a);
  }
  // The knob size is the smallest of three limits. With w = 600, d = 44 and a height of 170 these
  // are 70.4, 64.8 and 78, so 64.8 wins; the centres are 86.4 apart and the knobs can't touch. The
  // 92 is the 52 points above the knobs plus 40 below.
  const float kl = std::min({1.6f * d, 0.108f * w, k.height() - 92.0f});
  if (kl > 0.0f) {
    const float ky = k.top + 52.0f + kl / 2.0f;
    param_knob(editor, ui, k.left + 0.108f * w, ky, kl, "low_boost_db", "BOOST", a);
    param_knob(editor, ui, k.left + 0.252f * w, ky, kl, "low_atten_db", "CUT", a);
  }
  p.line_segment({k.left + 0.36f * w, k.top + 8.0f}, {k.left + 0.36f * w, k.bottom - 8.0f}, Stroke{1.0f, kTubeEqPanelSeparator});

  const float hx0 = k.left + 0.36f * w + 10.0f;
  const float hx1 = k.right - 6.0f;
  const float hw = hx1 - hx0;
  const float kd = 0.82f * d;
  if (hw <= 0.0f) return;
  // 0.41 d is half the knob size, so the tops of the first row stay 10 points below the strip's
  // edge whatever d is.
  const float y1 = k.top + 10.0f + 0.41f * d;
  if (0.56f * hw > 8.0f) {
    captioned_segmented(editor, ui, {hx0, k.top + 22.0f, hx0 + 0.56f * hw - 8.0f, k.top + 44.0f}, "high_freq",
                        "HIGH BOOST", kHighItems, b);
  }
  const float xa = hx0 + 0.56f * hw;
  // The pair splits the right 44 % but spreads no further than 62 plus the knob size, and is
  // centred in what is left.
  const float q = std::min((hx1 - xa) / 2.0f, 62.0f + kd);
  const float pair = (xa + hx1) / 2.0f;
  param_knob(editor, ui, pair - 0.5f * q, y1, kd, "high_boost_db", "BOOST", b);
  param_knob(editor, ui, pair + 0.5f * q, y1, kd, "high_bw", "WIDTH", b);
  const float y2 = y1 + pitch;
  // The second row repeats the height of the first chooser, moved down by pitch, with 34.72 % of
  // the width for the buttons and the other 65.28 % for three knobs.
  captioned_segmented(editor, ui, {hx0, k.top + 22.0f + pitch, hx0 + 0.3472f * hw, k.top + 44.0f + pitch},
                      "high_atten_freq", "HIGH CUT", kCutItems, b);
  const float rw = 0.6528f * hw;
  // The first knob is centred in the first of three equal columns: hw = 360 gives rw of 235,
  // columns of about 78 and a centre about 39 into the first. The next two follow at rw / 3 each.
  const float rx = hx0 + 0.3472f * hw + rw / 6.0f;
  param_knob(editor, ui, rx, y2, kd, "high_atten_db", "CUT", b);
  param_knob(editor, ui, rx + rw / 3.0f, y2, kd, "drive", "TUBE", grey ? fx_colour::kCaption : kTubeRed,
             knob_text_percent);
  param_knob(editor, ui, rx + 2.0f * rw / 3.0f, y2, kd, "output_db", "OUTPUT", fx_colour::kSecondary);
}

}  // namespace brovane
