// The voice devices' vector sums against their scalar twins, bit for bit, at every length
// the detector and the mark search use (whole eights and tails).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/devices/voice/shifter/grain_read.hpp"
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

TEST(VoiceKernels, DotPairsGiveBothDotProductsBits) {
  const std::vector<float> t = device_test::noise(300, 0.7, 13), c = device_test::noise(300, 0.9, 14);
  for (SimdPath path : testing::simd_paths(SimdPath::Sse2, SimdPath::Avx2)) {
    SCOPED_TRACE(simd_path_name(path));
    const testing::SimdPathScope scope(path);
    for (std::size_t n : {0u, 1u, 7u, 8u, 9u, 103u, 128u, 300u}) {
      float tc = 0.0f, cc = 0.0f, ts = 0.0f, cs = 0.0f;
      kernels::dot_pair(t.data(), c.data(), n, tc, cc);
      kernels::dot_pair_scalar(t.data(), c.data(), n, ts, cs);
      EXPECT_TRUE(bits_equal(tc, ts) && bits_equal(cc, cs)) << n;
      EXPECT_TRUE(bits_equal(tc, kernels::dot_product(t.data(), c.data(), n))) << n;
      EXPECT_TRUE(bits_equal(cc, kernels::dot_product(c.data(), c.data(), n))) << n;
    }
  }
}

TEST(VoiceKernels, DotPairsOverARunGiveEachWindowsDotProducts) {
  const std::vector<float> t = device_test::noise(200, 0.7, 15), c = device_test::noise(300, 0.9, 16);
  for (SimdPath path : testing::simd_paths(SimdPath::Sse2, SimdPath::Avx2)) {
    SCOPED_TRACE(simd_path_name(path));
    const testing::SimdPathScope scope(path);
    for (std::size_t count : {1u, 3u, 4u, 5u, 8u, 39u}) {
      for (std::size_t n : {0u, 1u, 7u, 8u, 9u, 103u, 128u}) {
        std::vector<float> tc(count), cc(count), ts(count), cs(count);
        kernels::dot_pairs(t.data(), c.data(), count, n, tc.data(), cc.data());
        kernels::dot_pairs_scalar(t.data(), c.data(), count, n, ts.data(), cs.data());
        for (std::size_t w = 0; w < count; ++w) {
          EXPECT_TRUE(bits_equal(tc[w], ts[w]) && bits_equal(cc[w], cs[w])) << count << " " << n << " " << w;
          EXPECT_TRUE(bits_equal(tc[w], kernels::dot_product(t.data(), c.data() + w, n))) << count << " " << n;
          EXPECT_TRUE(bits_equal(cc[w], kernels::dot_product(c.data() + w, c.data() + w, n))) << count << " " << n;
        }
      }
    }
  }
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

// A grain's run of reads against its scalar twin: reads at one fractional phase (the
// filter over the ring), at whole samples and just short of the next one, at a changing
// phase (rate not 1), the newest samples read straight (no look-ahead), over the ring's
// end, and windows opening and closing inside the run. A NaN read only past a window's end
// must not reach the sums, and the arrays' padding stays untouched.
TEST(VoiceKernels, GrainRunsMatchTheirScalarTwin) {
  InputRings rings;
  rings.left = device_test::noise(8192, 0.8, 11);
  rings.right = device_test::noise(8192, 0.6, 12);
  rings.mono = rings.left;
  rings.mask = 8191;
  const SincTable table = make_sinc_table();
  const std::uint64_t t0 = 9 * 8192 + 3000;
  const struct {
    double centre, delay;  // centre from t0
    float left_half, right_half, rate;
    std::uint64_t t0;
  } cases[] = {
      {20.0, 100.37, 30.0f, 25.0f, 1.0f, t0},      // opens before the run, ends inside
      {40.0, 100.37, 30.0f, 90.0f, 1.0f, t0},      // opens inside
      {30.0, 240.0, 80.0f, 80.0f, 1.0f, t0},       // whole samples
      {30.0, 100.001, 80.0f, 80.0f, 1.0f, t0},     // just short of the next sample
      {30.0, 150.5, 80.0f, 70.0f, 1.3f, t0},       // formants moved
      {30.0, 150.5, 80.0f, 70.0f, 0.7f, t0},
      {30.0, 2.5, 80.0f, 80.0f, 1.0f, t0},         // the newest samples, read straight
      {30.0, 5.25, 80.0f, 80.0f, 1.0f, t0},
      {30.0, 100.37, 80.0f, 80.0f, 1.0f, 10 * 8192 + 90},  // over the ring's end
      {-100.0, 100.37, 30.0f, 50.0f, 1.0f, t0},    // ended before the run
      {0.5, 100.37, 3.0f, 6.5f, 1.0f, t0},         // a few samples wide
  };
  for (SimdPath path : testing::simd_paths(SimdPath::Sse2, SimdPath::Avx2)) {
    SCOPED_TRACE(simd_path_name(path));
    const testing::SimdPathScope scope(path);
    for (const auto& c : cases) {
      const Grain g{static_cast<double>(c.t0) + c.centre, c.delay, c.left_half, c.right_half, c.rate, 0.9f, true};
      // Read only by times past the window's end.
      const double end = g.centre + g.right_half;
      InputRings poisoned = rings;
      const std::int64_t after = static_cast<std::int64_t>(std::ceil(end - g.delay)) + 4;
      if (c.rate == 1.0f) poisoned.left[static_cast<std::uint64_t>(after) & rings.mask] = std::nanf("");
      for (std::size_t n : {64u, 13u, 8u, 1u}) {
        const std::size_t room = n + kGrainRunPad;
        std::vector<float> vl(room, 0.25f), vr(room, -0.5f), sl = vl, sr = vr;
        std::vector<std::int32_t> vs(room, 0), ss(room, 0);
        vs[0] = ss[0] = -1;
        grain_run(poisoned, table, g, c.t0, n, vl.data(), vr.data(), vs.data());
        grain_run_scalar(poisoned, table, g, c.t0, n, sl.data(), sr.data(), ss.data());
        EXPECT_EQ(std::memcmp(vl.data(), sl.data(), room * sizeof(float)), 0) << c.delay << " " << n;
        EXPECT_EQ(std::memcmp(vr.data(), sr.data(), room * sizeof(float)), 0) << c.delay << " " << n;
        EXPECT_EQ(vs, ss) << c.delay << " " << n;
        for (std::size_t k = n; k < room; ++k) ASSERT_EQ(vl[k], 0.25f);
        for (std::size_t k = 0; k < n; ++k) ASSERT_TRUE(std::isfinite(vl[k])) << c.delay << " " << k;
      }
    }
  }
}

}  // namespace
}  // namespace brovane
