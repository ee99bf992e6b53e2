// The saturator's tone section, mode filters, mode crossfade, oversampling switch,
// defaults and meters, measured on signals.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "tests/devices/saturator/saturator_fixture.hpp"

namespace brovane {
namespace {

using namespace saturator_test;

// Each test builds a prepared saturator through the fixture, renders sines, noise or silence
// through it in place at 48 kHz, and compares the result with a neutral render, a fixed figure or
// the saturator's own fields. Gain readings drop the first 4800 frames so that the settings have
// settled. The mode and factor tests depend on call order: audio runs first, so that a later
// parameter change meets live state.
const double kQuiet = db_to_gain(-40.0);

// Entries in `extra` overwrite the base ones, so passing mode 5 replaces mode 4 while the 6 dB
// drive and the auto gain stay.
ParamMap quiet_map(ParamMap extra) {
  ParamMap p = {{"mode", 4.0}, {"drive_db", 6.0}, {"auto_gain", 1.0}};
  for (const auto& [k, v] : extra) p[k] = v;
  return p;
}

TEST(SaturatorTone, FiltersShapeTheQuietResponse) {
  // Far below the curve's knee the response is the filters' own.
  EXPECT_NEAR(gain_db_at(quiet_map({{"mode", 5.0}}), kQuiet, 1000.0), 0.22, 0.1);
  const double tape = gain_db_at(quiet_map({{"mode", 6.0}}), kQuiet, 1000.0);
  EXPECT_NEAR(tape, 0.30, 0.1);
  // Subtracting the 1 kHz gain leaves only the low lift: 1.5 dB over 0.30 dB is about 1.8 dB in
  // absolute terms.
  EXPECT_NEAR(gain_db_at(quiet_map({{"mode", 6.0}}), kQuiet, 75.0) - tape, 1.5, 0.2);

  struct Case {
    const char* name;
    ParamMap extra;
    double freq;
    double expected_db;  // re the neutral settings
  };
  const Case cases[] = {
      {"tone 5 kHz", {{"tone_hz", 5000.0}}, 5000.0, -3.0},
      {"tilt +6 lows", {{"tilt_db", 6.0}}, 40.0, -3.0},
      {"tilt +6 highs", {{"tilt_db", 6.0}}, 15000.0, 3.0},
      {"low cut 200", {{"low_cut_hz", 200.0}}, 200.0, -3.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Measured at the case's own frequency, so the mode's own response and the auto gain cancel
    // and only the changed setting remains.
    const double neutral = gain_db_at(quiet_map({}), kQuiet, c.freq);
    EXPECT_NEAR(gain_db_at(quiet_map(c.extra), kQuiet, c.freq) - neutral, c.expected_db, 0.25);
  }
}

// tone 20000 and low cut 20 are bypassed (bit for bit the neutral output); 19000 and 21
// are not.
TEST(SaturatorTone, BypassEdges) {
  const Stereo input(noise(4096, 0.3, 7));
  auto render = [&](ParamMap extra) {
    auto s = make_saturator(quiet_map(extra));
    // The run overwrites its buffer, so each render works on a fresh copy of the same noise.
    Stereo x = input;
    run(*s, x);
    return x.l;
  };
  // Exact vector equality is the point: a filter that was nearly flat but still running would
  // change low-order bits. A tilt of 0.01 dB must count as off too.
  const std::vector<float> neutral = render({{"tone_hz", 22000.0}});
  EXPECT_EQ(render({{"tone_hz", 20000.0}}), neutral);
  EXPECT_EQ(render({{"low_cut_hz", 20.0}, {"tone_hz", 22000.0}}), neutral);
  EXPECT_EQ(render({{"tilt_db", 0.01}, {"tone_hz", 22000.0}}), neutral);
  EXPECT_NE(render({{"tone_hz", 19000.0}}), neutral);
  EXPECT_NE(render({{"low_cut_hz", 21.0}, {"tone_hz", 22000.0}}), neutral);
}

TEST(SaturatorTone, SilenceStaysSilentInEveryMode) {
  for (int mode = 0; mode <= 8; ++mode) {
    SCOPED_TRACE(mode);
    // Drive 36 with punish comes to 54 dB, a gain of about 501, so any small offset ahead of the
    // curve is strongly raised.
    auto s = make_saturator({{"mode", mode}, {"drive_db", 36.0}, {"punish", 1.0}, {"tilt_db", 6.0},
                             {"low_cut_hz", 100.0}, {"tone_hz", 3000.0}});
    Stereo x(std::vector<float>(9600, 0.0f));
    run(*s, x);
    // Below -160 dBFS: the denormal offsets through the curves (the fuzz curve's steep
    // start, the tube curve's bias before the DC high-pass takes it away).
    EXPECT_LT(peak(x.l, 0, x.size()), 1e-8);
    EXPECT_FALSE(has_subnormal(x.l));
  }
}

// Mode 0 to 6 while a sine plays: the curve fades over 12 ms, and no sample steps
// further than the steady signals of either mode do.
TEST(SaturatorModes, ModeChangeFades) {
  const double amp = db_to_gain(-12.0);
  auto s = make_saturator({{"mode", 0.0}, {"drive_db", 12.0}, {"auto_gain", 1.0}});
  Stereo x(sine(9600, amp, 1000.0, kRate));
  // All three pieces are cut from one sine, so the input's phase runs on across the joins and any
  // extra step comes from the saturator.
  Stereo before{std::vector<float>(x.l.begin(), x.l.begin() + 4800),
                std::vector<float>(x.r.begin(), x.r.begin() + 4800)};
  run(*s, before);
  saturator_set_params(*s, {{"mode", 6.0}, {"drive_db", 12.0}, {"auto_gain", 1.0}});
  // The fade counts down from 1 to 0, and the setter alone arms it, before any audio has run.
  EXPECT_EQ(s->fade, 1.0f);
  EXPECT_EQ(s->previous_mode, 0);
  Stereo during{std::vector<float>(x.l.begin() + 4800, x.l.begin() + 4800 + 288),
                std::vector<float>(x.r.begin() + 4800, x.r.begin() + 4800 + 288)};
  run(*s, during);
  EXPECT_NEAR(s->fade, 0.5f, 0.01f);  // 6 ms in
  Stereo after{std::vector<float>(x.l.begin() + 5088, x.l.end()),
               std::vector<float>(x.r.begin() + 5088, x.r.end())};
  run(*s, after);
  EXPECT_EQ(s->fade, 0.0f);

  auto largest_step = [](const std::vector<float>& v, std::size_t from, std::size_t to) {
    double d = 0.0;
    for (std::size_t i = from + 1; i < to; ++i) d = std::max(d, std::fabs(double(v[i]) - v[i - 1]));
    return d;
  };
  // Both windows skip 2400 frames, which leaves out the start-up in the first piece and the rest
  // of the fade in the last, whose length is 9600 - 5088 = 4512.
  const double steady = std::max(largest_step(before.l, 2400, 4800), largest_step(after.l, 2400, 4512));
  const std::vector<float> joined = concat({before.l, during.l, after.l});
  // The change falls at 4800 and the 576-frame fade ends at 5376, both inside this window.
  EXPECT_LE(largest_step(joined, 4700, 5500), steady * 1.05);
}

TEST(SaturatorModes, FactorChangeResetsAndRedesigns) {
  auto s = make_saturator({{"mode", 2.0}, {"tone_hz", 8000.0}});
  Stereo x(noise(2048, 0.5, 3));
  run(*s, x);
  const BiquadCoeffs at_2x = s->tone_lp.lane(0);
  saturator_set_params(*s, {{"mode", 2.0}, {"tone_hz", 8000.0}, {"oversample", 1.0}});
  EXPECT_EQ(s->factor, 4u);
  EXPECT_EQ(s->os.factor, 4u);
  // The noise has left the filters with history, so zeros here show that the switch cleared it.
  for (const BiquadLanes& b : s->os.up.sections) {
    EXPECT_TRUE(simd::all_lanes(b.z1 == simd::splat(0.0f)));
  }
  const BiquadCoeffs at_4x = s->tone_lp.lane(0);
  // The tone filter runs at the oversampled rate, 4 x 48000. The glide holds log2 of the
  // frequency, hence exp2, and using its current value allows an exact comparison.
  const BiquadCoeffs want = design_biquad(BiquadKind::LowPass, 192000.0f, std::exp2(s->tone.value), 0.707f, 0.0f);
  EXPECT_NE(at_4x.b0, at_2x.b0);
  EXPECT_EQ(at_4x.b0, want.b0);
  EXPECT_EQ(at_4x.a1, want.a1);
  EXPECT_EQ(s->fade, 0.0f);  // same mode: no crossfade
}

TEST(SaturatorSettings, EmptyMapAndEdges) {
  auto s = make_saturator({});
  EXPECT_EQ(s->mode, 0);
  EXPECT_EQ(s->factor, 2u);
  const float drive = std::pow(10.0f, 6.0f / 20.0f);
  EXPECT_EQ(s->frame_glides[kSatDrive].target, drive);
  // Half the drive in dB is taken back: a gain of 1.995 gives about 0.708, or -3 dB.
  EXPECT_FLOAT_EQ(s->frame_glides[kSatAutoGain].target, 1.0f / std::sqrt(drive));  // auto gain off
  EXPECT_EQ(s->frame_glides[kSatMix].target, 1.0f);
  EXPECT_EQ(s->frame_glides[kSatOutput].target, 1.0f);
  EXPECT_EQ(s->tilt.target, 0.0f);
  EXPECT_EQ(s->low_cut.target, std::log2(20.0f));
  EXPECT_EQ(s->tone.target, std::log2(20000.0f));
  EXPECT_FALSE(s->low_cut_on);
  EXPECT_EQ(s->fade, 0.0f);  // the first mode does not fade in

  struct Case {
    ParamMap params;
    std::uint8_t mode;
    float drive_db;
  };
  // Modes round to the nearest whole number and clamp to 0..8. Punish adds 18 dB on top of the
  // drive, so 36 becomes 54.
  const Case cases[] = {
      {{{"mode", 3.6}}, 4, 6.0f},
      {{{"mode", 12.0}}, 8, 6.0f},
      {{{"mode", -3.0}}, 0, 6.0f},
      {{{"punish", 1.0}, {"drive_db", 36.0}}, 0, 54.0f},
  };
  for (const Case& c : cases) {
    auto t = make_saturator(c.params);
    EXPECT_EQ(t->mode, c.mode);
    EXPECT_FLOAT_EQ(t->frame_glides[kSatDrive].target, std::pow(10.0f, c.drive_db / 20.0f));
  }
}

TEST(SaturatorMeters, LevelSlots) {
  auto s = make_saturator({{"mode", 2.0}, {"drive_db", 12.0}, {"auto_gain", 1.0}});
  Stereo x(sine(4800, 0.5, 1000.0, kRate));
  // With unequal channels the meters can be told apart: the louder peak is 0.5, while an average
  // would read 0.375.
  x.r = sine(4800, 0.25, 1000.0, kRate);
  const double in_peak = peak(x.l, 0, x.size());
  run(*s, x);
  const MeterTap& tap = *s->meter.tap;
  // A 1 kHz period is 48 frames, so any longer block reaches the same peak as this fresh sine.
  EXPECT_FLOAT_EQ(tap.level(0), static_cast<float>(peak(sine(256, 0.5, 1000.0, kRate), 0, 256)));
  EXPECT_LE(tap.level(0), in_peak);
  EXPECT_NEAR(tap.level(1), peak(x.l, 4800 - 256, 4800), 1e-6);
  EXPECT_NEAR(tap.level(2), 0.5 * 3.98, 0.15);  // the driven peak, overshoot of the filters
  // This slot is in dB and follows the glide's current value, not its target.
  EXPECT_FLOAT_EQ(tap.level(3), 20.0f * std::log10(s->frame_glides[kSatAutoGain].value));
  const std::vector<float> lane = lane_values(tap, 0);
  ASSERT_EQ(lane.size(), 4800u);
  EXPECT_FLOAT_EQ(lane.back(), (x.l.back() + x.r.back()) * 0.5f);
  float none = 0.0f;
  // An empty block must clear the three peak levels instead of leaving the last readings standing.
  saturator_process(*s, {&none, 0}, {&none, 0}, {});
  for (int k = 0; k < 3; ++k) EXPECT_EQ(tap.level(k), 0.0f) << k;
}

}  // namespace
}  // namespace brovane
