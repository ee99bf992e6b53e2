// The pitch detector on synthetic tones of known frequency: decimation, accuracy, the
// analysis rhythm, the gates, the hysteresis of tracking and the ends of the lag range.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/devices/voice/pitch_detector.hpp"
#include "tests/devices/device_signals.hpp"

namespace brovane {
namespace {

using device_test::sine;

// A copy of the detector's fields after one analysis, needed because the next analysis overwrites
// them.
struct Analysis {
  std::size_t at;  // input sample index of the call that ran it
  float period;
  float clarity;
  bool tracking;
  std::uint8_t jump_hops;
  std::uint8_t unvoiced_hops;
};

// Feeds one sample at a time and records only the calls that report an analysis. The detector is
// taken by reference and keeps its state, so a test can warm it up with one signal and continue
// with another; offset then keeps the sample indices on one timeline.
std::vector<Analysis> analyses(PitchDetector& d, const std::vector<float>& x, std::size_t offset = 0) {
  std::vector<Analysis> out;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (detect_pitch(d, x[i])) out.push_back({offset + i, d.period, d.clarity, d.tracking, d.jump_hops, d.unvoiced_hops});
  }
  return out;
}

PitchDetector configured(float rate, float lo = 60.0f, float hi = 1200.0f) {
  PitchDetector d = new_pitch_detector();
  configure_pitch_detector(d, rate, lo, hi);
  return d;
}

// 44100 / 12000 is 3.675, which becomes 4 and gives 11025 Hz. A rate already below the target,
// such as 8000, is left alone with a factor of 1.
TEST(PitchDetector, DecimatesToAboutTwelveKilohertz) {
  const struct {
    float rate;
    std::uint64_t decimation;
  } cases[] = {{48000.0f, 4}, {44100.0f, 4}, {96000.0f, 8}, {22050.0f, 2}, {8000.0f, 1}};
  for (const auto& c : cases) {
    const PitchDetector d = configured(c.rate);
    EXPECT_EQ(d.decimation, c.decimation) << c.rate;
    EXPECT_FLOAT_EQ(d.rate, c.rate / static_cast<float>(c.decimation)) << c.rate;
  }
}

// The tones include both ends of the default range, 60 and 1200 Hz.
TEST(PitchDetector, SinesAreFoundWithinFiveCents) {
  for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
    for (double f0 : {60.0, 90.0, 147.0, 220.0, 330.0, 523.25, 800.0, 1200.0}) {
      PitchDetector d = configured(rate);
      const auto a = analyses(d, sine(static_cast<std::size_t>(0.25 * rate), 0.5, f0, rate));
      ASSERT_FALSE(a.empty());
      ASSERT_TRUE(a.back().tracking) << rate << " " << f0;
      // Periods are counted in decimated samples, so the detector's own rate converts them, not
      // the input rate. The allowed 5 cents are about 0.64 Hz at 220 Hz.
      const double found = d.rate / a.back().period;
      EXPECT_NEAR(1200.0 * std::log2(found / f0), 0.0, 5.0) << rate << " " << f0;
    }
  }
}

// Tracking begins at the third voiced analysis in a row, and from then on analyses come twice as
// often.
TEST(PitchDetector, LocksOnAt220HertzInItsRhythm) {
  PitchDetector d = configured(48000.0f, 90.0f, 720.0f);
  const auto a = analyses(d, sine(24000, 0.5, 220.0, 48000.0));
  std::size_t first_voiced = a.size();
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (a[k].period > 0.0f) {
      first_voiced = k;
      break;
    }
  }
  ASSERT_LT(first_voiced + 3, a.size());
  EXPECT_NEAR(a[first_voiced].period, 12000.0 / 220.0, 0.3);
  EXPECT_FALSE(a[first_voiced + 1].tracking);
  EXPECT_TRUE(a[first_voiced + 2].tracking);
  // Every 48 decimated samples before tracking, 24 while tracking.
  for (std::size_t k = 1; k < a.size(); ++k) {
    // The gap follows the state left by the earlier of the two analyses. At a decimation of 4, 48
    // decimated samples are 192 input samples and 24 are 96.
    const std::size_t gap = a[k].at - a[k - 1].at;
    EXPECT_EQ(gap, a[k - 1].tracking ? 96u : 192u) << k;
  }
  EXPECT_NEAR(a.back().period, 12000.0 / 220.0, 0.05);
}

// The absolute gate lies between amplitudes 5e-4 and 2e-3. For pure silence the clarity must be
// exactly 0, which also rules out a NaN from dividing by no energy.
TEST(PitchDetector, SilenceAndQuietWindowsAreNeverVoiced) {
  const struct {
    double amp;
    bool voiced;
  } cases[] = {{0.0, false}, {5e-4, false}, {2e-3, true}};
  for (const auto& c : cases) {
    PitchDetector d = configured(48000.0f);
    const auto a = analyses(d, sine(24000, c.amp, 220.0, 48000.0));
    bool any = false;
    for (const Analysis& x : a) any = any || x.period > 0.0f;
    EXPECT_EQ(any, c.voiced) << c.amp;
    if (c.amp == 0.0) {
      for (const Analysis& x : a) EXPECT_EQ(x.clarity, 0.0f);
    }
  }
}

// After a loud tone, a drop of 45 dB is silence; a drop of 25 dB is still a voice.
TEST(PitchDetector, WindowsFarBelowTheRecentPeakAreSilent) {
  for (double drop_db : {45.0, 25.0}) {
    PitchDetector d = configured(48000.0f);
    analyses(d, sine(9600, 0.5, 220.0, 48000.0));
    // 45 dB below 0.5 is about 0.0028, which is above the 2e-3 that counts as voiced on its own in
    // the test before. Only the comparison with the recent peak can silence it.
    const double quiet = 0.5 * std::pow(10.0, -drop_db / 20.0);
    // The start phase continues the first tone, so the level drops without an added jump in the
    // waveform.
    const auto a = analyses(d, sine(4800, quiet, 220.0, 48000.0, 2.0 * M_PI * 220.0 * 9600 / 48000.0));
    EXPECT_EQ(a.back().clarity == 0.0f, drop_db > 36.0) << drop_db;
  }
}

TEST(PitchDetector, OneUnvoicedAnalysisIsBridgedTwoEndTracking) {
  PitchDetector d = configured(48000.0f);
  analyses(d, sine(9600, 0.5, 220.0, 48000.0));
  ASSERT_TRUE(d.tracking);
  const float held = d.period;
  const auto a = analyses(d, std::vector<float>(4800, 0.0f));
  std::size_t k = 0;
  while (k < a.size() && a[k].unvoiced_hops == 0) ++k;
  // The first analyses after the tone ends may still see enough of it to be voiced, so k is the
  // first one counted as unvoiced. Its successor is needed as well.
  ASSERT_LT(k + 1, a.size());
  EXPECT_TRUE(a[k].tracking);
  EXPECT_NEAR(a[k].period, held, 0.5);
  EXPECT_FALSE(a[k + 1].tracking);
  EXPECT_EQ(a[k + 1].period, 0.0f);
}

TEST(PitchDetector, OctaveJumpIsFollowedAtItsThirdConfirmation) {
  PitchDetector d = configured(48000.0f, 60.0f, 720.0f);
  analyses(d, sine(9600, 0.5, 220.0, 48000.0));
  ASSERT_TRUE(d.tracking);
  // The lower octave fades in under the tone over 20 ms: the period doubles while the
  // voice stays clear.
  std::vector<float> x = sine(9600, 0.5, 220.0, 48000.0);
  const std::vector<float> low = sine(9600, 0.4, 110.0, 48000.0);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] += low[i] * std::min(1.0f, i / 960.0f);
  // 220 Hz makes exactly 44 cycles in the first 9600 samples, so the second signal carries on in
  // phase.
  const auto a = analyses(d, x, 9600);
  bool jumped = false;
  for (std::size_t k = 1; k < a.size(); ++k) {
    // The first two sightings keep the old period; the third takes the new one.
    if (a[k].jump_hops == 1 || a[k].jump_hops == 2) EXPECT_EQ(a[k].period, a[k - 1].period);
    if (a[k].jump_hops == 3) {
      EXPECT_NEAR(a[k].period / 109.1, 1.0, 0.03);
      // The period before the change is still near 54.5, which shows that it moves in one step and
      // not gradually.
      EXPECT_LT(a[k - 1].period, 60.0f);
      jumped = true;
    }
  }
  // Without this the loop would also pass if no third sighting ever came.
  EXPECT_TRUE(jumped);
  EXPECT_NEAR(a.back().period, 109.1, 0.2);
}

// 600 Hz at min_lag 20 and 100 Hz at max_lag 120 (rate 12000).
TEST(PitchDetector, PeriodsAtTheEndsOfTheRangeAreFound) {
  const struct {
    double f0;
    float lo, hi;
  } cases[] = {{600.0, 100.0f, 600.0f}, {100.0, 100.0f, 600.0f}};
  for (const auto& c : cases) {
    PitchDetector d = configured(48000.0f, c.lo, c.hi);
    // 12000 / 600 is 20 and 12000 / 100 is 120, so each tone's true period sits on the very edge
    // of the searched lags, where a peak has a neighbour inside the range on one side only.
    ASSERT_EQ(d.min_lag, 20u);
    ASSERT_EQ(d.max_lag, 120u);
    analyses(d, sine(24000, 0.5, c.f0, 48000.0));
    EXPECT_TRUE(d.tracking) << c.f0;
    EXPECT_NEAR(d.period, 12000.0 / c.f0, 0.1) << c.f0;
  }
}

TEST(PitchDetector, NonFiniteSamplesDoNotStopTheDetector) {
  PitchDetector d = configured(48000.0f);
  std::vector<float> x = sine(24000, 0.5, 220.0, 48000.0);
  x[5000] = std::numeric_limits<float>::quiet_NaN();
  x[5001] = std::numeric_limits<float>::infinity();
  analyses(d, x);
  EXPECT_TRUE(d.tracking);
  EXPECT_NEAR(d.period, 12000.0 / 220.0, 0.05);
  // These filters feed back on themselves, so a NaN kept in their state would spoil every later
  // sample.
  EXPECT_TRUE(std::isfinite(d.anti_alias.z1) && std::isfinite(d.dc_block.z1));
}

}  // namespace
}  // namespace brovane
