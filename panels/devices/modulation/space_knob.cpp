/*
 * Turns a parameter row into a knob that can be dragged, reset by double-click and hovered for
 * help. space_knob looks up the row, lets param_drag run the gesture through a map built from the
 * forward and inverse mappings, then paints the arc and two lines of text from the value that came
 * back. knob_mapping_norm and knob_mapping_value must stay inverse to each other, because a drag
 * goes from value to norm, shifts the norm and goes back.
 */
#include "panels/devices/modulation/space_knob.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/builtin_spec.hpp"
#include "panels/fx/dynamics/fx_shared.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/param_drag.hpp"
#include "panels/widgets/param_widgets.hpp"
#include "panels/widgets/unit_kind.hpp"

namespace brovane {

namespace {

constexpr Rgba kSpaceKnobWhite = Rgba::hex(0xffffff);
constexpr Rgba kLabelBright = Rgba::hex(0xd9dce1);
constexpr Rgba kLabelDim = Rgba::hex(0x9aa0a9);
// Shift multiplies the drag distance by this, so the small knob's 190 points become 760.
constexpr double kFine = 4.0;

// Both tests protect the logarithm: a min at or below 0 has no finite log ratio, and max equal to
// min would make the divisor ln(1) = 0.
bool log_usable(const ParamSpec& row) { return row.min > 0.0 && row.max > row.min; }

}  // namespace

float space_knob_range(KnobStyle style) { return style == KnobStyle::Large ? 230.0f : 190.0f; }

double knob_mapping_norm(const ParamSpec& row, KnobMapping mapping, double v) {
  double n = 0.0;
  if (mapping == KnobMapping::Log && log_usable(row)) {
    // Raising v to min first keeps the logarithm's argument at 1 or more. On a row from 20 to
    // 20000, 200 gives ln 10 / ln 1000 = 1/3.
    n = std::log(std::max(v, row.min) / row.min) / std::log(row.max / row.min);
  } else {
    n = (v - row.min) / std::max(row.max - row.min, 1e-12);
    // Clamped before the root, which has no real result below 0. On a row from 0 to 4, the value 1
    // gives 0.25 and then 0.5.
    n = std::clamp(n, 0.0, 1.0);
    if (mapping == KnobMapping::SquareRoot) n = std::sqrt(n);
  }
  // Written as a >= test so that NaN fails it and gives 0.
  return n >= 0.0 ? std::min(n, 1.0) : 0.0;
}

double knob_mapping_value(const ParamSpec& row, KnobMapping mapping, double norm) {
  const double n = norm >= 0.0 ? std::min(norm, 1.0) : 0.0;
  if (mapping == KnobMapping::Log && log_usable(row)) return row.min * std::pow(row.max / row.min, n);
  // Squaring undoes the root: 0.5 on a row from 0 to 4 gives 0.25 and so the value 1.
  const double t = mapping == KnobMapping::SquareRoot ? n * n : n;
  return row.min + t * (row.max - row.min);
}

Rgba knob_value_colour(Rgba accent) {
  // 100 becomes 100 + 155 x 0.55 = 185.25 and so 185. The sum stays between c and 255, so the cast
  // cannot overflow.
  auto up = [](std::uint8_t c) { return static_cast<std::uint8_t>(std::lround(c + (255 - c) * 0.55)); };
  return {up(accent.r), up(accent.g), up(accent.b), 255};
}

void knob_help_tooltip(Ui& ui, const Response& resp, const ParamSpec& row, std::string_view hint) {
  if (!resp.hovered) return;
  std::string tip(row.help);
  tip += '\n';
  tip += hint;
  ui.tooltip(tip);
}

double snapshot_value(EditorSurface& editor, const PanelSnapshot& snapshot, std::string_view param_id) {
  const auto found = snapshot.params.find(param_id);
  return found != snapshot.params.end() ? found->second : editor.get_param(param_id);
}

double space_knob(EditorSurface& editor, Ui& ui, float cx, float cy, float d, const PanelSnapshot& snapshot,
                  std::string_view param_id, std::string_view label, Rgba accent, KnobMapping mapping,
                  const ValueFormatter& formatter, KnobStyle style) {
  const ParamSpec* row = find_param_row(snapshot.plugin_id, param_id);
  if (row == nullptr) return 0.0;
  const WidgetId id = ui.make_id("sknob", snapshot.scope, param_id);
  const Response resp = ui.interact(Rect::from_center_size({cx, cy}, {d, d}), id, Sense::click_and_drag());
  const double range = space_knob_range(style);
  auto map = [&](const DragContext&, double start, float, float dy, bool shift) {
    const double points = shift ? range * kFine : range;
    // A negative dy raises the value: on a small knob dy = -19 adds 0.1 to the norm, or 0.025 with
    // Shift.
    return knob_mapping_value(*row, mapping, knob_mapping_norm(*row, mapping, start) - dy / points);
  };
  const double v = std::clamp(param_drag(editor, ui, resp, param_id, map), row->min, row->max);

  // No edit is written when the stored value is already the default. v was taken before this
  // write, so the current call still draws and returns it.
  if (resp.double_clicked && std::fabs(snapshot_value(editor, snapshot, param_id) - row->default_value) > 1e-9) {
    set_params_json(editor, nlohmann::json{{std::string(param_id), row->default_value}}, false);
  }

  const bool active = resp.hovered || resp.dragged;
  const Rgba arc = snapshot.dimmed ? fx_colour::kCaption : accent;
  // A row that crosses zero passes the norm of 0 as the arc's origin, 0.5 for a linear -12 to 12;
  // other rows pass 0.
  const float zero = row->min < 0.0 && row->max > 0.0 ? static_cast<float>(knob_mapping_norm(*row, mapping, 0.0)) : 0.0f;
  Painter& p = ui.painter();
  paint_knob(p, cx, cy, d, static_cast<float>(knob_mapping_norm(*row, mapping, v)), zero, arc, active);
  const float r = d / 2.0f;
  const std::string text = formatter ? formatter(v) : knob_value_text(*row, v, {});
  if (style == KnobStyle::Large) {
    label_at(p, cx, cy + r + 10.0f, Align2::centre_centre(), label, kLabelBright);
    mono_text(p, {cx, cy + r + 24.0f}, Align2::centre_centre(), text, 11.0f,
              active ? kSpaceKnobWhite : knob_value_colour(accent));
  } else {
    label_at(p, cx, cy + r + 9.0f, Align2::centre_centre(), label, active ? kLabelBright : kLabelDim);
    mono_text(p, {cx, cy + r + 21.0f}, Align2::centre_centre(), text, 9.5f, active ? kSpaceKnobWhite : kLabelBright);
  }
  knob_help_tooltip(ui, resp, *row, kKnobHint);
  return v;
}

}  // namespace brovane
