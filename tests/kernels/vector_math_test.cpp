// Elementary functions: each vector form against its scalar twin (same bits on every
// lane), and the scalar forms against double precision over their ranges.
#include "engine/dsp/kernels/vector_math.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <functional>
#include <limits>
#include <vector>

#include "tests/kernels/kernel_cases.hpp"

namespace brovane::vector_math_test {
namespace {

using namespace kernel_test;
using simd::f32x4;

// One function over one input range. The vector form is compared with the scalar form by bits, and
// the scalar form with the reference by error, so a function can appear several times with ranges
// and tolerances suited to each part of its curve.
struct Case {
  const char* name;
  std::function<f32x4(f32x4)> vector_form;
  std::function<float(float)> scalar_form;
  float lo, hi;
  // Takes the float input widened to double, so the rounding of the input itself does not count as
  // kernel error.
  std::function<double(double)> reference;
  double abs_tolerance;  // an error within either tolerance passes
  double rel_tolerance;
};

// The sine and cosine kernels take a phase in turns, so 0.25 means a quarter turn; the references
// scale by this to get radians.
constexpr double kTwoPi = 6.283185307179586;

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"exp", kernels::exp4, kernels::exp_scalar, -86.0f, 88.0f,
       [](double x) { return std::exp(x); }, 0.0, 3e-7},
      {"exp2", kernels::exp2_4, kernels::exp2_scalar, -125.0f, 127.0f,
       [](double x) { return std::exp2(x); }, 0.0, 3e-7},
      {"log2 near 1", kernels::log2_4, kernels::log2_scalar, 0.5f, 2.0f,
       [](double x) { return std::log2(x); }, 2e-7, 0.0},
      {"log2 wide", kernels::log2_4, kernels::log2_scalar, 1e-30f, 1e30f,
       [](double x) { return std::log2(x); }, 0.0, 3e-7},
      {"tanh", kernels::tanh4, kernels::tanh_scalar, -12.0f, 12.0f,
       [](double x) { return std::tanh(x); }, 0.0, 4e-7},
      {"tanh small", kernels::tanh4, kernels::tanh_scalar, -0.7f, 0.7f,
       [](double x) { return std::tanh(x); }, 0.0, 3e-7},
      // Mixed vectors and vectors wholly past the split, then wholly below it.
      {"tanh split", kernels::tanh_split4, kernels::tanh_scalar, -12.0f, 12.0f,
       [](double x) { return std::tanh(x); }, 0.0, 4e-7},
      {"tanh split small", kernels::tanh_split4, kernels::tanh_scalar, -0.62f, 0.62f,
       [](double x) { return std::tanh(x); }, 0.0, 3e-7},
      {"sin", kernels::sin_2pi4, kernels::sin_2pi_scalar, -3.0f, 3.0f,
       [](double p) { return std::sin(kTwoPi * p); }, 3e-7, 0.0},
      {"cos", kernels::cos_2pi4, kernels::cos_2pi_scalar, -3.0f, 3.0f,
       [](double p) { return std::cos(kTwoPi * p); }, 3e-7, 0.0},
      {"tan", kernels::tan4, kernels::tan_scalar, -1.5705f, 1.5705f,
       [](double x) { return std::tan(x); }, 0.0, 4e-7},
      {"tan near the fold", kernels::tan4, kernels::tan_scalar, 0.78f, 0.79f,
       [](double x) { return std::tan(x); }, 0.0, 4e-7},
  };
  return all;
}

TEST(VectorMath, LanesMatchScalarTwinsAndDoublePrecision) {
  for (const Case& k : cases()) {
    SCOPED_TRACE(k.name);
    Numbers numbers(7);
    // log2 wide spans decades: draw the exponent.
    const bool decades = k.hi / k.lo > 1e6f && k.lo > 0.0f;
    // The count is a multiple of four, so the last load4 below ends exactly at the end of the
    // vector.
    std::vector<float> x(4000);
    for (float& v : x) {
      v = decades ? std::exp2(numbers.uniform(std::log2(k.lo), std::log2(k.hi)))
                  : numbers.uniform(k.lo, k.hi);
    }
    double worst = 0.0;
    for (std::size_t i = 0; i < x.size(); i += 4) {
      const f32x4 in = simd::load4(&x[i]);
      const f32x4 out = k.vector_form(in);
      for (int lane = 0; lane < 4; ++lane) {
        const float s = k.scalar_form(in[lane]);
        // Once the bits agree, measuring the scalar result against the reference covers the vector
        // lane too.
        ASSERT_EQ(bits(out[lane]), bits(s)) << "x = " << in[lane];
        const double want = k.reference(static_cast<double>(in[lane]));
        const double err = std::fabs(static_cast<double>(s) - want);
        // The larger tolerance applies. For exp at x = 10 the result is about 22026, so 3e-7
        // relative allows an error near 0.0066. Near 1, log2 approaches 0 and a relative bound
        // would shrink to nothing, so that case uses an absolute one.
        const double allowed = std::max(k.abs_tolerance, k.rel_tolerance * std::fabs(want));
        // With a purely relative tolerance a reference of 0 allows no error at all; the tiny floor
        // keeps this ratio from becoming 0 / 0.
        worst = std::max(worst, err / std::max(allowed, 1e-300));
        ASSERT_LE(err, allowed) << "x = " << in[lane] << " got " << s << " want " << want;
      }
    }
    EXPECT_LE(worst, 1.0);
  }
}

// The eight-lane forms against the same scalar twins: random octets over each range (the
// split form's octets wholly below its split, wholly past it, and mixed), then octets of
// edge values beside ordinary ones.
TEST(VectorMath, EightLaneFormsMatchScalarTwins) {
  using simd::f32x8;
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Plain function pointers are enough, since the pow lambdas capture nothing and fix the exponent
  // at -1.6 inside. There is no reference function: these forms are held only to their scalar
  // twins.
  struct Wide {
    const char* name;
    f32x8 (*vector_form)(f32x8);
    float (*scalar_form)(float);
    float lo, hi;
  };
  // The exp and exp2 ranges reach past those measured against double precision above, so the lanes
  // must also agree where the scalar exp2 stops at 2^127 and 2^-126.
  const Wide forms[] = {
      {"exp", kernels::exp8, kernels::exp_scalar, -90.0f, 90.0f},
      {"exp2", kernels::exp2_8, kernels::exp2_scalar, -130.0f, 130.0f},
      {"tanh", kernels::tanh8, kernels::tanh_scalar, -12.0f, 12.0f},
      {"tanh split", kernels::tanh_split8, kernels::tanh_scalar, -12.0f, 12.0f},
      {"tanh split small", kernels::tanh_split8, kernels::tanh_scalar, -0.62f, 0.62f},
      {"tanh split far", kernels::tanh_split8, kernels::tanh_scalar, 0.63f, 12.0f},
      {"sin", kernels::sin_2pi8, kernels::sin_2pi_scalar, -3.0f, 3.0f},
      {"cos", kernels::cos_2pi8, kernels::cos_2pi_scalar, -3.0f, 3.0f},
      {"pow", [](f32x8 x) { return kernels::pow8(x, simd::splat8(-1.6f)); },
       [](float x) { return kernels::pow_scalar(x, -1.6f); }, 1e-3f, 1e3f},
      {"tan", kernels::tan8, kernels::tan_scalar, -1.57f, 1.57f},
  };
  // These octets go through every form, not just tanh, so pow also sees negative bases and tan
  // sees infinities. A special value in one lane must not disturb its ordinary neighbours.
  const f32x8 edges[] = {
      {-0.0f, 0.1f, -0.2f, 0.0f, 0.3f, -0.4f, 0.5f, 0.6f},
      {nan, 0.1f, -0.2f, 0.3f, 0.625f, -0.625f, 0.62f, 1.0f},
      {nan, nan, nan, nan, nan, nan, nan, nan},
      {-inf, 0.5f, inf, -0.0f, 100.0f, -100.0f, 1e-30f, -1e-30f},
      {inf, -inf, 0.7f, nan, 88.0f, -86.0f, 127.0f, -126.0f},
      // One half below the split and the other past it, each way round.
      {0.1f, -0.2f, 0.3f, 0.0f, 0.7f, -2.0f, 3.0f, 5.0f},
      {0.9f, 1.0f, -3.0f, 2.0f, 0.1f, 0.2f, -0.3f, 0.4f},
  };
  for (const Wide& k : forms) {
    SCOPED_TRACE(k.name);
    Numbers numbers(11);
    std::vector<f32x8> octets(std::begin(edges), std::end(edges));
    for (int i = 0; i < 500; ++i) {
      f32x8 v;
      for (int lane = 0; lane < 8; ++lane) v[lane] = numbers.uniform(k.lo, k.hi);
      octets.push_back(v);
    }
    for (const f32x8& in : octets) {
      const f32x8 out = k.vector_form(in);
      for (int lane = 0; lane < 8; ++lane) {
        // Comparing bits makes NaN results agree in sign and payload as well, and tells -0.0 from
        // 0.0.
        ASSERT_EQ(bits(out[lane]), bits(k.scalar_form(in[lane]))) << "x = " << in[lane];
      }
    }
  }
}

TEST(VectorMath, EdgeValues) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Edge {
    const char* name;
    float (*f)(float);
    float x;
    float want;  // NaN: the result must be NaN
  };
  // These points are expected exactly, without a tolerance. 1e9 is a whole number of turns, so its
  // sine is 0. exp2 of 500 stays at the finite 2^127 instead of overflowing, and exp2 of -1000
  // stops at 2^-126, the smallest normal float, instead of reaching zero.
  const Edge edges[] = {
      {"exp of 0", kernels::exp_scalar, 0.0f, 1.0f},
      {"exp2 of 0", kernels::exp2_scalar, 0.0f, 1.0f},
      {"exp2 of an integer", kernels::exp2_scalar, -20.0f, std::ldexp(1.0f, -20)},
      {"exp2 of 127 and above", kernels::exp2_scalar, 500.0f, std::ldexp(1.0f, 127)},
      {"exp2 far below", kernels::exp2_scalar, -1000.0f, std::ldexp(1.0f, -126)},
      {"log2 of a power of two", kernels::log2_scalar, 0.125f, -3.0f},
      {"log2 of 1", kernels::log2_scalar, 1.0f, 0.0f},
      {"tanh of 0", kernels::tanh_scalar, 0.0f, 0.0f},
      {"tanh far out", kernels::tanh_scalar, 30.0f, 1.0f},
      {"tanh of -inf", kernels::tanh_scalar, -inf, -1.0f},
      {"tanh keeps NaN", kernels::tanh_scalar, nan, nan},
      {"sin of a huge phase", kernels::sin_2pi_scalar, 1e9f, 0.0f},
      {"sin of a quarter", kernels::sin_2pi_scalar, 0.25f, 1.0f},
      {"sin of a half", kernels::sin_2pi_scalar, 0.5f, 0.0f},
      {"sin keeps NaN", kernels::sin_2pi_scalar, nan, nan},
      {"cos of 0", kernels::cos_2pi_scalar, 0.0f, 1.0f},
      {"cos of a half", kernels::cos_2pi_scalar, -0.5f, -1.0f},
  };
  for (const Edge& e : edges) {
    const float got = e.f(e.x);
    // NaN never equals itself, so EXPECT_EQ would fail even on the right result.
    if (std::isnan(e.want)) {
      EXPECT_TRUE(std::isnan(got)) << e.name;
    } else {
      EXPECT_EQ(got, e.want) << e.name;
    }
  }
  // Odd symmetry, bit for bit, and -0 kept.
  for (float x : {0.1f, 0.6f, 0.625f, 2.0f, 9.0f}) {
    EXPECT_EQ(bits(kernels::tanh_scalar(-x)), bits(-kernels::tanh_scalar(x))) << x;
  }
  // The table's check for tanh of 0 would pass with either sign of zero, so the sign needs its own
  // check.
  EXPECT_TRUE(std::signbit(kernels::tanh_scalar(-0.0f)));
  // The split form on vectors whose odd lanes would steer it: zeros of both signs, NaN
  // and infinities beside small values, and alone.
  for (const f32x4 x : {f32x4{-0.0f, 0.1f, -0.2f, 0.0f}, f32x4{nan, 0.1f, -0.2f, 0.3f},
                        f32x4{nan, nan, nan, nan},
                        f32x4{-inf, 0.5f, inf, -0.0f}, f32x4{inf, -inf, 0.7f, nan}}) {
    const f32x4 got = kernels::tanh_split4(x);
    for (int lane = 0; lane < 4; ++lane) {
      // The split form has no scalar twin of its own: whichever way a vector is handled, each lane
      // must give the bits of the ordinary tanh_scalar.
      EXPECT_EQ(bits(got[lane]), bits(kernels::tanh_scalar(x[lane]))) << x[lane];
    }
  }
  // The eight-lane test compares pow only with its twin; this ties the scalar form to a known
  // value.
  EXPECT_EQ(kernels::pow_scalar(4.0f, 0.5f), 2.0f);
}

TEST(VectorMath, TanhBlockMatchesScalarRunsAndStaysInside) {
  // Declared outside the loops so that the sequence carries on and each run gets fresh values.
  Numbers numbers(3);
  for (std::size_t n : run_lengths()) {
    for (std::size_t offset : kOffsets) {
      const std::vector<float> x = numbers.uniform_run(n, -6.0f, 6.0f);
      GuardedRun in = placed(x, offset);
      GuardedRun vec(offset, n);
      GuardedRun sca(offset, n);
      kernels::tanh_block(in.data(), vec.data(), n);
      kernels::tanh_block_scalar(in.data(), sca.data(), n);
      // An element left unwritten would still hold the sentinel NaN and differ from the scalar
      // result, while a write past either end shows in the guard zones. Runs from 0 to 17 cover
      // the possible leftovers after whole groups of four or eight.
      ASSERT_TRUE(same_bits(vec.values(), sca.values())) << n;
      ASSERT_TRUE(vec.guards_untouched()) << n;
    }
  }
}

}  // namespace
}  // namespace brovane::vector_math_test
