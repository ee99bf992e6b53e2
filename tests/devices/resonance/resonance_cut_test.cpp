// What the suppressor cuts, measured on signals: a resonance in the focus range comes
// down by about the depth and never by more, the rest of the spectrum and anything
// outside the range stay as they were.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/devices/resonance/resonance_fixture.hpp"

namespace brovane::resonance_cut_test {
namespace {

using namespace resonance_test;

constexpr std::size_t kN = 1024;
constexpr double kRate = 48000.0;

// The sine's level in the output against the input, over windows of 4800 samples after
// the attack.
TEST(ResonanceCuts, ResonanceInTheFocusComesDownByTheDepth) {
  const std::size_t n = 48000;
  const std::vector<float> in = tone_over_noise(n, 3000.0, -10.0, -40.0, 21);
  auto r = make_suppressor({{"low_hz", 2000.0}, {"high_hz", 6000.0}, {"depth_db", 6.0}});
  Stereo s(in);
  run(*r, s);
  for (std::size_t from = 9600; from + 4800 <= n; from += 4800) {
    SCOPED_TRACE(from);
    const double change = gain_to_db(tone_amplitude(s.l, from, from + 4800, 3000.0, kRate) /
                                     tone_amplitude(in, from - kN, from - kN + 4800, 3000.0, kRate));
    EXPECT_LE(change, -4.5);
    EXPECT_GE(change, -6.0 - 1e-3);
  }
  // Noise more than an octave away keeps its level.
  EXPECT_NEAR(band_change_db(in, s.l, kN, 12000, 36000, 200.0, 1400.0), 0.0, 1.0);
  EXPECT_NEAR(band_change_db(in, s.l, kN, 12000, 36000, 6500.0, 16000.0), 0.0, 1.0);
  EXPECT_GT(r->meter.tap->level(kResonanceCutSlot), 4.5f);
  EXPECT_LE(r->meter.tap->level(kResonanceCutSlot), 6.0f);
}

TEST(ResonanceCuts, NothingBelowTheFocusIsReduced) {
  const std::size_t n = 24000;
  const std::vector<float> in = tone_over_noise(n, 100.0, -10.0, -40.0, 22);
  auto r = make_suppressor({{"low_hz", 200.0}, {"depth_db", 12.0}});
  Stereo s(in);
  run(*r, s);
  const double change = gain_to_db(tone_amplitude(s.l, 9600, 24000, 100.0, kRate) /
                                   tone_amplitude(in, 9600 - kN, 24000 - kN, 100.0, kRate));
  EXPECT_NEAR(change, 0.0, 0.05);
}

TEST(ResonanceCuts, MixScalesTheCutInLinearGain) {
  const std::size_t n = 24000;
  const std::vector<float> in = tone_over_noise(n, 3000.0, -10.0, -40.0, 23);
  const auto level = [&](double mix) {
    auto r = make_suppressor({{"low_hz", 2000.0}, {"high_hz", 6000.0}, {"mix", mix}});
    Stereo s(in);
    run(*r, s);
    return tone_amplitude(s.l, 14400, 24000, 3000.0, kRate) /
           tone_amplitude(in, 14400 - kN, 24000 - kN, 3000.0, kRate);
  };
  const double full = level(1.0), half = level(0.5);
  EXPECT_LT(full, 0.6);
  EXPECT_NEAR(half, 1.0 - (1.0 - full) * 0.5, 0.02);
}

}  // namespace
}  // namespace brovane::resonance_cut_test
