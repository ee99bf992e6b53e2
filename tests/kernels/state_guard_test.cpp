// The recursive-state guard: what may stay and what is flushed to 0, the four-lane form
// lane for lane and the branching form case for case the same as the scalar one.
#include "engine/dsp/kernels/state_guard.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "tests/kernels/kernel_cases.hpp"

namespace brovane {
namespace {

using kernel_test::bits;
using kernels::kDenormalGuard;

TEST(StateGuard, KeepsUsableStatesAndFlushesTheRest) {
  constexpr float kMax = std::numeric_limits<float>::max();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    float z;
    float settled;
  };
  const Case cases[] = {
      {0.0f, 0.0f},
      {-0.0f, 0.0f},
      {std::numeric_limits<float>::denorm_min(), 0.0f},
      {-std::numeric_limits<float>::min(), 0.0f},
      {kDenormalGuard * 0.5f, 0.0f},
      {-kDenormalGuard * 0.99f, 0.0f},
      {kDenormalGuard, kDenormalGuard},
      {-kDenormalGuard, -kDenormalGuard},
      {1e-3f, 1e-3f},
      {-1.0f, -1.0f},
      {kMax, kMax},
      {-kMax, -kMax},
      {kInf, 0.0f},
      {-kInf, 0.0f},
      {std::numeric_limits<float>::quiet_NaN(), 0.0f},
      {-std::numeric_limits<float>::quiet_NaN(), 0.0f},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(bits(kernels::settle_state_scalar(k.z)), bits(k.settled)) << k.z;
    EXPECT_EQ(bits(kernels::settle_state_rare_scalar(k.z)), bits(k.settled)) << k.z;
    EXPECT_EQ(kernels::usable_scalar(k.z), k.settled != 0.0f) << k.z;
  }
  // Every case in every lane position, with its neighbours in the other lanes.
  constexpr std::size_t n = std::size(cases);
  for (std::size_t i = 0; i < n; ++i) {
    const simd::f32x4 z{cases[i].z, cases[(i + 1) % n].z, cases[(i + 5) % n].z,
                        cases[(i + 11) % n].z};
    const simd::f32x4 settled = kernels::settle_state4(z);
    const simd::i32x4 usable = kernels::usable4(z);
    for (int lane = 0; lane < 4; ++lane) {
      EXPECT_EQ(bits(settled[lane]), bits(kernels::settle_state_scalar(z[lane]))) << z[lane];
      EXPECT_EQ(usable[lane] != 0, kernels::usable_scalar(z[lane])) << z[lane];
    }
    EXPECT_EQ(simd::all_lanes(usable),
              kernels::usable_scalar(z[0]) && kernels::usable_scalar(z[1]) &&
                  kernels::usable_scalar(z[2]) && kernels::usable_scalar(z[3]));
  }
}

}  // namespace
}  // namespace brovane
