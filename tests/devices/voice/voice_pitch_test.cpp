// The voice shifter's pitch paths measured on its output: a plain shift keeps the
// spectral envelope, quantize lands the shifted voice on the key, robot sings one flat
// note, and the project's key stays in force until the host sends another.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "tests/devices/voice/voice_fixture.hpp"

namespace brovane {
namespace {

using namespace voice_test;

// A vowel-like pulse train of f0 under two Gaussian formants (a parabola in log amplitude
// around each, so a peak reads back from three harmonics).
constexpr double kFormants[] = {700.0, 1800.0};

std::vector<float> vowel(std::size_t n, double f0) {
  std::vector<float> v(n, 0.0f);
  for (int k = 1; k * f0 < 5000.0; ++k) {
    const double f = k * f0;
    double a = 0.0;
    for (double formant : kFormants) a += 0.2 * std::exp(-0.5 * std::pow((f - formant) / 220.0, 2.0));
    for (std::size_t i = 0; i < n; ++i) {
      v[i] += static_cast<float>(a * std::cos(2.0 * std::numbers::pi * f * i / kRate));
    }
  }
  return v;
}

// The envelope peak near `around` of v[from, to): the strongest harmonic of f0 within 30 %
// of it, refined by a parabola through the log amplitudes of it and its neighbours.
double envelope_peak(const std::vector<float>& v, std::size_t from, std::size_t to, double f0,
                     double around) {
  auto amp = [&](int k) { return std::log(tune_test::hann_magnitude(v, from, to, k * f0, kRate)); };
  int best = 0;
  for (int k = std::max(2, static_cast<int>(0.7 * around / f0)); k * f0 < 1.3 * around; ++k) {
    if (best == 0 || amp(k) > amp(best)) best = k;
  }
  const double a = amp(best - 1), b = amp(best), c = amp(best + 1);
  return (best + 0.5 * (a - c) / (a - 2.0 * b + c)) * f0;
}

TEST(VoiceShift, PitchMovesTheNoteAndFormantMovesTheEnvelope) {
  const struct {
    const char* name;
    ParamMap params;
    double f0_ratio, formant_ratio;
  } cases[] = {
      {"octave down", {{"pitch", -12.0}}, 0.5, 1.0},
      {"a fifth up", {{"pitch", 7.0}}, std::pow(2.0, 7.0 / 12.0), 1.0},
      {"beyond the range acts as an octave", {{"pitch", -20.0}}, 0.5, 1.0},
      {"formant up, same note", {{"formant", 12.0}}, 1.0, 2.0},
  };
  constexpr double kF0 = 220.0;
  const std::vector<float> in = vowel(24000, kF0);
  for (double formant : kFormants) ASSERT_NEAR(envelope_peak(in, 12000, 24000, kF0, formant) / formant, 1.0, 0.02);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = make_voice(c.params);
    EXPECT_EQ(p->latency(), 0u);
    Stereo s(in);
    run(*p, s);
    const double f0 = measure_f0(s.l, 12000, 24000, kF0 * c.f0_ratio, kRate);
    EXPECT_NEAR(f0 / (kF0 * c.f0_ratio), 1.0, 0.002);
    const double peak = envelope_peak(s.l, 12000, 24000, f0, kFormants[0] * c.formant_ratio);
    EXPECT_NEAR(peak / (kFormants[0] * c.formant_ratio), 1.0, c.formant_ratio == 1.0 ? 0.05 : 0.10);
  }
}

TEST(VoiceShift, OctaveDownHalvesASungSaw) {
  auto p = make_voice({{"pitch", -12.0}});
  Stereo s(saw(24000, 0.5, 233.0, kRate));
  run(*p, s);
  EXPECT_NEAR(measure_f0(s.l, 12000, 24000, 116.5, kRate) / 116.5, 1.0, 0.002);
  EXPECT_NEAR(measure_f0(s.r, 12000, 24000, 116.5, kRate) / 116.5, 1.0, 0.002);
}

// C major unless the case says otherwise; the output's note in Hz.
TEST(VoiceQuantize, ShiftedVoiceLandsOnTheKey) {
  const ParamMap c_major = {{"follow_project", 0.0}, {"key", 0.0}, {"scale", 0.0}};
  auto with = [&](ParamMap more) {
    ParamMap m = c_major;
    for (const auto& [k, v] : more) m[k] = v;
    return m;
  };
  const struct {
    const char* name;
    ParamMap params;
    double input_hz, output_hz;
  } cases[] = {
      {"a fifth up onto A4", with({{"quantize", 1.0}, {"pitch", 7.0}}), 300.0, 440.0},
      {"a semitone up, D sharp is not in the key", with({{"quantize", 1.0}, {"pitch", 1.0}}), 300.0, 329.63},
      {"D major has F sharp", with({{"quantize", 1.0}, {"key", 2.0}}), 365.0, 369.99},
      {"robot on A, the nearest octave", with({{"robot", 1.0}, {"robot_note", 9.0}}), 300.0, 220.0},
      {"robot after an octave up", with({{"robot", 1.0}, {"pitch", 12.0}}), 300.0, 440.0},
      {"robot on E, its own scale whatever the key", with({{"robot", 1.0}, {"robot_note", 4.0}, {"key", 2.0}}),
       300.0, 329.63},
      {"no quantize: shifted as is", with({{"pitch", 7.0}}), 300.0, 300.0 * std::pow(2.0, 7.0 / 12.0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = make_voice(c.params);
    Stereo s(device_test::sine(24000, 0.5, c.input_hz, kRate));
    run(*p, s);
    EXPECT_NEAR(cents(measure_f0(s.l, 12000, 24000, c.output_hz, kRate), c.output_hz), 0.0, 5.0);
  }
}

// Robot flattens a sung vibrato; a plain shift keeps it.
TEST(VoiceQuantize, RobotIsFlatWithoutVibrato) {
  const std::vector<float> in = vibrato_saw(48000, 0.5, 300.0, 40.0, 5.5);
  const struct {
    const char* name;
    ParamMap params;
    double centre_hz;
    bool flat;
  } cases[] = {
      {"robot", {{"robot", 1.0}, {"robot_note", 9.0}}, 220.0, true},
      {"plain shift", {{"pitch", 0.0}}, 300.0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = make_voice(c.params);
    Stereo s(in);
    run(*p, s);
    double lo = 1e9, hi = -1e9;
    for (std::size_t from = 14400; from + 2400 <= 48000; from += 1200) {
      const double off = cents(measure_f0(s.l, from, from + 2400, c.centre_hz, kRate), c.centre_hz);
      lo = std::min(lo, off);
      hi = std::max(hi, off);
    }
    if (c.flat) {
      EXPECT_LT(hi - lo, 6.0);
      EXPECT_NEAR(0.5 * (hi + lo), 0.0, 5.0);
    } else {
      EXPECT_GT(hi - lo, 30.0);
    }
  }
}

// The project's key arrives with _pkey; a later map without it keeps that key.
TEST(VoiceQuantize, ProjectKeyStaysUntilTheHostSendsAnother) {
  const ParamMap d_major = {{"quantize", 1.0}, {"_pkey", 2.0}, {"_pscale", 0.0}};
  const struct {
    const char* name;
    std::vector<ParamMap> maps;
    double output_hz;
  } cases[] = {
      {"D major from the project", {d_major}, 369.99},
      {"kept by a map without it", {d_major, {{"quantize", 1.0}, {"mix", 1.0}}}, 369.99},
      {"no project key: the track's C major", {{{"quantize", 1.0}}}, 349.23},
      {"the project's key unused when not following",
       {d_major, {{"quantize", 1.0}, {"follow_project", 0.0}}}, 349.23},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = make_voice(c.maps.front());
    for (const ParamMap& m : c.maps) p->set_params(m);
    Stereo s(device_test::sine(24000, 0.5, 365.0, kRate));
    run(*p, s);
    EXPECT_NEAR(cents(measure_f0(s.l, 12000, 24000, c.output_hz, kRate), c.output_hz), 0.0, 5.0);
  }
}

}  // namespace
}  // namespace brovane
