// Spectrum analyser over meter lanes: sizes, window, levels of known signals.
#include "engine/dsp/spectrum.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

namespace brovane {
namespace {

void push_sine(MeterRing& ring, std::size_t count, double cycles_per_n, std::size_t n, float amp) {
  for (std::size_t i = 0; i < count; ++i) {
    const double ph =
        2.0 * std::numbers::pi * cycles_per_n * static_cast<double>(i) / static_cast<double>(n);
    tap_push(ring, amp * static_cast<float>(std::sin(ph)));
  }
}

TEST(SpectrumAnalyzer, SizeRoundsUpToAPowerOfTwo) {
  struct Case {
    std::size_t asked, n;
  };
  for (const Case c : {Case{0, 1}, Case{1, 1}, Case{2, 2}, Case{3, 4}, Case{1000, 1024},
                       Case{5000, 8192}, Case{8192, 8192}, Case{8193, 16384}}) {
    const SpectrumAnalyzer a = spectrum_analyzer_new(c.asked);
    EXPECT_EQ(a.size, c.n) << c.asked;
    EXPECT_EQ(a.window.size(), c.n);
    EXPECT_EQ(a.time.size(), c.n);
    ASSERT_EQ(a.out.size(), c.n / 2) << c.asked;
    for (float v : a.out) ASSERT_EQ(v, -140.0f) << c.asked;
    EXPECT_NE(a.plan, nullptr);
  }
}

TEST(SpectrumAnalyzer, PeriodicHannWindow) {
  const SpectrumAnalyzer a = spectrum_analyzer_new(8);
  const float want[] = {0.0f, 0.1464466f, 0.5f, 0.8535534f, 1.0f, 0.8535534f, 0.5f, 0.1464466f};
  for (std::size_t i = 0; i < 8; ++i) EXPECT_NEAR(a.window[i], want[i], 1e-6f) << i;
}

TEST(SpectrumAnalyzer, FullScaleSineOnABinReadsZeroDb) {
  struct Case {
    std::size_t bin;
    float amplitude;
    float db;
  };
  const Case cases[] = {{2, 1.0f, 0.0f},    {64, 1.0f, 0.0f},      {1000, 1.0f, 0.0f},
                        {4000, 1.0f, 0.0f}, {300, 0.5f, -6.0206f}, {300, 0.01f, -40.0f}};
  for (const Case& c : cases) {
    MeterTapWriter w = meter_tap_new(0, 1);
    MeterRing& ring = w.tap->lane(0);
    push_sine(ring, kLongLaneLength + 123, static_cast<double>(c.bin), kLongLaneLength,
              c.amplitude);
    SpectrumAnalyzer a = spectrum_analyzer_new(8192);
    tap_spectrum(a, ring);
    EXPECT_NEAR(a.out[c.bin], c.db, 0.02f) << c.bin;
    // The Hann window spreads a bin-centred sine over its two neighbours at half amplitude.
    EXPECT_NEAR(a.out[c.bin - 1], c.db - 6.0206f, 0.05f) << c.bin;
    EXPECT_NEAR(a.out[c.bin + 1], c.db - 6.0206f, 0.05f) << c.bin;
    for (std::size_t k = 0; k < a.out.size(); ++k) {
      if (k + 8 < c.bin || k > c.bin + 8) {
        ASSERT_LT(a.out[k], c.db - 80.0f) << c.bin << " at " << k;
      }
    }
  }
}

TEST(SpectrumAnalyzer, SilenceAndYoungLanes) {
  MeterTapWriter w = meter_tap_new(1, 1);
  SpectrumAnalyzer a = spectrum_analyzer_new(8192);
  tap_spectrum(a, w.tap->lane(1));
  for (float v : a.out) ASSERT_EQ(v, -140.0f);
  // A short lane is shorter than the analyzer: the missing history reads as zeros.
  push_sine(w.tap->lane(0), 1024, 8.0, 1024, 1.0f);
  tap_spectrum(a, w.tap->lane(0));
  // 1024 of 8192 values carry the sine at bin 64 of the analyzer; the peak is well
  // below full scale because most of the window sees zeros.
  EXPECT_GT(a.out[64], -40.0f);
  EXPECT_LT(a.out[64], -6.0f);
}

TEST(SpectrumAnalyzer, ReadsTheNewestValues) {
  MeterTapWriter w = meter_tap_new(0, 1);
  MeterRing& ring = w.tap->lane(0);
  SpectrumAnalyzer a = spectrum_analyzer_new(1024);
  push_sine(ring, 1024, 32.0, 1024, 1.0f);
  for (int i = 0; i < 2000; ++i) tap_push(ring, 0.0f);  // older than the last 1024 values
  tap_spectrum(a, ring);
  for (float v : a.out) ASSERT_EQ(v, -140.0f) << "the sine is older than the analysed span";
  push_sine(ring, 1024, 32.0, 1024, 1.0f);
  tap_spectrum(a, ring);
  EXPECT_NEAR(a.out[32], 0.0f, 0.02f);
}

TEST(SpectrumAnalyzer, MovedAnalyzerKeepsWorking) {
  MeterTapWriter w = meter_tap_new(0, 1);
  push_sine(w.tap->lane(0), 8192, 100.0, 8192, 1.0f);
  SpectrumAnalyzer first = spectrum_analyzer_new(8192);
  SpectrumAnalyzer moved = std::move(first);
  tap_spectrum(moved, w.tap->lane(0));
  tap_spectrum(moved, w.tap->lane(0));  // repeated runs give the same answer
  EXPECT_NEAR(moved.out[100], 0.0f, 0.02f);
}

TEST(SpectrumAnalyzer, AnalyzersMadeOnSeveralThreadsAtOnce) {
  MeterTapWriter w = meter_tap_new(0, 1);
  push_sine(w.tap->lane(0), 8192, 20.0, 2048, 1.0f);  // bin 20 of a 2048-point analyzer
  std::vector<float> peaks(6, -1000.0f);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < peaks.size(); ++t) {
    threads.emplace_back([&, t] {
      SpectrumAnalyzer a = spectrum_analyzer_new(2048 >> (t % 2));  // two plan sizes
      tap_spectrum(a, w.tap->lane(0));
      peaks[t] = a.out[20 >> (t % 2)];
    });
  }
  for (auto& th : threads) th.join();
  for (float p : peaks) EXPECT_NEAR(p, 0.0f, 0.02f);
}

}  // namespace
}  // namespace brovane
