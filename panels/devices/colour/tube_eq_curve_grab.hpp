#pragma once
// A round handle on the tube EQ's total response that drags one gain: it sits at its
// frequency's x and the response's y there, drags vertically at k x points-per-dB x
// direction points per dB (Shift a quarter), and shows its label with the value above
// (boost) or below (cut) it, kept 34 points inside the clip. A graph without points per
// dB has no handles.
#include <string>
#include <string_view>

#include "panels/devices/colour/colour_curves.hpp"
#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

struct CurveGrab {
  std::string_view param_id;
  std::string_view label;
  double freq = 1000.0;
  double value = 0.0;
  float direction = 1.0f;  // +1 boost, -1 cut
  float scale = 1.0f;
  Rgba colour;
};

// "BOOST +3.0", "CUT −2.5" (U+2212), "BOOST 0" below 0.05.
std::string curve_grab_label(std::string_view label, double value, float direction);

// Where the handle sits.
Vec2 curve_grab_position(const TubeEqGraph& g, double freq);

void tube_eq_curve_grab(EditorSurface& editor, Ui& ui, Painter& p, const TubeEqGraph& g, const Rect& clip,
                        std::string_view panel_id, const CurveGrab& grab);

}  // namespace brovane
