// The imager's running state and real-time behaviour: the same output for any block
// sizes, silence that ends in exact zeros, recovery from a non-finite input, reset, the
// registry's processor and no allocation on the audio path.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "engine/devices/modulation/imager/imager_processor.hpp"
#include "tests/devices/imager/imager_fixture.hpp"
#include "tests/devices/processor_checks.hpp"

namespace brovane {
namespace {

using namespace imager_test;

// Gathers the values that carry over from block to block, the five running averages and the four
// of the side high-pass, so that one loop can check them all for zero or for finiteness.
std::vector<float> states(const StereoImager& im) {
  std::vector<float> v{im.avg_lr, im.avg_ll, im.avg_rr, im.avg_mid, im.avg_side};
  for (int k = 0; k < 4; ++k) v.push_back(im.side_highpass.state[k]);
  return v;
}

TEST(ImagerState, ResultDoesNotDependOnBlockSize) {
  // The first setting brings in width, bass mono and trim together; the second narrows the image
  // with no bass mono asked for.
  const ParamMap settings[] = {{{"width", 1.6}, {"mono_below", 150.0}, {"output_db", -3.0}},
                               {{"width", 0.3}}};
  const Stereo in = decorrelated_noise(9000);
  for (const ParamMap& p : settings) {
    StereoImager whole = make_imager(p);
    Stereo ref = in;
    run_blocks(whole, ref, {9000});
    // Sizes 1, 3, 7 and 129 are not multiples of four, so they cut the high-pass's four-frame
    // groups at changing places, and the 0 puts an empty block in mid-stream.
    for (auto sizes : {std::initializer_list<std::size_t>{1}, {7}, {256}, {1, 7, 256, 3, 129, 0, 64}}) {
      StereoImager im = make_imager(p);
      Stereo out = in;
      run_blocks(im, out, sizes);
      // Samples and meter lanes must match exactly; just the averaged levels below get a
      // tolerance.
      EXPECT_EQ(out.l, ref.l);
      EXPECT_EQ(out.r, ref.r);
      EXPECT_EQ(lane_values(*im.meter.tap, 0), lane_values(*whole.meter.tap, 0));
      EXPECT_EQ(lane_values(*im.meter.tap, 1), lane_values(*whole.meter.tap, 1));
      // The averages advance chunk by chunk: equal but for rounding.
      EXPECT_NEAR(im.meter.tap->level(0), whole.meter.tap->level(0), 1e-4);
      // This level is a ratio in dB, hence a wider tolerance than for the correlation.
      EXPECT_NEAR(im.meter.tap->level(1), whole.meter.tap->level(1), 1e-3);
    }
  }
}

TEST(ImagerState, SilenceAfterNoiseEndsInExactZeros) {
  StereoImager im = make_imager({{"width", 1.8}, {"mono_below", 200.0}});
  Stereo loud = decorrelated_noise(48000);
  run(im, loud);
  // Sixty seconds is 400 time constants of the 150 ms averages, far more than a float needs to
  // decay through the denormal range. A state that stalled on a tiny value instead of reaching 0
  // would still show at the end.
  Stereo silence(std::vector<float>(60 * 48000, 0.0f));
  run(im, silence);
  EXPECT_FALSE(any_subnormal(silence.l));
  EXPECT_FALSE(any_subnormal(silence.r));
  EXPECT_EQ(silence.l.back(), 0.0f);
  for (float v : states(im)) EXPECT_EQ(v, 0.0f);
  // Silence from the start stays exactly silent.
  StereoImager fresh = make_imager({{"width", 1.8}, {"mono_below", 200.0}});
  Stereo quiet(std::vector<float>(4800, 0.0f));
  run(fresh, quiet);
  for (float v : quiet.l) ASSERT_EQ(v, 0.0f);
}

TEST(ImagerState, NonFiniteInputDoesNotStay) {
  for (const float bad : {std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity()}) {
    SCOPED_TRACE(bad);
    StereoImager im = make_imager({{"width", 1.5}, {"mono_below", 120.0}});
    Stereo s = decorrelated_noise(4096);
    // With 256-frame blocks, frame 300 is the 45th of the second block, so good audio comes before
    // and after the bad sample, and the remaining blocks leave room to recover.
    s.r[300] = bad;
    run(im, s);
    for (float v : states(im)) EXPECT_TRUE(std::isfinite(v));
    Stereo next = decorrelated_noise(4096);
    run(im, next);
    // The whole second run is checked from its first frame, since a bad value kept in the
    // recursion would spread into every later output.
    for (std::size_t i = 0; i < next.size(); ++i) {
      ASSERT_TRUE(std::isfinite(next.l[i]) && std::isfinite(next.r[i])) << i;
    }
    EXPECT_TRUE(std::isfinite(im.meter.tap->level(0)));
  }
}

TEST(ImagerState, ResetClearsAndAnEmptyBlockStillWritesTheLevels) {
  StereoImager im = make_imager({{"width", 1.5}, {"mono_below", 120.0}});
  Stereo s = decorrelated_noise(4800);
  run(im, s);
  imager_reset(im);
  for (float v : states(im)) EXPECT_EQ(v, 0.0f);
  // The spans have a valid address but length 0. With the averages cleared, such a block must
  // write correlation 0, the -120 dB floor for the side-to-mid ratio and 0 for both peaks,
  // replacing what the noise left there.
  float none = 0.0f;
  imager_process(im, {&none, 0}, {&none, 0}, {});
  EXPECT_EQ(im.meter.tap->level(0), 0.0f);
  EXPECT_EQ(im.meter.tap->level(1), -120.0f);
  EXPECT_EQ(im.meter.tap->level(2), 0.0f);
  EXPECT_EQ(im.meter.tap->level(3), 0.0f);
}

TEST(ImagerState, RegistryProcessorAndNoAllocation) {
  std::unique_ptr<Processor> made = create_builtin_processor("imager");
  ASSERT_NE(made, nullptr);
  // A non-null result is not enough: the name must give the imager's own processor type.
  EXPECT_NE(dynamic_cast<ImagerProcessor*>(made.get()), nullptr);
  const std::shared_ptr<MeterTap> tap = made->meter_tap();
  ASSERT_NE(tap, nullptr);
  EXPECT_EQ(tap->short_lane_count(), 0u);
  EXPECT_EQ(tap->lane_count(), 2u);

  ImagerProcessor p;
  expect_no_allocation(p, {{"width", 1.5}, {"mono_below", 90.0}}, 44100.0f);
}

}  // namespace
}  // namespace brovane
