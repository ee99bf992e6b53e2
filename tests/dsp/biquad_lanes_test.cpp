// Four sections in vector lanes compute what four scalar sections compute, bit for bit.
#include "engine/dsp/biquad_lanes.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace brovane {
namespace {

// The four lanes get different kinds, frequencies and even rates, so a mix-up between lanes would
// change the output.
TEST(BiquadLanes, EachLaneIsItsScalarSection) {
  const BiquadCoeffs designs[4] = {
      design_biquad(BiquadKind::LowPass, 48000.0f, 200.0f, 0.7071f, 0.0f),
      design_biquad(BiquadKind::HighPass, 48000.0f, 3000.0f, 1.3f, 0.0f),
      design_biquad(BiquadKind::Peak, 48000.0f, 1000.0f, 2.0f, 9.0f),
      design_biquad(BiquadKind::HighShelf, 44100.0f, 8000.0f, 0.5f, -6.0f),
  };
  BiquadLanes lanes;
  BiquadSection scalar[4];
  for (int k = 0; k < 4; ++k) {
    lanes.set_lane(k, designs[k]);
    scalar[k].c = designs[k];
  }
  std::uint32_t seed = 11;
  for (int i = 0; i < 5000; ++i) {
    simd::f32x4 x;
    for (int k = 0; k < 4; ++k) {
      seed = seed * 1664525u + 1013904223u;
      // The top 24 bits fit a float exactly and map to the range from -1 up to but not including
      // 1: 12582912 / 8388608 - 1 = 0.5.
      x[k] = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    }
    if (i == 3000) {  // a cleared lane restarts as a cleared section
      lanes.clear_lane(2);
      scalar[2].clear();
    }
    const simd::f32x4 y = lanes.process(x);
    for (int k = 0; k < 4; ++k) {
      // Comparing bits also tells 0 from -0, which a float comparison would let pass.
      ASSERT_EQ(std::bit_cast<std::uint32_t>(y[k]),
                std::bit_cast<std::uint32_t>(scalar[k].process(x[k])))
          << "lane " << k << " frame " << i;
    }
  }
  EXPECT_EQ(lanes.lane(3).b0, designs[3].b0);
}

// Each state is judged alone: lane 1 loses its NaN in z1 but keeps 1e-3 in z2. Values such as
// -2e-21 are flushed while still normal floats, well before they turn denormal.
TEST(BiquadLanes, SettleFlushesTinyAndNonFiniteStates) {
  BiquadLanes lanes;
  lanes.z1 = simd::f32x4{1e-30f, std::numeric_limits<float>::quiet_NaN(), 0.5f, -1e-25f};
  lanes.z2 = simd::f32x4{std::numeric_limits<float>::infinity(), 1e-3f, -2e-21f, 0.0f};
  lanes.settle();
  const float want_z1[4] = {0.0f, 0.0f, 0.5f, 0.0f};
  const float want_z2[4] = {0.0f, 1e-3f, 0.0f, 0.0f};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(lanes.z1[k], want_z1[k]) << k;
    EXPECT_EQ(lanes.z2[k], want_z2[k]) << k;
  }
}

}  // namespace
}  // namespace brovane
