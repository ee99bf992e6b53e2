// Where and how loud the repeats come: timing and level per style, tempo sync, swing,
// ping-pong and the space echo's heads, and the panel marks that predict them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/devices/space/delay/echo_panel_values.hpp"
#include "tests/devices/delay/echo_fixture.hpp"

namespace brovane {
namespace {

using namespace echo_test;

constexpr double kRate = 48000.0;

// A 1 kHz burst of 50 ms: its level survives the loop filters, where an impulse's would
// be spread.
Stereo tone_burst(std::size_t n) {
  Stereo s(std::vector<float>(n, 0.0f), std::vector<float>(n, 0.0f));
  const std::vector<float> tone = sine(2400, 0.5, 1000.0, kRate);
  for (std::size_t i = 0; i < tone.size(); ++i) s.l[i] = s.r[i] = tone[i];
  return s;
}

// Level of the repeat starting at `at` relative to the burst, in dB (the steady middle).
double repeat_db(const Stereo& in, const std::vector<float>& out, std::size_t at) {
  return gain_to_db(rms(out, at + 600, at + 1800) / rms(in.l, 600, 1800));
}

TEST(EchoRepeats, DigitalRepeatsFallByTheFeedbackAndMatchThePanelMarks) {
  const ParamMap params{{"feedback", 0.5}, {"mix", 1.0}, {"time_ms", 350.0}};
  const std::vector<EchoMark> marks = echo_panel_values(params, 120.0, 1.5);
  ASSERT_EQ(marks.size(), 4u);
  const Stereo in = tone_burst(72000);
  Stereo out = in;
  auto e = make_echo(params);
  run(*e, out);
  const std::size_t expected[] = {16800, 33600, 50400, 67200};
  for (std::size_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(repeat_db(in, out.l, expected[k]), -6.0206 * static_cast<double>(k), 0.1);
    EXPECT_NEAR(repeat_db(in, out.r, expected[k]), -6.0206 * static_cast<double>(k), 0.1);
    EXPECT_NEAR(marks[k].time_s * kRate, static_cast<double>(expected[k]), 1e-6);
    EXPECT_NEAR(marks[k].level_db, -6.0206 * static_cast<double>(k), 0.001);
    EXPECT_TRUE(marks[k].left && marks[k].right);
  }
  // Nothing comes between the repeats.
  EXPECT_LT(peak(out.l, 2400 + 200, 16800), 1e-6);
}

TEST(EchoRepeats, FirstRepeatOfAnImpulseArrivesAfterTheDelayTime) {
  struct Case {
    const char* name;
    ParamMap params;
    double tempo;
    std::size_t at;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"free 350 ms", {{"time_ms", 350.0}}, 120.0, 16800},
      {"sync 0.75 at 120", {{"sync", 0.75}}, 120.0, 18000},
      {"sync 1 at 120", {{"sync", 1.0}}, 120.0, 24000},
      {"sync 0 is free time", {{"sync", 0.0}, {"time_ms", 100.0}}, 90.0, 4800},
      {"infinite tempo counts as 120", {{"sync", 1.0}}, inf, 24000},
      {"NaN tempo counts as 120", {{"sync", 0.5}}, std::nan(""), 12000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParamMap params = c.params;
    params["feedback"] = 0.0;
    params["mix"] = 1.0;
    Stereo out = stereo_impulse(30000, 0);
    auto e = make_echo(params);
    run(*e, out, c.tempo);
    EXPECT_EQ(out.l[c.at], 1.0f);
    EXPECT_EQ(out.r[c.at], 1.0f);
    EXPECT_EQ(peak(out.l, 0, c.at), 0.0);
    EXPECT_EQ(peak(out.l, c.at + 1, out.size()), 0.0);
    EXPECT_FLOAT_EQ(e->meter.tap->level(0), static_cast<float>(c.at) / 48000.0f);
    const std::vector<EchoMark> marks = echo_panel_values(params, c.tempo, 1.0);
    ASSERT_FALSE(marks.empty());
    EXPECT_NEAR(marks[0].time_s * kRate, static_cast<double>(c.at), 1e-6);
  }
}

// A tempo below 1 BPM divides as 1 BPM: 0.25 beat is 15 s, cut to what the line holds.
TEST(EchoRepeats, SlowTempoDividesAsOneBeatPerMinute) {
  auto e = make_echo({{"sync", 0.25}});
  Stereo out = stereo_impulse(256, 0);
  run(*e, out, 0.25);
  EXPECT_FLOAT_EQ(e->meter.tap->level(0) * 48000.0f, (216000.0f - 2.0f) / 1.5f);
  EXPECT_NEAR(echo_panel_values({{"sync", 0.25}}, 0.25, 20.0)[0].time_s, 15.0, 1e-12);
}

// Arrival frames of the first four repeats of an impulse through nearly open loop filters.
std::vector<std::size_t> arrivals(const std::vector<float>& v, std::span<const double> expect,
                                  double delay) {
  std::vector<std::size_t> at;
  for (double x : expect) {
    const auto centre = static_cast<std::size_t>(std::lround(x * delay));
    at.push_back(peak_at(v, centre - 400, centre + 400));
  }
  return at;
}

TEST(EchoRepeats, FeelSwingsEveryOddRepeat) {
  struct Case {
    double feel;
    double times[4];
  };
  const Case cases[] = {{33.0, {1.33, 2.0, 3.33, 4.0}}, {-33.0, {0.67, 2.0, 2.67, 4.0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.feel);
    const ParamMap params{{"feel", c.feel}, {"feedback", 0.5},  {"mix", 1.0},
                          {"low_cut", 20.0}, {"high_cut", 20000.0}, {"time_ms", 300.0}};
    Stereo out = stereo_impulse(60000, 0);
    auto e = make_echo(params);
    run(*e, out);
    const std::vector<std::size_t> at = arrivals(out.l, c.times, 14400.0);
    const std::vector<EchoMark> marks = echo_panel_values(params, 120.0, 1.25);
    ASSERT_EQ(marks.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) {
      SCOPED_TRACE(k);
      EXPECT_NEAR(static_cast<double>(at[k]), c.times[k] * 14400.0, 2.0);
      EXPECT_NEAR(marks[k].time_s * kRate, c.times[k] * 14400.0, 1e-6);
    }
  }
}

TEST(EchoRepeats, PingPongStartsLeftAtHalfLevelThenAlternates) {
  for (const bool by_style : {false, true}) {
    SCOPED_TRACE(by_style ? "style 4" : "ping_pong switch");
    ParamMap params{{"feedback", 0.5}, {"mix", 1.0}, {"time_ms", 250.0}};
    if (by_style) {
      params["style"] = 4.0;
    } else {
      params["ping_pong"] = 1.0;
    }
    Stereo out = stereo_impulse(60000, 0, true, false);
    auto e = make_echo(params);
    run(*e, out);
    const std::size_t d = 12000;
    EXPECT_EQ(out.l[d], 0.5f);
    EXPECT_EQ(peak(out.r, 0, d + 400), 0.0);
    // Later repeats pass the loop filters: each sits on its own side only.
    for (std::size_t k = 2; k <= 4; ++k) {
      SCOPED_TRACE(k);
      const std::vector<float>& on = k % 2 == 0 ? out.r : out.l;
      const std::vector<float>& off = k % 2 == 0 ? out.l : out.r;
      // Each pass loses the feedback and some to the loop filters.
      EXPECT_GT(peak(on, k * d - 50, k * d + 400), 0.5 * std::pow(0.5 * 0.2, k - 1));
      EXPECT_LT(peak(off, k * d - 50, k * d + 400), 1e-6);
    }
    const std::vector<EchoMark> marks = echo_panel_values(params, 120.0, 1.0);
    ASSERT_EQ(marks.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) {
      EXPECT_EQ(marks[k].left, k % 2 == 0);
      EXPECT_EQ(marks[k].right, k % 2 == 1);
    }
  }
}

TEST(EchoRepeats, PingPongSwitchDoesNothingInTheSpaceEcho) {
  const Stereo in = stereo_impulse(40000, 0, true, false);
  Stereo a = in, b = in;
  auto off = make_echo({{"style", 3.0}, {"mix", 1.0}, {"time_ms", 200.0}});
  auto on = make_echo({{"style", 3.0}, {"mix", 1.0}, {"time_ms", 200.0}, {"ping_pong", 1.0}});
  run(*off, a);
  run(*on, b);
  EXPECT_EQ(a.l, b.l);
  EXPECT_EQ(a.r, b.r);
  EXPECT_GT(peak(a.l, 0, a.size()), 0.1);
}

// Three heads on a 4.5 s line: 2000 ms is cut to (216000 - 2) / 3 samples so that the
// third head fits; taps at 1, 2 and 3 delays at 1/sqrt(3), the loop from the third head.
TEST(EchoRepeats, ThreeHeadsShortenTheDelayAndRecirculateFromTheLast) {
  const ParamMap params{{"style", 3.0}, {"heads", 6.0}, {"time_ms", 2000.0},
                        {"feedback", 0.5}, {"mix", 1.0}};
  Stereo out = stereo_impulse(340000, 0);
  auto e = make_echo(params);
  run(*e, out);
  const double d = (216000.0 - 2.0) / 3.0;
  EXPECT_FLOAT_EQ(e->meter.tap->level(0) * 48000.0f, static_cast<float>(d));
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    const auto at = static_cast<std::size_t>(std::floor(n * d));
    // Linear interpolation splits the tap over two frames; together they hold its level.
    EXPECT_NEAR(gain_to_db(static_cast<double>(out.l[at]) + out.l[at + 1]), -4.7712, 0.001);
    EXPECT_EQ(peak(out.l, at + 2, static_cast<std::size_t>(std::floor((n + 1) * d))), 0.0);
  }
  // The second pass starts one loop (three delays) after each head: first at 4 delays.
  EXPECT_GT(peak(out.l, static_cast<std::size_t>(4 * d) - 10, static_cast<std::size_t>(4 * d) + 400),
            0.02);
  EXPECT_EQ(peak(out.l, static_cast<std::size_t>(3 * d) + 2, static_cast<std::size_t>(4 * d) - 1),
            0.0);
}

TEST(EchoPanelValues, SpaceEchoMarksByPass) {
  const ParamMap params{{"style", 3.0}, {"heads", 6.0}, {"time_ms", 500.0}, {"feedback", 0.5}};
  const std::vector<EchoMark> marks = echo_panel_values(params, 120.0, 3.0);
  ASSERT_EQ(marks.size(), 6u);
  const double times[] = {0.5, 1.0, 1.5, 2.0, 2.5, 3.0};
  for (std::size_t k = 0; k < 6; ++k) {
    EXPECT_NEAR(marks[k].time_s, times[k], 1e-12);
    EXPECT_NEAR(marks[k].level_db, k < 3 ? -4.7712 : -10.7918, 0.001);
    EXPECT_EQ(marks[k].index, k < 3 ? 0u : 1u);
  }
  // The first pass's taps sound where and as loud as the marks say.
  ParamMap wet = params;
  wet["mix"] = 1.0;
  auto e = make_echo(wet);
  Stereo out = stereo_impulse(80000, 0);
  run(*e, out);
  for (std::size_t k = 0; k < 3; ++k) {
    const auto at = static_cast<std::size_t>(std::lround(marks[k].time_s * kRate));
    EXPECT_NEAR(gain_to_db(out.r[at]), marks[k].level_db, 0.001);
  }
  // No feedback: one mark only.
  const std::vector<EchoMark> single = echo_panel_values({{"feedback", 0.0}}, 120.0, 2.0);
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[0].level_db, 0.0f);
  // An empty map: 350 ms, feedback 0.35.
  const std::vector<EchoMark> defaults = echo_panel_values({}, 120.0, 1.0);
  ASSERT_EQ(defaults.size(), 2u);
  EXPECT_NEAR(defaults[1].level_db, -9.118639, 1e-4);
}

}  // namespace
}  // namespace brovane
