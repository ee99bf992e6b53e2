/*
 * Draws the panel's clickable controls in immediate mode: a call registers a hit area with the Ui,
 * picks colours from the answer, paints, and returns the result, so no control keeps state of its
 * own here. Both public buttons go through one painter and differ only in how they form their
 * widget id. Buttons and tabs report a click and leave acting on it to the caller, while the knob
 * works on the editor's parameter itself.
 */
#include "panels/devices/dolvek/dolvek_controls.hpp"

#include <array>
#include <cmath>

#include "engine/builtin_spec.hpp"
#include "panels/devices/dolvek/dolvek_painters.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "panels/widgets/links.hpp"
#include "panels/widgets/param_drag.hpp"
#include "panels/widgets/param_knob.hpp"
#include "panels/widgets/param_widgets.hpp"
#include "panels/widgets/unit_kind.hpp"

namespace brovane {

namespace {

// A disabled button registers for hover only, and its look is never lit, so it does not brighten
// under the pointer.
Response controls_paint_button(Ui& ui, const Rect& rect, WidgetId wid, std::string_view label, bool accented,
                               bool enabled) {
  const Response r = ui.interact(rect, wid, enabled ? Sense::clicks() : Sense::hover());
  const DolvekButtonLook look = dolvek_button_look(accented, enabled, enabled && (r.hovered || r.pressed));
  Painter& p = ui.painter();
  if (look.fill.a != 0) p.rect_filled(rect, 2.0f, look.fill);
  p.rect_stroke(rect, 2.0f, Stroke{1.0f, look.border}, StrokeAlign::Inside);
  paint_dolvek_text(p, rect.center(), Align2::centre_centre(), label, accented ? 11.5f : 10.5f, look.label);
  // Clearing both click flags lets a caller test clicked without checking enabled again; hovered
  // still passes through, for a tooltip.
  if (!enabled) {
    Response quiet = r;
    quiet.clicked = false;
    quiet.double_clicked = false;
    return quiet;
  }
  return r;
}

}  // namespace

// Disabled is tested first and so wins over accented. Lighting an accented button raises its fill
// alpha from 10 to 25 and its border from 140 to 216 and keeps the label; lighting a plain one
// also lifts the label from kMuted to kText.
DolvekButtonLook dolvek_button_look(bool accented, bool enabled, bool lit) {
  if (!enabled) return {Rgba::transparent(), dv::kDivider, dv::kDimCaption};
  if (accented) {
    return lit ? DolvekButtonLook{at_alpha(dv::kAccent, 25), at_alpha(dv::kAccent, 216), dv::kAccent}
               : DolvekButtonLook{at_alpha(dv::kAccent, 10), at_alpha(dv::kAccent, 140), dv::kAccent};
  }
  return lit ? DolvekButtonLook{at_alpha(dv::kText, 7), dv::kButtonBorder, dv::kText}
             : DolvekButtonLook{Rgba::transparent(), dv::kDivider, dv::kMuted};
}

Response dolvek_text_button(Ui& ui, const Rect& rect, std::string_view id, std::string_view label, bool accented,
                            bool enabled) {
  return controls_paint_button(ui, rect, ui.make_id(id), label, accented, enabled);
}

// The number is part of the widget id, so a list of buttons can share one id string as long as the
// numbers differ.
Response dolvek_row_button(Ui& ui, const Rect& rect, std::string_view id, std::size_t number, std::string_view label,
                           bool accented, bool enabled) {
  return controls_paint_button(ui, rect, ui.make_id(id, static_cast<std::uint64_t>(number)), label, accented,
                               enabled);
}

DolvekTabsResult dolvek_tabs(Ui& ui, const Rect& rect, std::string_view id, std::span<const std::string_view> options,
                             std::size_t selected, bool enabled) {
  Painter& p = ui.painter();
  // The half offset centres the one-unit line between whole coordinates: a bottom of 100 gives
  // 99.5, which covers 99 to 100.
  const float line_y = std::round(rect.bottom - 1.0f) + 0.5f;
  p.line_segment({rect.left, line_y}, {rect.right, line_y}, Stroke{1.0f, dv::kDivider});
  // Counting an empty list as one cell avoids a division by zero; the loop below then adds no
  // tabs.
  const std::size_t n = options.empty() ? 1 : options.size();
  const float cell = (rect.right - rect.left) / static_cast<float>(n);
  DolvekTabsResult result{false, selected};
  for (std::size_t i = 0; i < options.size(); ++i) {
    // Both edges come from the index, not from a running sum, so a cell's right edge is the same
    // value as the next cell's left edge.
    const Rect c{rect.left + static_cast<float>(i) * cell, rect.top, rect.left + static_cast<float>(i + 1) * cell,
                 rect.bottom};
    const Response r = ui.interact(c, ui.make_id(id, static_cast<std::uint64_t>(i)),
                                   enabled ? Sense::clicks() : Sense::hover());
    const bool chosen = enabled && i == selected;
    const Rgba colour = !enabled ? dv::kDimCaption : chosen ? dv::kText : r.hovered ? dv::kMuted : dv::kCaption;
    paint_dolvek_text(p, {(c.left + c.right) / 2.0f, (rect.top + rect.bottom) / 2.0f - 1.0f}, Align2::centre_centre(),
                      options[i], 11.0f, colour);
    if (chosen) {
      p.line_segment({c.left + 6.0f, rect.bottom - 1.0f}, {c.right - 6.0f, rect.bottom - 1.0f},
                     Stroke{1.0f, dv::kAccent});
    }
    // A click on the chosen tab is not a change, so callers can run a command on changed without
    // repeating the current choice.
    if (enabled && r.clicked && i != selected) result = {true, i};
  }
  return result;
}

void dolvek_knob(EditorSurface& editor, Ui& ui, float x, float y, float size, std::string_view param_id,
                 std::string_view label) {
  const BuiltinSpec* spec = find_builtin_spec(editor.plugin_id());
  if (spec == nullptr) return;
  const ParamSpec* row = nullptr;
  for (const ParamSpec& r : spec->params) {
    if (r.id == param_id) {
      row = &r;
      break;
    }
  }
  if (row == nullptr) return;
  const WidgetId wid = ui.make_id("plugin", "dm_knob", param_id);
  const Response resp = ui.interact(Rect::from_center_size({x, y}, {size, size}), wid, Sense::click_and_drag());
  // Read ahead of param_drag, so the double-click test below compares the value from before this
  // call's drag handling.
  const double before = editor.get_param(param_id);
  const double shown = param_drag(editor, ui, resp, param_id, NormDrag{row});
  // The tolerance skips a parameter write when the knob already stands at its default. The value
  // painted below is still the one param_drag returned.
  if (resp.double_clicked && std::fabs(before - row->default_value) > 1e-9) {
    nlohmann::json reset = nlohmann::json::object();
    reset[std::string(param_id)] = row->default_value;
    set_params_json(editor, reset, false);
  }
  // The ring fills from zero when the range crosses it, so -12 to 12 grows both ways from the
  // place of 0; a range of 0 to 10 fills from its start.
  const double origin = row->min < 0.0 && row->max > 0.0 ? value_to_norm(*row, 0.0) : 0.0;
  const double position = value_to_norm(*row, shown);
  const bool active = resp.hovered || resp.dragged;
  Painter& p = ui.painter();
  paint_knob_ring(p, {x, y}, size, position, origin, active);
  const Rgba value_colour = active                                               ? Rgba::hex(0xFFFFFF)
                            : std::fabs(shown - row->default_value) > 1e-6 ? dv::kText
                                                                            : dv::kMuted;
  paint_dolvek_text(p, {x, y + size / 2.0f + 9.0f}, Align2::centre_centre(), knob_value_text(*row, shown, {}), 9.5f,
                    value_colour);
  paint_caption(p, {x, y + size / 2.0f + 23.0f}, Align2::centre_centre(), label, active ? dv::kMuted : dv::kCaption);
  if (resp.hovered) {
    std::string tip(row->help);
    tip += '\n';
    tip += kKnobHint;
    ui.tooltip(tip);
  }
}

// The word is copied into the state before the dialog is requested, so it outlives the caller's
// view.
void pick_nam_file(EditorSurface& editor, DolvekPanelState& state, std::string_view instrument) {
  state.picker_instrument = std::string(instrument);
  static constexpr std::array<std::string_view, 1> kNamExtensions = {"nam"};
  request_file_picker(editor, "dv_pick_nam", "Load a NAM capture", "NAM capture", kNamExtensions);
}

}  // namespace brovane
