// Gain to decibels and back: the vector runs against their scalar twins (same bits), the
// scalar forms against std::log10 and std::exp2 in double precision.
#include "engine/dsp/kernels/level_kernels.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tests/kernels/kernel_cases.hpp"

namespace brovane {
namespace {

using namespace kernel_test;
using Block = std::function<void(const float*, float*, std::size_t)>;

struct Case {
  const char* name;
  Block vector_form;
  Block scalar_form;
  float lo, hi;  // the input range (decades of gain for db_from_gain)
  bool log_input;
  std::function<double(float)> reference;  // in double precision
  double abs_tolerance;
  double rel_tolerance;
};

// Inputs of one run: uniform (or log-uniform) in the case's range.
std::vector<float> inputs(const Case& k, std::size_t n, std::uint32_t seed) {
  Numbers numbers(seed);
  std::vector<float> v = numbers.uniform_run(n, k.lo, k.hi);
  if (k.log_input) {
    for (float& x : v) x = std::pow(10.0f, x);
  }
  return v;
}

// 20 log10 x over 1e-37 .. 1e30: within 2e-6 dB plus 2e-7 of the result (float rounding of
// the exponent term). 10^(x / 20) over -740 .. 0 dB, against 2^y for the same float
// y = x log2(10) / 20 the kernel computes: within 1.5e-7 relative.
const Case kCases[] = {
    {"db_from_gain", kernels::db_from_gain_block, kernels::db_from_gain_block_scalar, -37.0f, 30.0f,
     true, [](float x) { return 20.0 * std::log10(static_cast<double>(x)); }, 2e-6, 2e-7},
    {"gain_from_db", kernels::gain_from_db_block, kernels::gain_from_db_block_scalar, -740.0f, 0.0f,
     false, [](float x) { return std::exp2(static_cast<double>(x * kernels::kDbToLog2)); }, 0.0,
     1.5e-7},
};

TEST(LevelKernels, VectorRunsMatchScalarTwinsAndReference) {
  for (const Case& k : kCases) {
    double worst = 0.0;
    for (std::size_t n : run_lengths()) {
      for (std::size_t offset : kOffsets) {
        const std::string what =
            std::string(k.name) + " n=" + std::to_string(n) + " offset=" + std::to_string(offset);
        const std::vector<float> x = inputs(k, n, static_cast<std::uint32_t>(n * 7 + offset));
        const GuardedRun in = placed(x, offset);
        GuardedRun vec(offset + 1, n);  // output misaligned against the input
        GuardedRun ref(offset, n);
        k.vector_form(in.data(), vec.data(), n);
        k.scalar_form(in.data(), ref.data(), n);
        EXPECT_TRUE(vec.guards_untouched()) << what;
        EXPECT_TRUE(ref.guards_untouched()) << what;
        EXPECT_TRUE(same_bits(vec.values(), ref.values())) << what;
        for (std::size_t i = 0; i < n; ++i) {
          const double want = k.reference(x[i]);
          const double err = std::fabs(static_cast<double>(ref.data()[i]) - want);
          const double allowed = k.abs_tolerance + k.rel_tolerance * std::fabs(want);
          worst = std::max(worst, err / allowed);
          ASSERT_LE(err, allowed) << what << " x=" << x[i];
        }
        // In place.
        GuardedRun same = placed(x, offset);
        k.vector_form(same.data(), same.data(), n);
        EXPECT_TRUE(same_bits(same.values(), ref.values())) << what << " in place";
      }
    }
    RecordProperty(std::string(k.name) + "_worst_error_over_tolerance", std::to_string(worst));
  }
}

// The exact points and the ends of the ranges.
TEST(LevelKernels, ExactPointsAndFloors) {
  using kernels::db_from_gain_scalar;
  using kernels::exp2_nonpos_scalar;
  EXPECT_EQ(db_from_gain_scalar(1.0f), 0.0f);
  EXPECT_EQ(exp2_nonpos_scalar(0.0f), 1.0f);
  EXPECT_EQ(exp2_nonpos_scalar(-1.0f), 0.5f);
  EXPECT_EQ(exp2_nonpos_scalar(-24.0f), std::ldexp(1.0f, -24));
  // Floored at 2^-125 below -125, a NaN included.
  const float floor = std::ldexp(1.0f, -125);
  EXPECT_EQ(exp2_nonpos_scalar(-125.0f), floor);
  EXPECT_EQ(exp2_nonpos_scalar(-1e30f), floor);
  EXPECT_EQ(exp2_nonpos_scalar(-std::numeric_limits<float>::infinity()), floor);
  EXPECT_EQ(exp2_nonpos_scalar(std::numeric_limits<float>::quiet_NaN()), floor);
  EXPECT_NEAR(db_from_gain_scalar(std::numeric_limits<float>::infinity()), 770.6, 0.1);
  // The four- and eight-lane forms agree with the scalar ones on these points.
  const simd::f32x4 y{-125.0f, -1e30f, std::numeric_limits<float>::quiet_NaN(), -0.5f};
  const simd::f32x4 e = kernels::exp2_nonpos4(y);
  for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(bits(e[lane]), bits(exp2_nonpos_scalar(y[lane])));
  const simd::f32x8 y8{-125.0f, -1e30f, std::numeric_limits<float>::quiet_NaN(), -0.5f,
                       0.0f, -24.0f, -std::numeric_limits<float>::infinity(), -126.5f};
  const simd::f32x8 e8 = kernels::exp2_nonpos8(y8);
  for (int lane = 0; lane < 8; ++lane) {
    EXPECT_EQ(bits(e8[lane]), bits(exp2_nonpos_scalar(y8[lane])));
  }
  const simd::f32x4 g{1.0f, std::numeric_limits<float>::infinity(),
                      std::numeric_limits<float>::min(), std::numeric_limits<float>::max()};
  const simd::f32x4 d = kernels::db_from_gain4(g);
  for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(bits(d[lane]), bits(db_from_gain_scalar(g[lane])));
}

}  // namespace
}  // namespace brovane
