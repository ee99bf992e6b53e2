#pragma once
// Zero-filled delay lines sized from delay times in milliseconds.
#include <cstddef>
#include <span>
#include <vector>

namespace brovane {

// Longest line make_delay_lines builds (about 175 seconds at 48 kHz); longer requests
// are cut to it rather than failing to allocate.
inline constexpr std::size_t kMaxDelayLineLength = std::size_t{1} << 23;

struct DelayLine {
  std::vector<float> buffer;
  std::size_t position = 0;
};

// One line per time, in order: length max(trunc(t x 0.001 x rate), 2) samples
// (a negative or NaN product gives 2). Allocates: call it off the audio thread or on a
// sample-rate change only.
std::vector<DelayLine> make_delay_lines(std::span<const float> times_ms, float sample_rate);

}  // namespace brovane
