/*
 * Runs a parameter knob from input to paint, together with the modulation that lands on it. Each
 * call applies the drag or double-click first, then paints the resulting value, the modulation
 * range around it, the drop ring for a dragged source, the texts, the menu and the tooltip.
 * Positions run from 0 to 1 over a 270 degree sweep, and arcs and pointers take their directions
 * from one table built on first use. Parameter edits and modulation edits leave by separate
 * routes: the former as parameter writes, the latter as a command naming the source and the
 * target.
 */
#include "panels/devices/zarv/zarv_knob.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/devices/zarv/library/param_text.hpp"
#include "engine/devices/zarv/zarv_params.hpp"
#include "panels/devices/zarv/zarv_kit.hpp"
#include "panels/icons/arcs.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "panels/widgets/param_drag.hpp"
#include "panels/widgets/param_widgets.hpp"
#include "panels/widgets/unit_kind.hpp"

namespace brovane {

namespace {

constexpr float kKnobStart = 2.3561945f;  // 135 degrees
constexpr float kKnobSweep = 4.712389f;   // 270 degrees
// The longest chord, in radians, that an arc is cut into; over the full sweep 4.712 / 0.07 is
// 67.3, hence the 68 steps used elsewhere.
constexpr float kStepAngle = 0.07f;
// Directions over the knob's sweep: 68 track steps and the rim's 32 steps from 207 to
// 333 degrees both fall on entries (8160 = 68 x 120, the rim at 2176 + 119 k).
constexpr std::uint32_t kDirSegments = 8160;
constexpr std::uint32_t kTrackStride = kDirSegments / 68;
constexpr std::uint32_t kRimFirst = 2176;
constexpr std::uint32_t kRimStride = 119;
// An arc of n steps has n + 1 points, so 68 steps need 69 entries.
constexpr std::size_t kMaxArcPoints = 72;  // 68 steps at most over the whole sweep

// The circle has its centre at 0 and a radius of 1, so entries can be scaled by any radius and
// added to a centre. The table needs kDirSegments + 1 entries, because the last segment also reads
// its end point.
const std::vector<Vec2>& zknob_directions() {
  static const std::vector<Vec2> table = [] {
    std::vector<Vec2> t;
    arc_points_into(t, 0.0f, 0.0f, 1.0f, kKnobStart, kKnobStart + kKnobSweep, kDirSegments, 0, kDirSegments);
    return t;
  }();
  return table;
}

// The unit direction at a knob position, between the two nearest table entries.
Vec2 zknob_direction(const std::vector<Vec2>& dirs, float position) {
  const float f = std::clamp(position, 0.0f, 1.0f) * static_cast<float>(kDirSegments);
  // Position 1 gives f = 8160; holding the index at 8159 makes t = 1 there, so the result is the
  // last entry and i + 1 stays inside the table.
  const std::uint32_t i = std::min(static_cast<std::uint32_t>(f), kDirSegments - 1);
  const float t = f - static_cast<float>(i);
  const Vec2 a = dirs[i];
  const Vec2 b = dirs[i + 1];
  Vec2 d{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
  // A blend of two unit vectors lies on the chord, slightly inside the circle, so it is scaled
  // back to length 1.
  const float len = std::sqrt(d.x * d.x + d.y * d.y);
  return len > 0.0f ? Vec2{d.x / len, d.y / len} : a;
}

// NaN fails the first comparison and becomes 0, whereas std::clamp would pass it through.
float zknob_clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// Fixed arcs straight from the table's entries.
std::size_t zknob_fixed_arc(Vec2 c, float radius, std::uint32_t first, std::uint32_t stride, std::size_t steps,
                            std::span<Vec2> out) {
  const std::vector<Vec2>& dirs = zknob_directions();
  for (std::size_t i = 0; i <= steps; ++i) {
    const Vec2 d = dirs[first + stride * i];
    out[i] = {c.x + radius * d.x, c.y + radius * d.y};
  }
  return steps + 1;
}

// Null for a row past the table; zarv_knob then draws nothing and returns 0.
const ParamSpec* zknob_row(std::string_view plugin_id, std::size_t row) {
  const auto rows = zarv::param_rows();
  if (row >= rows.size()) return nullptr;
  return find_param_row(plugin_id, rows[row].id);
}

bool zknob_is_destination(std::size_t row) {
  const std::span<const std::size_t> dsts = zarv::mod_destinations();
  return std::find(dsts.begin(), dsts.end(), row) != dsts.end();
}

// Sources whose modulation range is drawn to both sides of the value, whatever the sign of the
// amount.
bool zknob_bipolar_source(std::size_t s) { return (s >= 5 && s <= 8) || s == 10 || s == 13 || s == 14; }

// The knob position of a unit position (clamped to 0..1 first).
float zknob_unit_position(const ParamSpec& spec, std::size_t row, float unit) {
  return static_cast<float>(value_to_norm(spec, zarv::param_from_unit(row, zknob_clamp01(unit))));
}

void zknob_write_default(EditorSurface& editor, const ParamSpec& spec) {
  nlohmann::json edit = nlohmann::json::object();
  // JSON has no number for infinity or NaN, so a non-finite default is sent as null.
  edit[std::string(spec.id)] =
      std::isfinite(spec.default_value) ? nlohmann::json(spec.default_value) : nlohmann::json(nullptr);
  set_params_json(editor, edit, false);
}

// What the menu reported, kept by pointer so the menu body needs no allocation.
struct ZknobMenuOut {
  const ZarvLive* live;
  std::size_t row;
  std::string_view name;
  // 0 means that nothing was picked, so the menu can only report sources from 1 up, the same range
  // the drop accepts.
  std::size_t remove = 0;
  bool reset = false;
};

std::string zknob_tooltip(const ParamSpec& spec, std::string_view value_text, const ZarvLive& live, std::size_t row,
                          bool modulated) {
  std::string t(spec.help);
  t += '\n';
  t += value_text;
  if (modulated) {
    t += "  \u00b7  modulated by ";
    const std::vector<std::string> entries = mod_source_entries(live.rows(), row);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (i > 0) t += ", ";
      t += entries[i];
    }
    t += "\nDrag up/down \u00b7 Shift for fine \u00b7 double-click to reset \u00b7 right-click for modulation";
  } else {
    t += "\nDrag up/down \u00b7 Shift for fine \u00b7 double-click to reset";
  }
  return t;
}

}  // namespace

// Position 0 is at 135 degrees and 1 at 405; 0.5 comes to 270 degrees, which is straight up
// because y grows downwards.
float zarv_knob_angle(float position) { return kKnobStart + position * kKnobSweep; }

// Half the sweep is 2.356 radians, and 2.356 / 0.07 = 33.7 rounds up to 34 steps. The floor of 2
// also catches a NaN span, and the cap of 68 keeps the points within kMaxArcPoints.
std::size_t zarv_arc_steps(float p0, float p1) {
  const float span = std::abs(p1 - p0) * kKnobSweep;
  const float n = std::ceil(span / kStepAngle);
  return n > 2.0f ? static_cast<std::size_t>(std::min(n, 68.0f)) : 2;
}

// Needs at least one step and room for two points in out, since the loop divides by the step
// count. Too many steps for the buffer are cut to fit, which makes the arc coarser but still ends
// it at p1.
std::size_t zarv_arc_points(Vec2 centre, float radius, float p0, float p1, std::size_t steps, std::span<Vec2> out) {
  const std::vector<Vec2>& dirs = zknob_directions();
  const std::size_t n = std::min(steps, out.size() - 1);
  for (std::size_t i = 0; i <= n; ++i) {
    const float p = p0 + (p1 - p0) * static_cast<float>(i) / static_cast<float>(n);
    const Vec2 d = zknob_direction(dirs, p);
    out[i] = {centre.x + radius * d.x, centre.y + radius * d.y};
  }
  return n + 1;
}

// Low and high collect how far the rows can push the value, live how far they push it now. With
// amounts of 0.2 from a bipolar source and 0.3 from another, low moves by -0.2 and high by 0.5.
// The via source scales only the live part, and the colour is that of the first matching row.
ModulationSummary knob_modulation_summary(const ZarvLive& live, std::size_t row) {
  ModulationSummary s;
  for (const zarv::ActiveModRow& m : live.rows()) {
    if (m.dst_row != row) continue;
    const float a = static_cast<float>(m.amount);
    if (zknob_bipolar_source(m.source)) {
      s.low -= std::abs(a);
      s.high += std::abs(a);
    } else if (a > 0.0f) {
      s.high += a;
    } else {
      s.low += a;
    }
    float term = a * live.sources[std::min<std::size_t>(m.source, kZarvSourceCount - 1)];
    // A via of 0 means no second source; multiplying by its level regardless would scale the term
    // by source 0.
    if (m.via != 0) term *= live.sources[std::min<std::size_t>(m.via, kZarvSourceCount - 1)];
    s.live += term;
    if (!s.present) s.colour = zarv_source_colour(m.source);
    s.present = true;
  }
  return s;
}

// For a diameter of 48 the track radius is 22.5 and the body radius 22.5 - 3 - 4 = 15.5. A small
// knob of 13 points or less has no room for a body, so only the track and the value arc are drawn.
void paint_zarv_knob(Painter& p, float cx, float cy, float diameter, float value_pos, float origin_pos, bool active,
                     Rgba accent) {
  const bool big = diameter >= 44.0f;
  const float w = big ? 3.0f : 2.0f;
  const float R = diameter / 2.0f - 1.5f;
  const Vec2 c{cx, cy};
  std::array<Vec2, kMaxArcPoints> pts{};
  std::size_t n = zknob_fixed_arc(c, R, 0, kTrackStride, 68, pts);
  p.polyline({pts.data(), n}, Stroke{w, active ? zv::kStrokeHovered : Rgba::hex(0x1b3741)});

  const float v = zknob_clamp01(value_pos);
  const float lo = std::min(v, zknob_clamp01(origin_pos));
  const float hi = std::max(v, zknob_clamp01(origin_pos));
  // An arc shorter than 0.015 radians is left out, so a value resting on its origin shows no
  // speck.
  if ((hi - lo) * kKnobSweep > 0.015f) {
    n = zarv_arc_points(c, R, lo, hi, zarv_arc_steps(lo, hi), pts);
    if (big) p.polyline({pts.data(), n}, Stroke{9.6f, at_alpha(accent, 17)});
    p.polyline({pts.data(), n}, Stroke{w, active ? move_toward(accent, zv::kLit, 0.3f) : accent});
  }

  const float B = R - w - (big ? 4.0f : 3.0f);
  if (!(B > 0.0f)) return;
  p.circle_filled(c, B, active ? zv::kBoxHovered : zv::kBox);
  n = zknob_fixed_arc(c, B - 0.5f, kRimFirst, kRimStride, 32, pts);
  p.polyline({pts.data(), n}, Stroke{1.0f, at_alpha(zv::kLit, active ? 76 : 40)});
  const Vec2 d = zknob_direction(zknob_directions(), v);
  // The pointer runs from a quarter of the body radius to 2 points inside its edge: 3.9 to 13.5
  // for a body radius of 15.5.
  p.line_segment({cx + 0.25f * B * d.x, cy + 0.25f * B * d.y}, {cx + (B - 2.0f) * d.x, cy + (B - 2.0f) * d.y},
                 Stroke{big ? 2.0f : 1.5f, active ? zv::kLit : zv::kText});
}

std::vector<std::string> mod_source_entries(std::span<const zarv::ActiveModRow> rows, std::size_t row) {
  std::vector<std::string> out;
  for (const zarv::ActiveModRow& m : rows) {
    if (m.dst_row != row) continue;
    std::string e(zarv_source_name(m.source));
    e += ' ';
    e += zarv::format_mod_depth(row, m.amount);
    out.push_back(std::move(e));
  }
  return out;
}

// Nothing is changed from inside the menu: the choice goes into remove or reset, and the caller
// acts on it once the menu call is back.
void zarv_knob_menu(Menu& menu, const ZarvLive& live, std::size_t row, std::string_view row_name, std::size_t& remove,
                    bool& reset) {
  bool any = false;
  for (const zarv::ActiveModRow& m : live.rows()) {
    if (m.dst_row != row) continue;
    any = true;
    std::string text = "Remove ";
    text += zarv_source_name(m.source);
    text += " \u2192 ";
    text += row_name;
    text += "  (";
    text += zarv::format_mod_depth(row, m.amount);
    text += ')';
    if (menu.item(text)) {
      remove = m.source;
      menu.close();
    }
  }
  if (!any) menu.label("No modulation yet: drag a source (an LFO, an envelope, a macro) onto this knob.");
  if (menu.item("Reset to default")) {
    reset = true;
    menu.close();
  }
}

// The source and target go by name, not by index. An amount of 0 is what the knob's menu sends to
// remove a connection.
void send_zarv_mod(EditorSurface& editor, std::string_view track, std::size_t source, std::string_view to,
                   double amount) {
  nlohmann::json mod = nlohmann::json::object();
  mod["from"] = std::string(zarv_source_name(source));
  mod["to"] = std::string(to);
  mod["amount"] = amount;
  nlohmann::json args = nlohmann::json::object();
  args["track"] = std::string(track);
  args["mods"] = nlohmann::json::array({mod});
  editor.run_command("synth_patch", args);
}

double zarv_knob(EditorSurface& editor, Ui& ui, ZarvPanelState& state, const ZarvLive& live, float cx, float cy,
                 float diameter, std::string_view track, const PanelSnapshot& snapshot, std::size_t row,
                 std::string_view label, Rgba accent) {
  const ParamSpec* spec = zknob_row(editor.plugin_id(), row);
  if (spec == nullptr) return 0.0;
  const std::string_view name = spec->id;
  const float r = diameter / 2.0f;
  const bool big = diameter >= 44.0f;
  const Rect area{cx - r - 3.0f, cy - r - 3.0f, cx + r + 3.0f, cy + r + 3.0f};
  const Response resp = ui.interact(area, ui.make_id("zk", snapshot.scope, row), Sense::click_and_drag());

  const auto held = snapshot.params.find(name);
  const double reference = held != snapshot.params.end() ? held->second : spec->default_value;
  const double shown = param_drag(editor, ui, resp, name, NormDrag{spec});
  // The write is skipped when the value already equals its default, so the double-click causes no
  // empty edit.
  if (resp.double_clicked && std::abs(reference - spec->default_value) > 1e-9) zknob_write_default(editor, *spec);

  Painter& p = ui.painter();
  const bool active = resp.hovered || resp.dragged;
  const float v = static_cast<float>(value_to_norm(*spec, shown));
  // A range with zero strictly inside it draws its arc from zero, to either side; others,
  // including those that start at zero, draw from the left end.
  const float o = spec->min < 0.0 && 0.0 < spec->max ? static_cast<float>(value_to_norm(*spec, 0.0)) : 0.0f;

  const ModulationSummary mod = knob_modulation_summary(live, row);
  if (mod.present) {
    // Depths are added to the unit value and only then mapped back to a knob position, so the arc
    // follows the parameter's own curve. The ends are ordered afterwards, in case the mapping
    // turns them round.
    const float u = zarv::param_to_unit(row, static_cast<float>(shown));
    const float a = zknob_unit_position(*spec, row, u + mod.low);
    const float b = zknob_unit_position(*spec, row, u + mod.high);
    const float lo = std::min(a, b);
    const float hi = std::max(a, b);
    std::array<Vec2, kMaxArcPoints> pts{};
    const std::size_t n = zarv_arc_points({cx, cy}, r + 4.0f, lo, hi, zarv_arc_steps(lo, hi), pts);
    p.polyline({pts.data(), n}, Stroke{2.5f, at_alpha(mod.colour, 158)});
    if (mod.live != 0.0f && std::isfinite(mod.live) && live.live) {
      const float at = zknob_unit_position(*spec, row, u + mod.live);
      const Vec2 d = zknob_direction(zknob_directions(), at);
      const Vec2 dot{cx + (r + 4.0f) * d.x, cy + (r + 4.0f) * d.y};
      p.circle_filled(dot, 4.5f, at_alpha(zv::kLit, 45));
      p.circle_filled(dot, 2.4f, zv::kLit);
    }
  }

  paint_zarv_knob(p, cx, cy, diameter, v, o, active, accent);

  if (state.source_drag && state.drag_source >= 1 && state.drag_source < kZarvSourceCount && zknob_is_destination(row)) {
    const std::size_t s = state.drag_source;
    // The drop zone reaches 8 points beyond the knob, where the drag area reaches 3, and is cut to
    // the visible part so a scrolled-off knob takes no drop.
    const Rect drop = Rect{cx - r - 8.0f, cy - r - 8.0f, cx + r + 8.0f, cy + r + 8.0f}.intersect(p.clip_rect());
    const std::optional<Vec2> pointer = ui.pointer();
    const bool over = pointer && drop.contains(*pointer);
    const Rgba group = zarv_source_colour(s);
    p.circle_stroke({cx, cy}, r + 7.0f, Stroke{over ? 2.0f : 1.0f, at_alpha(group, over ? 242 : 102)});
    if (over && ui.any_button_released()) {
      const auto rows = live.rows();
      // A source already connected to this knob is left alone, so dropping it again doesn't
      // overwrite a depth set earlier.
      const bool exists = std::any_of(rows.begin(), rows.end(), [&](const zarv::ActiveModRow& m) {
        return m.source == s && m.dst_row == row;
      });
      if (!exists) send_zarv_mod(editor, track, s, name, s >= 5 && s <= 8 ? 0.2 : 0.3);
    }
  }

  std::string value_text = zarv::format_param_value(row, shown);
  const float text_y = cy + r + (big ? 11.0f : 9.0f);
  const Rgba value_colour =
      active ? zv::kLit : (std::abs(shown - spec->default_value) > 1e-6 ? zv::kText : zv::kSecondary);
  mono_text(p, {cx, text_y}, Align2::centre_centre(), value_text, big ? 11.0f : 9.5f, value_colour);
  if (!label.empty()) {
    paint_spaced_text(p, {cx, text_y + (big ? 14.0f : 12.5f)}, Align2::centre_centre(), label, 8.8f, 1.6f,
                      active ? zv::kSecondary : zv::kDim);
  }

  ZknobMenuOut out{&live, row, name};
  ui.context_menu(resp, [o = &out](Menu& menu) { zarv_knob_menu(menu, *o->live, o->row, o->name, o->remove, o->reset); });
  // The removal and the reset are sent here, after the menu has written its choice into out.
  if (out.remove != 0) send_zarv_mod(editor, track, out.remove, name, 0.0);
  if (out.reset) zknob_write_default(editor, *spec);

  // The tooltip text is assembled only under the pointer, which spares the other knobs the string
  // work.
  if (resp.hovered) ui.tooltip(zknob_tooltip(*spec, value_text, live, row, mod.present));
  return shown;
}

}  // namespace brovane
