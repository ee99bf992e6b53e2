// The four modes heard on signals at 120 BPM and 48 kHz, the transport playing from the
// song's start: half speed an octave down, the first slice repeated, slices played
// backwards, a tape slowing to a halt, and the equal-power crossfade at every jump.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tests/devices/halftime/halftime_fixture.hpp"

namespace brovane {
namespace {

using namespace halftime_test;

// Equal-power weights of the old and the new head on fade frame j of F.
struct Weights {
  double old_head, new_head;
};
Weights fade_weights(std::size_t j, std::size_t fade) {
  const float phi = static_cast<float>(fade - j) / static_cast<float>(fade) *
                    static_cast<float>(std::numbers::pi / 2.0);
  return {std::sin(phi), std::cos(phi)};
}

TEST(HalftimeModes, HalfSpeedIsTheInputResampledByOneHalf) {
  auto h = make_halftime({{"mode", 0.0}});
  constexpr double kAmp = 0.5, kHz = 440.0;
  const std::size_t n = kBar + 4000;
  Stereo s(sine(n, kAmp, kHz, kRate));
  run(*h, s);
  // The first bar reads its first half at half speed: the tone an octave down, within
  // the cubic's error (a straight line between samples would miss by 2e-4).
  double worst = 0.0;
  for (std::size_t t = 0; t < kBar; ++t) {
    worst = std::max(worst, std::fabs(s.l[t] - sine_at(kAmp, kHz, 0.5 * static_cast<double>(t))));
  }
  EXPECT_LT(worst, 1e-5);
  EXPECT_NEAR(tone_amplitude(s.l, 4800, 52800, 220.0, kRate), kAmp, 1e-3);
  EXPECT_LT(tone_amplitude(s.l, 4800, 52800, 440.0, kRate), 1e-3);
  // At the next bar the head jumps back to the present with a 4 ms (192-sample)
  // crossfade from where the old head would have gone on.
  for (std::size_t j = 0; j < 400; ++j) {
    const double fresh = sine_at(kAmp, kHz, static_cast<double>(kBar) + 0.5 * static_cast<double>(j));
    const double old = sine_at(kAmp, kHz, 0.5 * static_cast<double>(kBar) + 0.5 * static_cast<double>(j));
    const Weights w = j < 192 ? fade_weights(j, 192) : Weights{0.0, 1.0};
    ASSERT_NEAR(s.l[kBar + j], w.old_head * old + w.new_head * fresh, 2e-5) << j;
  }
}

TEST(HalftimeModes, StutterRepeatsTheFirstSliceSixteenTimes) {
  auto h = make_halftime({{"mode", 1.0}, {"slice_beats", 0.25}});
  const Stereo in(noise(kBar + 1000, 0.5, 3), noise(kBar + 1000, 0.5, 4));
  Stereo s = in;
  run(*h, s);
  constexpr std::size_t kSlice = 6000, kFade = 192;
  for (std::size_t j = 0; j < 16; ++j) {
    SCOPED_TRACE(j);
    for (std::size_t q = 0; q < kSlice; ++q) {
      const std::size_t t = j * kSlice + q;
      // After each repeat's fade: the first slice again; during it the old head plays on
      // past the slice's end and gives way with equal power.
      double want = in.l[q];
      if (j > 0 && q < kFade) {
        const Weights w = fade_weights(q, kFade);
        want = w.new_head * in.l[q] + w.old_head * in.l[kSlice + q];
      }
      ASSERT_NEAR(s.l[t], want, 1e-6) << q;
    }
  }
  // Equal power: halfway through a fade the two heads weigh cos 45 degrees each.
  const Weights mid = fade_weights(96, kFade);
  EXPECT_NEAR(mid.old_head * mid.old_head + mid.new_head * mid.new_head, 1.0, 1e-6);
  EXPECT_NEAR(mid.old_head, std::sqrt(0.5), 1e-6);
}

TEST(HalftimeModes, ReversePlaysThePreviousSliceBackwards) {
  // One-beat windows of four slices; the second window is the one measured, so that its
  // first slice has audio before it.
  auto h = make_halftime({{"mode", 2.0}, {"length_beats", 1.0}, {"slice_beats", 0.25}});
  constexpr std::size_t kWindow = 24000, kSlice = 6000, kFade = 192;
  const Stereo in(noise(2 * kWindow, 0.5, 5), noise(2 * kWindow, 0.5, 6));
  Stereo s = in;
  run(*h, s);
  for (std::size_t j = 0; j < 4; ++j) {
    SCOPED_TRACE(j);
    const std::size_t slice_start = kWindow + j * kSlice;
    for (std::size_t q = kFade; q < kSlice; ++q) {
      // Slice j plays slice j - 1 backwards; slice 0 the audio just before the window.
      ASSERT_NEAR(s.l[slice_start + q], in.l[slice_start - 1 - q], 1e-6) << q;
      ASSERT_NEAR(s.r[slice_start + q], in.r[slice_start - 1 - q], 1e-6) << q;
    }
  }
}

TEST(HalftimeModes, TapeStopSlowsAndFadesToSilence) {
  auto h = make_halftime({{"mode", 3.0}, {"length_beats", 1.0}});
  constexpr std::size_t kWindow = 24000;
  Stereo s(sine(kWindow + 100, 0.5, 1000.0, kRate));
  run(*h, s);
  // Level and pitch fall together, eighth by eighth of the window.
  double last_level = 1.0, last_period = 0.0;
  for (std::size_t part = 0; part < 7; ++part) {
    const std::size_t from = part * kWindow / 8, to = from + kWindow / 8;
    const double level = peak(s.l, from, to);
    std::size_t crossings = 0;
    for (std::size_t t = from + 1; t < to; ++t) crossings += (s.l[t - 1] < 0.0f) != (s.l[t] < 0.0f);
    const double period = 2.0 * static_cast<double>(to - from) / static_cast<double>(crossings);
    EXPECT_LT(level, last_level) << part;
    EXPECT_GT(period, last_period) << part;
    last_level = level;
    last_period = period;
  }
  EXPECT_NEAR(peak(s.l, 0, 400), 0.5, 0.01);  // it starts at full speed and level
  EXPECT_LT(peak(s.l, kWindow - 240, kWindow), 0.03);  // and ends in silence
  EXPECT_LT(peak(s.l, kWindow - 4, kWindow), 1e-3);
}

}  // namespace
}  // namespace brovane
