// Building band-limited tables from spectra: the loudness rule, the band levels measured
// by a 64-bit transform of every stored cycle, frame counts, and memory that cannot be had.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

#include "engine/devices/zarv/wavetable/wavetable.hpp"
#include "tests/devices/zarv/wavetable_reference.hpp"

namespace brovane::zarv {
namespace wavetable_build_test {

using namespace wavetable_reference;

struct Measured {
  double peak;
  double rms;
};

// Renders the spectrum with every harmonic it can hold and measures the resulting cycle, so the
// loudness rule is judged on samples and not on the spectrum's numbers. The energy is summed in
// double to keep rounding out of the RMS.
Measured measure(const HarmonicSpectrum& s) {
  std::vector<float> cycle(kTableCycle);
  EXPECT_TRUE(render_frame(s, kSpectrumBins - 1, std::span<float, kTableCycle>(cycle.data(), kTableCycle)));
  double energy = 0.0;
  for (float v : cycle) energy += static_cast<double>(v) * v;
  return {peak_sample(cycle.data(), kTableCycle), std::sqrt(energy / kTableCycle)};
}

TEST(WavetableLoudness, FramesEndAtTheirPeakOrRmsRule) {
  auto sine = [](float a) {
    HarmonicSpectrum s{};
    // A coefficient of -a on the imaginary axis renders as a plain sine of peak a.
    s[1] = {0.0f, -a};
    return s;
  };
  HarmonicSpectrum square{};
  for (std::size_t k = 1; k < kSpectrumBins; k += 2) square[k] = {0.0f, -1.0f / static_cast<float>(k)};
  // All 32 cosines peak together at 32, while their RMS is the root of 32 halves, which is 4;
  // hence the crest factor of 8.
  HarmonicSpectrum cosines{};  // crest factor 8
  for (std::size_t k = 1; k <= 32; ++k) cosines[k] = {1.0f, 0.0f};
  HarmonicSpectrum impulse{};
  for (std::size_t k = 1; k < kSpectrumBins; ++k) impulse[k] = {1.0f, 0.0f};
  // The expected values trace the rule. A frame goes to peak 1 unless that leaves its RMS under
  // 0.25, in which case it is raised to 0.25 but not past a peak of 3.5. At crest factor 8, peak 1
  // would give an RMS of 0.125, so the peak becomes 2. The impulse has a crest factor of about 45
  // and meets the 3.5 limit first.
  struct Case {
    const char* label;
    HarmonicSpectrum spectrum;
    double peak;
    double rms;  // < 0: not checked
  } cases[] = {
      {"quiet sine", sine(0.01f), 1.0, std::sqrt(0.5)},
      {"loud sine", sine(40.0f), 1.0, std::sqrt(0.5)},
      {"square", square, 1.0, -1.0},
      {"crest factor 8", cosines, 2.0, 0.25},
      {"impulse", impulse, 3.5, -1.0},
      {"silence", HarmonicSpectrum{}, 1.0, std::sqrt(0.5)},
  };
  for (const Case& c : cases) {
    const HarmonicSpectrum s = spectrum_to_frame(c.spectrum);
    const Measured m = measure(s);
    EXPECT_NEAR(m.peak, c.peak, 1e-4 * c.peak) << c.label;
    if (c.rms >= 0) {
      EXPECT_NEAR(m.rms, c.rms, 1e-4) << c.label;
    }
    EXPECT_EQ(s[0], std::complex<float>()) << c.label;
  }
  const HarmonicSpectrum silent = spectrum_to_frame(HarmonicSpectrum{});
  // A silent frame is replaced by exactly this unit sine, which also avoids dividing by a peak of
  // zero.
  EXPECT_EQ(silent[1], std::complex<float>(0.0f, -1.0f));
  // DC is dropped before measuring, and entries past 1023 are cut.
  std::vector<std::complex<float>> longer(1500, {0.0f, 0.0f});
  // If the DC value or entry 1200 took part in the measured peak, harmonic 3 would end far below 1
  // instead of being raised from 0.5 to 1.
  longer[0] = {100.0f, 0.0f};
  longer[3] = {0.0f, -0.5f};
  longer[1200] = {9.0f, 9.0f};
  const HarmonicSpectrum cut = spectrum_to_frame(longer);
  EXPECT_EQ(cut[0], std::complex<float>());
  EXPECT_NEAR(std::abs(cut[3]), 1.0, 1e-5);
}

TEST(WavetableLevels, HarmonicLimitsFollowHalfOctaves) {
  for (std::size_t level = 0; level < kTableLevels; ++level) {
    // Each level holds the harmonics of the one before divided by the square root of 2: 1023, then
    // 723, then 511. The lower bound of 1 keeps the fundamental in every level.
    const float h = std::floor(1023.0f / std::exp2(static_cast<float>(level) / 2.0f));
    EXPECT_EQ(kLevelHarmonics[level], std::max<std::size_t>(static_cast<std::size_t>(h), 1)) << level;
  }
}

// Two frames with every harmonic present: each stored cycle holds exactly harmonics
// 1..H(L) of its frame, and its wrap sample repeats sample 0.
TEST(WavetableLevels, EveryStoredCycleHoldsItsBandAndWraps) {
  std::vector<HarmonicSpectrum> spectra(2);
  for (std::size_t k = 1; k < kSpectrumBins; ++k) {
    const float a = 1.0f / static_cast<float>(k);
    // The phase turns by 0.1 radian per harmonic, so a lost or mirrored phase shows up, not just a
    // wrong level. The second frame has only odd harmonics, so the two frames cannot be mistaken
    // for each other.
    spectra[0][k] = {a * std::cos(0.1f * k), a * std::sin(0.1f * k)};
    spectra[1][k] = {0.0f, k % 2 == 1 ? -a : 0.0f};
  }
  const WavetablePtr table = build_wavetable(spectra);
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->frames, 2u);
  ASSERT_EQ(table->sample_count(), kTableLevels * 2 * kTableStride);
  for (std::size_t level = 0; level < kTableLevels; ++level) {
    const std::size_t h = kLevelHarmonics[level];
    for (std::size_t f = 0; f < 2; ++f) {
      const float* cycle = table->cycle(level, f);
      // Samples are laid out level by level, with all frames of a level together: level 3, frame 1
      // of two starts 7 strides in.
      EXPECT_EQ(cycle, table->samples.get() + (level * 2 + f) * kTableStride);
      EXPECT_EQ(cycle[kTableCycle], cycle[0]) << level << " " << f;
      const Amplitudes a = harmonics_of(cycle, kTableCycle);
      const double peak = peak_of(a);
      EXPECT_LE(std::abs(a[0]), 1e-6 * peak);
      EXPECT_LE(largest_from(a, h + 1), 1e-6 * peak) << "level " << level << " frame " << f;
      double worst = 0.0;
      for (std::size_t k = 1; k <= h; ++k) {
        // The difference is taken between complex values, so it covers phase and level at once.
        // The target is the spectrum as given: build_wavetable does not apply the loudness rule,
        // which must be run beforehand where it is wanted.
        worst = std::max(worst, std::abs(a[k] - std::complex<double>(spectra[f][k])));
      }
      EXPECT_LE(worst, 1e-6) << "level " << level << " frame " << f;
    }
  }
}

TEST(WavetableFrames, CountsAreCappedAndAnEmptyListIsOneSilentFrame) {
  std::vector<HarmonicSpectrum> many(300);
  // Neighbouring frames use different harmonics, so a frame stored in the wrong place would be
  // noticed. The check on frame 255 also shows that surplus spectra are cut off the end and not
  // blended into the frames that are kept.
  for (std::size_t f = 0; f < many.size(); ++f) many[f][1 + f % 7] = {0.0f, -1.0f};
  const WavetablePtr big = build_wavetable(many);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->frames, kTableMaxFrames);
  // Frame 255 is spectrum 255: harmonic 1 + 255 % 7 = 4.
  const Amplitudes last = harmonics_of(big->cycle(0, 255), kTableCycle);
  EXPECT_NEAR(std::abs(last[4]), 1.0, 1e-6);

  const WavetablePtr none = build_wavetable({});
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->frames, 1u);
  // An empty list gives true silence, not the unit sine, because that replacement belongs to
  // spectrum_to_frame, which is not called here.
  for (std::size_t i = 0; i < none->sample_count(); ++i) ASSERT_EQ(none->samples[i], 0.0f) << i;
}

// Acts as an allocator that has run out, whatever it is asked for.
void* no_memory(std::size_t, std::size_t) { return nullptr; }

TEST(WavetableFrames, MemoryThatCannotBeHadGivesNoTable) {
  std::vector<HarmonicSpectrum> spectra(64);
  EXPECT_EQ(build_wavetable(spectra, no_memory), nullptr);
  // The empty list still needs memory for its one silent frame, so it too must give a null table.
  EXPECT_EQ(build_wavetable({}, no_memory), nullptr);
}

TEST(WavetablePreviews, FramesAreEveryEighthSampleOfTheFirstHundredHarmonics) {
  std::vector<HarmonicSpectrum> spectra(3);
  for (std::size_t f = 0; f < 3; ++f) {
    // Harmonics run all the way up, so a missing cut at 100 would be visible, and adding the frame
    // number to the divisor gives each frame its own levels.
    for (std::size_t k = 1; k < kSpectrumBins; ++k) spectra[f][k] = {0.0f, -1.0f / static_cast<float>(k + f)};
  }
  const WavetablePreview preview = preview_of(spectra);
  ASSERT_EQ(preview.frames, 3u);
  ASSERT_EQ(preview.samples.size(), 3 * kPreviewSamples);
  for (std::size_t f = 0; f < 3; ++f) {
    std::vector<float> full(kTableCycle);
    render_frame(spectra[f], kPreviewHarmonics, std::span<float, kTableCycle>(full.data(), kTableCycle));
    for (std::size_t i = 0; i < kPreviewSamples; ++i) {
      // Exact equality holds the preview to plain picking: every eighth rendered sample, with no
      // averaging or smoothing between them.
      ASSERT_EQ(preview.samples[f * kPreviewSamples + i], full[8 * i]) << f << " " << i;
    }
    // Blown up again to a whole cycle, nothing above harmonic 100 is left.
    const Amplitudes a = harmonics_of(full.data(), kTableCycle);
    EXPECT_LE(largest_from(a, kPreviewHarmonics + 1), 1e-6 * peak_of(a));
    // Harmonic 100 itself must survive, at 1/100, 1/101 and 1/102 in the three frames, so the
    // limit is inclusive.
    EXPECT_NEAR(std::abs(a[kPreviewHarmonics]), 1.0 / (kPreviewHarmonics + f), 1e-6);
  }
}

}  // namespace wavetable_build_test
}  // namespace brovane::zarv
