#pragma once
// The shifter's recent input: left, right and their mean on one clock (`now`, in input
// samples), each ring indexed by time AND mask.
#include <cstdint>
#include <vector>

namespace brovane {

struct InputRings {
  std::vector<float> left, right, mono;
  std::uint64_t mask = 0;  // length - 1
  std::uint64_t now = 0;   // the clock: time of the sample being processed

  std::size_t length() const { return mono.size(); }
  float mono_at(std::int64_t t) const { return mono[static_cast<std::uint64_t>(t) & mask]; }
};

// max(8192, the power of two at or above trunc(0.3 x rate)).
std::size_t input_ring_length(float sample_rate);

}  // namespace brovane
