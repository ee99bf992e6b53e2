#pragma once
// The polyphase sample-rate converters that carry a channel from the host rate to a
// model's own rate and back: a Kaiser-windowed sinc (beta 9) of 257 phases, interpolated
// between neighbouring phases, with a fixed delay in host samples. Tables and rings are
// made by new_rate_bridge; pushing and pulling allocate nothing.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace brovane::dolvek {

inline constexpr std::size_t kSincPhases = 257;

struct SincTable {
  std::vector<float> taps;  // kSincPhases phases of 2 half taps each, phase after phase
  std::uint64_t half = 16;
};

// The table for a ratio of input to output samples: half = ceil(16 max(ratio, 1)); every
// phase sums to 1.
SincTable build_sinc_table(double ratio);

struct RateConverter {
  SincTable table;
  std::vector<float> history;  // ring of inputs, a power of two at least 4 half + 8 long
  double ratio = 1.0;          // input samples per output sample
  std::uint64_t mask = 0;
  std::uint64_t written = 0;
  double offset = 0.0;  // input position of output sample 0, counted backwards
  std::uint64_t produced = 0;
};

struct RateBridge {
  RateConverter to_model;
  RateConverter from_model;
  std::uint64_t latency = 0;  // host samples
};

// The two converters between the rates and their delay:
// ceil((half_out + 1) host / model + half_in) host samples. Allocates.
RateBridge new_rate_bridge(float host_rate, float model_rate);

void converter_push(RateConverter& c, float x);
bool converter_ready(const RateConverter& c);
// The next output sample; 0 (and no advance) when it is not ready.
float converter_pull(RateConverter& c);

// One host sample through the bridge, `run` stepping the model-rate chain once per model
// sample; 0 until the model side has produced enough.
template <class Run>
float bridge_step(RateBridge& b, float x, Run&& run) {
  converter_push(b.to_model, x);
  while (converter_ready(b.to_model)) converter_push(b.from_model, run(converter_pull(b.to_model)));
  return converter_ready(b.from_model) ? converter_pull(b.from_model) : 0.0f;
}

// Both histories silent and both counters at 0, as a new bridge.
void reset_bridge(RateBridge& b);
// Each converter's history and counters, where the ring lengths match.
void copy_bridge_state(RateBridge& destination, const RateBridge& source);

}  // namespace brovane::dolvek
