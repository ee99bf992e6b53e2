/*
 * Lays out the modulation page and runs its parts: the envelope and LFO editors, a scrolling
 * matrix of routes and, when there is height to spare, a strip of source chips. The matrix lists
 * the active rows of the live record, which it only reads; edits go out as parameter writes or
 * route requests addressed through the editor. The scroll position is kept in the panel state and
 * clamped before the rows are placed. Layout and scroll arithmetic sit in functions that draw
 * nothing, and the drawing code takes its positions from them.
 */
#include "panels/devices/zarv/mod/zarv_mod_view.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include <nlohmann/json.hpp>

#include "engine/devices/zarv/library/param_text.hpp"
#include "engine/devices/zarv/zarv_params.hpp"
#include "panels/devices/zarv/mod/zarv_envelope_editor.hpp"
#include "panels/devices/zarv/mod/zarv_lfo_editor.hpp"
#include "panels/devices/zarv/zarv_chips.hpp"
#include "panels/devices/zarv/zarv_kit.hpp"
#include "panels/devices/zarv/zarv_knob.hpp"
#include "panels/devices/zarv/zarv_widgets.hpp"
#include "panels/kit/number_text.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "panels/widgets/param_drag.hpp"
#include "panels/widgets/param_widgets.hpp"

namespace brovane {

// Source numbers in display order: 1 to 4 are envelopes, 5 to 8 LFOs, and 15 to 18 come ahead of 9
// to 14. The length is repeated as 22 in zarv_mod_strip_height, which has to change along with it.
const std::array<std::uint8_t, 22> kZarvStripSources = {1,  2,  3,  4,  5,  6,  7,  8,  15, 16, 17,
                                                        18, 9,  10, 11, 12, 13, 14, 19, 20, 21, 22};

namespace {

constexpr float kRowPitch = 28.0f;
constexpr std::size_t kSrcRow = zarv::kModSlotFirstRow;

// Within a slot, k is 0 for the source, 1 for the destination, 2 for the depth and 3 for the via
// source.
std::size_t zmod_row(std::size_t slot, std::size_t k) { return kSrcRow + zarv::kModSlotRowCount * slot + k; }

std::span<const std::string_view> zmod_choices(std::size_t row) {
  const auto c = zarv::enum_choices(row);
  return c ? *c : std::span<const std::string_view>{};
}

// Turns a stored value into a choice index. NaN and negatives give 0, and the cap at 1e6 keeps the
// cast defined for huge values; the result can still lie beyond the list of choices.
std::size_t zmod_index(double v) {
  const double r = std::round(v);
  return r > 0.0 ? static_cast<std::size_t>(std::min(r, 1e6)) : 0;
}

// All four channels scaled by k / 255.
Rgba zmod_dimmed(Rgba c, int k) {
  const auto s = [k](std::uint8_t v) { return static_cast<std::uint8_t>(std::lround(v * k / 255.0)); };
  return Rgba::premultiplied(s(c.r), s(c.g), s(c.b), s(c.a));
}

void zmod_depth_bar(EditorSurface& editor, Ui& list, const ZarvMatrixColumns& m, const Rect& inner, const ZarvLive& live,
                    const zarv::ActiveModRow& row, float cy) {
  Painter& p = list.painter();
  const std::size_t slot = row.slot;
  const std::string_view name = zarv::param_rows()[zmod_row(slot, 2)].id;
  const Rect area{m.xa, cy - 11.0f, m.xb, cy + 11.0f};
  const Response r = list.interact(area, list.make_id("mx_amt", slot), Sense::click_and_drag());
  // Depth runs from -1 to 1 across the bar, so one unit is half the width: 60 points on a
  // 120-point bar.
  const float span = m.xb - m.xa;
  // A bar with no width leaves the depth where it is.
  const double per_unit = span > 0.0f ? span / 2.0 : 0.0;
  const double d = param_drag(editor, list, r, name, PerPointDrag{DragAxis::X, 1.0, per_unit, 0.2});
  if (r.double_clicked) set_zarv_param(editor, zmod_row(slot, 2), 0.25);

  p.rect_filled({m.xa, cy - 5.0f, m.xb, cy + 5.0f}, 3.0f, zv::kWell);
  const float c = (m.xa + m.xb) / 2.0f;
  const float shown = std::isfinite(d) ? std::clamp(static_cast<float>(d), -1.0f, 1.0f) : 0.0f;
  // The fill starts at the centre: on a bar from 100 to 220, depth 0.5 fills 160 to 190, and depth
  // 0 fills nothing.
  const float end = c + shown * span / 2.0f;
  const Rgba colour = zarv_source_colour(row.source);
  if (end != c) {
    p.rect_filled({std::min(c, end), cy - 4.0f, std::max(c, end), cy + 4.0f}, 2.0f,
                  r.hovered || r.dragged ? colour : zmod_dimmed(colour, 178));
  }
  p.line_segment({c, cy - 7.0f}, {c, cy + 7.0f}, Stroke{1.0f, zv::kDim});
  // The dot shows source times via times depth, so a negative source puts it on the other side of
  // the centre from the fill.
  const float v = std::clamp(zarv_mod_live_value(live, row), -1.0f, 1.0f);
  p.circle_filled({c + v * span / 2.0f, cy}, 3.0f, zv::kLit);

  const std::string text = zarv::format_mod_depth(row.dst_row, d);
  if (m.wide) mono_text(p, {inner.right - 20.0f, cy}, Align2::right_centre(), text, 10.0f, zv::kSecondary);
  if (r.hovered) {
    ZarvText<160> tip;
    tip.add(text).add("  (").add(d >= 0.0 ? "+" : "").add(fixed_text(d, 2));
    list.tooltip(tip.add(")\nDrag to change the depth \u00b7 Shift for fine \u00b7 double-click for 0.25").view());
  }
}

void zmod_remove_button(EditorSurface& editor, Ui& list, const Rect& inner, const zarv::ActiveModRow& row, float cy,
                        std::string_view track) {
  const Rect area{inner.right - 16.0f, cy - 8.0f, inner.right, cy + 8.0f};
  const Response r = list.interact(area, list.make_id("mx_rm", row.slot), Sense::clicks());
  const Stroke s{1.2f, r.hovered ? zv::kAlarm : zv::kDim};
  Painter& p = list.painter();
  p.line_segment({inner.right - 12.0f, cy - 4.0f}, {inner.right - 4.0f, cy + 4.0f}, s);
  p.line_segment({inner.right - 4.0f, cy - 4.0f}, {inner.right - 12.0f, cy + 4.0f}, s);
  if (r.hovered) list.tooltip("Remove this modulation");
  // Removal is asked for as a depth of 0 for this source and destination; the slot number is not
  // part of the request.
  if (r.clicked) send_zarv_mod(editor, track, row.source, zarv::param_rows()[row.dst_row].id, 0.0);
}

// k is the position in the list and only sets the banding, while widget ids use the slot, so a
// control keeps its identity when rows above it come or go.
void zmod_matrix_row(EditorSurface& editor, Ui& list, const ZarvMatrixColumns& m, const Rect& inner, const ZarvLive& live,
              const zarv::ActiveModRow& row, std::size_t k, float t, std::string_view track) {
  Painter& p = list.painter();
  const std::size_t slot = row.slot;
  const float cy = t + 12.0f;
  if (k % 2 == 0) p.rect_filled({m.xs - 4.0f, t - 1.0f, inner.right + 4.0f, t + 25.0f}, 3.0f, at_alpha(zv::kBox, 127));
  const Rgba colour = zarv_source_colour(row.source);
  p.circle_filled({m.xs + 5.0f, cy}, 3.0f, colour);
  const std::span<const std::string_view> sources = zmod_choices(zmod_row(slot, 0));
  if (const auto pick = dropdown_box(list, {m.xs + 12.0f, t + 1.0f, m.xs + m.source_w, t + 23.0f},
                                     list.make_id("mx_src", slot), sources, row.source, colour)) {
    // Choice 0 is ignored for the source, and for the destination below; taking a row away is the
    // remove button's job.
    if (*pick != 0) set_zarv_param(editor, zmod_row(slot, 0), static_cast<double>(*pick));
  }
  if (m.wide) {
    const Rgba via = row.via == 0 ? zv::kDim : zarv_source_colour(row.via);
    if (const auto pick = dropdown_box(list, {m.xv, t + 1.0f, m.xv + m.via_w, t + 23.0f}, list.make_id("mx_via", slot),
                                       sources, row.via, via)) {
      // Choice 0 is accepted here: zarv_mod_live_value then multiplies by 1.
      set_zarv_param(editor, zmod_row(slot, 3), static_cast<double>(*pick));
    }
  }
  // Read from the parameter because the dropdown needs a choice index, whereas row.dst_row is a
  // row of the parameter table.
  const std::size_t dst = zmod_index(get_zarv_param(editor, zmod_row(slot, 1)));
  if (const auto pick = dropdown_box(list, {m.xd, t + 1.0f, m.xe, t + 23.0f}, list.make_id("mx_dst", slot),
                                     zmod_choices(zmod_row(slot, 1)), dst, zv::kText)) {
    if (*pick != 0) set_zarv_param(editor, zmod_row(slot, 1), static_cast<double>(*pick));
  }
  zmod_depth_bar(editor, list, m, inner, live, row, cy);
  zmod_remove_button(editor, list, inner, row, cy, track);
}

void zmod_add_row(EditorSurface& editor, Ui& ui, const Rect& inner, const ZarvLive& live, std::string_view track,
                  const PanelSnapshot& snapshot) {
  Painter& p = ui.painter();
  const float a = inner.bottom - 26.0f;
  const float b = a + 24.0f;
  const float centre = (a + b) / 2.0f;
  const std::optional<std::size_t> free = zarv_free_slot(live);
  if (!free) {
    text_at(p, {inner.left + 2.0f, centre}, Align2::left_centre(), "All 32 slots are in use: remove a row to add another.",
          11.0f, zv::kDim);
    return;
  }
  const std::size_t f = *free;
  paint_spaced_text(p, {inner.left + 2.0f, centre}, Align2::left_centre(), "ADD", 8.8f, 1.6f, zv::kAccent);
  // At a width of 444 each half is 200: the source box spans 40 to 236, after the ADD label, and
  // the destination box 240 to 440.
  const float half = (inner.width() - 44.0f) / 2.0f;
  zarv_dropdown(editor, ui, {inner.left + 40.0f, a, inner.left + 36.0f + half, b}, snapshot, zmod_row(f, 0), zv::kText);
  const std::size_t dst = zmod_index(get_zarv_param(editor, zmod_row(f, 1)));
  if (const auto pick = dropdown_box(ui, {inner.left + 40.0f + half, a, inner.left + 40.0f + 2.0f * half, b},
                                     ui.make_id("zarv_dst", track, f), zmod_choices(zmod_row(f, 1)), dst, zv::kText)) {
    // Destination and depth go out in one call, and a slot whose depth is 0 gets 0.25 there.
    set_params_json(editor, zarv_add_pair(f, *pick, get_zarv_param(editor, zmod_row(f, 2))), false);
  }
}

}  // namespace

float zarv_mod_strip_height(float width) {
  // Cells are 75 by 29 points. A width of 900 gives 11 columns, hence two rows and 36 + 58 = 94
  // points. An infinite width falls back to one column.
  const float cols = std::max(1.0f, std::floor((width - 15.0f) / 75.0f));
  const float n = std::isfinite(cols) ? cols : 1.0f;
  return 36.0f + 29.0f * std::ceil(22.0f / n);
}

ZarvModLayout zarv_mod_layout(const Rect& c) {
  ZarvModLayout l;
  const float W = c.width();
  const float H = c.height();
  float y1 = c.bottom;
  l.strip_shown = H > 620.0f;
  if (l.strip_shown) {
    // The strip is taken off before the cards are split: at 1000 by 700 it needs 94 points plus a
    // gap of 10, leaving 596 for the cards.
    const float top = c.bottom - zarv_mod_strip_height(W);
    l.strip = {c.left, top, c.right, c.bottom};
    y1 = top - 10.0f;
  }
  // Written as a negated test so that a NaN width stacks the cards.
  l.stacked = !(W >= 900.0f);
  if (l.stacked) {
    const float s = c.top + (y1 - c.top - 10.0f) * 0.62f;
    const float mid = c.left + (W - 10.0f) / 2.0f;
    l.envelope = {c.left, c.top, mid, s};
    l.lfo = {mid + 10.0f, c.top, c.right, s};
    l.matrix = {c.left, s + 10.0f, c.right, y1};
  } else {
    const float s = c.left + (W - 10.0f) * 0.54f;
    // With 596 points left, v is 293. The lower card ends at y1 rather than at its own top + v, so
    // it absorbs the rounding.
    const float v = std::round((y1 - c.top - 10.0f) / 2.0f);
    l.envelope = {c.left, c.top, s, c.top + v};
    l.lfo = {c.left, c.top + v + 10.0f, s, y1};
    l.matrix = {s + 10.0f, c.top, c.right, y1};
  }
  return l;
}

// Columns are placed left to right and the depth bar gets what is left. An inner width of 600 is
// wide: source 114, via 84, destination 162, bar from 380 to 490. At 400 the via column is gone,
// xd equals xv, and the bar runs from 238 to 372.
ZarvMatrixColumns zarv_matrix_columns(const Rect& inner) {
  ZarvMatrixColumns m;
  const float w = inner.width();
  m.wide = w > 520.0f;
  m.source_w = std::round(w * (m.wide ? 0.19f : 0.24f));
  m.via_w = m.wide ? std::round(w * 0.14f) : 0.0f;
  m.dest_w = std::round(w * (m.wide ? 0.27f : 0.32f));
  m.xs = inner.left;
  m.xv = m.xs + m.source_w + 6.0f;
  m.xd = m.wide ? m.xv + m.via_w + 6.0f : m.xv;
  m.xe = m.xd + m.dest_w;
  m.xa = m.xe + 8.0f;
  m.xb = inner.right - 20.0f - 8.0f - (m.wide ? 82.0f : 0.0f);
  m.list_top = inner.top + 20.0f;
  m.list_bottom = inner.bottom - 34.0f;
  return m;
}

float zarv_matrix_scroll_max(std::size_t rows, float view) {
  const float m = static_cast<float>(rows) * kRowPitch - view;
  return m > 0.0f ? m : 0.0f;
}

float zarv_matrix_thumb(std::size_t rows, float view) {
  const float total = static_cast<float>(rows) * kRowPitch;
  // The thumb is to the view as the view is to the whole list: 200 points showing part of 280 give
  // about 143. Long lists stop at 24.
  return total > 0.0f ? std::max(view * view / total, 24.0f) : 24.0f;
}

std::optional<std::size_t> zarv_free_slot(const ZarvLive& live) {
  std::array<bool, zarv::kModSlotCount> used{};
  for (const zarv::ActiveModRow& row : live.rows()) used[row.slot] = true;
  for (std::size_t s = 0; s < used.size(); ++s) {
    if (!used[s]) return s;
  }
  return std::nullopt;
}

nlohmann::json zarv_add_pair(std::size_t slot, std::size_t pick, double depth) {
  // A depth of 0 would leave the new route without effect. A NaN depth is not equal to 0 and goes
  // out as null, since JSON has no such number.
  const double amount = depth == 0.0 ? 0.25 : depth;
  nlohmann::json pair = nlohmann::json::object();
  pair[std::string(zarv::param_rows()[zmod_row(slot, 1)].id)] = static_cast<double>(pick);
  pair[std::string(zarv::param_rows()[zmod_row(slot, 2)].id)] =
      std::isfinite(amount) ? nlohmann::json(amount) : nlohmann::json(nullptr);
  return pair;
}

float zarv_mod_live_value(const ZarvLive& live, const zarv::ActiveModRow& row) {
  const float src = live.sources[std::min<std::size_t>(row.source, kZarvSourceCount - 1)];
  // A via of 0 means none, so the factor is 1 rather than the value at index 0. Source 0.5, via
  // 0.5 and depth 0.8 give 0.2.
  const float via = row.via == 0 ? 1.0f : live.sources[std::min<std::size_t>(row.via, kZarvSourceCount - 1)];
  const float v = src * via * static_cast<float>(row.amount);
  return std::isfinite(v) ? v : 0.0f;
}

void zarv_mod_matrix(EditorSurface& editor, Ui& ui, ZarvPanelState& state, const ZarvLive& live, const Rect& rect,
                     std::string_view track, const PanelSnapshot& snapshot) {
  Painter& p = ui.painter();
  const std::span<const zarv::ActiveModRow> rows = live.rows();
  ZarvLine note;
  note.add("MODULATION MATRIX  \u00b7  ").add(rows.size()).add(" OF ").add(zarv::kModSlotCount);
  const Rect inner = paint_section_card(p, rect, "", note.view(), zv::kModBlue);
  const ZarvMatrixColumns m = zarv_matrix_columns(inner);
  const float y = inner.top + 8.0f;
  paint_spaced_text(p, {m.xs + 2.0f, y}, Align2::left_centre(), "SOURCE", 8.8f, 1.6f, zv::kDim);
  if (m.wide) paint_spaced_text(p, {m.xv + 2.0f, y}, Align2::left_centre(), "\u00d7 VIA", 8.8f, 1.6f, zv::kDim);
  paint_spaced_text(p, {m.xd + 2.0f, y}, Align2::left_centre(), "DESTINATION", 8.8f, 1.6f, zv::kDim);
  paint_spaced_text(p, {m.xa + 2.0f, y}, Align2::left_centre(), "DEPTH", 8.8f, 1.6f, zv::kDim);

  const float U = m.list_top;
  const float B = m.list_bottom;
  const Rect list_rect{inner.left - 4.0f, U, inner.right + 6.0f, B};
  if (const std::optional<Vec2> at = ui.pointer(); at && list_rect.contains(*at)) state.matrix_scroll -= ui.scroll_delta();
  const float max_scroll = zarv_matrix_scroll_max(rows.size(), B - U);
  const float scroll = std::isfinite(state.matrix_scroll) ? std::clamp(state.matrix_scroll, 0.0f, max_scroll) : 0.0f;
  // The clamped value is stored back, so scrolling past an end does not pile up, and a list that
  // lost rows cannot stay scrolled too far.
  state.matrix_scroll = scroll;

  if (rows.empty()) {
    text_at(p, {inner.left + 4.0f, U + 14.0f}, Align2::left_centre(),
          "No modulation yet. Add a row below, or drag a source onto a knob.", 11.0f, zv::kDim);
  } else if (B > U) {
    Ui list = ui.child(list_rect, "zarv_mx");
    // Starts a row early and lets the checks below decide. At a scroll of 70 that is row 1, which
    // lies wholly above the view and is skipped; row 2 starts 14 points above it and is drawn.
    const std::size_t first = static_cast<std::size_t>(std::max(0.0f, std::floor((scroll - kRowPitch) / kRowPitch)));
    for (std::size_t k = first; k < rows.size(); ++k) {
      const float t = U + kRowPitch * static_cast<float>(k) - scroll;
      if (t > B) break;
      if (t + kRowPitch < U) continue;
      zmod_matrix_row(editor, list, m, inner, live, rows[k], k, t, track);
    }
  }
  if (max_scroll > 0.0f) {
    const float v = B - U;
    const float th = zarv_matrix_thumb(rows.size(), v);
    // Maps the scroll range onto the thumb's free travel, v - th, so the thumb touches the bottom
    // exactly at max_scroll.
    const float top = U + (v - th) * scroll / max_scroll;
    p.rect_filled({inner.right + 3.0f, U, inner.right + 6.0f, B}, 2.0f, zv::kWell);
    p.rect_filled({inner.right + 3.0f, top, inner.right + 6.0f, top + th}, 2.0f, zv::kStrokeHovered);
  }
  const float sep = std::round(inner.bottom - 30.0f) + 0.5f;
  p.line_segment({inner.left, sep}, {inner.right, sep}, Stroke{1.0f, zv::kStroke});
  zmod_add_row(editor, ui, inner, live, track, snapshot);
}

void zarv_mod_view(EditorSurface& editor, Ui& ui, ZarvPanelState& state, const ZarvLive& live, const Rect& content,
                   std::string_view track, const PanelSnapshot& snapshot) {
  const ZarvModLayout l = zarv_mod_layout(content);
  zarv_envelope_editor(editor, ui, state, live, l.envelope, track, snapshot);
  zarv_lfo_editor(editor, ui, state, live, l.lfo, track, snapshot);
  zarv_mod_matrix(editor, ui, state, live, l.matrix, track, snapshot);
  // The layout sets l.strip only when strip_shown is true.
  if (l.strip_shown) {
    const Rect inner = paint_section_card(
        ui.painter(), l.strip, "",
        "SOURCES  \u00b7  LIVE  \u00b7  DRAG ONE ONTO A KNOB IN THE SYNTH VIEW, OR PICK IT IN A ROW", zv::kModBlue);
    zarv_source_chip(ui, state, live, {inner.left, inner.top - 2.0f, inner.right, inner.bottom}, kZarvStripSources);
  }
}

}  // namespace brovane
