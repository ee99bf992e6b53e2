// The voice devices' vector sums against their scalar twins, bit for bit, at every length
// the detector and the mark search use (whole eights and tails).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/devices/voice/voice_kernels.hpp"
#include "tests/devices/device_signals.hpp"
#include "tests/support/simd_paths.hpp"

namespace brovane {
namespace {

float bits_equal(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(VoiceKernels, DotProductMatchesItsScalarTwin) {
  const std::vector<float> a = device_test::noise(300, 0.7, 3), b = device_test::noise(300, 0.9, 4);
  for (std::size_t n : {0u, 1u, 7u, 8u, 9u, 48u, 128u, 134u, 258u, 300u}) {
    const float v = kernels::dot_product(a.data(), b.data(), n);
    const float s = kernels::dot_product_scalar(a.data(), b.data(), n);
    EXPECT_TRUE(bits_equal(v, s)) << n << " " << v << " " << s;
  }
  double exact = 0.0;
  for (std::size_t i = 0; i < 258; ++i) exact += static_cast<double>(a[i]) * b[i];
  EXPECT_NEAR(kernels::dot_product(a.data(), b.data(), 258), exact, 1e-4);
}

TEST(VoiceKernels, LagCorrelationsMatchTheirScalarTwin) {
  const std::vector<float> frame = device_test::noise(528, 0.8, 7);
  const struct {
    std::size_t hi, lo, window;
  } cases[] = {{136, 15, 134}, {260, 2, 258}, {120, 22, 68}, {40, 30, 48}, {12, 10, 48}};
  for (SimdPath path : testing::simd_paths(SimdPath::Sse2, SimdPath::Avx2)) {
    SCOPED_TRACE(simd_path_name(path));
    const testing::SimdPathScope scope(path);
    for (const auto& c : cases) {
      const std::size_t count = c.hi - c.lo + 1;
      std::vector<float> v(count), s(count);
      kernels::correlate_lags(frame.data() + c.hi, frame.data(), c.hi, c.lo, count, c.window, v.data());
      kernels::correlate_lags_scalar(frame.data() + c.hi, frame.data(), c.hi, c.lo, count, c.window,
                                     s.data());
      EXPECT_EQ(std::memcmp(v.data(), s.data(), count * sizeof(float)), 0) << c.hi << " " << c.lo;
      double exact = 0.0;
      const std::size_t lag = c.lo + count / 2;
      for (std::size_t i = 0; i < c.window; ++i) {
        exact += static_cast<double>(frame[c.hi + i]) * frame[c.hi - lag + i];
      }
      EXPECT_NEAR(v[count / 2], exact, 1e-4);
    }
  }
}

TEST(VoiceKernels, PeakAndNormalisationPassesMatchTheirScalarTwins) {
  std::vector<float> r = device_test::noise(300, 0.8, 8);
  r[40] = r[41] = 0.95f;  // a flat top: the first of the two is the peak
  r[100] = -0.0f;
  const std::vector<float> energy = device_test::noise(300, 0.5, 9);
  for (std::size_t n : {0u, 1u, 2u, 3u, 5u, 6u, 7u, 9u, 122u, 259u, 300u}) {
    EXPECT_TRUE(bits_equal(kernels::highest_peak(r.data(), n), kernels::highest_peak_scalar(r.data(), n))) << n;
    std::vector<float> v(r.begin(), r.begin() + n), s = v, e(n);
    for (std::size_t k = 0; k < n; ++k) e[k] = std::fabs(energy[k]);
    kernels::normalise_lags(v.data(), e.data(), 0.7f, n);
    kernels::normalise_lags_scalar(s.data(), e.data(), 0.7f, n);
    EXPECT_TRUE(n == 0 || std::memcmp(v.data(), s.data(), n * sizeof(float)) == 0) << n;
  }
  EXPECT_EQ(kernels::highest_peak(r.data(), 300), 0.95f);
}

TEST(VoiceKernels, EightTapReadMatchesItsScalarTwin) {
  const std::vector<float> taps = device_test::noise(64, 0.5, 5), x = device_test::noise(64, 1.0, 6);
  for (std::size_t k = 0; k + 8 <= 56; k += 8) {
    float l = 0.0f, r = 0.0f;
    kernels::dot8_stereo(taps.data() + k, x.data() + k, x.data() + k + 8, l, r);
    EXPECT_TRUE(bits_equal(l, kernels::dot8_scalar(taps.data() + k, x.data() + k)));
    EXPECT_TRUE(bits_equal(r, kernels::dot8_scalar(taps.data() + k, x.data() + k + 8)));
  }
}

}  // namespace
}  // namespace brovane
