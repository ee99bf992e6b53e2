#pragma once
// The LADDER FILTER section: the response graph over frequency (drag across for cutoff,
// up and down for resonance), its readouts and the filter's controls, in a compact and
// an expanded variant.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/devices/glorn/voice/ladder_response.hpp"
#include "engine/panel_snapshot.hpp"
#include "panels/devices/glorn/glorn_look.hpp"
#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

// The response is always drawn at this rate, whatever the host runs at.
inline constexpr float kGlornCurveRate = 192000.0f;
// A resonance from here up self-oscillates (4.5 x 0.89 is about 4).
inline constexpr double kGlornSelfOscillation = 0.89;

// The slope parameter as an index: rounded, negative values 0, huge ones the largest.
std::uint64_t glorn_slope_index(double v);

// Screen points of curve pairs in a graph: 20 Hz..20 kHz less 6 px a side, +24..-48 dB
// less 8 px top and bottom.
float glorn_graph_x(const Rect& graph, float hz);
float glorn_graph_y(const Rect& graph, float db);
std::vector<Vec2> response_curve_points(std::span<const LadderPoint> pairs, const Rect& graph);

// The cache key of a curve: cutoff and resonance without their low 8 bits, the slope,
// bass_comp's bits and the graph's whole-pixel size.
std::array<std::uint32_t, 6> glorn_curve_key(float cutoff, float resonance, std::uint64_t slope, float bass_comp,
                                             float width, float height);

// The graph's rectangle inside the section's content area.
Rect glorn_filter_graph(const Rect& inner, bool expanded);

void glorn_filter_section(EditorSurface& editor, Ui& ui, const Rect& r, const PanelSnapshot& snapshot,
                          GlornPanelState& state, const GlornLive& live, bool expanded);

}  // namespace brovane
