/*
 * Paints the equalizer graph in layers that cover one another, so the calls run backdrop, curves,
 * handles, then hint and border. The map turns frequency and dB into screen positions, and the
 * panel values supply bands, scale and live offsets. Curve painting works from buffers kept per
 * thread, which hold each band's responses between frames so that unchanged ones are only redrawn.
 * Handle painting ends with the readout card, which therefore lies above the handles.
 */
#include "panels/devices/eq/eq_graph_paint.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/dsp/tap.hpp"
#include "panels/devices/eq/eq_response_points.hpp"
#include "panels/fx/dynamics/fx_shared.hpp"
#include "panels/fx/fx_panel.hpp"
#include "panels/kit/number_text.hpp"
#include "panels/kit/text.hpp"
#include "panels/kit/value_text.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "panels/widgets/spectrum_view.hpp"

namespace brovane {
namespace {

constexpr Rgba kGridLine = Rgba::hex(0x1a1c20);
constexpr Rgba kEqGraphPaintZeroLine = Rgba::hex(0x3a3e45);
constexpr Rgba kGridText = Rgba::hex(0x9aa0a9);
constexpr Rgba kEqGraphPaintTotal = Rgba::hex(0xf4f1ea);
constexpr Rgba kRightTotal = Rgba::hex(0x4fb3c8);
constexpr Rgba kHandleDark = Rgba::hex(0x0d0e10);
constexpr Rgba kEqGraphPaintBadgeText = Rgba::hex(0x121212);
constexpr Rgba kEqGraphPaintWhite = Rgba::hex(0xffffff);
constexpr Rgba kCard = Rgba::premultiplied(15, 16, 18, 235);
constexpr Rgba kReadoutText = Rgba::hex(0xd9dce1);

// Truncates rather than rounds, and expects a in 0 to 1: 0.26 gives 66 (from 66.3) and 0.065 gives
// 16 (from 16.575).
std::uint8_t alpha_of(double a) { return static_cast<std::uint8_t>(255.0 * a); }

// The curves kept between frames: the points, and each band's live, fixed and extreme
// responses (a band whose sections did not move is not evaluated again).
struct CurveBuffers {
  EqPointSet set;
  std::vector<double> sum_a, sum_b, zero;
  std::vector<Vec2> sum_pts, zero_pts;
  struct Band {
    EqCurve live, fixed, extreme;
  };
  // Indexed by band number, so each band is compared with its own last curves. A band that is off
  // keeps stale ones, which the filter and generation checks catch when it comes back on.
  std::array<Band, kEqPanelBands> bands;
  // Scratch for the band being designed. Every respond call overwrites it, and a curve that
  // changes takes its own copy.
  EqBandFilter filter;
};

// Designs the band at the given gain into the shared scratch filter, then lets the curve decide
// whether it must be evaluated again. The result refers to the curve passed in, so it stays valid
// when the next call designs into another curve.
EqCurve& respond(CurveBuffers& c, EqCurve& curve, const EqBand& band, double fs, double gain) {
  c.filter.count = eq_band_filter(band, fs, gain, c.filter.sections.data());
  eq_curve_update(curve, c.filter, c.set);
  return curve;
}

}  // namespace

float eq_grid_step(float range_db) {
  static constexpr float kSteps[] = {1, 10, 10, 2, 10, 10, 10, 10, 10, 3};
  if (!std::isfinite(range_db)) return 10.0f;
  // The table is indexed by the whole part of the range minus 3, so 6 dB reads entry 3 (step 2)
  // and 12 dB reads entry 9 (step 3). The bounds are tested before the conversion to int, so a
  // huge range cannot overflow it.
  const double i = std::trunc(static_cast<double>(range_db)) - 3.0;
  return i >= 0.0 && i <= 9.0 ? kSteps[static_cast<int>(i)] : 10.0f;
}

std::string eq_grid_label(float g) {
  // The grid loop adds floats, so its zero may be slightly off; this catches it before the signed
  // formatter can put a sign on it.
  if (std::fabs(g) < 0.01f) return "0";
  std::string s;
  append_fixed_signed(s, g, 0);
  return s;
}

void eq_paint_backdrop(Painter& outer, Painter& graph, const EqGraphMap& map, const EqPanelState& state,
                       EditorViewState& view, float dt) {
  const Rect& r = map.rect;
  outer.rect_filled(r, 4.0f, fx_colour::kGraphBg);
  const FreqAxis axis = map.axis();
  paint_freq_grid(axis, graph);
  const float range = map.range;
  // An infinite range would start the loop below at minus infinity, where adding the step never
  // advances, so only finite positive ranges get a gain grid.
  if (map.has_height() && range > 0.0f && std::isfinite(range)) {
    const float step = eq_grid_step(range);
    // Lines count up from the bottom edge, not out from 0: a range of 24 with step 10 gives -24,
    // -14, -4, 6 and 16. The zero line is therefore drawn on its own afterwards. The 0.01 slack
    // keeps the top line when the additions round up.
    for (float g = -range; g <= range + 0.01f; g += step) {
      const float yl = std::round(map.y_of(g)) + 0.5f;
      if (std::fabs(g) > 0.01f) graph.line_segment({r.left, yl}, {r.right, yl}, Stroke{1.0f, kGridLine});
      // At 12 dB the lines come every 3 dB but only multiples of 6 are labelled: 9 % 6 is 3 and is
      // skipped, while -6 and 0 get their text.
      if (range == 12.0f && static_cast<int>(std::trunc(g)) % 6 != 0) continue;
      // The label sits above its line, and moves below it when it would stick out of the graph's
      // top.
      const float ly = yl - 13.0f < r.top ? yl + 7.5f : yl - 6.5f;
      mono_text(graph, {r.right - 5.0f, ly}, Align2::right_centre(), eq_grid_label(g), 8.5f, kGridText);
    }
    const float zy = std::round(map.cy) + 0.5f;
    graph.line_segment({r.left, zy}, {r.right, zy}, Stroke{1.0f, kEqGraphPaintZeroLine});
  }

  const MeterTap* tap = view.meter_tap.get();
  if (tap == nullptr || !map.has_width()) return;
  // One bin for every two points of width within fixed limits: 900 wide gives 450 bins, 2000 wide
  // stops at 640.
  const auto bins = static_cast<std::size_t>(std::clamp(std::trunc(r.width() / 2.0f), 64.0f, 640.0f));
  for (std::size_t k = 0; k < 2; ++k) {
    // Lane 0 follows the pre switch and lane 1 the post switch; a lane the tap does not carry is
    // skipped.
    if (!(k == 0 ? state.show_pre : state.show_post) || tap->lane_count() <= k) continue;
    // The frame time is capped at 0.1, so a long stall between frames does not reach the spectrum
    // as one big time step.
    const std::span<const float> values =
        spectrum_view(view.spectra[k], tap->lane(k), tap->sample_rate.load(std::memory_order_relaxed), axis, bins,
                      std::min(dt, 0.1f), 4.5f);
    // A lane with no value at or above -120 draws nothing. NaN fails the comparison too, so a lane
    // of NaN also counts as silent.
    if (std::none_of(values.begin(), values.end(), [](float d) { return d >= -120.0f; })) continue;
    const std::vector<Vec2> pts = curve_points(values, r, -84.0f, -6.0f);
    if (k == 0) {
      fill_under_curve(graph, pts, r.bottom, at_alpha(fx_colour::kLaneIn, 40), at_alpha(fx_colour::kLaneIn, 7));
      graph.polyline(pts, Stroke{1.0f, at_alpha(fx_colour::kLaneIn, 114)});
    } else {
      fill_under_curve(graph, pts, r.bottom, at_alpha(fx_colour::kLaneOut, 51), Rgba::premultiplied(2, 2, 4, 5));
      graph.polyline(pts, Stroke{1.2f, at_alpha(fx_colour::kLaneOut, 216)});
    }
  }
}

// Each band that is on is drawn at its set gain, and a dynamic one also at its full range and its
// present offset. Bands that are not bypassed add their live dB values to the totals, since gains
// in series multiply and so add in dB. Stereo bands enter both sums, left and mid ones only sum_a,
// right and side ones only sum_b.
void eq_paint_curves(Painter& graph, const EqGraphMap& map, const EqPanelValues& v,
                     std::optional<std::size_t> selected, double sample_rate, bool grey) {
  // The range later divides the dB scale, and the negated comparison rejects NaN along with zero
  // and negative ranges.
  if (!map.usable() || !(map.range > 0.0f) || !std::isfinite(map.range)) return;
  static thread_local CurveBuffers c;
  const double fs = eq_curve_rate(sample_rate);
  eq_update_points(map, fs, c.set);
  const std::vector<float>& x = c.set.points.x;
  const std::size_t n = x.size();
  // Sets every sum to 0 dB at each point while reusing the memory. The zero curve stays flat and
  // is the baseline for the band fills.
  for (auto* buf : {&c.sum_a, &c.sum_b, &c.zero}) buf->assign(n, 0.0);
  eq_curve_points(map, x, c.zero, c.zero_pts);
  bool split = false;
  for (std::size_t b = 0; b < kEqPanelBands; ++b) {
    const EqBand& band = v.bands[b];
    if (!band.on) continue;
    CurveBuffers::Band& kept = c.bands[b];
    const Rgba colour = grey || band.bypass ? kEqGrey : eq_band_colour(b);
    const bool gains = eq_type_takes_gain(band.type);
    const bool dynamic = eq_band_has_dynamics(band);
    // The scale applies to the band's gain: 6 dB at scale 0.5 is designed as 3 dB. Types that take
    // no gain are designed at 0.
    const double g = gains ? band.gain * v.scale : 0.0;
    const double o = dynamic && !band.bypass ? v.offsets[b] : 0.0;
    EqCurve& live = respond(c, kept.live, band, fs, g + o);
    if (!band.bypass) {
      const bool to_a = band.place == EqPlace::Stereo || band.place == EqPlace::Left || band.place == EqPlace::Mid;
      const bool to_b = band.place == EqPlace::Stereo || band.place == EqPlace::Right || band.place == EqPlace::Side;
      const double* d = live.db.data();
      if (to_a) {
        for (std::size_t i = 0; i < n; ++i) c.sum_a[i] += d[i];
      }
      if (to_b) {
        for (std::size_t i = 0; i < n; ++i) c.sum_b[i] += d[i];
      }
      // One active band that is not stereo is enough to make the two sums separate totals, so both
      // are then drawn.
      if (band.place != EqPlace::Stereo) split = true;
    }
    const bool moved = std::fabs(o) > 0.01;
    // Below the 0.01 dB threshold the live curve also serves as the fixed one, which saves a
    // second design and evaluation.
    EqCurve& fixed = moved ? respond(c, kept.fixed, band, fs, g) : live;
    const std::vector<Vec2>& s_pts = eq_curve_screen(fixed, map, c.set);
    const bool sel = selected == b;
    if (!band.bypass) {
      double a = sel ? 0.26 : 0.13;
      // Cut fills get half the strength: 0.13 when selected and 0.065 otherwise.
      if (eq_type_is_cut(band.type)) a /= 2.0;
      fill_between_curves(graph, s_pts, c.zero_pts, at_alpha(colour, alpha_of(a)));
    }
    graph.polyline(s_pts, sel ? Stroke{1.5f, at_alpha(colour, 242)} : Stroke{1.0f, at_alpha(colour, 140)});
    if (dynamic) {
      // The dynamic range is scaled like the gain: gain 4, range -6 and scale 0.5 give 2 - 3 = -1
      // dB.
      EqCurve& extreme = respond(c, kept.extreme, band, fs, g + band.dyn_range * v.scale);
      graph.dashed_polyline(eq_curve_screen(extreme, map, c.set), Stroke{1.0f, at_alpha(colour, 140)}, 3.0f, 3.0f);
      if (moved) {
        // Live and fixed are separate curves here, so both point lists stay valid together and the
        // fill between them shows the present movement.
        const std::vector<Vec2>& l_pts = eq_curve_screen(live, map, c.set);
        fill_between_curves(graph, l_pts, s_pts, at_alpha(colour, 86));
        graph.polyline(l_pts, Stroke{1.6f, colour});
      }
    }
  }
  const Rgba total = grey ? kEqGrey : kEqGraphPaintTotal;
  if (split) {
    // Both totals share sum_pts, so this one must be stroked before the points of sum_a replace
    // it. The first total then lies on top.
    eq_curve_points(map, x, c.sum_b, c.sum_pts);
    graph.polyline(c.sum_pts, Stroke{1.4f, at_alpha(kRightTotal, grey ? 76 : 229)});
  }
  eq_curve_points(map, x, c.sum_a, c.sum_pts);
  // A wide faint stroke under the solid one gives the total a soft edge.
  graph.polyline(c.sum_pts, Stroke{5.0f, at_alpha(total, 25)});
  graph.polyline(c.sum_pts, Stroke{2.0f, total});
  if (split) {
    const Rect first =
        label_at(graph, map.rect.left + 8.0f, map.rect.top + 9.0f, Align2::left_centre(), "LEFT \u00b7 MID", total);
    label_at(graph, first.right + 12.0f, map.rect.top + 9.0f, Align2::left_centre(), "RIGHT \u00b7 SIDE",
             kRightTotal);
  }
}

void eq_paint_handles(Painter& p, const EqGraphMap& map, const EqPanelValues& v, const EqHandlesView& h) {
  // Indexed by the numeric value of band.place, so the order must follow that enumeration.
  static constexpr const char* kPlaceTags[] = {"", "L", "R", "M", "S"};
  const double range = map.range;
  for (std::size_t b = 0; b < kEqPanelBands; ++b) {
    const EqBand& band = v.bands[b];
    if (!band.on) continue;
    const Rgba c = h.grey ? kEqGrey : eq_band_colour(b);
    const Vec2 at = eq_handle_at(map, band, v.scale);
    const bool sel = h.selected == b;
    const bool hot = h.hot == b;
    if (eq_band_has_dynamics(band)) {
      const Vec2 dyn = eq_dyn_handle_at(map, band, v.scale);
      // Drawn before the band's disc, which then covers this end of the line.
      p.line_segment(at, dyn, Stroke{1.0f, at_alpha(c, 178)});
      if (sel) {
        const std::array<Vec2, 4> diamond = {{{dyn.x, dyn.y - 4.5f},
                                              {dyn.x + 4.5f, dyn.y},
                                              {dyn.x, dyn.y + 4.5f},
                                              {dyn.x - 4.5f, dyn.y}}};
        p.closed_path(diamond, c, Stroke{1.5f, kHandleDark});
      } else {
        p.circle_filled(dyn, 2.5f, c);
      }
      const double d = v.offsets[b];
      if (!band.bypass && std::fabs(d) > 0.05) {
        // The dot shows the gain in force now, held inside the graph: gain 10, scale 1 and offset
        // 5 make 15, which a 12 dB range shows at 12.
        const float ly = map.y_of(std::clamp(d + band.gain * v.scale, -range, range));
        p.circle_filled({at.x, ly}, 3.0f, lighten_toward_white(c, 0.5f));
      }
    }
    const float r = hot || sel ? 9.0f : 8.0f;
    if (sel) p.circle_filled(at, r + 5.0f, at_alpha(c, 56));
    if (band.bypass) {
      p.circle_filled(at, r, kHandleDark);
      p.circle_stroke(at, r - 0.5f, Stroke{1.5f, at_alpha(c, 204)});
    } else {
      p.circle_filled(at, r, c);
      p.circle_stroke(at, r - 0.5f, Stroke{1.0f, darken_opaque(c, 0.45)});
    }
    if (hot || sel) p.circle_stroke(at, 10.0f, Stroke{1.5f, kEqGraphPaintWhite});
    std::string number;
    append_integer(number, static_cast<std::int64_t>(b + 1));
    // Bands are numbered from 1, so index 9 is the first with two digits and takes the smaller
    // size to fit the disc.
    mono_text(p, {at.x, at.y + 0.5f}, Align2::centre_centre(), number, b < 9 ? 9.5f : 8.0f,
              band.bypass ? c : kEqGraphPaintBadgeText);
    const auto place = static_cast<std::size_t>(band.place);
    if (place >= 1 && place <= 4) {
      label_at(p, at.x + r + 4.0f, at.y - r, Align2::left_centre(), kPlaceTags[place], c);
    }
    // The solo value is a rounded band number counted from 1, so 3 marks index 2 and 0 marks none.
    if (v.solo == static_cast<double>(b + 1)) {
      label_at(p, at.x, at.y + r + 8.0f, Align2::centre_centre(), "LISTEN", kEqListen);
    }
  }
  // The index is checked here because eq_paint_readout uses it unchecked.
  if (h.readout && *h.readout < kEqPanelBands && v.bands[*h.readout].on) eq_paint_readout(p, map, v, *h.readout);
}

// The gain shown is the band's own setting without the panel's scale: at scale 0.5 a 6 dB band
// still reads 6 while its curve is designed at 3.
std::string eq_readout_text(const EqBand& band) {
  std::string s = format_hz(band.freq) + "  " + freq_to_note_text(band.freq);
  if (eq_type_takes_gain(band.type)) s += "   " + format_value_by_kind(UnitKind::Db, band.gain);
  if (eq_type_is_cut(band.type)) {
    s += "   ";
    append_fixed(s, band.slope, 0);
    s += " dB/oct";
  }
  s += "   Q ";
  append_fixed(s, band.q, 2);
  return s;
}

void eq_paint_readout(Painter& p, const EqGraphMap& map, const EqPanelValues& v, std::size_t band) {
  const EqBand& b = v.bands[band];
  const std::string text = eq_readout_text(b);
  TextRun run;
  run.text = text;
  run.family = FontFamily::Monospace;
  run.size = 10.0f;
  run.colour = kReadoutText;
  // Without fonts nothing can be measured, so the card falls back to zero text width and a height
  // of 10, plus padding.
  Vec2 size{0.0f, 10.0f};
  std::optional<Galley> galley;
  if (p.fonts() != nullptr) {
    galley = layout_text(*p.fonts(), run);
    size = galley->size;
  }
  const float w = size.x + 14.0f;
  const float hgt = size.y + 8.0f;
  const Vec2 at = eq_handle_at(map, b, v.scale);
  const float lo = map.rect.left + w / 2.0f + 4.0f;
  const float hi = map.rect.right - w / 2.0f - 4.0f;
  // Keeps the card 4 points inside the sides: a 100 wide card in a graph from 0 to 400 has its
  // centre held to 54 to 346. In a graph narrower than the card lo exceeds hi, and the min and max
  // restore the order std::clamp requires.
  const float cx = std::clamp(at.x, std::min(lo, hi), std::max(lo, hi));
  // The card goes above the handle unless that is too near the top: with the top at 0, a handle at
  // 100 centres it at 74 and one at 20 flips it below, to 48.
  const float cy = at.y - 30.0f < map.rect.top + 4.0f ? at.y + 28.0f : at.y - 26.0f;
  const Rect card = Rect::from_center_size({cx, cy}, {w, hgt});
  p.rect_filled(card, 3.0f, kCard);
  p.rect_stroke(card, 3.0f, Stroke{1.0f, at_alpha(eq_band_colour(band), 204)}, StrokeAlign::Centre);
  const Vec2 pos{card.left + 7.0f, card.top + 4.0f};
  if (galley) {
    p.galley(pos, *galley, kReadoutText);
  } else {
    mono_text(p, pos, Align2::left_top(), text, 10.0f, kReadoutText);
  }
}

// Both lines hang from the zero line's height, so they stay just above it whatever the graph's
// size.
void eq_paint_hint(Painter& p, const EqGraphMap& map) {
  const float cx = (map.rect.left + map.rect.right) / 2.0f;
  const TextRun big = proportional_run("Double-click to add a band", 12.5f, fx_colour::kSecondary);
  p.text({cx, map.cy - 22.0f}, Align2::centre_centre(), big);
  const TextRun small = proportional_run("cuts at the edges, shelves near them, bells in between", 10.5f, fx_colour::kCaption);
  p.text({cx, map.cy - 5.0f}, Align2::centre_centre(), small);
}

void eq_paint_border(Painter& outer, const EqGraphMap& map) {
  outer.rect_stroke(map.rect, 4.0f, Stroke{1.0f, fx_colour::kInnerBorder}, StrokeAlign::Centre);
  // One point larger on each side, so the two strokes lie next to each other. The caller's graph
  // painter is clipped inside the edge, so the border needs the outer one.
  outer.rect_stroke(map.rect.expand(1.0f), 5.0f, Stroke{1.0f, fx_colour::kOuterBorder}, StrokeAlign::Centre);
}

}  // namespace brovane
