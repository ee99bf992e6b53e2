#pragma once
// Batched offers to a meter tap's short lanes.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "engine/dsp/kernels/peak_kernels.hpp"
#include "engine/dsp/tap.hpp"

namespace brovane::kernels {

// tap_offer(writer, lane, v[i]) for i = 0 .. n-1, in order.
inline void offer_run_scalar(MeterTapWriter& writer, std::size_t lane, const float* v,
                             std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) tap_offer(writer, lane, v[i]);
}

// The same as offer_run_scalar: the same values pushed to the ring and the same
// accumulator afterwards. Peak lanes fold whole periods at once; hold-latest lanes take
// the last value of each period.
inline void offer_run(MeterTapWriter& writer, std::size_t lane, const float* v, std::size_t n) {
  LaneAccumulator& acc = writer.accumulators[lane];
  const bool hold = acc.hold_latest();
  MeterRing& ring = writer.tap->lane(lane);
  std::size_t i = 0;
  while (i < n) {
    const std::uint32_t room = acc.count < acc.period ? acc.period - acc.count : 1;
    const std::size_t k = std::min<std::size_t>(room, n - i);
    acc.value = hold ? v[i + k - 1] : peak_fold(acc.value, v + i, k);
    acc.count += static_cast<std::uint32_t>(k);
    i += k;
    if (acc.count >= acc.period) {
      ring.push(acc.value);
      if (!hold) acc.value = acc.reset_value;
      acc.count = 0;
    }
  }
}

}  // namespace brovane::kernels
