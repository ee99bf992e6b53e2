// The running state: reset, silence ending in exact zeros (no state or output resting in
// denormals), and recovery from a NaN or an infinity in the input or the key.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/devices/multiband/multiband_fixture.hpp"

namespace brovane {
namespace {

using namespace multiband_test;

std::vector<float> states(const MultibandCompressor& mb) {
  std::vector<float> v(mb.band_reduction_db.begin(), mb.band_reduction_db.end());
  for (const CrossoverPair* p : {&mb.input.split_low, &mb.input.split_high, &mb.input.low_allpass,
                                 &mb.key.split_low, &mb.key.split_high}) {
    for (const BiquadLanes* s : {&p->first, &p->second}) {
      for (int k = 0; k < 4; ++k) v.insert(v.end(), {s->z1[k], s->z2[k]});
    }
  }
  return v;
}

const ParamMap kWorking{{"low_threshold_db", -40.0}, {"mid_threshold_db", -40.0},
                        {"high_threshold_db", -40.0}, {"release_ms", 20.0}};

TEST(MultibandState, ResetClearsEveryState) {
  MultibandCompressor mb = make_multiband(kWorking);
  Stereo loud(noise(4800, 0.5, 1), noise(4800, 0.5, 2));
  const Stereo key(noise(4800, 0.5, 3));
  run(mb, loud, &key);
  ASSERT_GT(mb.band_reduction_db[1], 1.0f);
  multiband_reset(mb);
  for (float v : states(mb)) EXPECT_EQ(v, 0.0f);
  // The settings stay.
  EXPECT_EQ(mb.threshold_db[1], -40.0f);
}

TEST(MultibandState, SilenceEndsInZerosNotDenormals) {
  MultibandCompressor mb = make_multiband(kWorking);
  Stereo loud(noise(4800, 0.5, 4), noise(4800, 0.5, 5));
  const Stereo key(noise(4800, 0.5, 6));
  run(mb, loud, &key);
  // A 20 ms release from about 20 dB takes about 1 s to pass below the guard.
  Stereo silence(std::vector<float>(2 * 48000, 0.0f));
  const Stereo quiet_key(std::vector<float>(2 * 48000, 0.0f));
  run(mb, silence, &quiet_key);
  for (float v : states(mb)) EXPECT_EQ(v, 0.0f);
  for (std::size_t i = 0; i < silence.size(); ++i) {
    ASSERT_NE(std::fpclassify(silence.l[i]), FP_SUBNORMAL) << i;
    ASSERT_NE(std::fpclassify(silence.r[i]), FP_SUBNORMAL) << i;
  }
  EXPECT_EQ(silence.l.back(), 0.0f);
}

TEST(MultibandState, NonFiniteInputDoesNotStay) {
  for (const bool in_key : {false, true}) {
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity()}) {
      SCOPED_TRACE(in_key);
      SCOPED_TRACE(bad);
      MultibandCompressor clean = make_multiband({{"release_ms", 20.0}});
      Stereo t(sine(24000, 0.5, 1000.0, 48000.0));
      const Stereo clean_key = t;
      run(clean, t, &clean_key);
      MultibandCompressor mb = make_multiband({{"release_ms", 20.0}});
      Stereo s(sine(24000, 0.5, 1000.0, 48000.0));
      Stereo key = s;
      (in_key ? key.l : s.l)[500] = bad;
      run(mb, s, &key);
      for (float v : states(mb)) EXPECT_TRUE(std::isfinite(v));
      for (std::size_t i = 1000; i < s.size(); ++i) ASSERT_TRUE(std::isfinite(s.l[i])) << i;
      // Once the release has passed, the reductions and the output are where a clean run
      // has them.
      for (std::size_t b = 0; b < 3; ++b) {
        EXPECT_NEAR(mb.band_reduction_db[b], clean.band_reduction_db[b], 1e-3) << b;
      }
      EXPECT_NEAR(s.l.back(), t.l.back(), 1e-4);
    }
  }
}

}  // namespace
}  // namespace brovane
