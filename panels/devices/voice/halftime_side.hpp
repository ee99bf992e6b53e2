#pragma once
// The half-time panel's side column: the four mode buttons, the window and slice (or
// speed) read-outs when there is room, and the state line.
#include <array>
#include <string_view>

#include "engine/panel_snapshot.hpp"
#include "panels/devices/voice/halftime_read_curve.hpp"
#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

struct HalftimeModeText {
  std::string_view button;
  std::string_view description;
};
inline constexpr std::array<HalftimeModeText, 4> kHalftimeModes = {{
    {"HALFTIME", "HALFTIME \u00b7 HALF SPEED, AN OCTAVE DOWN"},
    {"STUTTER", "STUTTER \u00b7 THE FIRST SLICE REPEATS"},
    {"REVERSE", "REVERSE \u00b7 EACH SLICE BACKWARDS"},
    {"TAPE STOP", "TAPE STOP \u00b7 SLOWS TO A HALT"},
}};

struct HalftimeSideView {
  HalftimeMode mode = HalftimeMode::Halftime;
  std::string_view window_text;
  std::string_view slice_text;
  bool live = true;
  bool acting = false;
  Rgba accent;
};

// Mode button height in a side column: clamp((height - 32) / 4 - 6, 20, 44).
float halftime_mode_button_height(float side_height);
// "STOPPED" when not live, "AFFECTING NOW" while acting, else "PASSING THROUGH".
std::string_view halftime_state_text(bool live, bool acting);

// A click on a button that is not lit writes {"mode": k} as one change.
void halftime_side(EditorSurface& editor, Ui& ui, const Rect& side, const PanelSnapshot& snapshot,
                   const HalftimeSideView& view);

}  // namespace brovane
