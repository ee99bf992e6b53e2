/*
 * Sizes and zeroes the two rings that the effect writes frame by frame; allocating ends in a
 * clear, so the count fits the new mask.
 */
#include "engine/devices/voice/halftime/halftime_history.hpp"

#include <algorithm>
#include <bit>

#include "engine/numeric.hpp"

namespace brovane {
namespace {

// Far above any real rate's six seconds; keeps bit_ceil defined.
constexpr std::uint64_t kLargestRing = std::uint64_t{1} << 32;

}  // namespace

void halftime_history_allocate(HalftimeHistory& h, float sample_rate) {
  const auto wanted = saturating_cast<std::uint64_t>(6.0 * static_cast<double>(sample_rate));
  // At 48000 Hz, 288000 samples are wanted and 524288 allocated; the power of two lets `& mask`
  // wrap an index.
  const std::uint64_t length = std::bit_ceil(std::clamp<std::uint64_t>(wanted, 1, kLargestRing));
  h.left.assign(length, 0.0f);
  h.right.assign(length, 0.0f);
  h.mask = length - 1;
  halftime_history_clear(h);
}

void halftime_history_clear(HalftimeHistory& h) {
  std::fill(h.left.begin(), h.left.end(), 0.0f);
  std::fill(h.right.begin(), h.right.end(), 0.0f);
  h.count = 2 * (h.mask + 1);
  h.earliest = h.count;
}

}  // namespace brovane
