// The output stage and the values the echo must keep in range: ducking, width, mix,
// silence through saturation, defaults, an unprepared echo, and the clamps and read
// positions that keep embedded uses and long lines sound.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/dsp/biquad.hpp"
#include "tests/devices/delay/echo_fixture.hpp"

namespace brovane {
namespace {

using namespace echo_test;

// The wet output with and without ducking for a steady input level: the ratio is the
// ducking gain, since ducking acts on the output alone.
TEST(EchoOutput, DuckingFollowsTheInputLevel) {
  struct Case {
    double level_db;
    double reduction_db;
  };
  const Case cases[] = {{-20.0, 24.0}, {-25.0, 24.0}, {-35.0, 12.0}, {-45.0, 0.0}, {-60.0, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level_db);
    const Stereo in(square(96000, db_to_gain(c.level_db)));
    Stereo ducked = in, plain = in;
    auto d = make_echo({{"duck", 1.0}, {"mix", 1.0}, {"time_ms", 50.0}});
    auto p = make_echo({{"duck", 0.0}, {"mix", 1.0}, {"time_ms", 50.0}});
    run(*d, ducked);
    run(*p, plain);
    EXPECT_NEAR(d->meter.tap->level(1), c.reduction_db, 0.02);
    for (std::size_t i = 90000; i < 96000; i += 997) {
      EXPECT_NEAR(gain_to_db(ducked.l[i] / plain.l[i]), -c.reduction_db, 0.02) << i;
    }
  }
}

TEST(EchoOutput, DuckReleasesAfterDuckIsTurnedOff) {
  auto e = make_echo({{"duck", 1.0}, {"mix", 1.0}, {"time_ms", 50.0}});
  Stereo loud(square(48000, 0.2));
  run(*e, loud);
  EXPECT_NEAR(e->meter.tap->level(1), 24.0, 0.02);
  echo_set_params(*e, {{"duck", 0.0}, {"mix", 1.0}, {"time_ms", 50.0}});
  Stereo quiet(std::vector<float>(48000 * 3, 0.0f));
  run(*e, quiet);
  // Released with the 250 ms constant, then exactly off.
  EXPECT_EQ(e->meter.tap->level(1), 0.0f);
  EXPECT_EQ(e->ducker.reduction, 0.0f);
}

TEST(EchoOutput, WidthZeroIsMonoWidthOneUntouched) {
  const Stereo in = stereo_impulse(30000, 0, true, false);
  Stereo mono = in, as_is = in;
  auto m = make_echo({{"width", 0.0}, {"mix", 1.0}});
  auto a = make_echo({{"width", 1.0}, {"mix", 1.0}});
  run(*m, mono);
  run(*a, as_is);
  EXPECT_EQ(mono.l, mono.r);
  EXPECT_EQ(mono.l[16800], 0.5f);
  EXPECT_EQ(peak(as_is.r, 0, as_is.size()), 0.0);
  EXPECT_EQ(as_is.l[16800], 1.0f);
}

TEST(EchoOutput, MixZeroReturnsTheInputExactly) {
  const Stereo in(noise(20000, 0.5, 3), noise(20000, 0.5, 4));
  Stereo out = in;
  auto e = make_echo({{"mix", 0.0}, {"feedback", 0.9}, {"style", 1.0}, {"wobble", 1.0}});
  run(*e, out);
  EXPECT_EQ(out.l, in.l);
  EXPECT_EQ(out.r, in.r);
}

TEST(EchoOutput, AnalogSaturationKeepsSilenceSilent) {
  Stereo out(std::vector<float>(60000, 0.0f));
  auto e = make_echo({{"style", 2.0}, {"saturation", 1.0}, {"feedback", 0.95}, {"mix", 1.0},
                      {"time_ms", 20.0}});
  run(*e, out);
  EXPECT_EQ(peak(out.l, 0, out.size()), 0.0);
  EXPECT_EQ(peak(out.r, 0, out.size()), 0.0);
}

TEST(EchoOutput, EmptyMapGivesTheDefaults) {
  const std::vector<float> x = noise(30000, 0.5, 9);
  Stereo a(x), b(x);
  auto empty = make_echo({});
  auto given = make_echo({{"time_ms", 350.0}, {"sync", 0.0}, {"feedback", 0.35},
                          {"ping_pong", 0.0}, {"low_cut", 150.0}, {"high_cut", 7000.0},
                          {"mix", 0.25}, {"style", 0.0}, {"feel", 0.0}, {"saturation", 0.0},
                          {"wobble", 0.0}, {"duck", 0.0}, {"width", 1.0}, {"heads", 6.0}});
  run(*empty, a);
  run(*given, b);
  EXPECT_EQ(a.l, b.l);
  EXPECT_EQ(a.r, b.r);
  const BiquadCoeffs hp = design_biquad(BiquadKind::HighPass, 48000.0f, 150.0f, 0.70710677f, 0.0f);
  EXPECT_EQ(empty->high_pass.lane(kRightSecond).b0, hp.b0);
  EXPECT_EQ(empty->high_pass.lane(kLeftMain).a2, hp.a2);
}

TEST(EchoOutput, ChoicesRoundAndClamp) {
  struct Case {
    double style, heads, ping;
    std::uint32_t want_style, want_heads;
    bool want_ping;
  };
  const Case cases[] = {{2.5, 9.0, 0.5, 3, 6, false},
                        {-1.0, -3.0, 0.51, 0, 0, true},
                        {4.4, 2.49, 1.0, 4, 2, true}};
  for (const Case& c : cases) {
    auto e = make_echo({{"style", c.style}, {"heads", c.heads}, {"ping_pong", c.ping}});
    EXPECT_EQ(e->style, c.want_style);
    EXPECT_EQ(e->heads, c.want_heads);
    EXPECT_EQ(e->ping_pong, c.want_ping);
  }
  auto e = make_echo({{"feel", 33.0}});
  EXPECT_FLOAT_EQ(e->smoothed[kEchoFeel].value, 0.33f);
}

TEST(EchoOutput, SecondMapGlidesTheSmoothedValues) {
  auto e = make_echo({{"mix", 0.0}});
  echo_set_params(*e, {{"mix", 1.0}});
  EXPECT_EQ(e->smoothed[kEchoMix].value, 0.0f);
  Stereo s(std::vector<float>(1, 0.0f));
  run(*e, s);
  const float c = 1.0f - std::exp(-1.0f / (0.03f * 48000.0f));
  EXPECT_FLOAT_EQ(e->smoothed[kEchoMix].value, c);
}

TEST(EchoOutput, UnpreparedEchoPassesAudioUntouched) {
  Echo e;
  echo_set_params(e, {{"mix", 1.0}});
  const Stereo in(noise(512, 0.5, 5), noise(512, 0.5, 6));
  Stereo out = in;
  run(e, out);
  EXPECT_EQ(out.l, in.l);
  EXPECT_EQ(out.r, in.r);
}

// Embedded callers pass maps no parameter layer clamped: a feedback of 1.5 loops as 0.95.
TEST(EchoOutput, FeedbackIsClampedBelowOne) {
  const Stereo in = stereo_impulse(48000 * 6, 0);
  Stereo over = in, top = in;
  auto a = make_echo({{"feedback", 1.5}, {"mix", 1.0}, {"time_ms", 20.0}});
  auto b = make_echo({{"feedback", 0.95}, {"mix", 1.0}, {"time_ms", 20.0}});
  run(*a, over);
  run(*b, top);
  EXPECT_EQ(over.l, top.l);
  EXPECT_LE(peak(over.l, 0, over.size()), 1.0);
  EXPECT_LT(peak(over.l, over.size() - 4800, over.size()), 1e-3);
  auto negative = make_echo({{"feedback", -2.0}});
  EXPECT_EQ(negative->smoothed[kEchoFeedback].value, 0.0f);
}

// A 4.4 s delay with a fraction of 15/64 sample: the read keeps the fraction where one
// float holding write + length - delay would keep only 1/32.
TEST(EchoOutput, LongDelaysKeepTheirFraction) {
  const double time_ms = 4400.0 + 10.0 / 2048.0;  // 211200 + 15/64 samples
  auto e = make_echo({{"style", 3.0}, {"heads", 0.0}, {"time_ms", time_ms}, {"feedback", 0.0},
                      {"mix", 1.0}});
  Stereo out = stereo_impulse(280000, 60000);
  run(*e, out);
  EXPECT_EQ(e->delay, 211200.234375f);
  EXPECT_EQ(out.l[60000 + 211200], 1.0f - 0.234375f);
  EXPECT_EQ(out.l[60000 + 211201], 0.234375f);
  // A whole delay reads exactly its sample.
  auto whole = make_echo({{"style", 3.0}, {"heads", 0.0}, {"time_ms", 4400.0},
                          {"feedback", 0.0}, {"mix", 1.0}});
  Stereo w = stereo_impulse(280000, 60000);
  run(*whole, w);
  EXPECT_EQ(w.l[60000 + 211200], 1.0f);
  EXPECT_EQ(peak(w.l, 60000 + 211201, w.size()), 0.0);
}

TEST(EchoOutput, ResetSilencesAndTakesTheDelayAtOnce) {
  auto e = make_echo({{"time_ms", 350.0}, {"mix", 1.0}, {"style", 1.0}});
  Stereo s(noise(20000, 0.5, 8));
  run(*e, s);
  echo_set_params(*e, {{"time_ms", 100.0}, {"mix", 1.0}, {"style", 1.0}});
  echo_reset(*e);
  Stereo out = stereo_impulse(10000, 0);
  run(*e, out);
  EXPECT_EQ(e->delay, 4800.0f);  // no glide from 350 ms
  EXPECT_EQ(peak(out.l, 0, 4800), 0.0);
  EXPECT_EQ(out.l[4800], 1.0f);
}

// After a reset with new settings the echo plays as a fresh one made with them: no
// smoothed value keeps a run of its old setting.
TEST(EchoOutput, ResetThenPlaysAsAFreshEchoWithTheNewSettings) {
  struct Case {
    ParamMap before, after;
  };
  const Case cases[] = {
      {{{"mix", 0.5}, {"feedback", 0.3}}, {{"mix", 1.0}, {"feedback", 0.7}, {"width", 1.5}}},
      {{{"style", 1.0}, {"wobble", 0.5}, {"saturation", 0.5}, {"duck", 1.0}},
       {{"style", 1.0}, {"wobble", 0.2}, {"saturation", 0.9}, {"duck", 0.4}, {"feel", 15.0}}},
  };
  for (const Case& c : cases) {
    auto e = make_echo(c.before);
    Stereo warm(noise(20000, 0.5, 9), noise(20000, 0.5, 10));
    run(*e, warm);
    echo_set_params(*e, c.after);
    echo_reset(*e);
    Stereo got(noise(20000, 0.5, 11), noise(20000, 0.5, 12));
    Stereo want = got;
    run(*e, got);
    run(*make_echo(c.after), want);
    EXPECT_EQ(got.l, want.l);
    EXPECT_EQ(got.r, want.r);
  }
}

}  // namespace
}  // namespace brovane
