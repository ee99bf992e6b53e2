// The LFO's vector passes give the bits of their scalar twins, and the phase ramp folds
// into [0, 1).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/devices/modulation/lfo_kernels.hpp"

namespace brovane {
namespace {

using simd::f32x4;

TEST(LfoKernels, FracAndWavesMatchTheirScalarTwins) {
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<float> x = {0.0f,   0.25f,  0.5f,    0.75f,   0.9999999f, 1.0f,  1.5f,
                                -0.25f, -1e-10f, -3.75f, 1e7f,    1e9f,       -1e9f, inf,
                                -inf,   std::numeric_limits<float>::quiet_NaN(), 123.456f, 0.1f};
  for (std::size_t i = 0; i < x.size(); i += 4) {
    float in[4] = {0, 0, 0, 0};
    for (std::size_t k = 0; k < 4 && i + k < x.size(); ++k) in[k] = x[i + k];
    const f32x4 v = simd::load4(in);
    const f32x4 outs[] = {kernels::frac4(v), kernels::triangle4(v), kernels::square4(v),
                          kernels::saw4(v), kernels::low_sine4(kernels::frac4(v))};
    for (std::size_t k = 0; k < 4; ++k) {
      const float f = kernels::frac_scalar(in[k]);
      EXPECT_TRUE(f >= 0.0f && f < 1.0f) << in[k];
      const float want[] = {f, kernels::triangle_scalar(in[k]), kernels::square_scalar(in[k]),
                            kernels::saw_scalar(in[k]), kernels::low_sine_scalar(f)};
      for (std::size_t w = 0; w < 5; ++w) {
        EXPECT_EQ(std::memcmp(&outs[w][k], &want[w], sizeof(float)), 0) << w << " " << in[k];
      }
    }
  }
  EXPECT_EQ(kernels::frac_scalar(-0.25f), 0.75f);
  EXPECT_EQ(kernels::frac_scalar(3.5f), 0.5f);
}

TEST(LfoKernels, WavesStartTheirCycles) {
  EXPECT_FLOAT_EQ(kernels::low_sine_scalar(0.0f), -1.0f);
  EXPECT_FLOAT_EQ(kernels::low_sine_scalar(0.5f), 1.0f);
  EXPECT_EQ(kernels::triangle_scalar(0.0f), -1.0f);
  EXPECT_EQ(kernels::triangle_scalar(0.5f), 1.0f);
  EXPECT_EQ(kernels::square_scalar(0.49f), 1.0f);
  EXPECT_EQ(kernels::square_scalar(0.5f), -1.0f);
  EXPECT_EQ(kernels::saw_scalar(0.0f), 1.0f);
}

TEST(LfoKernels, PhaseRampIsTheBlockPhaseFolded) {
  const LfoBlock block{0.9, 0.03, 1440.0f};
  std::vector<float> out(100);
  kernels::lfo_phase_run(block, 5, out.data(), out.size());
  for (std::size_t j = 0; j < out.size(); ++j) {
    const double p = 0.9 + static_cast<double>(5 + j) * 0.03;
    EXPECT_EQ(out[j], static_cast<float>(p - std::floor(p))) << j;
  }
  // Whole cycles per frame (a rate at or above the sample rate) leave only the rest.
  kernels::lfo_phase_run(LfoBlock{0.5, 2.25, 0.0f}, 0, out.data(), 4);
  EXPECT_EQ(out[0], 0.5f);
  EXPECT_EQ(out[1], 0.75f);
  EXPECT_EQ(out[2], 0.0f);
}

// The two-lane ramp against the one-frame-at-a-time form: odd starts and lengths, rates
// from slow to several cycles per frame, and a ramp so long its phases pass 2^51 (where
// the scalar form takes over).
TEST(LfoKernels, PhaseRampMatchesItsScalarTwin) {
  const struct {
    LfoBlock block;
    std::uint64_t first;
    std::size_t m;
  } cases[] = {{{0.0, 4.0 / 48000.0, 0.0f}, 0, 64},      {{0.999999, 1e-4, 0.0f}, 3, 61},
               {{0.5, 0.3333333333, 0.0f}, 64, 64},       {{0.25, 7.123456789, 0.0f}, 1, 7},
               {{0.9, 0.999999999999, 0.0f}, 1000, 5},    {{0.1, 0.5, 0.0f}, (1ull << 52), 9},
               {{0.0, 0.0, 0.0f}, 0, 3},                  {{0.75, 1e-9, 0.0f}, 12345, 256}};
  for (const auto& c : cases) {
    std::vector<float> v(c.m), s(c.m);
    kernels::lfo_phase_run(c.block, c.first, v.data(), c.m);
    kernels::lfo_phase_run_scalar(c.block, c.first, s.data(), c.m);
    EXPECT_EQ(std::memcmp(v.data(), s.data(), c.m * sizeof(float)), 0)
        << c.block.start_phase << " " << c.block.increment << " " << c.first;
  }
}

}  // namespace
}  // namespace brovane
