/*
 * Lays out, draws and handles input for the vocal rider's panel. rider_panel takes its rects from
 * rider_layout, paints the card, then fills the graph, the side column and the bottom row, leaving
 * out those whose rect is empty. The meter tap supplies the input, output and ride lanes and may
 * be null; the graph then has no traces and the side shows a held ride of zero. Trace buffers live
 * in the ui's memory under the panel's scope, while parameters are read from the editor as they
 * are drawn.
 */
#include "panels/devices/voice/rider_panel.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "engine/build_config.hpp"
#include "engine/devices/voice/rider/rider.hpp"
#include "engine/dsp/tap.hpp"
#include "panels/devices/voice/vocal_knobs.hpp"
#include "panels/devices/voice/vocal_ride_curve.hpp"
#include "panels/devices/voice/vocal_section_header.hpp"
#include "panels/fx/knob_formatters.hpp"
#include "panels/kit/finite_value.hpp"
#include "panels/kit/graph.hpp"
#include "panels/kit/number_text.hpp"
#include "panels/kit/text.hpp"
#include "panels/panel_table.hpp"
#include "panels/widgets/buttons.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "panels/widgets/links.hpp"
#include "panels/widgets/param_drag.hpp"
#include "panels/widgets/param_knob.hpp"
#include "panels/widgets/param_widgets.hpp"

namespace brovane {

namespace {

using namespace vocal_colour;

constexpr Rgba kRiderPanelZeroLine = Rgba::hex(0x3a3e45);
constexpr std::size_t kWideHistory = 480;
constexpr std::size_t kNarrowHistory = 300;

// Turns linear amplitudes into points spread evenly over the level area, so 0.5 becomes about -6
// dB. Values at or below 1e-7, negative ones and ones that are not finite count as -140 dB, which
// rider_level_y then holds to the bottom edge; this also keeps log10 away from zero.
void level_points(std::span<const float> values, const Rect& levels, std::vector<Vec2>& out) {
  const std::size_t n = values.size();
  out.resize(n);
  // A single value has no spacing to derive, so it sits at the left edge.
  const float step = n > 1 ? levels.width() / static_cast<float>(n - 1) : 0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    const float v = values[i];
    const float db = v > 1e-7f && std::isfinite(v) ? 20.0f * std::log10(v) : -140.0f;
    out[i] = {levels.left + step * static_cast<float>(i), rider_level_y(levels, db)};
  }
}

// Expects a tap with at least three lanes: input, output and ride, in that order. draw_graph
// checks this before calling.
void draw_traces(Ui& ui, Painter& p, const RiderLayout& l, std::string_view scope, const MeterTap& tap, float scale,
                 Rgba ride_colour) {
  RiderHistory& s = rider_history(ui, scope);
  // The lanes are read into vectors kept between frames, so their storage is reused.
  for (std::size_t k = 0; k < 3; ++k) tap_read_last_into(tap.lane(k), l.history, s.lanes[k]);
  const float base = l.levels.bottom;
  level_points(s.lanes[0], l.levels, s.in);
  fill_under_curve(p, s.in, base, at_alpha(kRiderIn, 76), at_alpha(kRiderIn, 15));
  p.polyline(s.in, Stroke{1.0f, at_alpha(kRiderIn, 178)});
  level_points(s.lanes[1], l.levels, s.out);
  p.polyline(s.out, Stroke{1.6f, kRiderOut});

  ride_curve_points(s.lanes[2], l.lane, scale, s.ride);
  // The fill needs a second curve with the same x values, so the 0 dB line is built point for
  // point from the ride.
  s.centre.resize(s.ride.size());
  const float c = ride_lane_y(l.lane, 0.0f, scale);
  for (std::size_t i = 0; i < s.ride.size(); ++i) s.centre[i] = {s.ride[i].x, c};
  fill_between_curves(p, s.ride, s.centre, at_alpha(ride_colour, 71));
  p.polyline(s.ride, Stroke{1.8f, ride_colour});
}

void ride_scale(Painter& p, const RiderLayout& l, float range, float scale) {
  const float values[] = {-range, 0.0f, range};
  for (const float v : values) {
    // Rounding and adding half a pixel centres the 1 px line on a pixel row so that it stays
    // sharp.
    const float y = std::round(ride_lane_y(l.lane, v, scale)) + 0.5f;
    p.line_segment({l.lane.left, y}, {l.lane.right, y}, Stroke{1.0f, v == 0.0f ? kRiderPanelZeroLine : kMinorGrid});
    std::string text = "0";
    if (v != 0.0f) {
      text.clear();
      append_fixed_signed(text, v, 0);
    }
    mono_text(p, {l.lane.right - 4.0f, y - 6.0f}, Align2::right_centre(), text, 8.0f, kCaption);
  }
}

struct LevelLine {
  std::string_view param;
  std::string_view label;
  Rgba colour;
  bool dashed;
};

// Draws one draggable threshold line and its label. Input is handled before drawing, so the line
// appears at the dragged position in the same frame.
void level_line(EditorSurface& editor, Ui& ui, Painter& p, const RiderLayout& l, std::string_view scope,
                const LevelLine& line) {
  const Rect& a = l.levels;
  double v = editor.get_param(line.param);
  bool active = false;
  if (a.height() > 0.0f) {
    const float y = rider_level_y(a, v);
    // The grab band reaches 6 px to either side of the line, and the parameter name in the id
    // keeps TARGET and GATE apart within one scope.
    const Response r = ui.interact({a.left, y - 6.0f, a.right, y + 6.0f}, ui.make_id("rline", scope, line.param),
                                   Sense::drags());
    // The level area spans 66 dB, so a height of 330 px gives 5 px per dB. The sign is negative
    // because y grows downwards while the level grows upwards.
    v = param_drag(editor, ui, r, line.param, PerPointDrag{DragAxis::Y, -1.0, a.height() / 66.0, 0.25});
    active = r.hovered || r.dragged;
    if (active) ui.set_cursor(CursorShape::ResizeVertical);
  }
  // Worked out again because the drag may have changed the value since the grab band was placed.
  const float y = rider_level_y(a, v);
  const Rgba colour = active ? kWhite : line.colour;
  if (active) {
    p.line_segment({a.left, y}, {a.right, y}, Stroke{2.0f, kWhite});
  } else if (line.dashed) {
    p.dashed_line({a.left, y}, {a.right, y}, Stroke{1.0f, colour}, 4.0f, 3.0f);
  } else {
    p.line_segment({a.left, y}, {a.right, y}, Stroke{1.6f, colour});
  }
  std::string text(line.label);
  text += ' ';
  // A value that is not finite reads 0 here, which agrees with the 0 dB position rider_level_y
  // gives it.
  append_fixed(text, finite_or_zero(v), 0);
  text += " DB";
  label_at(p, a.left + 8.0f, y - 8.0f, Align2::left_centre(), text, colour);
}

// Paints from back to front: fill, grid, gate shade, traces, ride scale, then the draggable lines
// and the header, so the lines stay visible over the traces.
void draw_graph(EditorSurface& editor, Ui& ui, const RiderLayout& l, std::string_view scope, const MeterTap* tap,
                Rgba accent, Rgba ride_colour) {
  const Rect& g = l.card.graph;
  Painter& outer = ui.painter();
  vocal_graph_fill(outer, g);
  // Contents are clipped 1 px inside the graph; the outline at the end goes through the outer
  // painter because this clip would cut it.
  Painter p = outer.with_clip(g.shrink(1.0f));
  p.line_segment({g.left, g.top + 20.5f}, {g.right, g.top + 20.5f}, Stroke{1.0f, kSeparator});
  p.line_segment({g.left, l.lane.top - 0.5f}, {g.right, l.lane.top - 0.5f}, Stroke{1.0f, kSeparator});
  paint_db_grid(p, l.levels, kRiderFloorDb, 0.0f, 12.0f);
  const float gate_y = rider_level_y(l.levels, editor.get_param("gate_db"));
  // Darkens the part of the level area below the gate.
  p.rect_filled({g.left, gate_y, g.right, l.levels.bottom}, 0.0f, Rgba::premultiplied(0, 0, 0, 70));

  const float range = finite_or_zero(editor.get_param("range_db"));
  // The traces and the scale lines must share this value, or the ride curve would not match its
  // labels.
  const float scale = rider_lane_scale(range);
  if (tap != nullptr && tap->lane_count() >= 3) draw_traces(ui, p, l, scope, *tap, scale, ride_colour);
  ride_scale(p, l, range, scale);
  label_at(p, g.left + 8.0f, l.lane.top + 9.0f, Align2::left_centre(), "RIDE", at_alpha(ride_colour, 229));

  level_line(editor, ui, p, l, scope, {"target_db", "TARGET", accent, false});
  level_line(editor, ui, p, l, scope, {"gate_db", "GATE", kCaption, true});

  const TextTag tags[] = {{"IN", kRiderIn}, {"OUT", kRiderOut}, {"RIDE", ride_colour}};
  vocal_section_header(p, g, "LEVEL · RIDE", "LEVEL", tags);
  vocal_graph_outline(outer, g);
}

void draw_side(EditorSurface& editor, Ui& ui, const RiderLayout& l, const PanelSnapshot& snapshot,
               const MeterTap* tap, Rgba accent, Rgba ride_colour) {
  const Rect& s = l.card.side;
  // A side column 240 px high leaves 240 - 62 - 60 = 118 px for the knob, limited by the card's
  // hero size above and 36 px below. The 62 px at the foot hold the readout, the bar and the
  // button.
  const float size = std::max(36.0f, std::min(l.card.hero_size, s.bottom - 62.0f - s.top - 60.0f));
  vocal_hero_knob(editor, ui, {s.left, s.top, s.right, s.bottom - 62.0f}, size, snapshot, "target_db",
                  "TARGET LEVEL", accent, whole_db_text);

  const float ride = tap != nullptr ? finite_or_zero(tap->level(kRiderGainSlot)) : 0.0f;
  // Without a tap there is no reading, so the state shows as holding.
  const bool holding = tap == nullptr || tap->level(kRiderGatedSlot) > 0.5f;
  Painter& p = ui.painter();
  label_at(p, s.left + 12.0f, s.bottom - 50.0f, Align2::left_centre(), holding ? "HOLDING · NO VOICE" : "RIDING",
           kCaption);
  std::string value = "0.0 dB";
  // Rides that would round to zero keep the plain text, which avoids a signed zero such as -0.0
  // dB.
  if (std::fabs(ride) >= 0.05f) {
    value.clear();
    append_fixed_signed(value, ride, 1);
    value += " dB";
  }
  mono_text(p, {s.right - 12.0f, s.bottom - 50.0f}, Align2::right_centre(), value, 11.0f,
            std::fabs(ride) > 0.05f ? ride_colour : kSecondary);
  const float range = finite_or_zero(editor.get_param("range_db"));
  // The divisor is at least 1, so a range of 0 does not divide by zero. A ride of -3 dB in a range
  // of 6 dB gives -0.5.
  bipolar_bar(p, {s.left + 12.0f, s.bottom - 38.0f, s.right - 12.0f, s.bottom - 28.0f}, ride / std::max(range, 1.0f),
              ride_colour, ride_colour);

  const Rect chip{s.left + 12.0f, s.bottom - 26.0f, s.right - 12.0f, s.bottom - 6.0f};
  const Response r = ui.interact(chip, ui.make_id("rider_write", snapshot.scope), Sense::clicks());
  chip_button(ui, chip, r, "Write lane in Brovane \u2197", false, accent);
  if (r.clicked) open_url(build_config::kVendorSite);
  if (r.hovered) ui.tooltip("Writing the rides into a volume lane happens in Brovane, the free DAW");
}

void draw_bottom(EditorSurface& editor, Ui& ui, const RiderLayout& l, Rgba accent) {
  const Rect& b = l.card.bottom;
  const float d = l.card.knob_diameter;
  const float cy = b.top + 8.0f + d * 0.5f;
  const float w = l.card.wide ? 110.0f : 86.0f;
  param_toggle(editor, ui, {b.left + 10.0f, cy - 10.0f, b.left + 10.0f + w, cy + 12.0f}, "voice_only", "IGNORE LOWS",
               accent);
  const float bw = b.width();
  // Share of the width kept for the toggle. In a wide strip of 400 px it is (10 + 110 + 8) / 400 =
  // 0.32, which leaves four slots of 68 px for the knobs. The limits 0.26 and 0.5 stop either side
  // from taking over, and a zero width skips the division.
  const float frac = bw > 0.0f ? std::clamp((10.0f + w + 8.0f) / bw, 0.26f, 0.5f) : 0.5f;
  const float slot = (1.0f - frac) * bw / 4.0f;
  struct Knob {
    std::string_view id;
    std::string_view label;
  };
  constexpr Knob kKnobs[] = {{"range_db", "RANGE"}, {"speed_ms", "SPEED"}, {"gate_db", "GATE"}, {"output_db", "OUTPUT"}};
  for (std::size_t i = 0; i < 4; ++i) {
    param_knob(editor, ui, b.left + bw * frac + (static_cast<float>(i) + 0.5f) * slot, cy + 2.0f, d, kKnobs[i].id,
               kKnobs[i].label, accent);
  }
  label_at(ui.painter(), b.left + 10.0f, b.bottom - 10.0f, Align2::left_centre(), "NO LATENCY", kCaption);
}

}  // namespace

RiderHistory& rider_history(Ui& ui, std::string_view scope) {
  return ui.memory().get_or<RiderHistory>(ui.make_id("rider_scr", scope), [] { return RiderHistory{}; });
}

// Computes geometry without needing a ui, so the rects can be had apart from drawing.
RiderLayout rider_layout(const Rect& panel) {
  RiderLayout l;
  // A painter of its own is passed because just the returned rects matter here; rider_panel calls
  // vocal_card again with the ui's painter.
  Painter none;
  l.card = vocal_card(none, panel, kRiderSideWidth);
  const Rect& g = l.card.graph;
  const float top = g.top + 21.0f;
  const float room = std::max(g.bottom - top, 0.0f);
  // With 200 px of room the lane gets 68 px. With 60 px the 40 px minimum would exceed half, so it
  // gets 30 px.
  const float lane = std::min(std::max(40.0f, 0.34f * room), 0.5f * room);
  const float split = g.bottom - lane;
  // The level area stops 1 px above the lane, which leaves a row for the separator draw_graph puts
  // there.
  l.levels = {g.left, top, g.right, split - 1.0f};
  l.lane = {g.left, split, g.right, g.bottom};
  l.history = l.card.wide ? kWideHistory : kNarrowHistory;
  return l;
}

float rider_level_y(const Rect& levels, double db) {
  // Tested before the clamp because a NaN would pass through std::clamp.
  const double v = std::isfinite(db) ? db : 0.0;
  // Maps -66..0 dB to 0..1, so -33 dB lands halfway up.
  const float t = static_cast<float>(std::clamp((v - kRiderFloorDb) / -kRiderFloorDb, 0.0, 1.0));
  return levels.bottom - t * levels.height();
}

float rider_lane_scale(double range_db) {
  // A range of 12 dB gives 13.8, so the range lines stay inside the lane; a range of 1 dB is
  // raised to 3 and gives 3.45.
  return std::max(std::isfinite(range_db) ? static_cast<float>(range_db) : 0.0f, 3.0f) * 1.15f;
}

void rider_panel(EditorSurface& editor, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot, const MeterTap* tap) {
  if (rect.is_empty()) return;
  const Rgba accent = vocal_accent(snapshot.dimmed, kRiderAccent);
  const Rgba ride_colour = vocal_accent(snapshot.dimmed, kRiderRide);
  const RiderLayout l = rider_layout(rect);
  // Must come before the three parts, which draw on top of the card.
  vocal_card(ui.painter(), rect, kRiderSideWidth);
  if (!l.card.graph.is_empty()) draw_graph(editor, ui, l, snapshot.scope, tap, accent, ride_colour);
  if (!l.card.side.is_empty()) draw_side(editor, ui, l, snapshot, tap, accent, ride_colour);
  if (!l.card.bottom.is_empty()) draw_bottom(editor, ui, l, accent);
}

void draw_rider_panel(EffectPanelCall& call) { rider_panel(call.editor, call.ui, call.rect, call.snapshot, call.tap); }

}  // namespace brovane
