// The controls card's third row: the pad EQ's graph with its four band handles, the
// compressor with its gain-reduction bar, the transient knobs, saturation with its
// character chooser, and the veil over all of it while Raw bypasses the pad chain.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/devices/thrumel/mod/controls.hpp"
#include "engine/dsp/biquad.hpp"
#include "panels/devices/thrumel/thrumel_panel.hpp"
#include "panels/kit/graph.hpp"
#include "panels/kit/text.hpp"
#include "panels/kit/value_text.hpp"
#include "panels/widgets/choices.hpp"
#include "panels/widgets/drag_rule.hpp"

namespace brovane {

namespace {

// Lays out and paints the row, and turns pointer and dropdown input into thrumel_pad_set commands.
// pad_dynamics_row gets the graph's rectangle from pad_eq_graph, keeps the painted response until
// its inputs change, then puts the band handles on top. A handle moves two controls at once, but
// drag_value carries one double, so frequency and gain travel packed together: tpq_pack and
// pad_eq_unpack must stay exact mirrors. The same holds for PadEqGraph::x_of and y_of, which place
// a handle, and pad_eq_drag_value, which turns pixels back into hertz and decibels.
constexpr double kTpqLow = 16.0, kTpqHigh = 24000.0, kTpqRate = 48000.0;
enum TpqRow : std::size_t { kTpqRatio = 31, kTpqSatType = 37 };

// hz, db and q are not values but row numbers, used to index both PadValues and PAD_CONTROLS.
struct TpqBand {
  std::string_view name;
  std::size_t hz, db;
  std::optional<std::size_t> q;  // none: the shelves' fixed 0.7
  BiquadKind kind;
};
// The ten rows 20 to 29 are contiguous, with the first band's hz lowest and the last band's db
// highest. The curve key copies them as one run starting at kBands[0].hz, so a band moved to other
// rows needs that copy changed as well.
constexpr std::array<TpqBand, 4> kBands = {{{"Low shelf", 20, 21, std::nullopt, BiquadKind::LowShelf},
                                            {"Bell 1", 22, 23, 24, BiquadKind::Peak},
                                            {"Bell 2", 25, 26, 27, BiquadKind::Peak},
                                            {"High shelf", 28, 29, std::nullopt, BiquadKind::HighShelf}}};

constexpr PadKnobSpec kCompressor[] = {
    {30, "THRESH"}, {31, "RATIO"}, {32, "ATTACK"}, {33, "RELEASE"}, {34, "MAKEUP"}};
constexpr PadKnobSpec kTransient[] = {{35, "PUNCH"}, {36, "SUSTAIN"}};
constexpr PadKnobSpec kSaturation[] = {{13, "DRIVE"}};
// The order is the stored value: the chosen index is sent as control 37, and the selection clamp
// of 0 to 3 matches these four entries.
constexpr std::string_view kCharacters[] = {"Soft", "Tape", "Tube", "Hard"};
constexpr std::string_view kRawNote = "RAW  \u00b7  pad processing bypassed: the sample as recorded";

// The sign is printed for boosts too, so 3.0 reads "+3.0 dB".
std::string tpq_db_text(double g) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%+.1f dB", g);
  return buf;
}

// What the EQ curve is drawn from: the ten band values, the graph and its colour (no
// padding: it is compared byte for byte).
struct TpqCurveKey {
  std::array<double, 10> bands{};
  Rect box, grid;
  Rgba curve;
  // Takes up the bytes that would otherwise be tail padding after the colour. Padding has no
  // defined content, so a byte comparison could see a change where there is none; the size
  // assertion below guards this.
  std::uint32_t spare = 0;
};
static_assert(sizeof(TpqCurveKey) == 10 * sizeof(double) + 8 * sizeof(float) + sizeof(Rgba) + sizeof(std::uint32_t));
// 29 - 20 + 1 = 10: the key has one slot for each row between the first band's frequency and the
// last band's gain.
static_assert(kBands[3].db - kBands[0].hz + 1 == std::tuple_size_v<decltype(TpqCurveKey::bands)>);

// Whole hertz go in the thousands and the gain, shifted by 50 to be positive, goes below them:
// 1200 Hz at -3.5 dB becomes 1200046.5. The shifted gain must stay within 0 to 1000, or it would
// spill into the frequency.
double tpq_pack(double hz, double db) { return db + 50.0 + std::round(hz) * 1000.0; }

// Each band gets a 16 pixel square hit area around its point. The input is handled first and the
// handle painted last, so the circle shows this frame's drag result and not the value the frame
// began with.
void tpq_handles(EditorSurface& editor, Ui& ui, ThrumelPanelState& state, const PadEqGraph& graph,
                 std::string_view track, std::uint8_t note, const thrumel::PadValues& v, Rgba curve) {
  Painter& p = ui.painter();
  const thrumel::PadValues kit = pad_kit_values(state, note);
  for (std::size_t b = 0; b < kBands.size(); ++b) {
    const TpqBand& band = kBands[b];
    const Vec2 at{graph.x_of(v[band.hz]), graph.y_of(v[band.db])};
    const Response r = ui.interact({at.x - 8.0f, at.y - 8.0f, at.x + 8.0f, at.y + 8.0f},
                                   ui.make_id("tm_eqh", note, b), Sense::click_and_drag());
    thrumel_gesture_start(ui, state, r);
    const DragOutcome drag = drag_value(ui, r, tpq_pack(v[band.hz], v[band.db]),
                                        [&graph, b](double s, float dx, float dy, bool shift) {
                                          return pad_eq_drag_value(graph, b, s, dx, dy, shift);
                                        });
    // Both can be set in one frame, in which case two commands go out, the release value last.
    // Frequency and gain share one "set", so a drag step can't apply half of a move.
    for (const std::optional<double>& packed : {drag.emit, drag.release}) {
      if (!packed) continue;
      const auto [hz, db] = pad_eq_unpack(*packed);
      nlohmann::json args = nlohmann::json::object();
      args["track"] = std::string(track);
      args["pad"] = note;
      args["set"] = nlohmann::json{{std::string(thrumel::PAD_CONTROLS[band.hz].id), hz},
                                   {std::string(thrumel::PAD_CONTROLS[band.db].id), db}};
      args["gesture"] = "ui-" + std::to_string(thrumel_gesture_number(ui, state, r));
      editor.run_command("thrumel_pad_set", args);
    }
    // Puts back frequency and gain from the kit values only; a bell's Q stays as it is.
    if (r.double_clicked) {
      nlohmann::json args = nlohmann::json::object();
      args["track"] = std::string(track);
      args["pad"] = note;
      args["set"] = nlohmann::json{{std::string(thrumel::PAD_CONTROLS[band.hz].id), kit[band.hz]},
                                   {std::string(thrumel::PAD_CONTROLS[band.db].id), kit[band.db]}};
      editor.run_command("thrumel_pad_set", args);
    }
    // While dragging the handle sits where the drag has it.
    const auto [hz, db] = drag.dragging || drag.shown != tpq_pack(v[band.hz], v[band.db])
                              ? pad_eq_unpack(drag.shown)
                              : std::pair<double, double>{v[band.hz], v[band.db]};
    // At rest the point comes from the control values themselves, because a trip through the
    // packed form would round them to whole hertz and tenths of a decibel.
    const Vec2 c{graph.x_of(hz), graph.y_of(db)};
    const bool active = r.hovered || drag.dragging;
    // A band within 0.05 dB of flat gets the neutral colour, which marks it as doing next to
    // nothing.
    p.circle_filled(c, active ? 5.5f : 4.5f, std::fabs(db) > 0.05 ? curve : tml::kNameHovered);
    p.circle_stroke(c, active ? 5.5f : 4.5f, Stroke{1.0f, active ? Rgba::hex(0xffffff) : Rgba::hex(0x0a0b0c)});
    if (active) {
      const std::string label = format_hz(hz) + " " + tpq_db_text(db);
      TextRun run;
      run.text = label;
      run.size = 9.0f;
      run.colour = tml::kText;
      p.text({c.x, c.y - 12.0f}, Align2{Align::Centre, Align::End}, run);
    }
    if (r.hovered && !drag.dragging) {
      ui.tooltip(std::string(band.name) + ": drag to move, Shift for fine, double-click for the mix's setting");
    }
  }
}

}  // namespace

// Logarithmic position: 16 Hz falls on the left edge, 24000 Hz on the right and about 620 Hz in
// the middle. The floor of 1 Hz keeps the logarithm finite at zero. Nothing is clamped to the
// grid, so a frequency below 16 Hz lands left of it.
float PadEqGraph::x_of(double hz) const {
  return grid.left + grid.width() * static_cast<float>(std::log(std::max(hz, 1.0) / kTpqLow) / std::log(kTpqHigh / kTpqLow));
}

// Screen y grows downwards, so a boost is subtracted: +18 dB lies `half` above the centre line and
// +9 dB half of that.
float PadEqGraph::y_of(double db) const { return centre - half * static_cast<float>(db / 18.0); }

// The right edge sits at 28 percent of the row's width, held to 180 to 300 pixels: a row 800 wide
// puts it 224 from the left. `half` stops 6 pixels short of the box, so a handle at 18 dB still
// lies inside the frame.
PadEqGraph pad_eq_graph(const PadControlsGrid& g) {
  PadEqGraph e;
  const float t3 = g.third_top();
  e.box = {g.left + 2.0f, t3 + 16.0f, g.left + std::clamp(0.28f * g.width(), 180.0f, 300.0f), g.bottom - 10.0f};
  e.grid = {e.box.left + 2.0f, e.box.top, e.box.right - 2.0f, e.box.bottom};
  e.centre = (e.box.top + e.box.bottom) * 0.5f;
  e.half = e.box.height() * 0.5f - 6.0f;
  return e;
}

// Designs one biquad per band that is not flat and samples their joint curve into `out`. It
// doesn't clear `out`, so the caller must, and a box narrower than one pixel adds no points.
void pad_eq_response(const PadEqGraph& graph, const thrumel::PadValues& v, std::vector<Vec2>& out) {
  std::array<std::array<double, 5>, 4> designed{};
  std::size_t count = 0;
  for (const TpqBand& band : kBands) {
    const double db = v[band.db];
    // Written as a negated comparison so that a NaN gain is skipped along with the flat bands.
    if (!(std::fabs(db) > 0.005)) continue;
    const BiquadCoeffs c = design_biquad(band.kind, static_cast<float>(kTpqRate), static_cast<float>(v[band.hz]),
                                         band.q ? static_cast<float>(v[*band.q]) : 0.7f, static_cast<float>(db));
    // Active bands are packed to the front, so first(count) below passes on only designed
    // sections, and none when the EQ is flat.
    designed[count++] = {c.b0, c.b1, c.b2, c.a1, c.a2};
  }
  const float width = std::floor(graph.box.width());
  if (!(width > 0.0f) || !(graph.grid.width() > 0.0f)) return;
  // One point for every two pixels, at least 16: a box 222 wide gets 111.
  const int n = std::max(static_cast<int>(width) / 2, 16);
  EqCurve eq;
  eq.x0 = graph.grid.left;
  eq.x1 = graph.grid.right;
  eq.fmin = kTpqLow;
  eq.fmax = kTpqHigh;
  eq.rate = kTpqRate;
  eq.sections = std::span(designed).first(count);
  eq.points = n;
  eq.range_db = 18.0;
  eq.scale_db = 18.0;
  eq_curve_points(graph.box, eq, out);
  // The last point, on the grid's right edge.
  eq.points = 1;
  eq_curve_points({graph.grid.right - 2.0f, graph.box.top, graph.grid.right + 2.0f, graph.box.bottom}, eq, out);
}

// Moves the packed start value by a pixel offset, a quarter as far with Shift. Dragging right by a
// tenth of the grid multiplies the frequency by 1500^0.1, so 1000 Hz becomes 2078 Hz, or 1201 Hz
// with Shift. Results are held to the limits in PAD_CONTROLS.
double pad_eq_drag_value(const PadEqGraph& graph, std::size_t band, double start, float dx, float dy, bool shift) {
  const TpqBand& b = kBands[band];
  const auto [f0, g0] = pad_eq_unpack(start);
  const float gw = graph.grid.width();
  // Both sizes are divisors below; a graph without extent leaves the value where it was.
  if (!(gw > 0.0f) || !(graph.half > 0.0f)) return start;
  const double scale = shift ? 0.25 : 1.0;
  const ParamSpec& hz_row = thrumel::PAD_CONTROLS[b.hz];
  const ParamSpec& db_row = thrumel::PAD_CONTROLS[b.db];
  const double p0 = std::log(std::max(f0, 1.0) / kTpqLow) / std::log(kTpqHigh / kTpqLow);
  const double hz = std::round(std::clamp(kTpqLow * std::pow(kTpqHigh / kTpqLow, p0 + scale * dx / gw),
                                          hz_row.min, hz_row.max));
  const double db = std::clamp(g0 - 18.0 * scale * dy / graph.half, db_row.min, db_row.max);
  return tpq_pack(hz, db);
}

// 1200046.5 splits into 1200 Hz and 46.5 - 50 = -3.5 dB. Rounding to tenths removes floating-point
// residue and is also what snaps a drag to 0.1 dB steps.
std::pair<double, double> pad_eq_unpack(double packed) {
  const double hz = std::floor(packed / 1000.0);
  return {hz, std::round((packed - hz * 1000.0 - 50.0) * 10.0) / 10.0};
}

// Works from left to right: the graph first, then `x` walks through the three knob sections, each
// one starting where the last ended. The Raw veil comes last because it has to cover what was
// painted before it.
void pad_dynamics_row(EditorSurface& editor, Ui& ui, ThrumelPanelState& state, const PadControlsGrid& grid,
                      std::string_view track, std::uint8_t note, const thrumel::PadValues& v) {
  Painter& p = ui.painter();
  const bool raw = state.view.state.raw;
  const Rgba curve = raw ? tml::kDim : tml::kAccent;
  const float t3 = grid.third_top(), y1 = grid.bottom, left = grid.left, right = grid.right;
  const PadEqGraph graph = pad_eq_graph(grid);
  const Rect& G = graph.box;

  draw_small_caps(p, left + 2.0f, t3 + 5.5f, Align2::left_centre(), "EQ", tml::kDim);
  if (G.width() > 0.0f && G.height() > 0.0f) {
    // The graph with its grid and response is worked out and drawn again only when the
    // bands, the graph or the colour change.
    TpqCurveKey key;
    // The key must hold whatever the drawing below reads, or a stale picture stays on screen. The
    // graph's centre and half follow from the box, so they need no field of their own; the colour
    // is there because Raw changes it.
    key.box = graph.box;
    key.grid = graph.grid;
    key.curve = curve;
    for (std::size_t i = 0; i < key.bands.size(); ++i) key.bands[i] = v[kBands[0].hz + i];
    p.kept(state.eq_picture, {std::as_bytes(std::span(&key, 1))}, [&] {
      p.rect_filled(G, 4.0f, tml::kWell);
      paint_freq_grid(FreqAxis{graph.grid, kTpqLow, kTpqHigh}, p);
      p.line_segment({G.left, graph.centre}, {G.right, graph.centre}, Stroke{1.0f, Rgba::hex(0x3a3e45)});
      // Reused between redraws to save the allocation, hence the clear before it is filled.
      thread_local std::vector<Vec2> response;
      response.clear();
      pad_eq_response(graph, v, response);
      if (response.size() >= 2) {
        fill_under_curve(p, response, graph.centre, Rgba::from_straight(curve.r, curve.g, curve.b, 0x3f),
                         Rgba::from_straight(curve.r, curve.g, curve.b, 5));
        p.polyline(response, Stroke{1.6f, curve});
      }
    });
    // Kept out of the stored picture, since handles change with hover and drag while the key stays
    // the same.
    tpq_handles(editor, ui, state, graph, track, note, v, curve);
    p.rect_stroke(G, 4.0f, Stroke{1.0f, Rgba::hex(0x0a0b0c)}, StrokeAlign::Inside);
    p.rect_stroke(G.expand(1.0f), 5.0f, Stroke{1.0f, Rgba::hex(0x26292e)}, StrokeAlign::Inside);
  }

  const float d2 = std::max(0.9f * grid.knob, 24.0f);
  const float k = t3 + 14.0f + grid.offset, kc = k + d2 * 0.5f;
  // Eight equal knob columns: five for the compressor, two for the transient, one for drive. The
  // 124 pixels held back are the meter and section gaps (44) and the chooser's share (80). With
  // 524 pixels to the right of the start, a column is 50 wide and the chooser gets 74.
  const float c2 = std::max((right - (G.right + 16.0f) - 124.0f) / 8.0f, 1.0f);
  const Rgba accent = raw ? tml::kDim : tml::kAccent;
  struct Section {
    std::string_view title;
    std::span<const PadKnobSpec> knobs;
  };
  const Section sections[] = {{"COMPRESSOR", kCompressor}, {"TRANSIENT", kTransient}, {"SATURATION", kSaturation}};
  float x = G.right + 16.0f;
  for (std::size_t s = 0; s < 3; ++s) {
    const Section& section = sections[s];
    const float n = static_cast<float>(section.knobs.size());
    p.line_segment({x - 8.0f, t3 + 2.0f}, {x - 8.0f, y1 - 10.0f}, Stroke{1.0f, tml::kOutline});
    draw_small_caps(p, x - 4.0f, t3 + 5.5f, Align2::left_centre(), section.title, tml::kDim);
    pad_knob_row(editor, ui, state, {x, k, x + n * c2}, d2, track, note, section.knobs, accent);
    if (s == 0) {
      const float e = x + 5.0f * c2;
      // A note beyond the level list, or a level that is not finite, shows an empty bar.
      const float reduction = note < state.pad_level.size() ? state.pad_level[note] : 0.0f;
      draw_meter_bar(p, {e + 4.0f, k - 2.0f, e + 12.0f, k + 8.0f + d2}, std::isfinite(reduction) ? reduction : 0.0f,
                     12.0f, tml::kGainReduction);
      label_at(p, e + 8.0f, k + 16.0f + d2, Align2::centre_centre(), "GR", tml::kDim);
      if (v[kTpqRatio] <= 1.001) {
        label_at(p, (x + e) * 0.5f, y1 - 14.0f, Align2::centre_centre(), "OFF AT RATIO 1", Rgba::hex(0x4a4f57));
      }
      // Steps past the meter, which ends 12 pixels after `e`, and leaves room for the next divider
      // 8 pixels before the new `x`.
      x = e + 16.0f + 14.0f;
    } else if (s == 1) {
      x += n * c2 + 14.0f;
    } else {
      const Rect chooser{x + c2 + 4.0f, kc - 10.0f, right - 2.0f, kc + 10.0f};
      label_at(p, x + c2 + 6.0f, kc - 17.0f, Align2::left_centre(), "CHARACTER", tml::kDim);
      if (chooser.width() > 0.0f) {
        // A NaN would pass through the clamp and make the integer cast undefined, so it counts as
        // the first character. Other values are rounded and held to the list: 7.2 selects entry 3.
        const double type = std::isfinite(v[kTpqSatType]) ? v[kTpqSatType] : 0.0;
        const auto selected = static_cast<std::size_t>(std::clamp(std::round(type), 0.0, 3.0));
        if (const auto pick = dropdown_select(ui, chooser, ui.make_id("tm_sat", note), kCharacters, selected)) {
          send_pad_set(editor, track, note, kTpqSatType, static_cast<double>(*pick), std::nullopt);
        }
      }
    }
  }

  if (raw) {
    const Rect veil{left - 2.0f, t3 - 2.0f, right + 2.0f, y1 - 4.0f};
    p.rect_filled(veil, 3.0f, Rgba::premultiplied(0x0b, 0x0d, 0x0f, 0xb7));
    const float w = measure_text(p, kRawNote, 11.5f) + 24.0f;
    const Vec2 m = veil.center();
    const Rect box{m.x - w * 0.5f, m.y - 13.0f, m.x + w * 0.5f, m.y + 13.0f};
    p.rect_filled(box, 3.0f, tml::kNameButton);
    p.rect_stroke(box, 3.0f, Stroke{1.0f, tml::kOutline}, StrokeAlign::Inside);
    tm_label(p, m.x, m.y, Align2::centre_centre(), kRawNote, 11.5f, tml::kText);
  }
}

}  // namespace brovane
