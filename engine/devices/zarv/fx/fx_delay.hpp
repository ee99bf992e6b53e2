#pragma once
// The effect units' delay memories: power-of-two lengths, written at a running index and
// read behind it with linear interpolation.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace brovane::zarv {

// The smallest power of two at least `samples` (1 for anything below 1, at most 2^24).
inline std::uint32_t fx_memory_length(double samples) {
  std::uint32_t n = 1;
  while (n < (1u << 24) && static_cast<double>(n) < samples) n <<= 1;
  return n;
}

struct FxDelayMemory {
  std::vector<float> samples;  // a power-of-two length
  std::uint32_t mask = 0;

  // Off the audio thread: `length` zeroed samples (a power of two).
  void assign(std::uint32_t length) {
    samples.assign(length, 0.0f);
    mask = length - 1;
  }
  void clear() { std::fill(samples.begin(), samples.end(), 0.0f); }
  bool empty() const { return samples.empty(); }

  // The value `delay` samples (0 .. length - 2) behind index w: between the samples at
  // delays floor(delay) and floor(delay) + 1, the nearer one exact at a whole delay.
  [[gnu::always_inline]] float read(std::uint32_t w, float delay) const {
    const auto whole = static_cast<std::int32_t>(delay);  // truncation is floor: delay >= 0
    const float frac = delay - static_cast<float>(whole);
    const std::uint32_t near = w - static_cast<std::uint32_t>(whole);
    const float b = samples[near & mask];
    const float a = samples[(near - 1) & mask];
    return b + (a - b) * frac;
  }
};

// Left and right memories written at one index.
struct FxStereoDelay {
  FxDelayMemory left, right;
  std::uint32_t write = 0;

  // Off the audio thread: both memories `length` zeroed samples, the index at 0.
  void assign(std::uint32_t length) {
    left.assign(length);
    right.assign(length);
    write = 0;
  }
  void clear() {
    left.clear();
    right.clear();
  }
};

}  // namespace brovane::zarv
