// Each vector pass of the suppressor gives the bits of its scalar twin, over run lengths
// that leave every remainder.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/devices/voice/resonance/resonance_kernels.hpp"
#include "tests/devices/resonance/resonance_fixture.hpp"

namespace brovane {
namespace {

namespace rk = resonance_kernels;
using device_test::noise;

// Values are even in the logarithm: read as powers they span about -130 to +130 dB, and none is
// zero, so level_db has a finite logarithm for each.
std::vector<float> positive(std::size_t n, std::uint32_t seed) {
  std::vector<float> v = noise(n, 1.0, seed);
  for (float& x : v) x = std::exp(30.0f * x);  // e^-30 .. e^30
  return v;
}

// Uniform noise falls below -0.3 about 35 times in 100, so roughly a third of the bins carry no
// cut at all; the largest value is 12 * 1.3 = 15.6 dB.
std::vector<float> cuts(std::size_t n, std::uint32_t seed) {
  std::vector<float> v = noise(n, 1.0, seed);
  for (float& x : v) x = x < -0.3f ? 0.0f : 12.0f * (x + 0.3f);  // zeros among 0..16 dB
  return v;
}

TEST(ResonanceKernels, VectorPassesMatchTheirScalarTwins) {
  // 513 and 1025 are the bins 0..N/2 of frames of 1024 and 2048. They and 5 leave one value over a
  // multiple of four; 2 and 3 do not fill one group of four.
  for (std::size_t n : {2u, 3u, 5u, 8u, 513u, 1024u, 1025u}) {
    SCOPED_TRACE(n);
    const std::vector<float> power = positive(n, 1), level = noise(n, 40.0, 2), trend = noise(n, 40.0, 3);
    std::vector<float> focus = noise(n, 1.0, 4);
    for (float& f : focus) f = std::fabs(f);
    std::vector<float> a(n), b(n);

    // Of the lengths above only 8 and 1024 get here; the passes in this branch work on whole
    // frames.
    if (n % 4 == 0) {
      // A packed spectrum of n values: bins 0..n/2.
      const std::vector<float> packed = noise(2 * n, 50.0, 11);
      for (bool link : {false, true}) {
        std::vector<float> pa = positive(n / 2 + 1, 12), pb = positive(n / 2 + 1, 13);
        // The powers are updated in place, so each twin needs its own copy of the same start.
        std::vector<float> qa = pa, qb = pb;
        const float ta = rk::follow_power({packed.data(), pa.data(), pb.data()}, n, 0.2f, link);
        const float tb = rk::follow_power_scalar({packed.data(), qa.data(), qb.data()}, n, 0.2f, link);
        EXPECT_EQ(ta, tb);
        EXPECT_EQ(pa, qa);
        EXPECT_EQ(pb, qb);
      }
      const std::vector<float> ga = noise(n / 2 + 1, 1.0, 14), gb = noise(n / 2 + 1, 1.0, 15);
      std::vector<float> za = packed, zb = packed;
      rk::apply_gains(za.data(), n, ga.data(), gb.data());
      rk::apply_gains_scalar(zb.data(), n, ga.data(), gb.data());
      EXPECT_EQ(za, zb);
      // With both gains 1 any spectrum comes back, within rounding.
      std::vector<float> ones(n / 2 + 1, 1.0f), zc = packed;
      // Equal twins could share one mistake; this compares with the known answer instead. Values
      // reach 50, so 1e-4 allows a relative error of about 2e-6.
      rk::apply_gains(zc.data(), n, ones.data(), ones.data());
      for (std::size_t i = 0; i < 2 * n; ++i) ASSERT_NEAR(zc[i], packed[i], 1e-4) << i;

      for (bool mid_side : {false, true}) {
        std::vector<float> pa(2 * n), pb(2 * n);
        // level, trend and focus serve here only as arbitrary numbers; comparing twins needs no
        // real window or signal.
        rk::pack_frame({level.data(), trend.data(), focus.data(), pa.data()}, n, mid_side);
        rk::pack_frame_scalar({level.data(), trend.data(), focus.data(), pb.data()}, n, mid_side);
        EXPECT_EQ(pa, pb);
        std::vector<float> la = noise(n, 1.0, 9), ra = noise(n, 1.0, 10), lb = la, rb = ra;
        rk::overlap_add({pa.data(), focus.data(), la.data(), ra.data()}, n, 0.01f, mid_side);
        rk::overlap_add_scalar({pa.data(), focus.data(), lb.data(), rb.data()}, n, 0.01f, mid_side);
        EXPECT_EQ(la, lb);
        EXPECT_EQ(ra, rb);
      }
    }

    rk::level_db(power.data(), a.data(), n);
    rk::level_db_scalar(power.data(), b.data(), n);
    EXPECT_EQ(a, b);
    // An absolute check on one bin, computed in doubles: 10 log10, since the input is a power and
    // not an amplitude.
    EXPECT_NEAR(a[n / 2], 10.0 * std::log10(power[n / 2]), 1e-4);

    // For the runs of 2 to 8 values a step of 32 is longer than the whole run, so the ends are
    // exercised too.
    for (std::size_t step : {1u, 2u, 4u, 32u}) {
      rk::widen_max(level.data(), a.data(), n, step);
      rk::widen_max_scalar(level.data(), b.data(), n, step);
      EXPECT_EQ(a, b) << step;
    }

    // 5 dB is the default threshold and 30 dB the largest depth the parameters accept.
    for (float depth : {0.0f, 6.0f, 30.0f}) {
      rk::wanted_cut({level.data(), trend.data(), focus.data(), a.data()}, n, 5.0f, depth);
      rk::wanted_cut_scalar({level.data(), trend.data(), focus.data(), b.data()}, n, 5.0f, depth);
      EXPECT_EQ(a, b) << depth;
    }

    std::vector<float> sa(n, 0.0f), sb(n, 0.0f);
    for (std::size_t k = 0; k < n; k += 3) {
      const std::size_t half = 1 + k % 7;
      // The test keeps from from wrapping below zero: k = 6 has half = 7, so the run is 0..13. At
      // the top, to stops at the last bin.
      const std::size_t from = k > half ? k - half : 0, to = std::min(k + half, n - 1);
      rk::notch(sa.data(), from, to, k, half, 3.0f + static_cast<float>(k % 5));
      rk::notch_scalar(sb.data(), from, to, k, half, 3.0f + static_cast<float>(k % 5));
    }
    EXPECT_EQ(sa, sb);

    std::vector<float> ca = cuts(n, 5), cb = ca;
    const std::vector<float> spread = cuts(n, 6);
    // The cut feeds back into itself, so a difference in the last bit of one frame would carry
    // into the next.
    for (int frame = 0; frame < 3; ++frame) {
      rk::follow_cut(spread.data(), ca.data(), n, 0.4f, 0.05f);
      rk::follow_cut_scalar(spread.data(), cb.data(), n, 0.4f, 0.05f);
    }
    EXPECT_EQ(ca, cb);

    const std::vector<float> cut_a = cuts(n, 7), cut_b = cuts(n, 8);
    std::vector<float> ga(n), gb(n), ga2(n), gb2(n);
    for (bool delta : {false, true}) {
      const float m1 = rk::cut_gains({cut_a.data(), cut_b.data(), ga.data(), gb.data()}, n, 0.7f, delta);
      const float m2 = rk::cut_gains_scalar({cut_a.data(), cut_b.data(), ga2.data(), gb2.data()}, n, 0.7f, delta);
      EXPECT_EQ(m1, m2);
      EXPECT_EQ(ga, ga2);
      EXPECT_EQ(gb, gb2);
      // Mix 0.7 on a 12 dB cut: the gain 0.251 becomes 1 - 0.749 * 0.7 = 0.476, and delta gives
      // the rest, 0.524.
      const double g = 1.0 - (1.0 - std::pow(10.0, -cut_a[n - 1] / 20.0)) * 0.7;
      EXPECT_NEAR(ga[n - 1], delta ? 1.0 - g : g, 1e-6);
    }
  }
}

}  // namespace
}  // namespace brovane
