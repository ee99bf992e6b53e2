// The retro effect's fixed paths: latency and memory sizes, the neutral delay, the dry
// mix, the tone filters, determinism, reset, and the meters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "engine/devices/colour/retro/retro_processor.hpp"
#include "tests/devices/retro/retro_fixture.hpp"

namespace brovane {
namespace {

using namespace retro_test;

// Whether out[i] equals in[i - delay] bit for bit (zeros before the delay).
bool delayed_exactly(const std::vector<float>& in, const std::vector<float>& out, std::size_t delay,
                     std::size_t from = 0) {
  for (std::size_t i = from; i < out.size(); ++i) {
    const float want = i >= delay ? in[i - delay] : 0.0f;
    if (std::memcmp(&want, &out[i], sizeof want) != 0) return false;
  }
  return true;
}

TEST(Retro, LatencyAndMemoryFollowTheRate) {
  struct Row {
    float rate;
    std::uint32_t latency;
    std::size_t memory;
  };
  for (const Row& row : {Row{48000.0f, 288, 1024}, Row{44100.0f, 265, 1024}, Row{96000.0f, 576, 2048}}) {
    RetroProcessor p;
    p.prepare(row.rate, 1024);
    EXPECT_EQ(p.latency(), row.latency) << row.rate;
    for (const std::vector<float>& m : p.retro().memory) EXPECT_EQ(m.size(), row.memory) << row.rate;
    // The neutral setting is a delay of exactly the latency at every rate.
    p.set_params(kNeutral);
    Stereo x(noise(3000, 0.5, 3), noise(3000, 0.5, 4));
    const Stereo in = x;
    p.process(x.l.data(), x.r.data(), 3000, {});
    EXPECT_TRUE(delayed_exactly(in.l, x.l, row.latency)) << row.rate;
    EXPECT_TRUE(delayed_exactly(in.r, x.r, row.latency)) << row.rate;
  }
}

TEST(Retro, NeutralIsAnExactDelayAlsoAfterGlidingThere) {
  auto r = make_retro({{"magnetic", 1.0}, {"noise", 1.0}, {"wobble", 1.0}});
  Stereo warm(noise(48000, 0.4, 5));  // long enough for a dropout or two
  run(*r, warm);
  retro_set_params(*r, kNeutral);
  Stereo x(noise(4 * 48000, 0.4, 6), noise(4 * 48000, 0.4, 7));
  const Stereo in = x;
  run(*r, x);
  // After the glides (25 ms, the transport playing), the last two seconds.
  const std::size_t from = 2 * 48000;
  for (std::size_t i = from; i < x.size(); ++i) {
    ASSERT_EQ(std::bit_cast<std::uint32_t>(x.l[i]), std::bit_cast<std::uint32_t>(in.l[i - kLatency])) << i;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(x.r[i]), std::bit_cast<std::uint32_t>(in.r[i - kLatency])) << i;
  }
  EXPECT_EQ(r->dropout_gain, 1.0f);
}

TEST(Retro, DryMixIsTheDelayedInputTimesTheOutputGain) {
  ParamMap all = {{"noise", 1.0},   {"wobble", 1.0},   {"distort", 1.0}, {"digital", 1.0},
                  {"space", 1.0},   {"magnetic", 1.0}, {"tone", 0.7},    {"mix", 0.0},
                  {"output_db", -6.0}};
  auto r = make_retro(all);
  Stereo x(noise(9600, 0.5, 8), noise(9600, 0.5, 9));
  const Stereo in = x;
  run(*r, x);
  const float gain = std::pow(10.0f, -6.0f / 20.0f);
  EXPECT_NEAR(gain, 0.501f, 1e-3f);
  for (std::size_t i = kLatency; i < x.size(); ++i) {
    ASSERT_EQ(x.l[i], in.l[i - kLatency] * gain) << i;
    ASSERT_EQ(x.r[i], in.r[i - kLatency] * gain) << i;
  }
}

// |H(f)| in dB of the neutral path with tone t, from its impulse response.
double tone_db(double t, double freq) {
  ParamMap p = kNeutral;
  p["tone"] = t;
  auto r = make_retro(p);
  Stereo x(impulse(16384, 0));
  run(*r, x);
  return gain_to_db(response_at(x.l, freq, kRate, kLatency));
}

TEST(Retro, ToneDarkensOrThins) {
  struct Row {
    double tone, freq, db;
  };
  const Row rows[] = {
      {-1.0, 1600.0, -3.01}, {-1.0, 3200.0, -12.5}, {-1.0, 6400.0, -25.1}, {-1.0, 100.0, 0.0},
      {1.0, 200.0, -19.2},   {1.0, 600.0, -3.01},   {1.0, 5000.0, 0.0},
      // The default puts the low-pass at 20 kHz x 0.08^0.15.
      {-0.15, 20000.0 * std::pow(0.08, 0.15), -3.01}, {-0.15, 1000.0, 0.0},
  };
  for (const Row& row : rows) EXPECT_NEAR(tone_db(row.tone, row.freq), row.db, 0.1) << row.tone << " " << row.freq;
  EXPECT_NEAR(20000.0 * std::pow(0.08, 0.15), 13.7e3, 50.0);
  // Close to flat neither filter runs: the neutral delay, bit for bit.
  for (double t : {-0.005, 0.005}) {
    ParamMap p = kNeutral;
    p["tone"] = t;
    auto r = make_retro(p);
    Stereo x(noise(2000, 0.5, 10));
    const Stereo in = x;
    run(*r, x);
    EXPECT_FALSE(r->lp_active || r->hp_active) << t;
    EXPECT_TRUE(delayed_exactly(in.l, x.l, kLatency)) << t;
  }
}

TEST(Retro, SameInputSameOutputAndResetStartsAfresh) {
  const ParamMap p = {{"noise", 1.0}, {"magnetic", 1.0}, {"wobble", 0.8}};
  auto a = make_retro(p);
  auto b = make_retro(p);
  Stereo xa(noise(24000, 0.3, 11)), xb = xa;
  run(*a, xa);
  run(*b, xb);
  EXPECT_EQ(xa.l, xb.l);
  EXPECT_EQ(xa.r, xb.r);

  // Run until a dropout is under way, then reset: it ends at once.
  auto r = make_retro(alone("magnetic", 1.0));
  Stereo chunk(noise(256, 0.3, 12));
  for (int k = 0; k < 2000 && !(r->dropout_countdown > 0 && r->dropout_gain < 0.9f); ++k) {
    Stereo y = chunk;
    run(*r, y);
  }
  ASSERT_LT(r->dropout_gain, 0.9f);
  retro_reset(*r);
  EXPECT_EQ(r->dropout_gain, 1.0f);
  EXPECT_EQ(r->dropout_countdown, 0u);
  for (const std::vector<float>& m : r->memory) {
    for (float v : m) ASSERT_EQ(v, 0.0f);
  }
  for (const std::vector<float>& line : r->room) {
    for (float v : line) ASSERT_EQ(v, 0.0f);
  }
  // After a reset the random wobble, noise and dropouts start over: the same output as a
  // fresh instance's (a host rendering a passage twice gets it twice alike).
  retro_reset(*a);
  auto fresh = make_retro(p);
  Stereo again(noise(24000, 0.3, 11)), first = again;
  run(*a, again);
  run(*fresh, first);
  EXPECT_EQ(again.l, first.l);
  EXPECT_EQ(again.r, first.r);
}

TEST(Retro, LevelSlotsAndLanes) {
  auto r = make_retro({{"noise", 1.0}, {"noise_type", 1.0}, {"magnetic", 1.0}});
  Stereo x(noise(24000, 0.5, 13), noise(24000, 0.25, 14));
  x.l[23999] = -0.75f;
  run(*r, x);
  const MeterTap& tap = *r->meter.tap;
  EXPECT_EQ(tap.level(0), r->pitch);
  EXPECT_EQ(tap.level(1), r->dropout_gain);
  EXPECT_FLOAT_EQ(tap.level(3), 0.75f);  // the last block's largest |input|, either channel
  EXPECT_EQ(tap.level(4), std::max(peak(x.l, 24000 - 256, 24000), peak(x.r, 24000 - 256, 24000)));
  EXPECT_GT(tap.level(2), 0.0f);
  const std::vector<float> noise_lane = lane_values(tap, 1);
  EXPECT_EQ(noise_lane.size(), 24000u / 400);
  const std::vector<float> mid = lane_values(tap, 3);
  EXPECT_EQ(mid.back(), (x.l.back() + x.r.back()) * 0.5f);
  EXPECT_EQ(lane_values(tap, 2).size(), 60u);
  EXPECT_EQ(lane_values(tap, 0).size(), 60u);
  float none = 0.0f;
  retro_process(*r, {&none, 0}, {&none, 0}, {});
  for (std::size_t slot : {2, 3, 4}) EXPECT_EQ(tap.level(slot), 0.0f) << slot;
  EXPECT_EQ(tap.level(1), r->dropout_gain);
}

TEST(Retro, ProcessBeforePrepareChangesNothing) {
  Retro r;
  retro_set_params(r, {{"noise", 1.0}});
  Stereo x(noise(512, 0.5, 15));
  const Stereo in = x;
  ProcessContext playing;
  playing.playing = true;
  retro_process(r, x.l, x.r, playing);
  EXPECT_EQ(x.l, in.l);
  EXPECT_EQ(x.r, in.r);
  for (std::size_t lane = 0; lane < 4; ++lane) EXPECT_EQ(r.meter.tap->lane(lane).write_count(), 0u);
  const Retro fresh;
  for (std::size_t slot = 0; slot < 5; ++slot) EXPECT_EQ(r.meter.tap->level(slot), fresh.meter.tap->level(slot));
}

}  // namespace
}  // namespace brovane
