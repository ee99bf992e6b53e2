#pragma once
// The reverb panel's picture: a time axis from 0 to a span, a level axis from 0 dB at
// the top to -60 dB at the bottom, the grid, the dry hit, the pre-delay bracket, the
// early reflections, and the two decay envelopes (250 Hz filled, 6 kHz as a line).
// Tessellated once into the space cache, which also keeps the summary numbers and the
// low envelope's points for the panel's animated overlay.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/param_map.hpp"
#include "panels/devices/space/space_cache.hpp"
#include "panels/devices/space/space_shapes.hpp"

namespace brovane {

struct ReverbViewInput {
  std::uint64_t id = 0;
  std::uint64_t stamp = 0;
  double low_decay_s = 1.8;   // to -60 dB at 250 Hz
  double high_decay_s = 1.4;  // at 6 kHz
  double predelay_s = 0.02;
  double span_s = 2.5;
  Rect plot;
  Rect frame;  // the graph area around the plot
  const ParamMap* params = nullptr;  // none: the reverb's defaults
  Rgba accent;
  float pixels_per_point = 1.0f;
};

inline constexpr std::size_t kReverbEnvelopePoints = 91;

// The envelope of a decay time in screen points: the pre-delay on the floor, a cubic
// build-up to -3 dB over the tail's onset, then a straight fall in dB reaching -63 dB
// one decay time later. Empty when the span or the plot has no extent.
std::vector<Vec2> reverb_envelope_points(const ReverbViewInput& in, double decay_s);

// The picture's shapes and the low envelope; false (and nothing) when the span or the
// plot has no extent.
bool reverb_view_shapes(const ReverbViewInput& in, SpaceShapeList& shapes, std::vector<Vec2>& low);

// Paints the picture, rebuilding the cache entry (points: (low, high), (pre-delay, 0),
// then the low envelope) when its stamp or scale differs.
void reverb_view(const ReverbViewInput& in, Painter& painter);

// The labels of algorithm numbers (0 "Classic" .. 5 "Space").
std::vector<std::string_view> reverb_algo_choices(std::span<const int> algos);

// The algorithm picker's numbers in segment order, and the segment of an algorithm.
inline constexpr int kReverbPickerAlgos[] = {1, 2, 3, 4, 5, 0};
int reverb_picker_segment(int algo);

}  // namespace brovane
