/*
 * Folds runs of values into a meter lane's accumulator, pushing to its ring whenever a period
 * fills; hold-latest lanes go value by value through tap_offer instead.
 */
#include "engine/dsp/kernels/meter_kernels.hpp"

#include <algorithm>
#include <cstdint>

#include "engine/dsp/kernels/peak_kernels.hpp"

namespace brovane::kernels {

void offer_run(MeterTapWriter& writer, std::size_t lane, const float* v, std::size_t n) {
  LaneAccumulator& acc = writer.accumulators[lane];
  if (acc.hold_latest()) {
    offer_run_scalar(writer, lane, v, n);
    return;
  }
  MeterRing& ring = writer.tap->lane(lane);
  std::size_t i = 0;
  while (i < n) {
    // With period 4 and count 3, six values split into chunks of 1, 4 and 1. The fallback of 1
    // keeps the loop advancing if count has already reached period.
    const std::uint32_t room = acc.count < acc.period ? acc.period - acc.count : 1;
    const std::size_t k = std::min<std::size_t>(room, n - i);
    acc.value = peak_fold(acc.value, v + i, k);
    acc.count += static_cast<std::uint32_t>(k);
    i += k;
    if (acc.count >= acc.period) {
      ring.push(acc.value);
      acc.value = acc.reset_value;
      acc.count = 0;
    }
  }
}

void offer_run_scalar(MeterTapWriter& writer, std::size_t lane, const float* v, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) tap_offer(writer, lane, v[i]);
}

}  // namespace brovane::kernels
