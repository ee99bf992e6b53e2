#pragma once
// The chorus's editor: the modulated delay of both channels over two LFO cycles around
// the dashed base delay, on a millisecond scale fitted to the delay and depth, with
// markers at the LFO's present phase, a header with the cycle length, the pitch
// deviation and the feedback state, and five knobs. It keeps nothing between frames.
#include <string>

#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

struct MeterTap;

inline constexpr Rgba kChorusAccent = Rgba::hex(0x5b8def);
inline constexpr Rgba kChorusRight = Rgba::hex(0x4fb3c8);

// The millisecond scale: grid step, lowest and highest value.
struct ChorusScale {
  float step = 1.0f;
  float lo = 0.0f;
  float hi = 1.0f;
  // A.bottom - height x clamp((v - lo) / (hi - lo), 0, 1).
  float y(const Rect& a, float v) const;
};
ChorusScale chorus_scale(float depth_ms, float delay_ms);

// "{:.2} s per cycle   ±{:.0} cents", plus "   feedback on" above 0.01 feedback.
std::string chorus_readout(float rate_hz, float depth_ms, float feedback);

// The plot area inside the graph of a panel rectangle.
Rect chorus_plot_area(const Rect& panel);

void chorus_panel(EditorSurface& editor, bool live, Ui& ui, const Rect& rect, bool grey, const MeterTap* tap);

}  // namespace brovane
