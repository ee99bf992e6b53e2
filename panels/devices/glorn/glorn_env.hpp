#pragma once
// The ENVELOPES section: the filter and amp envelopes as editable shapes on a compressed
// time axis, with three handles each, readouts and a LOOP switch.
#include <array>

#include "engine/panel_snapshot.hpp"
#include "panels/devices/glorn/glorn_look.hpp"
#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

// The compressed time of T milliseconds: cbrt(max(T, 0) / 10000).
double glorn_env_u(double ms);

// One envelope's drawn shape: 58 points (compressed time, level) for attack, decay,
// sustain and release.
struct GlornEnvPoint {
  double v;
  double level;
};
std::array<GlornEnvPoint, 58> glorn_env_shape(double attack, double decay, double sustain, double release);

void glorn_env_section(EditorSurface& editor, Ui& ui, const Rect& r, const PanelSnapshot& snapshot,
                       const GlornLive& live);

}  // namespace brovane
