/*
 * Sizes each buffer from its time and the sample rate, then fills it with silence.
 */
#include "engine/dsp/delay_line.hpp"

#include <algorithm>
#include <cstddef>

#include "engine/numeric.hpp"

namespace brovane {

std::vector<DelayLine> make_delay_lines(std::span<const float> times_ms, float sample_rate) {
  std::vector<DelayLine> lines;
  lines.reserve(times_ms.size());
  for (float t : times_ms) {
    const float samples = t * 0.001f * sample_rate;
    // For example, 0.02 ms at 48 kHz is 0.96 samples, which is raised to 2.
    const std::size_t n =
        std::clamp(saturating_cast<std::size_t>(samples), std::size_t{2}, kMaxDelayLineLength);
    lines.push_back(DelayLine{std::vector<float>(n, 0.0f), 0});
  }
  return lines;
}

}  // namespace brovane
