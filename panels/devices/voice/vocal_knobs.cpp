/*
 * Handles and paints two kinds of parameter knob for one frame. Each takes the pointer response
 * first, lets a drag helper turn it into a parameter change, and then paints the value that helper
 * returned, so the knob, its text and the pointer agree within the frame. The hero knob maps
 * travel onto the whole range of its parameter row, while the stepped knob moves through the
 * caller's list of values.
 */
#include "panels/devices/voice/vocal_knobs.hpp"

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/builtin_spec.hpp"
#include "panels/devices/voice/vocal_card.hpp"
#include "panels/devices/voice/vocal_note_length.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/param_drag.hpp"
#include "panels/widgets/param_widgets.hpp"
#include "panels/widgets/unit_kind.hpp"
#include "panels/widgets/vocal_knob_drag.hpp"

namespace brovane {

namespace {

void help_tooltip(Ui& ui, const ParamSpec& row, std::string_view hint) {
  std::string tip(row.help);
  tip += '\n';
  tip += hint;
  ui.tooltip(tip);
}

// Where 0 lies on the knob's 0..1 travel. A linear row from -12 to 12 gives 0.5; a range that does
// not reach to both sides of 0 gives 0, the start of the travel.
float zero_position(const ParamSpec& row) {
  return row.min < 0.0 && row.max > 0.0 ? static_cast<float>(value_to_norm(row, 0.0)) : 0.0f;
}

}  // namespace

float vocal_hero_knob(EditorSurface& editor, Ui& ui, const Rect& column, float size, const PanelSnapshot& snapshot,
                      std::string_view param_id, std::string_view caption, Rgba accent,
                      const ValueFormatter& formatter) {
  const float cx = (column.left + column.right) * 0.5f;
  const float y0 = column.top;
  const float bottom = y0 + 46.0f + size;
  // This reading is what the value text shows when there is no parameter row; with a row,
  // param_drag replaces it.
  double v = editor.get_param(param_id);
  const ParamSpec* row = find_param_row(editor.plugin_id(), param_id);
  bool active = false;
  if (row != nullptr) {
    const Rect square = Rect::from_center_size({cx, y0 + 46.0f + size * 0.5f}, {size, size});
    const Response r = ui.interact(square, ui.make_id("hero", snapshot.scope, param_id),
                                   Sense::click_and_drag());
    v = param_drag(editor, ui, r, param_id, NormDrag{row, kHeroKnobPoints, kHeroKnobFinePoints});
    if (r.double_clicked) {
      nlohmann::json edit = nlohmann::json::object();
      // JSON has no number for NaN or infinity, so a default that is not finite is sent as null.
      // The edit leaves v alone, so this frame still paints the value the drag returned.
      edit[std::string(param_id)] =
          std::isfinite(row->default_value) ? nlohmann::json(row->default_value) : nlohmann::json(nullptr);
      set_params_json(editor, edit, false);
    }
    // Counting the drag as well keeps the knob lit when the pointer leaves the square in mid-drag.
    active = r.hovered || r.dragged;
    if (r.hovered) help_tooltip(ui, *row, kKnobHint);
  }

  Painter& p = ui.painter();
  label_at(p, cx, y0 + 10.0f, Align2::centre_centre(), caption, vocal_colour::kCaption);
  const std::string text = formatter ? formatter(v) : std::string();
  mono_text(p, {cx, y0 + 30.0f}, Align2::centre_centre(), text, size > 60.0f ? 18.0f : 14.0f,
            snapshot.dimmed ? vocal_colour::kCaption : vocal_colour::kValue);
  if (row != nullptr) {
    paint_knob(p, cx, y0 + 46.0f + size * 0.5f, size, static_cast<float>(value_to_norm(*row, v)), zero_position(*row),
               vocal_accent(snapshot.dimmed, accent), active);
  }
  return bottom;
}

double vocal_knob(EditorSurface& editor, Ui& ui, float cx, float cy, float diameter, const PanelSnapshot& snapshot,
                  std::string_view param_id, std::string_view label, std::span<const double> steps, Rgba accent) {
  const Rect square = Rect::from_center_size({cx, cy}, {diameter, diameter});
  const Response r = ui.interact(square, ui.make_id("sknob", snapshot.scope, param_id), Sense::click_and_drag());
  const VocalDragOutcome out = vocal_param_drag(editor, ui, r, param_id, steps);
  const double v = out.shown;
  // The position goes by index, not by value, so the steps are evenly spaced however uneven the
  // note lengths: the third of five steps sits at 2 / 4 = 0.5. Fewer than two steps would divide
  // by zero or wrap the unsigned size, hence the fixed 0.
  const float pos = steps.size() < 2 ? 0.0f
                                     : static_cast<float>(nearest_step(steps, v)) /
                                           static_cast<float>(steps.size() - 1);
  const bool active = r.hovered || r.dragged;
  Painter& p = ui.painter();
  paint_knob(p, cx, cy, diameter, pos, 0.0f, vocal_accent(snapshot.dimmed, accent), active);
  label_at(p, cx, cy + diameter * 0.5f + 9.0f, Align2::centre_centre(), label,
           active ? vocal_colour::kValue : vocal_colour::kSecondary);
  mono_text(p, {cx, cy + diameter * 0.5f + 22.0f}, Align2::centre_centre(), note_length_label(v), 9.5f,
            active ? vocal_colour::kWhite : vocal_colour::kValue);
  if (r.hovered) {
    if (const ParamSpec* row = find_param_row(editor.plugin_id(), param_id)) help_tooltip(ui, *row, "Drag up/down to step");
  }
  return v;
}

}  // namespace brovane
