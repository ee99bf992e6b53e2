/*
 * Lays out and runs the bus compressor's panel: a gain reduction meter over a level history with a
 * draggable threshold line, two side knobs, a key row, and stepped choices for ratio, attack and
 * release. Values are read from the editor on each call and changes go back through it, so the
 * panel keeps no values of its own. areas_of does the geometry for both buscomp_panel and
 * buscomp_layout, which lets the latter report the rectangles without drawing the panel. Areas
 * that do not fit stay empty and their contents are left out.
 */
#include "panels/devices/dynamics/buscomp_panel.hpp"

#include <string_view>

#include <nlohmann/json.hpp>

#include "panels/devices/dynamics/classic_layout.hpp"
#include "panels/fx/dynamics/fx_shared.hpp"
#include "panels/fx/dynamics/key_strip.hpp"
#include "panels/fx/dynamics/level_history.hpp"
#include "panels/kit/frames.hpp"
#include "panels/kit/text.hpp"
#include "panels/kit/value_text.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "panels/widgets/param_drag.hpp"
#include "panels/widgets/param_knob.hpp"
#include "panels/widgets/param_widgets.hpp"

namespace brovane {

namespace {

// The labels pair with kBusRatios, kBusAttacks and kBusReleases by index, because a picked cell is
// used directly as an index there. Adding or moving a label means changing the matching table too.
constexpr std::array<std::string_view, 3> kRatioCells = {"2", "4", "10"};
constexpr std::array<std::string_view, 6> kAttackCells = {".1", ".3", "1", "3", "10", "30"};
constexpr std::array<std::string_view, 5> kReleaseCells = {".1", ".3", ".6", "1.2", "Auto"};

// The graph area above the key row (the classic columns work on it).
PanelLayout raised(const PanelLayout& l) {
  PanelLayout out = l;
  // Makes room for the key row, 22 high, and a gap of 8 above it.
  out.graph.bottom -= 30.0f;
  return out;
}

struct Areas {
  ClassicColumns cols;
  Rect history;
  Rect plot;
  Rect key_row;
};

// Takes the layout before raised() but columns computed after it: the key row hangs from the full
// graph's bottom edge, while the columns must end above it. Passing a raised layout would push the
// key row up into the columns.
Areas areas_of(const PanelLayout& l, const ClassicColumns& cols) {
  Areas a;
  a.cols = cols;
  const float face = classic_meter_face(cols.middle);
  const Rect below{cols.middle.left, cols.middle.top + face + 6.0f, cols.middle.right, cols.middle.bottom};
  if (!cols.middle.is_empty() && !below.is_empty()) a.history = below;
  // The plot is the history without its top 21 units. When the history is empty the test below
  // leaves the plot empty as well.
  const Rect plot{a.history.left, a.history.top + 21.0f, a.history.right, a.history.bottom};
  if (!a.history.is_empty() && !plot.is_empty()) a.plot = plot;
  const Rect key{l.graph.left, l.graph.bottom - 22.0f, l.graph.right, l.graph.bottom};
  if (!l.graph.is_empty() && !key.is_empty()) a.key_row = key;
  return a;
}

}  // namespace

// Follows the same steps as buscomp_panel with a blank painter. Its columns come from
// classic_columns where the panel uses classic_layout, so those two have to agree for the
// rectangles to match the screen.
BusCompLayout buscomp_layout(const Rect& panel) {
  Painter none;
  const PanelLayout l = fx_panel_layout(none, panel, 1);
  const Areas a = areas_of(l, classic_columns(raised(l)));
  return {a.history, a.plot, a.key_row};
}

float buscomp_threshold_y(const Rect& plot, double threshold_db) {
  // kBusFloorDb lies on the bottom edge and kBusFloorDb + kBusSpanDb on the top; a threshold
  // halfway between lands at half the height. Nothing is clamped, so values outside the span fall
  // outside the plot.
  return plot.bottom - plot.height() * static_cast<float>(threshold_db - kBusFloorDb) / kBusSpanDb;
}

std::size_t buscomp_release_cell(double release_s, double auto_release) {
  // Auto wins over any stored release time, which may still hold an earlier choice.
  if (auto_release > 0.5) return kBusAutoCell;
  return nearest_log_step(kBusReleases, release_s);
}

void buscomp_panel(const FxPanelContext& ctx, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
                   const MeterTap* tap) {
  if (rect.is_empty() || ctx.ctx == nullptr) return;
  EditorSurface& editor = *ctx.ctx;
  Painter& p = ui.painter();
  const bool lit = ctx.live && !snapshot.dimmed;
  const Rgba accent = snapshot.dimmed ? kClassicGrey : kBusCompAccent;
  const bool key = snapshot.sidechain_source.has_value();
  // Goes into the widget ids, so that panels with different scopes do not share drag or click
  // state.
  const std::string_view salt = snapshot.scope;

  const PanelLayout l = fx_panel_layout(p, rect, 1);
  const ClassicColumns cols = classic_layout(p, raised(l));
  const Areas a = areas_of(l, cols);

  // Meter, history and its threshold line.
  std::optional<MeterTag> tag;
  if (key) tag = MeterTag{"KEYED", kKeyColour};
  classic_meter(p, cols.middle, "GAIN REDUCTION", tap_readout(tap, 0), 12.0f, lit, tag);
  if (!a.history.is_empty()) level_history(p, a.history, tap, kBusFloorDb, key);
  if (!a.plot.is_empty()) {
    const Rect& plot = a.plot;
    const double threshold = editor.get_param("threshold_db");
    // The position comes from the value read before the drag is handled, since the grab strip
    // around the line, 6 units to either side, needs it first. The label further down uses the
    // value param_drag returns.
    const float y = buscomp_threshold_y(plot, threshold);
    const Response r =
        ui.interact({plot.left, y - 6.0f, plot.right, y + 6.0f}, ui.make_id("grab", salt, "bus_thr"), Sense::drags());
    // The axis has the same ends and height as buscomp_threshold_y, so the line keeps pace with
    // the pointer. Changing one mapping without the other would make them drift apart.
    const double shown = param_drag(editor, ui, r, "threshold_db",
                                    ValueAxisDrag{kBusFloorDb + kBusSpanDb, kBusFloorDb, plot.height(), 0.25});
    const bool active = r.hovered || r.dragged;
    if (active) ui.set_cursor(CursorShape::ResizeVertical);
    // The line and its label cover the full history width, beyond the control's own strip height,
    // so they are clipped just inside the history's border.
    Painter hp = p.with_clip(a.history.shrink(1.0f));
    const Stroke s = active ? Stroke{1.5f, accent} : Stroke{1.0f, at_alpha(accent, 204)};
    hp.dashed_line({a.history.left, y}, {a.history.right, y}, s, 4.0f, 3.0f);
    mono_text(hp, {a.history.left + 8.0f, y - 7.0f}, Align2::left_centre(),
              format_value_by_kind(UnitKind::Db, shown), 9.0f, accent);
  }

  classic_side_knob(editor, ui, cols.left, cols.knob, "threshold_db", "THRESHOLD", "HOW MUCH", accent);
  classic_side_knob(editor, ui, cols.right, cols.knob, "makeup_db", "MAKE-UP", "LEVEL OUT", accent);

  // Key row.
  const Rect& g = l.graph;
  if (!a.key_row.is_empty()) {
    const Rect& row = a.key_row;
    const float m = row.center().y;
    // Keeps space on the right for the fields: 120 for the filter alone in the wide layout, 196 in
    // the narrow one, where the mix field sits here as well.
    const Rect strip{g.left, row.top, g.right - (l.wide ? 120.0f : 196.0f), row.bottom};
    if (!strip.is_empty()) sidechain_key_strip(editor, ui, strip, key, false);
    if (l.wide) {
      Rect hpf{g.right - 56.0f, row.top, g.right, row.bottom};
      param_field(editor, ui, hpf, "sc_hpf_hz", "", UnitKind::Hz);
      label_at(p, g.right - 62.0f, m, Align2::right_centre(), "SC HPF", fx_colour::kCaption);
    } else {
      Rect mix{g.right - 52.0f, row.top, g.right, row.bottom};
      param_field(editor, ui, mix, "mix", "", UnitKind::Percent);
      const Rect mix_caption = label_at(p, g.right - 57.0f, m, Align2::right_centre(), "MIX", fx_colour::kCaption);
      // The filter field is placed to the left of the measured MIX caption, so the two do not
      // collide if that text changes width.
      const float hpf_right = mix_caption.left - 10.0f;
      Rect hpf{hpf_right - 56.0f, row.top, hpf_right, row.bottom};
      param_field(editor, ui, hpf, "sc_hpf_hz", "", UnitKind::Hz);
      label_at(p, hpf_right - 61.0f, m, Align2::right_centre(), "SC HPF", fx_colour::kCaption);
    }
  }

  // Stepped choices and the mix knob.
  const Rect& k = l.band;
  // Comes after the key row, so a panel without a control band still shows its meter, history and
  // key controls.
  if (k.is_empty()) return;
  const float d = l.knob_size;
  const float cell = l.wide ? 34.0f : 26.0f;
  const float gap = l.wide ? 16.0f : 10.0f;
  // The rows are chained, each starting a gap after the one before. In the wide layout they are 3
  // * 34 = 102, 6 * 34 = 204 and 5 * 34 + 14 = 184 units across; in the narrow one 78, 156 and
  // 144.
  const Rect ratio = classic_row_control(l, k.left + 10.0f, 3.0f * cell);
  const Rect attack = classic_row_control(l, ratio.right + gap, 6.0f * cell);
  const Rect release = classic_row_control(l, attack.right + gap, 5.0f * cell + 14.0f);
  // A ratio between the steps still lights one cell, but the parameter keeps its exact value until
  // a cell is picked.
  if (const auto pick = classic_choice(ui, ratio, ui.make_id("seg", salt, "bus_ratio"), kRatioCells,
                                       nearest_log_step(kBusRatios, editor.get_param("ratio")), accent, "RATIO")) {
    set_params_json(editor, nlohmann::json{{"ratio", kBusRatios[*pick]}}, false);
  }
  if (const auto pick = classic_choice(ui, attack, ui.make_id("seg", salt, "bus_att"), kAttackCells,
                                       nearest_log_step(kBusAttacks, editor.get_param("attack_ms")), accent,
                                       "ATTACK ms")) {
    set_params_json(editor, nlohmann::json{{"attack_ms", kBusAttacks[*pick]}}, false);
  }
  const std::size_t rel = buscomp_release_cell(editor.get_param("release_s"), editor.get_param("auto_release"));
  if (const auto pick =
          classic_choice(ui, release, ui.make_id("seg", salt, "bus_rel"), kReleaseCells, rel, accent, "RELEASE s")) {
    // Tested before kBusReleases is indexed, as Auto is not a time. Choosing it leaves release_s
    // alone, so the earlier time is kept.
    if (*pick == kBusAutoCell) {
      set_params_json(editor, nlohmann::json{{"auto_release", 1.0}}, false);
    } else {
      // Both values go in one call: with release_s alone, auto_release would stay on and
      // buscomp_release_cell would keep showing Auto.
      set_params_json(editor, nlohmann::json{{"auto_release", 0.0}, {"release_s", kBusReleases[*pick]}}, false);
    }
  }
  // The knob is centred in what is left of the band and needs more than 10 units there. With the
  // release row ending at 500 and the band at 600, its centre is (506 + 596) / 2 = 551. The narrow
  // layout has the mix field in the key row instead.
  if (l.wide && k.right - 4.0f > release.right + 6.0f) {
    param_knob(editor, ui, (release.right + 6.0f + k.right - 4.0f) / 2.0f, k.top + 10.0f + d / 2.0f, d, "mix", "MIX",
               accent);
  }
}

}  // namespace brovane
