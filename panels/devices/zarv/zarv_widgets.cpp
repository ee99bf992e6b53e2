/*
 * Each widget turns a table row into its ParamSpec, draws the parameter's current value and writes
 * a change back under the spec's id. Number and percent fields share zwidget_field, where drags go
 * through param_drag; clicks, picks and double-click resets go through set_zarv_param. A row past
 * the end of the table has no spec: it reads as 0 and writes nothing. Widget ids join a kind, the
 * snapshot's scope and the row, so different kinds of widget can show one row without sharing an
 * id.
 */
#include "panels/devices/zarv/zarv_widgets.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/devices/zarv/zarv_params.hpp"
#include "panels/devices/zarv/zarv_kit.hpp"
#include "panels/kit/number_text.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/param_drag.hpp"
#include "panels/widgets/param_widgets.hpp"

namespace brovane {

namespace {

// The bounds check for the whole set of widgets: callers must test for null before using the
// result.
const ParamSpec* zwidget_row(std::size_t row) {
  const auto rows = zarv::param_rows();
  return row < rows.size() ? &rows[row] : nullptr;
}

// Vertical drag: down lowers; `points` for one `span`, `fine_points` with Shift.
struct ZarvFieldDrag {
  double span = 1.0;
  float points = 110.0f;
  float fine_points = 400.0f;
  bool integer = false;
  double operator()(const DragContext&, double start, float, float dy, bool shift) const {
    // Dragging up makes dy negative and so raises the value. With a span of 48 over 110 points, 11
    // points up adds 4.8, or 5 once rounded from a whole start; with Shift at 400 points it adds
    // 1.32, rounded to 1.
    const double v = start - static_cast<double>(dy) / (shift ? fine_points : points) * span;
    return integer ? std::round(v) : v;
  }
};

void zwidget_box(Painter& p, const Rect& rect, bool hot, bool border_follows) {
  // The fill reacts to the pointer in both kinds of field, the border just in the number field.
  p.rect_filled(rect, 4.0f, hot ? zv::kBoxHovered : zv::kWell);
  p.rect_stroke(rect, 4.0f, Stroke{1.0f, hot && border_follows ? zv::kStrokeHovered : zv::kStroke}, StrokeAlign::Inside);
}

Response zwidget_field(EditorSurface& editor, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot, std::size_t row,
                       bool percent) {
  const ParamSpec* spec = zwidget_row(row);
  // The area is registered before the row is checked, so an unknown row still returns a real
  // response but draws nothing.
  const Response r = ui.interact(rect, ui.make_id(percent ? "zpct" : "znum", snapshot.scope, row), Sense::click_and_drag());
  if (spec == nullptr) return r;
  const bool integer = !percent && zarv_integer_row(row);
  // A percent field takes its row to run from 0 to 1 and drags over a span of 1 whatever the spec
  // says; a number field covers the row's full range.
  const ZarvFieldDrag map = percent ? ZarvFieldDrag{1.0, 150.0f, 600.0f, false}
                                    : ZarvFieldDrag{spec->max - spec->min, 110.0f, 400.0f, integer};
  const double shown = param_drag(editor, ui, r, spec->id, map);
  // The shown value was taken before this reset, so the default appears from the next frame on.
  if (r.double_clicked) set_zarv_param(editor, row, spec->default_value);
  const bool hot = r.hovered || r.dragged;
  Painter& p = ui.painter();
  zwidget_box(p, rect, hot, !percent);
  if (percent) {
    std::string text;
    append_fixed(text, shown * 100.0, 0);
    mono_text(p, rect.center(), Align2::centre_centre(), text + "%", 10.0f, zv::kText);
    if (r.hovered) ui.tooltip(std::string(spec->help) + "\nDrag up/down \u00b7 double-click to reset");
  } else {
    // The same test as in zarv_number_text, so the text is dimmed exactly when it reads "0".
    const bool zero = !(std::abs(shown) >= 0.5);
    mono_text(p, rect.center(), Align2::centre_centre(), zarv_number_text(row, shown), 10.0f,
              zero ? zv::kDim : zv::kText);
    if (r.hovered) {
      ui.tooltip(std::string(spec->help) + "\nDrag up/down \u00b7 Shift for fine \u00b7 double-click to reset");
    }
  }
  return r;
}

}  // namespace

double get_zarv_param(EditorSurface& editor, std::size_t row) {
  const ParamSpec* spec = zwidget_row(row);
  return spec != nullptr ? editor.get_param(spec->id) : 0.0;
}

void set_zarv_param(EditorSurface& editor, std::size_t row, double value) {
  const ParamSpec* spec = zwidget_row(row);
  if (spec == nullptr) return;
  nlohmann::json edit = nlohmann::json::object();
  // JSON has no way to write NaN or infinity, so such a value is sent as null.
  edit[std::string(spec->id)] = std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(nullptr);
  set_params_json(editor, edit, false);
}

bool zarv_integer_row(std::size_t row) {
  const ParamSpec* spec = zwidget_row(row);
  if (spec == nullptr) return false;
  // The unit text decides both whether a drag moves in whole steps and how the number is written.
  const std::string_view u = spec->unit;
  return u == "bool" || u == "enum" || u == "slot" || u == "steps" || u == "voices" || u == "oct";
}

std::string zarv_number_text(std::size_t row, double value) {
  // Written as a negation so that NaN also gives "0". Small values lose their sign here: 0.4 and
  // -0.4 both read "0", while 0.5 in a whole-number row rounds to "+1".
  if (!(std::abs(value) >= 0.5)) return "0";
  std::string out;
  if (zarv_integer_row(row)) {
    append_integer(out, static_cast<std::int64_t>(std::round(value)), true);
  } else {
    append_fixed_signed(out, value, 0);
  }
  return out;
}

Response zarv_number_field(EditorSurface& editor, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
                           std::size_t row) {
  return zwidget_field(editor, ui, rect, snapshot, row, false);
}

Response zarv_percent(EditorSurface& editor, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot, std::size_t row) {
  return zwidget_field(editor, ui, rect, snapshot, row, true);
}

std::pair<bool, Response> zarv_lamp(EditorSurface& editor, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
                                    std::size_t row, Rgba colour) {
  const bool on = get_zarv_param(editor, row) > 0.5;
  const Response r = paint_zarv_lamp(ui, rect, ui.make_id("zlamp", snapshot.scope, row), on, colour);
  // The returned flag and the tooltip describe the state before this click; the new one is read in
  // the next frame.
  if (r.clicked && row < zarv::kParamCount) set_zarv_param(editor, row, on ? 0.0 : 1.0);
  if (r.hovered) ui.tooltip(on ? "On: click to switch it off" : "Off: click to switch it on");
  return {on, r};
}

std::pair<bool, Response> zarv_latch(EditorSurface& editor, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
                                     std::size_t row, std::string_view label, Rgba accent) {
  const bool on = get_zarv_param(editor, row) > 0.5;
  const Response r = zarv_toggle_button(ui, rect, ui.make_id("zlatch", snapshot.scope, row), label, on, accent);
  const ParamSpec* spec = zwidget_row(row);
  // An unknown row still shows its button, switched off, but clicks on it change nothing.
  if (r.clicked && spec != nullptr) set_zarv_param(editor, row, on ? 0.0 : 1.0);
  if (r.hovered && spec != nullptr) ui.tooltip(spec->help);
  return {on, r};
}

void zarv_dropdown(EditorSurface& editor, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot, std::size_t row,
                   Rgba text_colour) {
  const ParamSpec* spec = zwidget_row(row);
  if (spec == nullptr) return;
  const auto choices = zarv::enum_choices(row);
  const std::span<const std::string_view> all = choices ? *choices : std::span<const std::string_view>{};
  // Choices below the row's minimum are left out of the list: a minimum of 1 drops the first one.
  const std::size_t skip = spec->min > 0.0 ? static_cast<std::size_t>(std::round(spec->min)) : 0;
  // A minimum beyond the last choice, or a row without choices, gives an empty list.
  const std::span<const std::string_view> offered = skip < all.size() ? all.subspan(skip) : all.subspan(all.size());
  const double held = std::round(get_zarv_param(editor, row));
  // A negative or NaN value is taken as 0 before the cast to an unsigned index.
  const std::size_t value = held > 0.0 ? static_cast<std::size_t>(held) : 0;
  // List positions are offset from parameter values by skip: with skip 1, a value of 3 selects
  // position 2, and picking position 2 writes 3 again. A value at or below skip selects the first
  // entry.
  const std::size_t selected = value > skip ? value - skip : 0;
  if (const auto pick = dropdown_box(ui, rect, ui.make_id("zdrop", snapshot.scope, row), offered, selected, text_colour)) {
    set_zarv_param(editor, row, static_cast<double>(skip + *pick));
  }
}

}  // namespace brovane
