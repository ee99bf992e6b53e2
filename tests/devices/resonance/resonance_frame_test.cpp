// The frame engine: with nothing cut the output is the input N samples late, the packed
// transform carries both channels' spectra, and the latency follows the frame size.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>

#include "engine/devices/voice/resonance/resonance_processor.hpp"
#include "tests/devices/resonance/resonance_fixture.hpp"

namespace brovane {
namespace {

using namespace resonance_test;

// Before the input arrives only the transforms' rounding comes out, below -140 dBFS.
constexpr float kSilence = 1e-7f;

TEST(ResonanceFrames, MixZeroGivesTheInputExactlyOneFrameLate) {
  struct Case {
    float rate;
    std::uint32_t latency;
    ParamMap params;
  };
  const Case cases[] = {
      {48000.0f, 1024, {{"mix", 0.0}}},
      {44100.0f, 1024, {{"mix", 0.0}, {"stereo", 1.0}}},
      {96000.0f, 2048, {{"mix", 0.0}, {"stereo", 3.0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    auto r = make_suppressor(c.params, c.rate);
    EXPECT_EQ(resonance_latency(*r), c.latency);
    EXPECT_EQ(r->hop, c.latency / 4);
    const Stereo in(plus(noise(12000, 0.9, 3), sine(12000, 0.05, 3000.0, c.rate)),
                    noise(12000, 0.5, 4));
    Stereo s = in;
    run(*r, s, 100);
    double worst = 0.0;
    for (std::size_t i = 0; i < s.size(); ++i) {
      const float want_l = i < c.latency ? 0.0f : in.l[i - c.latency];
      const float want_r = i < c.latency ? 0.0f : in.r[i - c.latency];
      if (i < c.latency) {
        ASSERT_LT(std::fabs(s.l[i]), kSilence) << i;
        ASSERT_LT(std::fabs(s.r[i]), kSilence) << i;
      }
      worst = std::max({worst, std::fabs(double(s.l[i]) - want_l), std::fabs(double(s.r[i]) - want_r)});
    }
    EXPECT_LT(worst, 1e-5);
  }
}

TEST(ResonanceFrames, ResetStartsWithOneFrameOfSilence) {
  auto r = make_suppressor({});
  Stereo loud(noise(5000, 0.8, 9), noise(5000, 0.8, 10));
  run(*r, loud);
  resonance_reset(*r);
  Stereo s(noise(3000, 0.8, 11), noise(3000, 0.8, 12));
  run(*r, s, 77);
  for (std::size_t i = 0; i < 1024; ++i) {
    ASSERT_LT(std::fabs(s.l[i]), kSilence) << i;
    ASSERT_LT(std::fabs(s.r[i]), kSilence) << i;
  }
  EXPECT_GT(peak(s.l, 1024, 3000), 0.1);
}

// The first frame after reset holds H samples of input after N - H zeros, and each
// smoothed power spectrum starts at 1e-24, so after it P = 1e-24 + (target - 1e-24) c.
// The targets come from the packed transform; the reference transforms each windowed
// channel on its own.
TEST(ResonanceFrames, PackedTransformCarriesBothChannelSpectra) {
  for (double mode : {0.0, 1.0}) {
    SCOPED_TRACE(mode);
    auto r = make_suppressor({{"stereo", mode}});
    const std::size_t n = r->size, hop = r->hop;
    Stereo s(plus(noise(hop, 0.7, 5), sine(hop, 0.3, 2000.0, 48000.0)), noise(hop, 0.4, 6));
    const Stereo in = s;
    run(*r, s, hop);
    ASSERT_EQ(r->meter.tap->level(kResonanceRunningSlot), 1.0f);

    std::vector<std::complex<double>> xa(n), xb(n);
    double window_sum = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
      const double w = r->window[j];
      window_sum += w;
      const double a = j < n - hop ? 0.0 : in.l[j - (n - hop)];
      const double b = j < n - hop ? 0.0 : in.r[j - (n - hop)];
      xa[j] = (mode == 0.0 ? a : (a + b) * 0.5) * w;
      xb[j] = (mode == 0.0 ? b : (a - b) * 0.5) * w;
    }
    const auto fa = reference_dft(xa), fb = reference_dft(xb);
    const double c = r->spectrum_coeff;
    const double full = window_sum * 0.5;  // a full-scale sine on a bin reads this
    double worst = 0.0;
    for (std::size_t k = 0; k <= n / 2; ++k) {
      double ta = std::norm(fa[k]), tb = std::norm(fb[k]);
      if (mode == 0.0) ta = tb = (ta + tb) * 0.5;
      // Compare magnitudes, in units of a full-scale sine.
      const double got_a = std::sqrt((r->power[0][k] - 1e-24) / c);
      const double got_b = std::sqrt((r->power[1][k] - 1e-24) / c);
      worst = std::max({worst, std::fabs(got_a - std::sqrt(ta)) / full,
                        std::fabs(got_b - std::sqrt(tb)) / full});
    }
    EXPECT_LT(worst, 1e-5);
  }
}

TEST(ResonanceFrames, PackedTransformUnpacksToSeparateSpectra) {
  // The same through the transform pair alone: any two real frames.
  const std::size_t n = 1024;
  ResonanceFft fft = resonance_fft_new(n);
  ASSERT_TRUE(fft.ready());
  const std::vector<float> a = noise(n, 1.0, 7), b = plus(noise(n, 0.2, 8), sine(n, 0.9, 5000.0, 48000.0));
  std::vector<std::complex<double>> xa(n), xb(n);
  for (std::size_t j = 0; j < n; ++j) {
    fft.frame[j] = {a[j], b[j]};
    xa[j] = a[j];
    xb[j] = b[j];
  }
  resonance_fft_forward(fft);
  const auto fa = reference_dft(xa), fb = reference_dft(xb);
  double worst = 0.0;
  for (std::size_t k = 0; k <= n / 2; ++k) {
    const std::complex<double> zk = fft.spectrum[k], zn = fft.spectrum[(n - k) % n];
    const std::complex<double> ga = (zk + std::conj(zn)) / 2.0;
    const std::complex<double> gb = (zk - std::conj(zn)) / std::complex<double>(0.0, 2.0);
    worst = std::max({worst, std::abs(ga - fa[k]) / (n / 2.0), std::abs(gb - fb[k]) / (n / 2.0)});
  }
  EXPECT_LT(worst, 1e-5);
  // The inverse is unnormalised: N times the frame comes back.
  resonance_fft_inverse(fft);
  for (std::size_t j = 0; j < n; j += 97) {
    EXPECT_NEAR(fft.frame[j].real() / n, a[j], 1e-5);
    EXPECT_NEAR(fft.frame[j].imag() / n, b[j], 1e-5);
  }
}

TEST(ResonanceFrames, LatencyIsTheFrameSizeFromConstructionOn) {
  ResonanceProcessor p;
  EXPECT_EQ(p.latency(), 1024u);
  const struct {
    float rate;
    std::uint32_t latency;
  } cases[] = {{44100.0f, 1024}, {60000.0f, 1024}, {60001.0f, 2048}, {96000.0f, 2048},
               {192000.0f, 2048}, {48000.0f, 1024}};
  for (const auto& c : cases) {
    p.prepare(c.rate, 1024);
    EXPECT_EQ(p.latency(), c.latency) << c.rate;
    EXPECT_EQ(p.suppressor().meter.tap->level(kResonanceSizeSlot), static_cast<float>(c.latency));
    EXPECT_EQ(p.suppressor().meter.tap->level(kResonanceNyquistSlot), c.rate * 0.5f);
  }
}

}  // namespace
}  // namespace brovane
