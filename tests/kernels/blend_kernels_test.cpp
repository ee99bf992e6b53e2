// Products and means of runs: vector forms against their scalar twins over every run
// shape, with NaNs, infinities, signed zeros and denormals in the inputs, also in place.
#include "engine/dsp/kernels/blend_kernels.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "tests/kernels/kernel_cases.hpp"

namespace brovane {
namespace {

using namespace kernel_test;

std::vector<float> signal(std::size_t n, std::uint32_t seed) {
  Numbers numbers(seed);
  std::vector<float> v = numbers.uniform_run(n, -3.0f, 3.0f);
  for (std::size_t i = 0; i < n; ++i) {
    if (i % 11 == 4) v[i] = std::numeric_limits<float>::quiet_NaN();
    if (i % 17 == 9) v[i] = -std::numeric_limits<float>::infinity();
    if (i % 7 == 2) v[i] = -0.0f;
    if (i % 23 == 13) v[i] = std::numeric_limits<float>::denorm_min() * 3.0f;
  }
  return v;
}

using Kernel = void (*)(const float*, const float*, float*, std::size_t);

TEST(BlendKernels, MatchScalarTwins) {
  struct Case {
    const char* name;
    Kernel vector;
    Kernel scalar;
  };
  const Case cases[] = {
      {"multiply", kernels::multiply_block, kernels::multiply_block_scalar},
      {"mid", kernels::mid_block, kernels::mid_block_scalar},
  };
  for (const Case& c : cases) {
    for (std::size_t n : run_lengths()) {
      for (std::size_t offset : kOffsets) {
        const std::string what = std::string(c.name) + " n=" + std::to_string(n) +
                                 " offset=" + std::to_string(offset);
        const std::vector<float> a = signal(n, static_cast<std::uint32_t>(n + 5));
        const std::vector<float> b = signal(n, static_cast<std::uint32_t>(n + 6));
        const GuardedRun in_a = placed(a, offset);
        const GuardedRun in_b = placed(b, offset);
        // Both outputs start out filled with the sentinel NaN, so an element that the vector form
        // skips shows up as a difference from the scalar result.
        GuardedRun got(offset, n), want(offset, n);
        c.vector(in_a.data(), in_b.data(), got.data(), n);
        c.scalar(in_a.data(), in_b.data(), want.data(), n);
        EXPECT_TRUE(same_bits(got.values(), want.values())) << what;
        EXPECT_TRUE(got.guards_untouched()) << what;
        // In place over the first input.
        GuardedRun inplace = placed(a, offset);
        // The output overwrites the first input as it goes, so each value must be loaded before
        // its slot is stored. The scalar result came from separate buffers and still serves as the
        // reference.
        c.vector(inplace.data(), in_b.data(), inplace.data(), n);
        EXPECT_TRUE(same_bits(inplace.values(), want.values())) << what << " in place";
        EXPECT_TRUE(inplace.guards_untouched()) << what << " in place";
      }
    }
  }
}

TEST(BlendKernels, ScalarTwinsComputeTheirFormulas) {
  const float a[] = {0.5f, -2.0f, 3.0f, 1e-30f, 0.0f};
  const float b[] = {0.25f, 4.0f, -1.0f, 1e-30f, -1.0f};
  float out[5];
  kernels::multiply_block_scalar(a, b, out, 5);
  EXPECT_EQ(out[0], 0.125f);
  EXPECT_EQ(out[1], -8.0f);
  // 1e-30 squared is 1e-60, far below the smallest float denormal of about 1.4e-45, so the product
  // rounds to zero.
  EXPECT_EQ(out[3], 0.0f);
  // 0 times -1 is -0.0, which EXPECT_EQ would accept as 0, hence the look at the sign bit.
  EXPECT_TRUE(std::signbit(out[4]));
  kernels::mid_block_scalar(a, b, out, 5);
  // (0.5 + 0.25) / 2 = 0.375 is exact in binary, as are the two means below, so plain equality
  // holds.
  EXPECT_EQ(out[0], 0.375f);
  EXPECT_EQ(out[1], 1.0f);
  EXPECT_EQ(out[2], 1.0f);
}

}  // namespace
}  // namespace brovane
