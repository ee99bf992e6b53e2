/*
 * Draws the effects page: the 17 units as tiles in signal order, a card for the open unit, short
 * knob rows for other units that are on, and the output and voice settings. zarv_fx_view reads the
 * chain order once and hands that copy to its helpers, so a reorder sent during a frame shows in a
 * later one. Tiles and arrows change the order by sending the whole chain as a command, while
 * switches and knobs act on single parameter rows. The open and dragged units are kept in the
 * panel state between frames.
 */
#include "panels/devices/zarv/fx/zarv_fx_view.hpp"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/devices/zarv/zarv_params.hpp"
#include "panels/devices/zarv/zarv_kit.hpp"
#include "panels/devices/zarv/zarv_knob.hpp"
#include "panels/devices/zarv/zarv_widgets.hpp"
#include "panels/fx/generic_panel.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/colour_mix.hpp"

namespace brovane {

// The position in this table is the unit number used in the chain order and the panel state. The
// offset, counted from kFxFirstRow, is the row of the unit's on switch: delay is unit 7 and its
// switch is at 55. The word is also sent in the fx_order command and cut from parameter ids, so it
// is more than display text.
const std::array<ZarvFxUnit, 17> ZARV_FX_UNITS = {{
    {"dist", 0, "Drive into one of ten shapes, from soft tape to fold and bit crush"},
    {"filter", 8, "A post filter with its own drive: the classic sweep after the synth"},
    {"chorus", 14, "Detuned delayed copies, for width and shimmer"},
    {"phaser", 21, "Moving notches: the swirl"},
    {"flanger", 29, "A short swept comb: the jet"},
    {"eq", 36, "Low, mid and high shaping"},
    {"comp", 45, "Glue or squash; multiband for the big upward sound"},
    {"delay", 55, "Echoes in time with the song, ping-pong optional"},
    {"reverb", 66, "Room to hall to endless"},
    {"shimmer", 74, "A reverb that climbs: pitched-up feedback in the tail"},
    {"dimension", 86, "Wide, still stereo from short modulated delays"},
    {"shifter", 91, "Frequency shift or ring modulation: metallic and off the grid"},
    {"resonator", 98, "Tuned strings that ring along with the notes"},
    {"gate", 105, "Rhythmic chops from a pattern"},
    {"tape", 112, "Wow, flutter and saturation of an old machine"},
    {"wah", 115, "An envelope-following wah"},
    {"pump", 125, "Sidechain-style ducking in time, or from a real key"},
}};

namespace {

constexpr Rgba kDigits = Rgba::hex(0x2c454c);
constexpr std::size_t kUnits = 17;

std::size_t zfx_first(std::size_t u) { return zarv::kFxFirstRow + ZARV_FX_UNITS[u].offset; }
// One past the unit's last row. kFxUnitBounds has to stay in step with the offsets above, since
// controls and labels come from the rows in between.
std::size_t zfx_end(std::size_t u) { return zarv::kFxFirstRow + zarv::kFxUnitBounds[u + 1]; }
bool zfx_on(EditorSurface& editor, std::size_t u) { return get_zarv_param(editor, zfx_first(u)) > 0.5; }

void zfx_send(EditorSurface& editor, std::string_view track, const ZarvFxOrder& order) {
  editor.run_command("synth_patch", zarv_fx_order_args(track, order));
}

std::size_t zfx_position(const ZarvFxOrder& order, std::size_t u) {
  return static_cast<std::size_t>(std::find(order.begin(), order.end(), u) - order.begin());
}

// Draws the tiles and handles their gestures. A drag stores the unit it started on; while that is
// set, another tile under the pointer gets an outline, and a button release there sends the new
// order.
void zfx_tiles(EditorSurface& editor, Ui& ui, ZarvPanelState& state, const Rect& content, const ZarvFxTiles& grid,
               const ZarvFxOrder& order, std::size_t open, std::string_view track, std::string_view scope) {
  Painter& p = ui.painter();
  const bool released = ui.any_button_released();
  for (std::size_t j = 0; j < kUnits; ++j) {
    const std::size_t u = order[j];
    const Rect tile = zarv_fx_tile_in(content, grid, j);
    const float x = tile.left, y = tile.top;
    const bool on = zfx_on(editor, u);
    // The id is built from the unit and not from its place, so a tile keeps its identity when the
    // chain is reordered.
    const Response r = ui.interact(tile, ui.make_id("zarv_fxtile", scope, u), Sense::click_and_drag());
    if (r.drag_started) {
      state.fx_dragged_unit = static_cast<std::uint8_t>(u);
    } else if (state.fx_dragged_unit && *state.fx_dragged_unit != u) {
      const std::optional<Vec2> at = ui.pointer();
      if (at && tile.intersect(p.clip_rect()).contains(*at)) {
        p.rect_stroke(tile.expand(2.0f), 6.0f, Stroke{1.5f, zv::kAccent}, StrokeAlign::Outside);
        if (released) {
          if (const auto next = zarv_fx_drop_order(order, *state.fx_dragged_unit, u)) zfx_send(editor, track, *next);
        }
      }
    }
    const bool is_open = u == open;
    p.rect_filled(tile, 5.0f,
                  is_open ? at_alpha(zv::kAccent, 33) : (r.hovered ? zv::kBoxHovered : (on ? zv::kBox : zv::kWell)));
    p.rect_stroke(tile, 5.0f, Stroke{1.0f, is_open ? at_alpha(zv::kAccent, 204) : (on ? zv::kStrokeHovered : zv::kStroke)},
                  StrokeAlign::Inside);
    const Vec2 lamp{x + 12.0f, y + 13.0f};
    if (on) {
      p.circle_filled(lamp, 6.0f, at_alpha(zv::kAccent, 35));
      p.circle_filled(lamp, 3.2f, zv::kAccent);
    } else {
      p.circle_stroke(lamp, 3.2f, Stroke{1.2f, zv::kDim});
    }
    paint_spaced_text(p, {tile.right - 7.0f, y + 13.0f}, Align2::right_centre(), std::to_string(j + 1), 8.8f, 1.6f,
                      kDigits);
    label_elided(p, {x + 8.0f, y + 21.0f, tile.right - 4.0f, tile.bottom - 2.0f}, ZARV_FX_UNITS[u].word, 11.5f,
                 on ? zv::kText : zv::kDim);
    bool switch_unit = r.double_clicked;
    if (r.clicked) {
      const Vec2 at = r.pointer.value_or(tile.center());
      // The lamp's hit area is about 26 square around its centre at (12, 13), larger than the dot.
      // A click there switches the unit and opens it too; a single click elsewhere just opens it.
      if (at.x >= x - 1.0f && at.x <= x + 25.0f && at.y >= y && at.y <= y + 26.0f) switch_unit = true;
      state.fx_open_unit = static_cast<std::uint8_t>(u);
    }
    // One flag collects both ways of switching, so a double-click on the lamp toggles once in its
    // frame and not twice.
    if (switch_unit) set_zarv_param(editor, zfx_first(u), on ? 0.0 : 1.0);
    if (r.hovered) {
      ZarvText<160> tip;
      tip.add(ZARV_FX_UNITS[u].description)
          .add("\nClick to open \u00b7 click the lamp or double-click to switch \u00b7 drag to move");
      ui.tooltip(tip.view());
    }
    if (j % grid.cols < grid.cols - 1 && j + 1 < kUnits) {
      const float ax = tile.right + 5.5f;
      const float ay = tile.center().y;
      const Rgba fill = on ? at_alpha(zv::kAccent, 153) : kDigits;
      const std::array<MeshVertex, 3> tri = {{{{ax - 3.0f, ay - 4.0f}, fill}, {{ax + 1.5f, ay}, fill},
                                              {{ax - 3.0f, ay + 4.0f}, fill}}};
      const std::array<std::uint32_t, 3> idx = {0, 1, 2};
      p.mesh(tri, idx);
    }
  }
}

// Lays the knobs out in centred rows, sized by the height left below kt. For 7 knobs in a width of
// 520, floor(520 / 102) gives 5 a row and so 2 rows; a height of 200 then gives a knob size of 200
// / 2 - 44 = 56 and a row pitch of 102.
void zfx_knob_grid(EditorSurface& editor, Ui& ui, ZarvPanelState& state, const ZarvLive& live, const Rect& c, float kt,
                   std::span<const ZarvKnobEntry> knobs, Rgba colour, std::string_view track,
                   const PanelSnapshot& snapshot) {
  const std::size_t n = knobs.size();
  // An empty list has to leave here, as the clamp below needs an upper bound of at least 1.
  if (n == 0) return;
  const float fit = std::floor(c.width() / 102.0f);
  const std::size_t per_row = std::clamp<std::size_t>(fit >= 1.0f ? static_cast<std::size_t>(fit) : 1, 1, n);
  const std::size_t rows = (n + per_row - 1) / per_row;
  const float raw = (c.bottom - kt) / static_cast<float>(rows) - 44.0f;
  const float ks = std::isnan(raw) ? 30.0f : std::clamp(raw, 30.0f, 58.0f);
  const float rp = ks + 46.0f;
  float top = kt + std::max(0.0f, (c.bottom - kt - static_cast<float>(rows) * rp) / 2.0f);
  const float cx = c.center().x;
  for (std::size_t row = 0; row < rows; ++row, top += rp) {
    // Unclamped sizes overshoot the height by 2 a row, because 44 is subtracted but 46 added back;
    // the slack of 8 covers that for up to four rows. Rows reaching further are left out, as can
    // happen when the size is held at its minimum of 30.
    if (top + rp > c.bottom + 8.0f) break;
    const std::size_t from = row * per_row;
    const std::size_t count = std::min(per_row, n - from);
    const float pitch = std::min(c.width() / static_cast<float>(count), rp);
    for (std::size_t k = 0; k < count; ++k) {
      const ZarvKnobEntry& e = knobs[from + k];
      zarv_knob(editor, ui, state, live, cx - static_cast<float>(count) * pitch / 2.0f + (static_cast<float>(k) + 0.5f) * pitch,
                top + ks / 2.0f + 5.0f, ks, track, snapshot, e.row, e.label, colour);
    }
  }
}

void zfx_open_card(EditorSurface& editor, Ui& ui, ZarvPanelState& state, const ZarvLive& live, const Rect& card,
                   std::size_t o, const ZarvFxOrder& order, std::string_view track, const PanelSnapshot& snapshot) {
  Painter& p = ui.painter();
  const bool on = zfx_on(editor, o);
  const Rect c = paint_section_card(p, card, "", "", on ? zv::kAccent : zv::kDim);
  const float x0 = card.left;
  const float top = card.top;
  zarv_lamp(editor, ui, {x0 + 10.0f, top + 8.0f, x0 + 30.0f, top + 28.0f}, snapshot, zfx_first(o), zv::kAccent);
  const std::string_view word = ZARV_FX_UNITS[o].word;
  const Rect title = text_at(p, {x0 + 34.0f, top + 18.0f}, Align2::left_centre(), word, 16.0f, on ? zv::kText : zv::kSecondary);
  const std::size_t pos = zfx_position(order, o);
  paint_spaced_text(p, {title.right + 12.0f, top + 19.0f}, Align2::left_centre(), std::to_string(pos + 1) + " OF 17",
                    8.8f, 1.6f, zv::kDim);
  for (std::size_t i = 0; i < 2; ++i) {
    const float bx = card.right - 64.0f + 28.0f * static_cast<float>(i);
    const Response b = zarv_button(ui, {bx, top + 7.0f, bx + 24.0f, top + 29.0f}, ui.make_id("zarv_fxmove", i),
                                   i == 0 ? "\u2039" : "\u203a", false);
    if (b.hovered) ui.tooltip(i == 0 ? "Earlier in the chain" : "Later in the chain");
    // At either end of the chain the outward button stays visible but does nothing; the test also
    // keeps the swap inside the array.
    if (b.clicked && (i == 0 ? pos > 0 : pos + 1 < kUnits)) {
      ZarvFxOrder next = order;
      std::swap(next[pos], next[i == 0 ? pos - 1 : pos + 1]);
      zfx_send(editor, track, next);
    }
  }
  text_at(p, {c.left, c.top + 8.0f}, Align2::left_centre(), ZARV_FX_UNITS[o].description, 11.0f, zv::kSecondary);

  const float y = c.top + 34.0f;
  float x = c.left;
  ZarvKnobList knobs;
  // Starts past the unit's first two rows, the first being the switch already drawn as the lamp.
  // Latches and dropdowns are placed at once along one line, while the other kinds are collected,
  // up to the list's capacity, because their size depends on how many there are.
  for (std::size_t row = zfx_first(o) + 2; row < zfx_end(o); ++row) {
    const std::uint8_t kind = zarv::param_kind(row);
    const std::string_view label = fx_row_label(row);
    if (kind == 2) {
      const float w = 6.5f * static_cast<float>(label.size()) + 34.0f;
      zarv_latch(editor, ui, {x, y - 11.0f, x + w, y + 11.0f}, snapshot, row, label, zv::kAccent);
      x += w + 10.0f;
    } else if (kind == 3) {
      paint_spaced_text(p, {x, y}, Align2::left_centre(), label, 8.8f, 1.6f, zv::kDim);
      const float lw = measure_text(p, label, 9.0f) + 14.0f;
      zarv_dropdown(editor, ui, {x + lw, y - 11.0f, x + lw + 118.0f, y + 11.0f}, snapshot, row, zv::kText);
      x += lw + 130.0f;
    } else if (knobs.count < knobs.entries.size()) {
      knobs.entries[knobs.count++] = {row, label};
    }
  }
  zfx_knob_grid(editor, ui, state, live, c, y + 24.0f, knobs.view(), on ? zv::kAccent : zv::kDim, track, snapshot);
}

void zfx_also_on(EditorSurface& editor, Ui& ui, ZarvPanelState& state, const ZarvLive& live, const Rect& card,
                 std::span<const std::uint8_t> units, std::string_view track, const PanelSnapshot& snapshot) {
  Painter& p = ui.painter();
  const Rect c = paint_section_card(p, card, "", "ALSO ON  \u00b7  IN SIGNAL ORDER", zv::kAccent);
  const float fit = std::floor(c.height() / 74.0f);
  // One unit is shown even in a card lower than 74, and units beyond the last row that fits are
  // left out: a height of 230 shows the first three in signal order.
  const std::size_t rows = std::min(units.size(), fit >= 1.0f ? static_cast<std::size_t>(fit) : std::size_t{1});
  for (std::size_t r = 0; r < rows; ++r) {
    const std::size_t u = units[r];
    const float y = c.top + 74.0f * static_cast<float>(r);
    const Response name = ui.interact({c.left, y + 6.0f, c.left + 120.0f, y + 28.0f}, ui.make_id("zarv_fxov", u),
                                      Sense::clicks());
    text_at(p, {c.left, y + 17.0f}, Align2::left_centre(), ZARV_FX_UNITS[u].word, 13.0f,
            name.hovered ? zv::kLit : zv::kText);
    if (name.hovered) ui.tooltip("Open it above");
    if (name.clicked) state.fx_open_unit = static_cast<std::uint8_t>(u);
    // The knobs are cut to the width: 400 of room holds floor(400 / 78) = 5, spaced 78 apart and
    // centred.
    const ZarvKnobList knobs = unit_knob_rows(u, zfx_first(u) + 2, zfx_end(u));
    const float left = c.left + 130.0f;
    const float aw = c.right - left;
    const float most = std::floor(aw / 78.0f);
    const std::size_t count = std::min(knobs.count, most >= 1.0f ? static_cast<std::size_t>(most) : std::size_t{1});
    if (count > 0) {
      const float pitch = std::min(aw / static_cast<float>(count), 78.0f);
      const float cx = left + aw / 2.0f;
      for (std::size_t k = 0; k < count; ++k) {
        zarv_knob(editor, ui, state, live, cx - static_cast<float>(count) * pitch / 2.0f + (static_cast<float>(k) + 0.5f) * pitch,
                  y + 21.0f, 32.0f, track, snapshot, knobs.entries[k].row, knobs.entries[k].label, zv::kAccent);
      }
    }
    if (r + 1 < rows) {
      const float ly = std::round(y + 72.0f) + 0.5f;
      p.line_segment({c.left, ly}, {c.right, ly}, Stroke{1.0f, zv::kStroke});
    }
  }
}

void zfx_output(EditorSurface& editor, Ui& ui, ZarvPanelState& state, const ZarvLive& live, const Rect& card,
                std::string_view track, const PanelSnapshot& snapshot) {
  Painter& p = ui.painter();
  const Rect c = paint_section_card(p, card, "", "OUTPUT AND VOICE", zv::kLit);
  struct Knob {
    std::string_view label, id;
  };
  static constexpr std::array<std::array<Knob, 3>, 3> kGroups = {{
      {{{"LEVEL", "level_db"}, {"VELOCITY", "velocity_amp"}, {"MONO BELOW", "mono_below"}}},
      {{{"GLIDE", "glide_ms"}, {"PITCH", "pitch"}, {"FINE", "fine"}}},
      {{{"BEND", "bend_range"}, {"NOTE BEND", "mpe_bend_range"}, {"CHAOS RATE", "chaos_rate"}}},
  }};
  const float raw = (c.height() - 40.0f) / 3.0f;
  const float gp = std::isnan(raw) ? 80.0f : std::clamp(raw, 80.0f, 110.0f);
  const float pitch = std::min(c.width() / 3.0f, 86.0f);
  const float cx = c.center().x;
  for (std::size_t g = 0; g < kGroups.size(); ++g) {
    const float top = c.top + 2.0f + static_cast<float>(g) * gp;
    // The bottom 30 are kept for the voice count and latches, so a group that would reach into
    // them is dropped with those after it. At a height of 260 the pitch is held at 80, and the
    // third group, ending at 2 + 3 * 80 = 242, passes 230.
    if (top + gp > c.bottom - 30.0f) break;
    for (std::size_t k = 0; k < 3; ++k) {
      const auto row = zarv::param_index(kGroups[g][k].id);
      if (!row) continue;
      zarv_knob(editor, ui, state, live, cx - 1.5f * pitch + (static_cast<float>(k) + 0.5f) * pitch, top + 25.0f, 40.0f,
                track, snapshot, *row, kGroups[g][k].label, zv::kLit);
    }
  }
  const float yb = c.bottom - 24.0f;
  paint_spaced_text(p, {c.left, yb + 11.0f}, Align2::left_centre(), "VOICES", 8.8f, 1.6f, zv::kDim);
  if (const auto voices = zarv::param_index("voices")) {
    zarv_number_field(editor, ui, {c.left + 54.0f, yb, c.left + 98.0f, yb + 22.0f}, snapshot, *voices);
  }
  // Splits the space right of the voice field into two latches with 6 between them. At a width of
  // 300 each gets (300 - 108 - 6) / 2 = 93, covering 108 to 201 and 207 to 300.
  const float half = (c.right - (c.left + 108.0f) - 6.0f) / 2.0f;
  if (const auto legato = zarv::param_index("glide_legato")) {
    zarv_latch(editor, ui, {c.left + 108.0f, yb, c.left + 108.0f + half, yb + 22.0f}, snapshot, *legato, "LEGATO GLIDE",
               zv::kLit);
  }
  if (const auto clip = zarv::param_index("soft_clip")) {
    zarv_latch(editor, ui, {c.left + 114.0f + half, yb, c.left + 114.0f + 2.0f * half, yb + 22.0f}, snapshot, *clip,
               "SOFT CLIP", zv::kLit);
  }
}

}  // namespace

// Moves the dragged unit to the place the target had, shifting the units between. From 0, 1, 2, 3
// a drop of 0 on 2 gives 1, 2, 0, 3, and a drop of 3 on 1 gives 0, 3, 1, 2. A drop on itself or a
// unit number of 17 or more gives nothing. The order must hold each unit exactly once, as rest has
// room for just 16.
std::optional<ZarvFxOrder> zarv_fx_drop_order(const ZarvFxOrder& order, std::size_t dragged, std::size_t target) {
  if (dragged == target || dragged >= kUnits || target >= kUnits) return std::nullopt;
  const std::size_t from = zfx_position(order, dragged);
  const std::size_t to = zfx_position(order, target);
  std::array<std::uint8_t, kUnits - 1> rest{};
  std::size_t n = 0;
  for (const std::uint8_t u : order) {
    if (u != dragged) rest[n++] = u;
  }
  const auto i = static_cast<std::size_t>(std::find(rest.begin(), rest.end(), target) - rest.begin());
  // Taking the dragged unit out shifts later ones down by one, so a rightward move inserts after
  // the target and a leftward one before it.
  const std::size_t at = from < to ? i + 1 : i;
  ZarvFxOrder out{};
  std::size_t k = 0;
  for (std::size_t j = 0; j < rest.size(); ++j) {
    if (j == at) out[k++] = static_cast<std::uint8_t>(dragged);
    out[k++] = rest[j];
  }
  // When a unit is dropped on the last one, at is 16 and the loop ends before reaching it, so the
  // unit is appended here.
  if (k < kUnits) out[k] = static_cast<std::uint8_t>(dragged);
  return out;
}

nlohmann::json zarv_fx_order_args(std::string_view track, const ZarvFxOrder& order) {
  nlohmann::json words = nlohmann::json::array();
  for (const std::uint8_t u : order) words.push_back(std::string(ZARV_FX_UNITS[u].word));
  nlohmann::json args = nlohmann::json::object();
  args["track"] = std::string(track);
  args["fx_order"] = std::move(words);
  return args;
}

// Cuts the parts of an id that the unit's card already tells: with the word delay, an id
// fx_delay_time becomes delay_time, then _time, then time. The test for an empty word is needed
// because every id starts with it and the loop would not end.
std::string fx_knob_label(std::string_view id, std::string_view word) {
  while (id.starts_with("fx_")) id.remove_prefix(3);
  while (!word.empty() && id.starts_with(word)) id.remove_prefix(word.size());
  while (id.starts_with("_")) id.remove_prefix(1);
  return generic_knob_label(id);
}

// Labels are made once, on the first call, and returned as views into that static array, so
// callers may keep them. Rows that belong to no unit, or lie outside the effects block, give an
// empty label.
std::string_view fx_row_label(std::size_t row) {
  constexpr std::size_t kRows = zarv::kParamCount - zarv::kFxFirstRow;
  static const std::array<std::string, kRows> labels = [] {
    std::array<std::string, kRows> out;
    for (std::size_t u = 0; u < kUnits; ++u) {
      for (std::size_t r = zfx_first(u); r < zfx_end(u); ++r) {
        out[r - zarv::kFxFirstRow] = fx_knob_label(zarv::param_rows()[r].id, ZARV_FX_UNITS[u].word);
      }
    }
    return out;
  }();
  if (row < zarv::kFxFirstRow || row - zarv::kFxFirstRow >= labels.size()) return {};
  return labels[row - zarv::kFxFirstRow];
}

// Collects the kind 0 rows of one unit, in row order. The range is cut to the unit's own rows, so
// a wider one cannot bring in another unit's knobs, and rows past the list's capacity are dropped.
ZarvKnobList unit_knob_rows(std::size_t unit, std::size_t first, std::size_t end) {
  ZarvKnobList out;
  if (unit >= kUnits) return out;
  for (std::size_t row = std::max(first, zfx_first(unit)); row < std::min(end, zfx_end(unit)); ++row) {
    if (zarv::param_kind(row) == 0 && out.count < out.entries.size()) out.entries[out.count++] = {row, fx_row_label(row)};
  }
  return out;
}

// One row of 17 tiles needs a width of 17 * 74 = 1258. Below that the tiles go in rows of nine and
// eight, and the card grows by 50, the row step used in zarv_fx_tile_in.
ZarvFxTiles zarv_fx_tiles(float width) {
  ZarvFxTiles t;
  t.wide = width / 17.0f >= 74.0f;
  t.cols = t.wide ? 17 : 9;
  t.card_height = t.wide ? 80.0f : 130.0f;
  return t;
}

// Tiles share the width left after gaps of 10, which hold the arrows. Nine columns in a width of
// 1000 give (1000 - 80) / 9, about 102.2, so index 10 sits 112.2 from the left and 50 down.
Rect zarv_fx_tile_in(const Rect& content, const ZarvFxTiles& grid, std::size_t j) {
  const float tw = (content.width() - 10.0f * static_cast<float>(grid.cols - 1)) / static_cast<float>(grid.cols);
  const float x = content.left + static_cast<float>(j % grid.cols) * (tw + 10.0f);
  const float y = content.top + static_cast<float>(j / grid.cols) * 50.0f;
  return {x, y, x + tw, y + 42.0f};
}

// Works out a tile from the view rectangle without painting. It builds the same tile card as
// zarv_fx_view, so the two have to change together.
Rect zarv_fx_tile(const Rect& rect, std::size_t j) {
  const ZarvFxTiles grid = zarv_fx_tiles(rect.width());
  return zarv_fx_tile_in(zarv_section_content({rect.left, rect.top, rect.right, rect.top + grid.card_height}), grid, j);
}

void zarv_fx_view(EditorSurface& editor, Ui& ui, ZarvPanelState& state, const ZarvLive& live, const Rect& rect,
                  std::string_view track, const PanelSnapshot& snapshot) {
  const ZarvFxOrder order = zarv_fx_chain_order(editor);
  std::size_t count = 0;
  std::optional<std::size_t> first_on;
  for (const std::uint8_t u : order) {
    if (!zfx_on(editor, u)) continue;
    ++count;
    if (!first_on) first_on = u;
  }
  const float w = rect.width();
  const ZarvFxTiles grid = zarv_fx_tiles(w);
  const Rect tile_card{rect.left, rect.top, rect.right, rect.top + grid.card_height};
  ZarvLine note;
  note.add("EFFECTS  \u00b7  ").add(count).add(" ON  \u00b7  THE SIGNAL RUNS LEFT TO RIGHT  \u00b7  DRAG A TILE TO MOVE IT");
  const Rect content = paint_section_card(ui.painter(), tile_card, "04", note.view(), zv::kAccent);
  // A stored unit wins even when it is off. Without a valid one, the first unit that is on in
  // signal order opens, and with none on, unit 8, the reverb.
  const std::size_t open =
      state.fx_open_unit && *state.fx_open_unit < kUnits ? *state.fx_open_unit : first_on.value_or(8);
  zfx_tiles(editor, ui, state, content, grid, order, open, track, snapshot.scope);

  std::array<std::uint8_t, kUnits> also{};
  std::size_t also_n = 0;
  for (const std::uint8_t u : order) {
    if (u != open && zfx_on(editor, u)) also[also_n++] = u;
  }
  const float top = tile_card.bottom + 10.0f;
  const float side = std::clamp(0.3f * w, 260.0f, 380.0f);
  const float avail = rect.bottom - top;
  // With nothing else on, the open card takes the full height. Otherwise it gets 46 percent, held
  // within 220 to 330: of 600 it takes 276 and leaves 324 for the other units, while of 300 it
  // takes 220 and the 80 left are too few for a second card.
  const float h = also_n == 0 ? avail : std::min(avail, std::clamp(0.46f * avail, 220.0f, 330.0f));
  const Rect open_card{rect.left, top, rect.left + w - side - 10.0f, top + h};
  zfx_open_card(editor, ui, state, live, open_card, open, order, track, snapshot);
  if (also_n > 0 && avail - h > 120.0f) {
    zfx_also_on(editor, ui, state, live, {rect.left, open_card.bottom + 10.0f, open_card.right, rect.bottom},
                std::span<const std::uint8_t>(also.data(), also_n), track, snapshot);
  }
  zfx_output(editor, ui, state, live, {open_card.right + 10.0f, top, rect.right, rect.bottom}, track, snapshot);
}

}  // namespace brovane
