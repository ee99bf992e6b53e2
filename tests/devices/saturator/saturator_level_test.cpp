// The saturator's level: the automatic gain, the loudness it keeps, and the harmonics and
// aliasing the curves and the oversampling leave.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/dsp/saturation.hpp"
#include "tests/devices/saturator/saturator_fixture.hpp"

namespace brovane {
namespace {

using namespace saturator_test;

TEST(SaturatorAutoGain, MatchesTheCurvesLevel) {
  struct Case {
    std::uint8_t mode;
    double drive_db;
    bool enabled;
    double expected;
  };
  const Case cases[] = {
      {0, 20.0 * std::log10(4.0), false, 0.5},  // half of the drive in dB taken back
      {2, 1.0, true, 0.891},                    // linear: 1 / drive
      {4, 6.0, true, 0.514},
      {0, 24.0, true, 0.136},
      {3, 6.0, true, 0.170},
      {2, -60.0, true, 4.0},  // 1 / drive = 1000, clamped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " at " + std::to_string(c.drive_db));
    const float drive = static_cast<float>(db_to_gain(c.drive_db));
    EXPECT_NEAR(saturator_auto_gain(c.mode, drive, c.enabled), c.expected, 1.5e-3);
  }
  // Huge drives of the hard clip stay above the lower clamp's floor.
  EXPECT_GE(saturator_auto_gain(2, 1e6f, true), 0.05f);
}

// With the automatic gain the output stays about as loud as the input in every mode.
TEST(SaturatorAutoGain, KeepsTheLoudness) {
  const double amp = db_to_gain(-12.0);
  const double in_rms = amp / std::sqrt(2.0);
  for (int mode = 0; mode <= 8; ++mode) {
    for (double drive = 0.0; drive <= 36.0; drive += 6.0) {
      SCOPED_TRACE("mode " + std::to_string(mode) + " drive " + std::to_string(drive));
      const std::vector<float> y =
          sine_response({{"mode", mode}, {"drive_db", drive}, {"auto_gain", 1.0}}, amp, 1000.0,
                        4800 + 9600);
      const double db = gain_to_db(rms(y, 0, y.size()) / in_rms);
      EXPECT_GT(db, -4.5);
      EXPECT_LT(db, 0.5);
    }
  }
  const std::vector<float> y =
      sine_response({{"mode", 4.0}, {"auto_gain", 1.0}}, amp, 1000.0, 4800 + 9600);
  EXPECT_NEAR(gain_to_db(rms(y, 0, y.size()) / in_rms), -0.2, 0.15);
}

TEST(SaturatorHarmonics, CurvesGiveTheirHarmonics) {
  const double amp = db_to_gain(-12.0);
  struct Case {
    const char* name;
    ParamMap params;
    double h2, h3, h5;  // dB re the fundamental; NaN: not checked
  };
  const double no = std::nan("");
  const Case cases[] = {
      // Peak 1.0 into tanh: odd harmonics only.
      {"soft", {{"mode", 0.0}, {"drive_db", 12.0}}, -200.0, -23.5, -45.1},
      {"tube preamp", {{"mode", 4.0}, {"drive_db", 6.0}, {"auto_gain", 1.0}}, -23.6, -36.4, no},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> y = sine_response(c.params, amp, 1000.0);
    const double f = tone_amplitude(y, 0, y.size(), 1000.0, kRate);
    auto rel = [&](double k) { return gain_to_db(tone_amplitude(y, 0, y.size(), k * 1000.0, kRate) / f); };
    if (c.h2 < -150.0) {
      for (double k : {2.0, 4.0, 6.0}) EXPECT_LT(rel(k), -100.0) << k;
    } else {
      EXPECT_NEAR(rel(2.0), c.h2, 0.3);
    }
    EXPECT_NEAR(rel(3.0), c.h3, 0.3);
    if (!std::isnan(c.h5)) {
      EXPECT_NEAR(rel(5.0), c.h5, 0.3);
    }
  }
}

// 7001 Hz into the hard clip: what lands outside the true harmonics is aliasing, which
// the oversampling filters hold down (one second: every harmonic on a whole bin).
TEST(SaturatorHarmonics, OversamplingHoldsAliasingDown) {
  const double amp = db_to_gain(-6.0);
  for (const auto& [oversample, expected] : {std::pair{0.0, -21.0}, std::pair{1.0, -44.0}}) {
    SCOPED_TRACE(oversample);
    const std::vector<float> y = sine_response(
        {{"mode", 2.0}, {"drive_db", 24.0}, {"oversample", oversample}}, amp, 7001.0, 4800 + 48000);
    double total = 0.0;
    for (float v : y) total += static_cast<double>(v) * v;
    total /= static_cast<double>(y.size());
    double harmonic = 0.0;
    for (int k = 1; 7001.0 * k < kRate / 2; ++k) {
      const double a = tone_amplitude(y, 0, y.size(), 7001.0 * k, kRate);
      harmonic += a * a / 2.0;
    }
    const double fundamental = tone_amplitude(y, 0, y.size(), 7001.0, kRate);
    const double alias_db = 10.0 * std::log10((total - harmonic) / (fundamental * fundamental / 2.0));
    EXPECT_NEAR(alias_db, expected, 1.5);
  }
}

}  // namespace
}  // namespace brovane
