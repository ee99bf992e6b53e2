/*
 * Draws two kinds of control and writes a parameter only in the frame where the user clicks. State
 * lives in the parameters, not here: each call takes the current value, draws it and sends any new
 * value through edit_param.
 */
#include "panels/devices/colour/colour_controls.hpp"

#include <cmath>

#include "engine/numeric.hpp"
#include "panels/fx/dynamics/fx_shared.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/choices.hpp"

namespace brovane {

Response param_switch(EditorSurface& editor, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
                      std::string_view param_id, std::string_view label, bool on, Rgba colour,
                      std::string_view tooltip) {
  const Response r = pill_toggle(ui, rect, ui.make_id("csw", snapshot.scope, param_id), label, on, colour);
  // The new value is the opposite of the `on` passed in, not of the stored parameter, so the
  // caller has to pass the current state.
  if (r.clicked) edit_param(editor, param_id, on ? 0.0 : 1.0, false);
  if (r.hovered && !tooltip.empty()) ui.tooltip(tooltip);
  return r;
}

// 1.5 gives 2 and 0.4 gives 0. NaN fails the comparison, so it never reaches the cast.
std::size_t segment_index(double value) {
  const double v = round_half_away(value);
  return v > 0.0 ? saturating_cast<std::size_t>(v) : 0;
}

std::optional<std::size_t> captioned_segmented(EditorSurface& editor, Ui& ui, const Rect& rect,
                                               std::string_view param_id, std::string_view caption,
                                               std::span<const std::string_view> items, Rgba colour) {
  label_at(ui.painter(), rect.left + 1.0f, rect.top - 8.0f, Align2::left_centre(), caption, fx_colour::kCaption);
  // Read before the row is drawn, so a click lights its item on the next call.
  const std::size_t lit = segment_index(editor.get_param(param_id));
  const auto picked = segmented_row(ui, rect, ui.make_id("seg", "plugin", param_id), items, lit, colour);
  if (picked) edit_param(editor, param_id, static_cast<double>(*picked), false);
  return picked;
}

}  // namespace brovane
