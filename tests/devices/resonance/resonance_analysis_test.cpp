// The detector on hand-made power spectra, and the tables it works from.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/devices/voice/resonance/resonance_analysis.hpp"
#include "engine/devices/voice/resonance/resonance_bands.hpp"
#include "tests/devices/resonance/resonance_fixture.hpp"

namespace brovane {
namespace {

using namespace resonance_test;

constexpr std::uint32_t kN = 1024;
// A real signal's spectrum of n points has n/2 + 1 bins, from 0 Hz to Nyquist inclusive: 513 here,
// 46.875 Hz apart at 48 kHz.
constexpr std::size_t kBins = kN / 2 + 1;

// Prepare comes first, then the shape, which fills the notch widths and the focus weights. Tests
// that need another sharpness or range call resonance_shape again on the result.
ResonanceAnalysis prepared(float rate = 48000.0f, std::uint32_t n = kN) {
  ResonanceAnalysis a;
  resonance_analysis_prepare(a, rate, n);
  resonance_shape(a, 0.6f, 20.0f, 20000.0f);
  return a;
}

// Divides by 10, not 20, because the detector takes power: -60 dB is 1e-6.
float db_to_power(double db) { return static_cast<float>(std::pow(10.0, db / 10.0)); }

TEST(ResonanceAnalysis, FlatSpectraAndSilenceAreNeverCut) {
  ResonanceAnalysis a = prepared();
  const ResonanceCutParams p{24.0f, 1.0f, 1.0f, 1.0f};  // the most eager settings
  for (float level : {1e-24f, 1e-9f, 1e-3f, 1.0f, 1e6f}) {
    const std::vector<float> power(kBins, level);
    std::vector<float> cut(kBins, 0.0f);
    // The cut is both input and output and carries over from frame to frame, so repeated frames
    // would show a cut that builds up slowly.
    for (int frame = 0; frame < 3; ++frame) resonance_analyse(a, p, power, cut);
    for (std::size_t k = 0; k < kBins; ++k) ASSERT_EQ(cut[k], 0.0f) << level << " " << k;
  }
}

// A bin standing 8 dB over the trend the detector computes around it (found by
// iterating, since the peak lifts the trend a little).
std::vector<float> spectrum_with_peak(ResonanceAnalysis& a, std::size_t bin, double over_db) {
  std::vector<float> power(kBins, db_to_power(-60.0));
  // A depth of 0 allows no cut; these passes are run only for the trend they leave in the
  // detector.
  const ResonanceCutParams quiet{0.0f, 9.0f, 1.0f, 1.0f};
  std::vector<float> cut(kBins, 0.0f);
  double peak_db = -60.0 + over_db;
  // Each round sets the peak over_db above the trend of the round before. If the trend at the bin
  // came out at -59.5 dB, an 8 dB peak would next be tried at -51.5 dB, and the corrections shrink
  // as the two settle.
  for (int i = 0; i < 30; ++i) {
    power[bin] = db_to_power(peak_db);
    resonance_analyse(a, quiet, power, cut);
    peak_db = a.trend[bin] + over_db;
  }
  // The loop ends by updating the level only, so the last value still has to be written into the
  // spectrum.
  power[bin] = db_to_power(peak_db);
  return power;
}

TEST(ResonanceAnalysis, SelectivitySetsHowFarABinMustStickOut) {
  ResonanceAnalysis a = prepared();
  const std::size_t bin = 300;
  const std::vector<float> power = spectrum_with_peak(a, bin, 8.0);
  const struct {
    float threshold;
    float depth;
    float want;
  } cases[] = {
      {9.0f, 24.0f, 0.0f},    // selectivity 1
      {1.0f, 24.0f, 14.0f},   // selectivity 0: twice the 7 dB excess
      {1.0f, 6.0f, 6.0f},     // ... limited by the depth
      {1.0f, 30.0f, 14.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.threshold);
    SCOPED_TRACE(c.depth);
    // Starts from no cut in each case, and the attack of 1 below brings in the full cut in one
    // frame, so the cases do not affect one another.
    std::vector<float> cut(kBins, 0.0f);
    resonance_analyse(a, {c.depth, c.threshold, 1.0f, 1.0f}, power, cut);
    // Smoothing across bins keeps nearly all of a notch this wide.
    EXPECT_NEAR(cut[bin], c.want, 0.02 * c.want + 1e-4);
    // Smoothing may lower the top of a notch but not raise it, so the upper bound is much tighter
    // than the 2 percent allowed below.
    EXPECT_LE(cut[bin], c.want + 1e-4f);
    for (std::size_t k = 0; k < kBins; ++k) {
      // Written as sums because the indices are unsigned: bin - 40 or k - 40 would wrap round for
      // small values.
      if (k + 40 < bin || k > bin + 40) {
        ASSERT_EQ(cut[k], 0.0f) << k;  // notch half-width 31
      }
    }
  }
}

TEST(ResonanceAnalysis, CutComesInWithAttackAndGoesWithRelease) {
  ResonanceAnalysis a = prepared();
  const std::size_t bin = 200;
  const std::vector<float> power = spectrum_with_peak(a, bin, 8.0);
  const std::vector<float> flat(kBins, db_to_power(-60.0));
  const float attack = 0.3f, release = 0.05f;
  std::vector<float> cut(kBins, 0.0f);
  // An attack of 1 reaches the goal in a single frame, which gives the value the slower attack
  // must approach. The depth of 6 dB limits it, as the excess alone would ask for 14.
  resonance_analyse(a, {6.0f, 1.0f, 1.0f, 1.0f}, power, cut);
  const float target = cut[bin];
  std::fill(cut.begin(), cut.end(), 0.0f);
  resonance_analyse(a, {6.0f, 1.0f, attack, release}, power, cut);
  EXPECT_NEAR(cut[bin], target * attack, 1e-5);
  // After 61 frames in all, 0.7^61 of the distance is left, far below the tolerance.
  for (int i = 0; i < 60; ++i) resonance_analyse(a, {6.0f, 1.0f, attack, release}, power, cut);
  EXPECT_NEAR(cut[bin], target, 1e-5);

  // Gone: each frame keeps (1 - release) of the cut, until it snaps to 0 below 1e-4 dB.
  float expected = cut[bin];
  const double start = expected;
  int frames = 0;
  while (expected != 0.0f) {
    resonance_analyse(a, {6.0f, 1.0f, attack, release}, flat, cut);
    // Repeats the release step in floats and in this form, because the comparison below is exact;
    // the shorter expected * (1 - release) may round differently.
    expected = expected + (0.0f - expected) * release;
    if (expected < 1e-4f) expected = 0.0f;
    ++frames;
    ASSERT_EQ(cut[bin], expected) << frames;
    if (expected != 0.0f) {
      ASSERT_NEAR(expected, start * std::pow(1.0 - release, frames), 1e-4 * start);
    }
  }
  // Solves start x (1 - release)^n = 1e-4 for n and rounds up to the frame that snaps. From 6 dB
  // that is 214.5, so 215 frames.
  EXPECT_EQ(frames, static_cast<int>(std::ceil(std::log(1e-4 / start) / std::log(1.0 - release))));
  for (float c : cut) EXPECT_EQ(c, 0.0f);
}

TEST(ResonanceTables, FocusWeightIsOneInsideAndFallsOverAThirdOfAnOctave) {
  ResonanceAnalysis a = prepared();
  // Gets the same two edges in reverse order, which must give the same weights.
  ResonanceAnalysis swapped = prepared();
  resonance_shape(a, 0.6f, 2000.0f, 6000.0f);
  resonance_shape(swapped, 0.6f, 6000.0f, 2000.0f);
  EXPECT_EQ(a.focus, swapped.focus);
  const double third = std::pow(2.0, 1.0 / 3.0);
  for (std::size_t k = 0; k < kBins; ++k) {
    // The edges fall at about 1587 and 7560 Hz. Bin 128 lies at exactly 6000 Hz and still counts
    // as inside.
    const double f = k * 48000.0 / kN;
    if (f >= 2000.0 && f <= 6000.0) {
      ASSERT_NEAR(a.focus[k], 1.0f, 1e-6) << k;
    } else if (f <= 2000.0 / third || f >= 6000.0 * third) {
      ASSERT_NEAR(a.focus[k], 0.0f, 1e-6) << k;
    } else {
      ASSERT_GT(a.focus[k], 0.0f) << k;
      ASSERT_LT(a.focus[k], 1.0f) << k;
    }
  }
  // Half way (in octaves) through the upper edge the weight is one half.
  resonance_shape(a, 0.6f, 20.0f, static_cast<float>(150 * 48000.0 / kN / std::pow(2.0, 1.0 / 6.0)));
  // Bin 150 is 7031.25 Hz and the range ends a sixth of an octave below it, near 6264 Hz, which is
  // the middle of the falling edge.
  EXPECT_NEAR(a.focus[150], 0.5f, 1e-4);
  // Bin 0 counts as 1 Hz: inside a range starting there.
  resonance_shape(a, 0.6f, 1.0f, 100.0f);
  EXPECT_FLOAT_EQ(a.focus[0], 1.0f);
}

TEST(ResonanceTables, NotchHalfWidthsFollowTheSharpness) {
  ResonanceAnalysis a = prepared();
  resonance_shape(a, 1.0f, 200.0f, 16000.0f);
  // At full sharpness the width never drops below one bin; the step to 2 comes at bin 108.
  for (std::size_t k = 0; k <= 107; ++k) ASSERT_EQ(a.notch_half[k], 1) << k;
  EXPECT_EQ(a.notch_half[108], 2);
  resonance_shape(a, 0.0f, 200.0f, 16000.0f);
  // At sharpness 0 the half-width is about a quarter of the bin number: near 100 at bin 400, with
  // 9 bins of tolerance.
  for (std::size_t k = 8; k < kBins; ++k) {
    ASSERT_NEAR(a.notch_half[k], k / 4.0, 0.02 * k + 1.0) << k;
  }
  // The cap of 160 needs the larger size to show: 1024 points end at bin 512, about 128 wide,
  // while bin 1024 here would ask for 256.
  ResonanceAnalysis large = prepared(96000.0f, 2048);
  resonance_shape(large, 0.0f, 200.0f, 16000.0f);
  EXPECT_EQ(large.notch_half[1024], 160);
  EXPECT_EQ(large.notch_half[640], 159);
  for (std::size_t k = 0; k < large.notch_half.size(); ++k) ASSERT_LE(large.notch_half[k], 160);
}

TEST(ResonanceTables, DisplayBandsRunLogarithmicallyToNyquist) {
  for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
    SCOPED_TRACE(rate);
    // Doubling the size at 96 kHz keeps the bins as wide as at 48 kHz.
    const std::uint32_t n = rate > 60000.0f ? 2048 : 1024;
    const ResonanceBands bands = resonance_display_bands(rate, n);
    EXPECT_EQ(bands.front().first, 0);  // 20 Hz is below the first bin's centre
    EXPECT_EQ(bands.back().last, n / 2);
    const double ratio = rate / 2.0 / 20.0;
    for (std::size_t b = 0; b < kResonanceBands; ++b) {
      ASSERT_LE(bands[b].first, bands[b].last);
      if (b > 0) {
        // Neighbours may start on the same bin: at 48 kHz a band is only some 6 percent wide,
        // about 1 Hz at the bottom, against bins of 46.875 Hz.
        ASSERT_GE(bands[b].first, bands[b - 1].first);
        // Each band starts half a band below its centre.
        const double f_lo = 20.0 * std::pow(ratio, (b - 0.5) / 127.0);
        // Half a bin of tolerance allows for rounding the start to the nearest bin.
        ASSERT_NEAR(bands[b].first, f_lo * n / rate, 0.5 + 1e-3) << b;
      }
    }
    // Band 64 starts at the geometric middle of the range: at 48 kHz sqrt(1200) x 20 is 692.8 Hz,
    // or bin 14.78, which rounds to 15.
    EXPECT_EQ(bands[64].first, static_cast<std::uint16_t>(std::round(20.0 * std::pow(ratio, 63.5 / 127.0) * n / rate)));
  }
}

}  // namespace
}  // namespace brovane
