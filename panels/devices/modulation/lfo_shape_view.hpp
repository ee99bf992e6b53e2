#pragma once
// The LFO graph of the modulation panels: the cached picture of both channels over two
// cycles with its value grid, the grid labels, and markers at the processor's present
// LFO phase (level slot 0 of its meter tap, in cycles) in the first cycle.
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "engine/panel_snapshot.hpp"
#include "panels/devices/modulation/lfo_wave_mesh.hpp"
#include "panels/ui/painter.hpp"

namespace brovane {

struct MeterTap;

// The value of a panel's LFO at a phase for a channel, one at a time and as a run.
struct LfoSampler {
  std::function<float(float phase, int channel)> point;
  LfoCurveFill run;
};

using GridFormatter = std::string (*)(float value);

struct LfoViewInputs {
  const PanelSnapshot* snapshot = nullptr;
  const MeterTap* tap = nullptr;
  Rgba accent;
  std::uint8_t cache_salt = 0;
  std::span<const double> value_key;  // the panel's parameter values, in its order
  ValueAxis axis;
  LfoSampler sampler;
  GridFormatter grid_text = nullptr;
  std::span<const float> grid;
  float pixels_per_point = 1.0f;
};

// The plot inside the view: (left + 48, top + 32) to (right - 12, bottom - 12).
Rect lfo_plot_rect(const Rect& rect);
// The picture's cache key: the value key, the rectangle, the grey flag and the pixel scale.
std::uint64_t lfo_view_key(std::span<const double> value_key, const Rect& rect, bool grey, float pixels_per_point);
// Where the markers sit: the fraction of the tap's slot 0 (a negative remainder raised by
// 1); none for a phase that is not finite.
std::optional<float> lfo_marker_phase(float slot0);

// The picture's inputs for the view in `rect`.
LfoWaveInputs lfo_view_wave(const Rect& rect, const LfoViewInputs& in);

// Draws the view in `rect` and returns its plot rectangle. A plot without width or
// height gets no picture and no markers.
Rect lfo_shape_view(Painter& p, const Rect& rect, const LfoViewInputs& in);

}  // namespace brovane
