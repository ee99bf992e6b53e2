#pragma once
// The delay panel's picture of one hit through the echo: the dry hit at time 0 and every
// repeat as a bar on a time axis with a beat grid, its height the repeat's level, its
// side the channel (up left, down right), its colour darkening as the loop filters
// narrow the repeat's band. Built from the echo's parameter map, tessellated once and
// replayed from the space cache while the stamp and pixel scale stay the same.
#include <array>
#include <cstdint>

#include "engine/param_map.hpp"
#include "panels/devices/space/space_cache.hpp"
#include "panels/devices/space/space_shapes.hpp"

namespace brovane {

// The echo's parameters in row order, as the view receives them.
enum DelayValue : std::uint8_t {
  kDelayTimeMs, kDelaySync, kDelayFeedback, kDelayPingPong, kDelayLowCut, kDelayHighCut, kDelayMix,
  kDelayStyle, kDelayFeel, kDelaySaturation, kDelayWobble, kDelayDuck, kDelayWidth, kDelayHeads,
  kDelayValueCount,
};

struct DelayViewInput {
  std::uint64_t id = 0;
  std::uint64_t stamp = 0;
  const ParamMap* params = nullptr;  // none: the echo's defaults
  std::array<double, kDelayValueCount> values{};
  int style = 0;
  double delay_s = 0.35;
  double tempo_bpm = 120.0;
  double seconds_per_beat = 0.5;
  double horizon_s = 4.0;  // a whole number of bars
  int bars = 2;
  Rect axis;  // its left and right map time 0 and the horizon
  Rect view;
  float grid_top = 0.0f;  // the beat lines start 4 points above it
  float centre_y = 0.0f;
  float half_height = 0.0f;
  Rgba accent;
  float pixels_per_point = 1.0f;
};

// Appends one repeat bar (a gradient from the tip to the centre line, the centre at 35 %
// of the colour, and a 2-point line across each tip) and returns its rectangle.
Rect draw_echo_bar(float half_height, float centre_y, SpaceShapeList& shapes, float x, float level_db, bool up,
                   bool down, Rgba colour, float width);

// The colour of repeat `index` (0 the first) for the loop's tone ceiling, low cut and
// the accent: bright for the first repeat, toward a dark brown as the band narrows.
Rgba echo_repeat_colour(Rgba accent, std::uint32_t index, double top_hz, double low_cut_hz);

// The picture's shapes and bar marks; false (and nothing) when the horizon or the axis
// has no extent.
bool delay_view_shapes(const DelayViewInput& in, SpaceShapeList& shapes, std::vector<SpaceMark>& marks);

// Paints the picture, rebuilding the cache entry when its stamp or scale differs.
void delay_view(const DelayViewInput& in, Painter& painter);

}  // namespace brovane
