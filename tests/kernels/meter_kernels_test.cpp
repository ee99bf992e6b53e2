// Batched meter offers against one tap_offer per value: the same values pushed to the
// ring and the same accumulator afterwards, for runs of every shape cut at any point of a
// period, in peak and hold-latest lanes.
#include "engine/dsp/kernels/meter_kernels.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "tests/kernels/kernel_cases.hpp"

namespace brovane {
namespace {

using namespace kernel_test;

std::vector<float> ring_contents(const MeterTapWriter& w, std::size_t lane) {
  const MeterRing& ring = w.tap->lane(lane);
  return tap_read_last(ring, static_cast<std::size_t>(ring.write_count()));
}

TEST(MeterKernels, OfferRunMatchesSingleOffers) {
  for (std::uint32_t period : {1u, 3u, 16u, 400u}) {
    for (bool hold : {false, true}) {
      MeterTapWriter batched = meter_tap_new(1, 0);
      MeterTapWriter single = meter_tap_new(1, 0);
      for (MeterTapWriter* w : {&batched, &single}) {
        if (hold) tap_hold_latest(*w, 0);
        w->accumulators[0].period = period;
      }
      Numbers numbers(period * 2 + (hold ? 1 : 0));
      // Runs of every length back to back, so that each starts somewhere else in a period.
      for (std::size_t n : run_lengths()) {
        for (std::size_t offset : kOffsets) {
          const std::string what = "period " + std::to_string(period) + (hold ? " hold" : " peak") +
                                   " n=" + std::to_string(n) + " offset=" + std::to_string(offset);
          std::vector<float> v = numbers.uniform_run(n, -1.0f, 1.0f);
          for (std::size_t i = 3; i < n; i += 11) v[i] = std::numeric_limits<float>::quiet_NaN();
          const GuardedRun in = placed(v, offset);
          kernels::offer_run(batched, 0, in.data(), n);
          kernels::offer_run_scalar(single, 0, in.data(), n);
          ASSERT_EQ(batched.accumulators[0].count, single.accumulators[0].count) << what;
          ASSERT_EQ(bits(batched.accumulators[0].value), bits(single.accumulators[0].value))
              << what;
          ASSERT_EQ(batched.tap->lane(0).write_count(), single.tap->lane(0).write_count()) << what;
        }
      }
      EXPECT_TRUE(same_bits(ring_contents(batched, 0), ring_contents(single, 0)))
          << "period " << period << (hold ? " hold" : " peak");
      EXPECT_GT(single.tap->lane(0).write_count(), 0u);
    }
  }
}

}  // namespace
}  // namespace brovane
