#pragma once
// The rotary parameter knob: value arc, label and value text, a vertical drag (190
// points for the full scale, 1000 with Shift), a double-click back to the default and a
// tooltip with the parameter's help and the gesture hints. paint_knob draws the knob
// graphics alone for knob widgets with positions of their own.
//
// Angles run clockwise on the screen from +x: position q sits at 3π/4 + 3π/2 q (0 at the
// lower left, 0.5 at the top, 1 at the lower right).
#include <functional>
#include <string>
#include <string_view>

#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

struct ParamSpec;

using ValueFormatter = std::function<std::string(double)>;

inline constexpr std::string_view kKnobHint = "Drag up/down \u00b7 Shift for fine \u00b7 double-click to reset";

struct KnobGeometry {
  float arc_width = 0.0f;      // clamp(0.075 d, 2, 3.5)
  float arc_radius = 0.0f;     // d/2 - w/2 - 0.5
  float body_radius = 0.0f;    // d/2 - w - 3
  float pointer_width = 0.0f;  // clamp(0.05 d, 1.5, 2.2)
};
KnobGeometry knob_geometry(float d);

// The screen angle of a position (held to 0..1).
float knob_angle(float q);

void paint_knob(Painter& p, float cx, float cy, float d, float pos, float zero, Rgba accent, bool active);

// The value text of a parameter row: the formatter's when given, else by the row's unit
// text ("" percent, "Q", "Hz", "dB", "ms", ":1", any other through its unit).
std::string knob_value_text(const ParamSpec& row, double v, const ValueFormatter& formatter);

// Draws and handles the knob of `param_id` centred on (cx, cy) with diameter d; returns
// the value shown this frame. A device without the parameter draws nothing and gives 0.
double param_knob(EditorSurface& editor, Ui& ui, float cx, float cy, float d, std::string_view param_id,
                  std::string_view label, Rgba accent, const ValueFormatter& formatter = {});

}  // namespace brovane
