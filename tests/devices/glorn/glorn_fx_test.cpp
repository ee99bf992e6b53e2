// The tape delay and spring on their own: head times with wow, synced times, the
// darkening repeats and their bound, the spring's first wet samples, line lengths,
// decay times, and the short lines at very low rates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/devices/glorn/fx/glorn_fx.hpp"
#include "engine/devices/glorn/glorn_rows.hpp"
#include "engine/devices/glorn/glorn_synth.hpp"
#include "engine/dsp/biquad.hpp"
#include "tests/devices/device_signals.hpp"
#include "tests/devices/glorn/glorn_fixture.hpp"

namespace brovane {
namespace {

using namespace glorn_test;

struct FxRun {
  std::vector<float> left, right;
};

// The effects at 48 kHz on the input x with the given rows, the mixes held.
FxRun run_fx(const ParamMap& params, const std::vector<float>& x, float tempo = 120.0f, float rate = kRate) {
  const GlornValues v = glorn_read_values(params);
  TapeDelay d;
  SpringReverb s;
  build_tape_delay(d, rate);
  glorn_build_delay_lines(s, rate);
  const GlornFxBlock b = glorn_fx_block(v.data(), tempo, rate, 0.0f, 0.0f);
  const GlornFxFrame f{v[glorn_row::delay_on] > 0.5f ? v[glorn_row::delay_mix] : 0.0f, v[glorn_row::delay_feedback],
                       v[glorn_row::spring_on] > 0.5f ? v[glorn_row::spring_mix] : 0.0f};
  FxRun out{std::vector<float>(x.size()), std::vector<float>(x.size())};
  for (std::size_t i = 0; i < x.size(); ++i) glorn_fx_frame(d, s, b, f, x[i], out.left[i], out.right[i]);
  return out;
}

std::size_t loudest(const std::vector<float>& v, std::size_t from) {
  std::size_t at = from;
  for (std::size_t i = from; i < v.size(); ++i) {
    if (std::fabs(v[i]) > std::fabs(v[at])) at = i;
  }
  return at;
}

TEST(GlornFx, DelayHeadsAndTimes) {
  std::vector<float> x(20000, 0.0f);
  x[0] = 1.0f;
  const FxRun r = run_fx({{"delay_on", 1.0}, {"delay_sync", 0.0}, {"delay_ms", 350.0}, {"delay_mix", 1.0},
                          {"delay_feedback", 0.0}}, x);
  const std::size_t head1 = loudest(r.left, 1), head2 = loudest(r.right, 1);
  EXPECT_NEAR(static_cast<double>(head1), 16800.0, 43.0);
  EXPECT_NEAR(static_cast<double>(head2) - static_cast<double>(head1), 235.0, 9.0);

  struct Sync {
    double sync, tempo, seconds;
  };
  for (const Sync& c : {Sync{9, 120, 0.25}, Sync{3, 60, 2.0}, Sync{0, 120, 2.0}}) {
    const GlornValues v = glorn_read_values({{"delay_sync", c.sync}, {"delay_ms", 2000.0}});
    const GlornFxBlock b = glorn_fx_block(v.data(), static_cast<float>(c.tempo), kRate, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(b.delay_seconds * kRate, static_cast<float>(c.seconds * kRate)) << c.sync;
  }
}

TEST(GlornFx, RepeatsDarkenAndStayBounded) {
  // A 1046.5 Hz burst: each repeat 5.30 dB under the one before.
  std::vector<float> x(4 * 16800 + 4000, 0.0f);
  for (std::size_t i = 0; i < 4800; ++i) x[i] = 0.1f * std::sin(2.0 * M_PI * 1046.5 * static_cast<double>(i) / kRate);
  const FxRun r = run_fx({{"delay_on", 1.0}, {"delay_sync", 0.0}, {"delay_ms", 350.0}, {"delay_mix", 1.0},
                          {"delay_feedback", 0.5}, {"delay_tone", 12000.0}}, x);
  auto repeat = [&](std::size_t k) { return rms(r.left, k * 16800 + 1200, k * 16800 + 3600); };
  EXPECT_NEAR(db(repeat(2) / repeat(1)), -5.30, 0.15);
  EXPECT_NEAR(db(repeat(3) / repeat(2)), -5.30, 0.15);

  std::vector<float> loud(48000 * 3, 0.0f);
  for (std::size_t i = 0; i < 48000; ++i) loud[i] = std::sin(2.0 * M_PI * 220.0 * static_cast<double>(i) / kRate);
  const FxRun hot = run_fx({{"delay_on", 1.0}, {"delay_feedback", 0.95}, {"delay_tone", 12000.0},
                            {"delay_mix", 1.0}}, loud);
  // Once the input has left the line (its 0.25 s and the wow), only the saturated loop.
  for (std::size_t i = 48000 + 13000; i < loud.size(); ++i) ASSERT_LE(std::fabs(hot.left[i]), 1.0f) << i;
}

TEST(GlornFx, SpringOnsetLengthsAndDecay) {
  std::vector<float> x(4000, 0.0f);
  x[0] = 1.0f;
  const FxRun r = run_fx({{"spring_on", 1.0}, {"spring_mix", 1.0}}, x);
  auto first_wet = [&](const std::vector<float>& y) {
    for (std::size_t i = 1; i < y.size(); ++i) {
      if (y[i] != 0.0f) return i;
    }
    return y.size();
  };
  EXPECT_EQ(first_wet(r.left), 1790u);
  EXPECT_EQ(first_wet(r.right), 2107u);

  TapeDelay d;
  SpringReverb s;
  build_tape_delay(d, 44100.0f);
  glorn_build_delay_lines(s, 44100.0f);
  EXPECT_EQ(d.buffer.size(), 97028u);
  const std::size_t lengths[6] = {136, 207, 277, 392, 498, 612};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(s.allpass[i].size(), lengths[i]);
  EXPECT_EQ(s.tank_a.size(), 1644u);
  EXPECT_EQ(s.tank_b.size(), 1935u);

  // T60 of the 150-300 Hz band from the slope of its energy decay.
  for (auto [decay, t60] : {std::pair{0.0, 0.36}, {0.5, 0.74}, {1.0, 3.3}}) {
    std::vector<float> imp(static_cast<std::size_t>(kRate * 4.0), 0.0f);
    imp[0] = 1.0f;
    const FxRun w = run_fx({{"spring_on", 1.0}, {"spring_mix", 1.0}, {"spring_decay", decay}}, imp);
    BiquadSection band;
    band.c = design_biquad(BiquadKind::BandPass, kRate, 212.0f, 1.5f, 0.0f);
    std::vector<float> y(w.left.size());
    for (std::size_t i = 1; i < y.size(); ++i) y[i] = band.process(w.left[i]);
    const std::size_t win = 2400;
    const double e1 = rms(y, 4800, 4800 + win);
    const std::size_t later = 4800 + static_cast<std::size_t>(std::min(t60 * 0.5, 1.5) * kRate);
    const double e2 = rms(y, later, later + win);
    const double rate_db_s = db(e1 / e2) / (static_cast<double>(later - 4800) / kRate);
    EXPECT_NEAR(60.0 / rate_db_s, t60, t60 * 0.15) << decay;
  }
}

TEST(GlornFx, ShortLinesAtVeryLowRates) {
  // Below 27 Hz the tank lines would be empty: they keep at least two samples. The
  // delay's 90 Hz high-pass stays stable below 570 Hz.
  for (float rate : {5.0f, 20.0f, 26.0f}) {
    TapeDelay d;
    SpringReverb s;
    build_tape_delay(d, rate);
    glorn_build_delay_lines(s, rate);
    EXPECT_GE(s.tank_a.size(), 2u);
    EXPECT_GE(s.tank_b.size(), 2u);
    for (const auto& line : s.allpass) EXPECT_GE(line.size(), 2u);
    std::vector<float> x(64, 0.5f);
    const FxRun r = run_fx({{"spring_on", 1.0}, {"delay_on", 1.0}}, x, 120.0f, rate);
    for (float v : r.left) EXPECT_TRUE(std::isfinite(v));
  }
  auto low = make_glorn({{"spring_on", 1.0}, {"delay_on", 1.0}}, 20.0f);
  const Render r = play(*low, 40, {on(0, 60)}, {8});
  for (float v : r.left) EXPECT_TRUE(std::isfinite(v));
}

// The effects over runs give the frames' output bit for bit: at 48 kHz, where the spring's
// all-passes run stage by stage, and at 300 Hz, where a run is longer than their lines.
TEST(GlornFx, RunsMatchFrameByFrame) {
  const std::vector<float> x = device_test::noise(3000, 0.6, 9);
  for (float rate : {kRate, 300.0f}) {
    const ParamMap p = {{"delay_on", 1.0}, {"spring_on", 1.0}, {"delay_ms", 30.0}, {"delay_feedback", 0.9},
                        {"spring_mix", 0.8}, {"delay_mix", 0.7}};
    const FxRun frames = run_fx(p, x, 120.0f, rate);
    const GlornValues v = glorn_read_values(p);
    TapeDelay d;
    SpringReverb s;
    build_tape_delay(d, rate);
    glorn_build_delay_lines(s, rate);
    const GlornFxBlock b = glorn_fx_block(v.data(), 120.0f, rate, 0.0f, 0.0f);
    const std::vector<GlornFxFrame> f(x.size(), GlornFxFrame{v[glorn_row::delay_mix], v[glorn_row::delay_feedback],
                                                            v[glorn_row::spring_mix]});
    FxRun runs{std::vector<float>(x.size()), std::vector<float>(x.size())};
    for (std::size_t at = 0, k = 0; at < x.size(); at += 1 + (k * 37) % 97, ++k) {
      const std::size_t n = std::min<std::size_t>(1 + (k * 37) % 97, x.size() - at);
      glorn_fx_run(d, s, b, f.data() + at, x.data() + at, n, runs.left.data() + at, runs.right.data() + at);
    }
    EXPECT_EQ(std::memcmp(runs.left.data(), frames.left.data(), x.size() * 4), 0) << rate;
    EXPECT_EQ(std::memcmp(runs.right.data(), frames.right.data(), x.size() * 4), 0) << rate;
  }
}

TEST(GlornFx, SwitchedOffFadesInAFewMilliseconds) {
  for (const char* row : {"delay_on", "spring_on"}) {
    auto s = make_glorn(plain({{row, 1.0}, {"delay_mix", 1.0}, {"spring_mix", 1.0}}));
    play(*s, 24000, {on(0, 60)});
    glorn_set_param(*s, *glorn_param_row(row), 0.0);
    const std::size_t lane = std::string_view(row) == "delay_on" ? kSmDelayMix : kSmSpringMix;
    play(*s, 240, {});  // 5 ms: a fade, not a switch
    EXPECT_GT(s->smoothers.s2[lane], 0.2f) << row;
    play(*s, 2160, {});  // 50 ms: gone
    EXPECT_LT(s->smoothers.s2[lane], 0.0001f) << row;
  }
}

}  // namespace
}  // namespace brovane
