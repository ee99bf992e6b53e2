/*
 * Draws the column from a prepared view and writes back nothing but the mode. halftime_side stacks
 * the buttons from the top, pins the state line to the bottom, and uses the last button's lower
 * edge to decide whether the read-outs fit between them. As the column shrinks, the read-outs go
 * first, below 335 points, and the buttons drop under 44 points only below a height of 232.
 */
#include "panels/devices/voice/halftime_side.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "panels/fx/dynamics/fx_shared.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/choices.hpp"
#include "panels/widgets/param_widgets.hpp"

namespace brovane {

float halftime_mode_button_height(float side_height) {
  const float h = (side_height - 32.0f) / 4.0f - 6.0f;
  // std::clamp would pass NaN through, so a height that is not finite is caught first and takes
  // the minimum.
  return std::isfinite(h) ? std::clamp(h, 20.0f, 44.0f) : 20.0f;
}

std::string_view halftime_state_text(bool live, bool acting) {
  if (!live) return "STOPPED";
  return acting ? "AFFECTING NOW" : "PASSING THROUGH";
}

void halftime_side(EditorSurface& editor, Ui& ui, const Rect& s, const PanelSnapshot& snapshot,
                   const HalftimeSideView& v) {
  if (s.is_empty()) return;
  Painter& p = ui.painter();
  label_at(p, s.center().x, s.top + 12.0f, Align2::centre_centre(), "EFFECT", fx_colour::kCaption);
  const float hb = halftime_mode_button_height(s.height());
  const auto mode = static_cast<std::size_t>(v.mode);
  float last_bottom = s.top + 22.0f;
  for (std::size_t k = 0; k < kHalftimeModes.size(); ++k) {
    const float top = s.top + 22.0f + static_cast<float>(k) * (hb + 6.0f);
    const Rect button{s.left + 8.0f, top, s.right - 8.0f, top + hb};
    last_bottom = button.bottom;
    const bool lit = k == mode;
    const Response r = pill_toggle(ui, button, ui.make_id("htmode", snapshot.scope, k), kHalftimeModes[k].button, lit,
                                   v.accent);
    if (r.clicked && !lit) set_params_json(editor, {{"mode", k}}, false);
  }

  // The rows take 88 points below the buttons plus half a value line; they are left out
  // where they would run into the state line.
  const bool room = (s.bottom - 8.0f) - (last_bottom + 16.0f) > 70.0f &&
                    last_bottom + 88.0f + 9.0f <= s.bottom - 16.0f - 6.0f;
  // Buttons of 44 points end 216 below s.top, and 216 + 97 + 22 gives the 335 points needed.
  if (room) {
    const bool sliced = v.mode == HalftimeMode::Stutter || v.mode == HalftimeMode::Reverse;
    const std::string_view speed = v.mode == HalftimeMode::TapeStop ? "TO A STOP" : "HALF";
    const struct {
      std::string_view caption;
      std::string_view value;
    } rows[] = {{"WINDOW", v.window_text}, {sliced ? "SLICE" : "SPEED", sliced ? v.slice_text : speed}};
    // Captions land 30 and 70 points below the buttons and values 48 and 88, which is where the 88
    // in the room test comes from.
    float y = last_bottom + 30.0f;
    for (const auto& row : rows) {
      label_at(p, s.left + 12.0f, y, Align2::left_centre(), row.caption, fx_colour::kCaption);
      mono_text(p, {s.left + 12.0f, y + 18.0f}, Align2::left_centre(), row.value, 16.0f, fx_colour::kPrimary);
      y += 40.0f;
    }
  }
  // The accent needs both flags: acting without live still reads as stopped, in the caption
  // colour.
  const bool acting = v.live && v.acting;
  label_at(p, s.left + 12.0f, s.bottom - 16.0f, Align2::left_centre(), halftime_state_text(v.live, v.acting),
           acting ? v.accent : fx_colour::kCaption);
}

}  // namespace brovane
