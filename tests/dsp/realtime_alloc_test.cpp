// The per-sample paths run on the audio thread: none of them may touch the heap.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/dsp/biquad.hpp"
#include "engine/dsp/oversampler.hpp"
#include "engine/dsp/saturation.hpp"
#include "engine/dsp/spectrum.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/pitch_class.hpp"
#include "engine/stepped_controls.hpp"
#include "tests/support/alloc_counter.hpp"

namespace brovane {
namespace {

using testing::AllocationCounts;
using testing::AllocationScope;

// Keeps the compiler from dropping a computed value.
void keep(float v) { asm volatile("" : : "g"(v) : "memory"); }

// Takes counts already read from the scope, so whatever the test framework allocates while
// reporting cannot disturb them. Frees count as well, since releasing memory also enters the
// allocator.
void expect_no_heap(const AllocationCounts& c, const char* what) {
  EXPECT_EQ(c.allocations, 0u) << what;
  EXPECT_EQ(c.frees, 0u) << what;
}

TEST(RealtimeAllocation, MeterTapWriters) {
  MeterTapWriter w = meter_tap_new(3, 1);
  tap_hold_latest(w, 2);
  tap_set_sample_rate(w, 44100.0f);
  MeterRing& long_lane = w.tap->lane(3);
  // Opened only after the tap is built and its lane fetched: setup may use the heap, the writes
  // below may not.
  AllocationScope scope;
  for (int i = 0; i < 100000; ++i) {  // many periods: every lane writes its ring
    const float x = static_cast<float>(i % 977) * 0.001f;
    tap_offer(w, 0, x);
    tap_offer(w, 1, -x);
    tap_offer(w, 2, x);
    tap_push(long_lane, x);
  }
  w.tap->set_level(5, 1.0f);
  // A rate change on a running tap is held to the same rule as the writes.
  tap_set_sample_rate(w, 96000.0f);
  expect_no_heap(scope.counts(), "tap_offer / tap_push / tap_set_sample_rate");
  // Proves that the loop really reached the ring, so that a clean count does not merely mean
  // nothing was written.
  EXPECT_GT(w.tap->lane(0).write_count(), 200u);
}

TEST(RealtimeAllocation, OversamplerSaturationAndBiquads) {
  Oversampler os;
  BiquadSection peak{design_biquad(BiquadKind::Peak, 48000, 1000, 1.0f, 6)};
  AllocationScope scope;
  // Setting the rate is inside the counted scope, as is the later change to 44100 Hz and factor 2.
  oversampler_set_rate(os, 48000, 4);
  for (int i = 0; i < 20000; ++i) {
    const float x = std::sin(0.01f * static_cast<float>(i));
    float out = 0.0f;
    for (std::size_t j = 0; j < os.factor; ++j) {
      const float u = oversampler_up(os, x, j != 0);
      // i % 10 walks the indexes 0 to 9, so the fallback for an index past the last curve is
      // counted too.
      const float v = saturation_curve(static_cast<std::uint8_t>(i % 10), u);
      const float d = oversampler_down(os, v);
      if (j == 0) out = d;
    }
    keep(peak.process(out));
  }
  // Designing coefficients is counted as well, for kinds 0 to 7; keep takes one of them so that
  // the call is not optimised away.
  for (int kind = 0; kind < 8; ++kind) {
    keep(design_biquad(static_cast<BiquadKind>(kind), 44100, 500, 0.7f, 3).b0);
  }
  oversampler_set_rate(os, 44100, 2);
  expect_no_heap(scope.counts(), "oversampler / saturation_curve / biquads");
}

TEST(RealtimeAllocation, ParameterHelpers) {
  AllocationScope scope;
  // All results flow into this sum and then into keep, which stops the compiler from removing the
  // calls under test.
  double sum = 0.0;
  for (double v = 0.0; v < 40.0; v += 0.37) {
    sum += snap_stepped_param("buscomp", "attack_ms", v);
    sum += snap_stepped_param("fet", "all", v);
    sum += snap_stepped_param("compressor", "ratio", v);
  }
  // The literals are split around the letters because a hex escape swallows each hex digit that
  // follows, and E and b are both hex digits.
  for (const char* name : {" F# ", "bb", "H",
                           "\xC2\xA0"
                           "Eb"
                           "\xC2\xA0",
                           "C##"}) {
    // A name that does not parse adds -1, so the failure path runs inside the scope too.
    sum += parse_pitch_class(name).value_or(-1);
  }
  keep(static_cast<float>(sum));
  expect_no_heap(scope.counts(), "snap_stepped_param / parse_pitch_class");
}

TEST(RealtimeAllocation, SpectrumRunsWithoutTheHeap) {
  MeterTapWriter w = meter_tap_new(0, 1);
  // 9000 samples are more than the 8192 the analyzer is created for, so the lane has received a
  // full window.
  for (int i = 0; i < 9000; ++i) tap_push(w.tap->lane(0), std::sin(0.3f * static_cast<float>(i)));
  SpectrumAnalyzer a = spectrum_analyzer_new(8192);
  AllocationScope scope;
  tap_spectrum(a, w.tap->lane(0));
  expect_no_heap(scope.counts(), "tap_spectrum");
  // Readers reuse a buffer: once it has grown to the largest read, nothing more.
  std::vector<float> buffer;
  tap_read_last_into(w.tap->lane(0), 64, buffer);
  tap_read_blocks(w.tap->lane(0), 2, buffer);  // 64 values + the pending part of a frame
  for (int i = 0; i < 40; ++i) {
    // A new scope for each round shows which one allocated. The push changes how much of a frame
    // is pending, so the rounds read different lengths.
    AllocationScope readers;
    tap_push(w.tap->lane(0), 0.5f);
    tap_read_last_into(w.tap->lane(0), 64, buffer);
    tap_read_blocks(w.tap->lane(0), 2, buffer);
    expect_no_heap(readers.counts(), "readers into a kept buffer");
  }
}

}  // namespace
}  // namespace brovane
