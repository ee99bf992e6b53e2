// The spectrum view on synthetic meter lanes: where a tone shows, the floor of silence,
// the tilt, smoothing, a lane that stops, and the band mapping of FFT bins.
#include "panels/widgets/spectrum_view.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "tests/support/alloc_counter.hpp"

namespace brovane {
namespace {

constexpr float kRate = 48000.0f;
constexpr std::size_t kN = 8192;
constexpr float kW = kRate / static_cast<float>(kN);  // 5.86 Hz per FFT bin

// Pushes `count` samples of a sine (amplitude 0 for silence) continuing at `phase`.
void push_sine(MeterRing& ring, double hz, double amplitude, std::size_t count, std::size_t& phase) {
  for (std::size_t i = 0; i < count; ++i, ++phase) {
    ring.push(static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(phase) / kRate)));
  }
}

FreqAxis axis(double low, double high) { return FreqAxis{{0, 0, 600, 200}, low, high}; }

double centre_hz(const FreqAxis& a, std::size_t i, std::size_t n) {
  return a.low * std::pow(a.high / a.low, (static_cast<double>(i) + 0.5) / static_cast<double>(n));
}

TEST(SpectrumView, AToneShowsAtItsFrequency) {
  for (double hz : {1000.0, 250.0, 6000.0}) {
    SpectrumDisplay d = spectrum_display_new(kN);
    MeterRing ring(kN);
    std::size_t phase = 0;
    push_sine(ring, hz, 0.5, kN, phase);
    const FreqAxis a = axis(20.0, 20000.0);
    const std::span<const float> bins = spectrum_view(d, ring, kRate, a, 300, 0.1f, 0.0f);
    ASSERT_EQ(bins.size(), 300u);
    const auto peak = static_cast<std::size_t>(std::max_element(bins.begin(), bins.end()) - bins.begin());
    // Each display bin averages the power a semitone either side of its centre, so the
    // tone tops the bins whose bands hold it: within a semitone (and half a bin) of it.
    EXPECT_NEAR(std::log2(centre_hz(a, peak, 300) / hz), 0.0, 1.0 / 12.0 + 1.0 / 60.0) << hz;
    EXPECT_GT(bins[peak], -40.0f) << hz;
    // Two octaves away there is only leakage.
    for (std::size_t i = 0; i < bins.size(); ++i) {
      if (std::fabs(std::log2(centre_hz(a, i, 300) / hz)) > 2.0) {
        EXPECT_LT(bins[i], -80.0f) << hz << " bin " << i;
      }
    }
  }
}

TEST(SpectrumView, SilenceDrawsTheFloor) {
  SpectrumDisplay d = spectrum_display_new(kN);
  MeterRing ring(kN);
  std::size_t phase = 0;
  for (int frame = 0; frame < 5; ++frame) {
    push_sine(ring, 1000.0, 0.0, 800, phase);
    const std::span<const float> bins = spectrum_view(d, ring, kRate, axis(20.0, 20000.0), 128, 1.0f / 60.0f, 0.0f);
    for (float v : bins) ASSERT_NEAR(v, -140.0f, 1e-3f);
  }
}

TEST(SpectrumView, TiltIsZeroAtOneKilohertzAndPerOctaveAbove) {
  // One display bin centred exactly on 1 kHz, and one on 2 kHz.
  struct Case {
    double low, high;
    float gain;  // the tilt's effect at the bin's centre
  } cases[] = {{100.0, 10000.0, 0.0f}, {200.0, 20000.0, 4.5f}, {50.0, 5000.0, -4.5f}};
  for (const Case& c : cases) {
    MeterRing ring(kN);
    std::size_t phase = 0;
    push_sine(ring, 1000.0, 0.5, kN, phase);
    SpectrumDisplay flat = spectrum_display_new(kN);
    SpectrumDisplay tilted = spectrum_display_new(kN);
    const float a = spectrum_view(flat, ring, kRate, axis(c.low, c.high), 1, 0.1f, 0.0f)[0];
    const float b = spectrum_view(tilted, ring, kRate, axis(c.low, c.high), 1, 0.1f, 4.5f)[0];
    EXPECT_NEAR(b - a, c.gain, 1e-3f) << c.low;
  }
}

TEST(SpectrumView, RisingValuesApproachByThirtyTimesDtFallingOnesRelease) {
  MeterRing ring(kN);
  std::size_t phase = 0;
  push_sine(ring, 1000.0, 0.5, kN, phase);
  SpectrumDisplay reference = spectrum_display_new(kN);
  const float target = spectrum_view(reference, ring, kRate, axis(100.0, 10000.0), 1, 0.1f, 0.0f)[0];
  ASSERT_GT(target, -60.0f);

  SpectrumDisplay d = spectrum_display_new(kN);
  const float dt = 0.01f;  // attack weight 0.3
  float v = -140.0f;
  for (int frame = 0; frame < 4; ++frame) {
    push_sine(ring, 1000.0, 0.5, 1, phase);  // keep the lane fresh, nearly the same samples
    const float got = spectrum_view(d, ring, kRate, axis(100.0, 10000.0), 1, dt, 0.0f)[0];
    v += (target - v) * 0.3f;
    EXPECT_NEAR(got, v, 0.05f) << frame;
  }
  // Silence now: the bin falls by 26 dB/s, never faster.
  for (std::size_t i = 0; i < kN; ++i) ring.push(0.0f);
  const float before = d.bins[0];
  const float after = spectrum_view(d, ring, kRate, axis(100.0, 10000.0), 1, dt, 0.0f)[0];
  EXPECT_NEAR(after, before - 26.0f * dt, 1e-4f);
}

TEST(SpectrumView, AStalledLaneStopsAnalysingAndSinksToTheFloor) {
  MeterRing ring(kN);
  std::size_t phase = 0;
  push_sine(ring, 1000.0, 0.5, kN, phase);
  SpectrumDisplay d = spectrum_display_new(kN);
  const FreqAxis a = axis(100.0, 10000.0);
  const float dt = 1.0f / 60.0f;
  std::span<const float> bins = spectrum_view(d, ring, kRate, a, 64, 0.1f, 0.0f);
  const std::vector<float> settled(bins.begin(), bins.end());
  const float peak = *std::max_element(settled.begin(), settled.end());
  // The write count stays the same from here on.
  float stale = 0.0f;
  int frames_sinking = 0;
  for (int frame = 0; frame < 60 * 8; ++frame) {
    const std::vector<float> prev(d.bins.begin(), d.bins.end());
    d.analyzer.out[170] = 99.0f;  // a mark the analysis would overwrite
    bins = spectrum_view(d, ring, kRate, a, 64, dt, 0.0f);
    stale += dt;
    if (stale < 0.15f - 1e-4f) {
      EXPECT_NE(d.analyzer.out[170], 99.0f) << "still analysed at " << stale;
      d.analyzer.out[170] = 0.0f;
    } else if (stale > 0.15f + 1e-4f) {
      EXPECT_EQ(d.analyzer.out[170], 99.0f) << "analysed at " << stale;
      for (std::size_t i = 0; i < bins.size(); ++i) {
        EXPECT_NEAR(bins[i], std::max(prev[i] - 26.0f * dt, -140.0f), 1e-4f) << i;
        EXPECT_GE(bins[i], -140.0f);
      }
      ++frames_sinking;
    }
    d.analyzer.out[170] = 0.0f;
  }
  EXPECT_GT(frames_sinking, 0);
  // Within 0.15 + (v + 140) / 26 seconds everything is at the floor.
  ASSERT_LT(0.15f + (peak + 140.0f) / 26.0f, 8.0f);
  for (float v : bins) EXPECT_EQ(v, -140.0f);
  // New samples start the analysis again.
  push_sine(ring, 1000.0, 0.5, 400, phase);
  bins = spectrum_view(d, ring, kRate, a, 64, 0.1f, 0.0f);
  EXPECT_GT(*std::max_element(bins.begin(), bins.end()), -60.0f);
  EXPECT_EQ(d.stale_time, 0.0f);
}

TEST(SpectrumView, StalledBinsUnderTheFloorRiseToIt) {
  MeterRing ring(kN);
  SpectrumDisplay d = spectrum_display_new(kN);
  d.bins.assign(4, -160.0f);
  d.stale_time = 1.0f;
  const std::span<const float> bins = spectrum_view(d, ring, kRate, axis(100.0, 10000.0), 4, 0.01f, 0.0f);
  for (float v : bins) EXPECT_NEAR(v, -160.0f + 20.0f * 0.3f, 1e-4f);
}

TEST(SpectrumView, NoBinsStillAnalysesAndANewCountResets) {
  MeterRing ring(kN);
  std::size_t phase = 0;
  push_sine(ring, 1000.0, 0.5, kN, phase);
  SpectrumDisplay d = spectrum_display_new(kN);
  EXPECT_TRUE(spectrum_view(d, ring, kRate, axis(20.0, 20000.0), 0, 0.1f, 4.5f).empty());
  EXPECT_GT(*std::max_element(d.analyzer.out.begin(), d.analyzer.out.end()), -10.0f);
  spectrum_view(d, ring, kRate, axis(20.0, 20000.0), 32, 0.1f, 0.0f);
  push_sine(ring, 1000.0, 0.5, 10, phase);
  const std::span<const float> resized = spectrum_view(d, ring, kRate, axis(20.0, 20000.0), 48, 0.001f, 0.0f);
  ASSERT_EQ(resized.size(), 48u);
  // Reset to -140, then one small attack step: still far below the tone.
  EXPECT_LT(*std::max_element(resized.begin(), resized.end()), -130.0f);
}

TEST(SpectrumView, FramesAllocateNothingOnceSized) {
  MeterRing ring(kN);
  std::size_t phase = 0;
  push_sine(ring, 440.0, 0.5, kN, phase);
  SpectrumDisplay d = spectrum_display_new(kN);
  spectrum_view(d, ring, kRate, axis(20.0, 20000.0), 320, 1.0f / 60.0f, 4.5f);
  testing::AllocationScope scope;
  for (int frame = 0; frame < 20; ++frame) {
    push_sine(ring, 440.0, 0.5, 800, phase);
    spectrum_view(d, ring, kRate, axis(20.0, 20000.0), 320, 1.0f / 60.0f, 4.5f);
  }
  EXPECT_EQ(scope.counts().allocations, 0u);
}

TEST(SpectrumBand, NarrowBandsInterpolateWideBandsAveragePower) {
  std::vector<float> s(kN / 2);
  for (std::size_t j = 0; j < s.size(); ++j) s[j] = -100.0f + 0.01f * static_cast<float>(j);
  // 40 Hz: a band of 0.8 bins, interpolated at 40 / w.
  const float p = 40.0f / kW;
  EXPECT_NEAR(spectrum_band_db(s, 40.0f, kW), -100.0f + 0.01f * p, 1e-4f);
  // 1 kHz: the mean power of bins 161 to 180.
  double sum = 0.0;
  for (int j = 161; j <= 180; ++j) sum += std::pow(10.0, s[static_cast<std::size_t>(j)] / 10.0);
  EXPECT_NEAR(spectrum_band_db(s, 1000.0f, kW), 10.0 * std::log10(sum / 20.0), 1e-3);
  // One loud bin inside the band lifts the band's mean by its share of the power.
  std::vector<float> spike(kN / 2, -140.0f);
  spike[170] = 0.0f;
  EXPECT_NEAR(spectrum_band_db(spike, 1000.0f, kW), 10.0 * std::log10(1.0 / 20.0), 1e-3);
  spike[181] = 0.0f;  // just above the band
  EXPECT_NEAR(spectrum_band_db(spike, 1000.0f, kW), 10.0 * std::log10(1.0 / 20.0), 1e-3);
  // Far above the spectrum: the last bins, never past them.
  EXPECT_NEAR(spectrum_band_db(s, 30000.0f, kW), s.back(), 1e-3f);
}

TEST(SpectrumBand, PowersComputedOnceGiveTheSameBands) {
  // A loud low end over a quiet top, a spike and the floor: the same bits either way.
  std::vector<float> s(kN / 2);
  for (std::size_t j = 0; j < s.size(); ++j) s[j] = j < 40 ? -3.0f : -138.0f + 0.005f * static_cast<float>(j % 97);
  s[2000] = -20.0f;
  std::vector<float> powers(s.size());
  for (std::size_t j = 0; j < s.size(); ++j) powers[j] = std::pow(10.0f, s[j] / 10.0f);
  for (float f = 20.0f; f < 26000.0f; f *= 1.031f) {
    EXPECT_EQ(spectrum_band_db(s, powers, f, kW), spectrum_band_db(s, f, kW)) << f;
  }
  // Powers of the wrong length read the floor.
  EXPECT_EQ(spectrum_band_db(s, std::span<const float>(powers).first(10), 1000.0f, kW), kSpectrumFloorDb);
}

}  // namespace
}  // namespace brovane
