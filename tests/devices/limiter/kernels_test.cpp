// The limiter's element-wise passes against their scalar twins, bit for bit, including
// NaN, infinities and signed zeros; and the detector's interpolation on tones.
#include "engine/devices/dynamics/limiter/limiter_kernels.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "engine/devices/dynamics/limiter/limiter.hpp"
#include "tests/devices/limiter/limiter_fixture.hpp"

namespace brovane {
namespace {

using namespace limiter_test;

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::bit_cast<std::uint32_t>(a[i]) != std::bit_cast<std::uint32_t>(b[i])) return false;
  }
  return a.size() == b.size();
}

std::vector<float> awkward_values(std::size_t n, std::uint32_t seed) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  std::vector<float> v = noise(n, 3.0, seed);
  const float special[] = {std::nanf(""), inf, -inf, 0.0f, -0.0f, 1e-30f, 0.891251f};
  for (std::size_t i = 0; i < n; i += 5) v[i] = special[(i / 5) % 7];
  return v;
}

TEST(LimiterKernels, VectorPassesMatchTheirScalarTwins) {
  using namespace limiter_kernels;
  for (std::size_t n : {0u, 1u, 3u, 4u, 5u, 17u, 128u}) {
    SCOPED_TRACE(n);
    const std::vector<float> a = awkward_values(n + 1, 1);
    std::vector<float> b = awkward_values(n, 2);
    for (float& v : b) v = std::fabs(v);  // gains and peaks are not negative
    for (float ceiling : {0.0f, 0.5f, 1.0f}) {
      std::vector<float> vec(n), sca(n);
      requirement_block(b.data(), a.data(), ceiling, vec.data(), n);
      requirement_block_scalar(b.data(), a.data(), ceiling, sca.data(), n);
      EXPECT_TRUE(same_bits(vec, sca));
      gain_clamp_block(a.data(), b.data(), ceiling, vec.data(), n);
      gain_clamp_block_scalar(a.data(), b.data(), ceiling, sca.data(), n);
      EXPECT_TRUE(same_bits(vec, sca));
      for (float v : vec) EXPECT_TRUE(std::fabs(v) <= ceiling) << v;
    }
    std::vector<float> vec(n), sca(n);
    reduction_db_block(b.data(), vec.data(), n);
    reduction_db_block_scalar(b.data(), sca.data(), n);
    EXPECT_TRUE(same_bits(vec, sca));
  }
}

// The detector's phases find the peak of tones between their samples: a quarter-rate
// tone at 45 degrees peaks halfway between samples at 0.707 of it; up to 0.42 of the
// rate the error stays under 0.02 dB.
TEST(LimiterKernels, DetectorInterpolatesTonesToTheirPeaks) {
  struct Case {
    double freq;
    double phase;
    double want;  // the largest magnitude on the 4x grid
  };
  const double pi = std::numbers::pi;
  for (const Case c : {Case{12000.0, pi / 4.0, 1.0}, Case{6000.0, pi / 8.0, 1.0},
                       Case{20160.0, 0.3, 0.0}, Case{1000.0, 0.1, 0.0}}) {
    SCOPED_TRACE(c.freq);
    const std::vector<float> x = sine(600, 1.0, c.freq, 48000.0, c.phase);
    std::vector<float> peaks(500);
    kernels::stereo_interp_peak_block(limiter_detector_taps(), x.data(), x.data(), peaks.data(),
                                      peaks.size());
    double got = 0.0;
    for (float p : peaks) got = std::max(got, static_cast<double>(p));
    double want = c.want;
    if (want == 0.0) {  // the tone at the grid's points between samples
      for (std::size_t i = 11; i < 511; ++i) {
        for (double f : {0.25, 0.5, 0.75}) {
          want = std::max(want, std::fabs(std::sin(2.0 * pi * c.freq * (i + f) / 48000.0 + c.phase)));
        }
      }
    }
    EXPECT_NEAR(gain_to_db(got), gain_to_db(want), 0.02);
  }
}

}  // namespace
}  // namespace brovane
