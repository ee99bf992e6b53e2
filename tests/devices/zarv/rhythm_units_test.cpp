// The gate and pump units: their gains against models of the smoothing in 64-bit, the beat
// clock while playing (with and without a tempo map) and stopped, the rate and tempo
// limits, the pump's sidechain follower and its fall-back to tempo mode.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <optional>
#include <vector>

#include "engine/devices/zarv/fx/fx_sync.hpp"
#include "engine/devices/zarv/fx/rhythm_units.hpp"
#include "engine/tempo/tempo_map.hpp"
#include "tests/devices/zarv/fx_harness.hpp"
#include "tests/devices/zarv/fx_unit_checks.hpp"

namespace brovane::zarv {
namespace rhythm_units_test {

using namespace fx_harness;
using fx_unit_checks::fresh;

struct Transport {
  double bpm = 120.0;
  bool playing = false;
  std::uint64_t start = 0;  // frames, while playing
  const TempoMap* map = nullptr;
  const std::vector<float>* side = nullptr;  // the same key on both sidechain inputs
};

// The signal in 16-frame calls, the transport's position moving with them.
Stereo run_clocked(FxUnit& unit, const std::vector<float>& settings, Stereo x, const Transport& t) {
  for (std::size_t at = 0; at < x.left.size(); at += kStep) {
    const std::size_t n = std::min(kStep, x.left.size() - at);
    ProcessContext p;
    p.tempo_bpm = t.bpm;
    p.playing = t.playing;
    p.position = t.start + at;
    p.tempo_map = t.map;
    if (t.side != nullptr) {
      p.sidechain_left = std::span<const float>(*t.side).subspan(at, n);
      p.sidechain_right = std::span<const float>(*t.side).subspan(at, n);
    }
    unit.process(settings, std::span(x.left).subspan(at, n), std::span(x.right).subspan(at, n),
                 FxContext{p, kRate, 220.0f});
  }
  return x;
}

Stereo ones(std::size_t n) { return {std::vector<float>(n, 1.0f), std::vector<float>(n, 1.0f)}; }

TEST(ZarvGateUnit, StepsOpenForTheirFirstFourFifthsAndTheGainFollowsItsSmoothing) {
  // 120 BPM, 1/16: 6000-frame steps open for 4800 frames where the pattern has a step.
  const struct {
    float pattern, depth, smooth;
  } cases[] = {{1.0f, 1.0f, 0.1f}, {3.0f, 1.0f, 0.1f}, {6.0f, 0.6f, 0.5f}, {3.0f, 1.0f, 0.0f}};
  for (const auto& c : cases) {
    const std::vector<float> s = {13.0f, c.pattern, c.depth, c.smooth, 1.0f};
    GateUnit u = fresh<GateUnit>();
    const std::size_t n = 16 * 6000 + 3000;
    const Stereo y = run_clocked(u, s, ones(n), {});
    const std::uint16_t bits = gate_pattern_bits(static_cast<std::size_t>(c.pattern));
    const double r = std::exp(-1.0 / ((0.25 / 2.0 * c.smooth * 0.4 + 0.001) * 48000.0));
    double gain = 1.0, worst = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      const bool open = i % 6000 < 4800 && ((bits >> ((i / 6000) % 16)) & 1u) != 0;
      gain += ((open ? 1.0 : 1.0 - c.depth) - gain) * (1.0 - r);
      worst = std::max(worst, std::abs(gain - y.left[i]));
      ASSERT_EQ(y.left[i], y.right[i]);
    }
    EXPECT_LT(worst, 0.003) << "pattern " << c.pattern << " smooth " << c.smooth;
  }
  // Even the sixteenths pattern closes between steps.
  GateUnit u = fresh<GateUnit>();
  const Stereo y = run_clocked(u, {13.0f, 1.0f, 1.0f, 0.0f, 1.0f}, ones(6000), {});
  EXPECT_GT(y.left[4790], 0.99f);
  EXPECT_LT(y.left[5990], 0.01f);
}

TEST(ZarvGateUnit, RatesAndTemposOutsideTheTableTakeItsEnds) {
  const struct {
    float rate, bpm, same_rate, same_bpm;
  } cases[] = {{0.0f, 120.0f, 1.0f, 120.0f}, {20.0f, 120.0f, 15.0f, 120.0f}, {13.0f, 10.0f, 13.0f, 20.0f},
               {13.0f, 0.0f, 13.0f, 20.0f}, {15.7f, 90.0f, 15.0f, 90.0f}};
  for (const auto& c : cases) {
    GateUnit a = fresh<GateUnit>(), b = fresh<GateUnit>();
    const Stereo x = {sine(200.0, 0.5, 30000), sine(300.0, 0.5, 30000)};
    Transport ta, tb;
    ta.bpm = c.bpm;
    tb.bpm = c.same_bpm;
    const Stereo ya = run_clocked(a, {c.rate, 2.0f, 1.0f, 0.1f, 1.0f}, x, ta);
    const Stereo yb = run_clocked(b, {c.same_rate, 2.0f, 1.0f, 0.1f, 1.0f}, x, tb);
    EXPECT_EQ(ya.left, yb.left) << c.rate << " at " << c.bpm;
    EXPECT_NE(ya.left, x.left);
  }
}

TEST(ZarvGateUnit, FollowsTheSongWhilePlayingAndRestartsItsOwnCountWhenStopped) {
  // 123 BPM puts no step edge on a whole frame.
  const std::vector<float> s = {13.0f, 4.0f, 1.0f, 0.0f, 1.0f};
  const std::uint64_t start = 1234567;
  const double b = 123.0 / 60.0 / 48000.0;
  GateUnit playing = fresh<GateUnit>();
  Transport t;
  t.bpm = 123.0;
  t.playing = true;
  t.start = start;
  const Stereo y = run_clocked(playing, s, ones(48000), t);
  // The same song beat from a unit that counts on its own from that beat's step start.
  const double step_beats = 0.25;
  const double first = static_cast<double>(start) * b;
  const std::uint16_t bits = gate_pattern_bits(4);
  for (std::size_t i = 500; i < 48000; i += 7) {
    const double a = (first + static_cast<double>(i) * b) / step_beats;
    const double frac = a - std::floor(a);
    if (frac < 0.07 || (frac > 0.79 && frac < 0.87)) continue;  // near an edge the gain moves
    const bool open = frac < 0.8 && ((bits >> (static_cast<std::uint64_t>(a) % 16)) & 1u) != 0;
    ASSERT_NEAR(y.left[i], open ? 1.0f : 0.0f, 1e-3f) << i;
  }
  // A tempo map of the same tempo gives the same beats.
  const TempoMap map = build_tempo_map(123.0, 4, 4, {}, {});
  GateUnit mapped = fresh<GateUnit>();
  t.map = &map;
  const Stereo ym = run_clocked(mapped, s, ones(48000), t);
  for (std::size_t i = 0; i < 48000; ++i) ASSERT_NEAR(ym.left[i], y.left[i], 1e-3f) << i;
  // Stopped after playing: the pattern starts again from step 1, as in a fresh unit.
  GateUnit stopped = fresh<GateUnit>();
  t.playing = false;
  t.map = nullptr;
  const Stereo after = run_clocked(playing, s, ones(60000), t);
  const Stereo from_zero = run_clocked(stopped, s, ones(60000), t);
  for (std::size_t i = 2000; i < 60000; ++i) ASSERT_NEAR(after.left[i], from_zero.left[i], 1e-5f) << i;
}

TEST(ZarvPumpUnit, ShapesAreTheirCurves) {
  const struct {
    std::size_t shape;
    float phi, want;
  } cases[] = {{0, 0.0f, 0.0f},    {0, 0.3125f, 0.32988f}, {0, 0.625f, 1.0f}, {0, 0.9f, 1.0f},
               {1, 0.3f, 0.0f},    {1, 0.425f, 0.5f},      {1, 0.6f, 1.0f},   {2, 0.5f, 0.25f},
               {3, 0.0f, 1.0f},    {3, 0.75f, 0.125f},     {4, 0.5f, 1.0f},   {4, 0.25f, 0.5f},
               {5, 0.49f, 1.0f},   {5, 0.5f, 0.0f},        {6, 0.0f, 1.0f},   {6, 0.5f, 0.0f},
               {9, 0.25f, 0.5f}};
  for (const auto& c : cases) {
    EXPECT_NEAR(pump_shape_value(c.shape, c.phi), c.want, 2e-5f) << c.shape << " at " << c.phi;
  }
}

// The pump's gain on a steady input against a 64-bit model of its smoothing.
double pump_model_error(const std::vector<float>& s, const std::vector<float>& y, const std::vector<float>* key) {
  const double fs = 48000.0, b = 2.0 / fs, cycle = kFxSyncBeats[fx_sync_index(s[0])];
  const double o = std::exp(-1.0 / ((0.03 * s[3] + 0.0015) * fs));
  const double rise = std::exp(-1.0 / (0.002 * fs)), fall = std::exp(-1.0 / ((s[3] * 0.4 + 0.06) * fs));
  double gain = 1.0, level = 0.0, worst = 0.0;
  for (std::size_t i = 0; i < y.size(); ++i) {
    double target;
    if (key != nullptr) {
      const double x = std::abs((*key)[i]);
      level += (1.0 - (x > level ? rise : fall)) * (x - level);
      target = 1.0 - std::min(4.0 * level, 1.0) * s[2];
    } else {
      const double a = static_cast<double>(i) * b / cycle;
      target = 1.0 - (1.0 - pump_shape_value(static_cast<std::size_t>(s[1]), static_cast<float>(a - std::floor(a)))) * s[2];
    }
    gain += (target - gain) * (1.0 - o);
    worst = std::max(worst, std::abs(((gain - 1.0) * s[4] + 1.0) - y[i]));
  }
  return worst;
}

TEST(ZarvPumpUnit, TempoModeDucksByItsShapeOncePerCycle) {
  for (float shape = 0.0f; shape <= 6.0f; shape += 1.0f) {
    for (const float smooth : {0.0f, 0.2f, 1.0f}) {
      const std::vector<float> s = {7.0f, shape, 0.8f, smooth, 0.9f, 0.0f};
      PumpUnit u = fresh<PumpUnit>();
      const Stereo y = run_clocked(u, s, ones(3 * 24000), {});
      EXPECT_LT(pump_model_error(s, y.left, nullptr), 1e-3) << shape << " smooth " << smooth;
    }
  }
  // At the beat: tremolo does not duck, the sidechain shape ducks by the whole depth.
  PumpUnit tremolo = fresh<PumpUnit>(), side = fresh<PumpUnit>();
  EXPECT_GT(run_clocked(tremolo, {7.0f, 6.0f, 0.8f, 0.0f, 1.0f}, ones(480), {}).left[479], 0.99f);
  EXPECT_LT(run_clocked(side, {7.0f, 0.0f, 0.8f, 0.0f, 1.0f}, ones(480), {}).left[479], 0.21f);
  // Chop: open for the first half of the cycle only.
  PumpUnit chop = fresh<PumpUnit>();
  const Stereo c = run_clocked(chop, {7.0f, 5.0f, 1.0f, 0.0f, 1.0f}, ones(24000), {});
  EXPECT_NEAR(c.left[11000], 1.0f, 1e-4f);
  EXPECT_NEAR(c.left[23000], 0.0f, 1e-4f);
}

// The pump's phase is counted in 2^-30 steps of a cycle, rounded once: far into a song (past
// 2^22 cycles a double no longer holds the step count's fraction, past 4e9 the count stops)
// and on cycles of every kind its output is, bit for bit, the recursion on that count.
TEST(ZarvPumpUnit, ThePhaseKeepsItsCountFarIntoASong) {
  const struct {
    float rate;
    std::uint64_t start;
  } cases[] = {
      {7.0f, 0},                 // 1 beat
      {8.0f, 1234567},           // 2/3 beat
      {5.0f, 1234567},           // 4/3 beat
      {7.0f, 140000000000},      // 6e6 cycles in, between 2^22 and 2^23
      {15.0f, 1ull << 40},       // 1/8 beat, 3.8e8 cycles in
      {11.0f, 1ull << 40},       // 1/3 beat
      {8.0f, 7800000000000},     // 2/3 beat, 5e8 cycles in
      {14.0f, 7800000000000},    // 1/6 beat, 2e9 cycles in
      {3.0f, 1ull << 47},        // 4 beats, 1.5e9 cycles in
      {14.0f, 100000000000000},  // past 4e9 cycles, held there
  };
  for (const auto& c : cases) {
    const std::vector<float> s = {c.rate, 0.0f, 1.0f, 0.0f, 1.0f};
    PumpUnit u = fresh<PumpUnit>();
    Transport t;
    t.bpm = 123.0;
    t.playing = true;
    t.start = c.start;
    const std::size_t n = 4000;
    const Stereo y = run_clocked(u, s, ones(n), t);
    const double cycle = kFxSyncBeats[fx_sync_index(c.rate)];
    const double b = 123.0 / 60.0 / 48000.0;
    const float k = 1.0f - static_cast<float>(std::exp(-1.0 / (0.0015 * 48000.0)));
    float gain = 1.0f;
    for (std::size_t i = 0; i < n; ++i) {
      const double call_start = static_cast<double>(c.start + i / kStep * kStep) * b;
      double position = call_start;
      for (std::size_t j = i / kStep * kStep; j < i; ++j) position += b;
      const double steps = position / cycle;
      const double held = steps > 0.0 ? (steps < 4e9 ? steps : 4e9) : 0.0;
      const auto count = static_cast<std::int64_t>(held * 1073741824.0 + 0.5);
      const auto phi = static_cast<float>(static_cast<double>(count & 1073741823) / 1073741824.0);
      gain += ((1.0f - (1.0f - pump_shape_value(0, phi))) - gain) * k;
      ASSERT_EQ(y.left[i], (gain - 1.0f) * 1.0f + 1.0f) << c.rate << " from " << c.start << " at " << i;
    }
  }
}

// The pump makes the next call's targets during the current one; a call that does not
// follow straight on (a seek, a loop back, a stop, another length, another rate, depth,
// shape or tempo) must still give, bit for bit, the recursion on its own phases.
TEST(ZarvPumpUnit, CallsThatDoNotFollowOnKeepTheirOwnPhases) {
  struct Call {
    std::uint64_t position;
    bool playing;
    std::size_t n;
    float rate, shape, depth;
    double bpm;
  };
  std::vector<Call> calls;
  std::uint64_t at = 96000;
  auto add = [&](std::size_t count, std::size_t n, float rate, float shape, float depth, double bpm, bool playing) {
    for (std::size_t i = 0; i < count; ++i, at += n) calls.push_back({at, playing, n, rate, shape, depth, bpm});
  };
  add(6, 16, 7.0f, 0.0f, 1.0f, 120.0, true);
  at = 96000;  // a loop back to where the song started
  add(6, 16, 7.0f, 0.0f, 1.0f, 120.0, true);
  at += 5000;  // a seek
  add(3, 16, 7.0f, 0.0f, 1.0f, 120.0, true);
  add(3, 16, 7.0f, 0.0f, 0.5f, 120.0, true);   // another depth
  add(3, 16, 8.0f, 0.0f, 0.5f, 120.0, true);   // another rate
  add(3, 16, 8.0f, 4.0f, 0.5f, 120.0, true);   // another shape
  add(3, 16, 8.0f, 4.0f, 0.5f, 97.0, true);    // another tempo
  add(3, 9, 8.0f, 4.0f, 0.5f, 97.0, true);     // shorter calls, then longer ones
  add(3, 13, 8.0f, 4.0f, 0.5f, 97.0, true);
  add(6, 16, 8.0f, 4.0f, 0.5f, 97.0, false);   // stopped: the unit's own count from 0
  PumpUnit u = fresh<PumpUnit>();
  const float k = 1.0f - static_cast<float>(std::exp(-1.0 / (0.0015 * 48000.0)));
  float gain = 1.0f;
  double own = 0.0;
  for (std::size_t c = 0; c < calls.size(); ++c) {
    const Call& call = calls[c];
    Stereo x = ones(call.n);
    ProcessContext p;
    p.tempo_bpm = call.bpm;
    p.playing = call.playing;
    p.position = call.position;
    const std::vector<float> s = {call.rate, call.shape, call.depth, 0.0f, 1.0f};
    u.process(s, std::span(x.left), std::span(x.right), FxContext{p, kRate, 220.0f});
    const double b = call.bpm / 60.0 / 48000.0;
    const double cycle = kFxSyncBeats[fx_sync_index(call.rate)];
    double position = call.playing ? static_cast<double>(call.position) * b : own;
    for (std::size_t i = 0; i < call.n; ++i) {
      const double steps = position / cycle;
      const double held = steps > 0.0 ? (steps < 4e9 ? steps : 4e9) : 0.0;
      const auto count = static_cast<std::int64_t>(held * 1073741824.0 + 0.5);
      const auto phi = static_cast<float>(static_cast<double>(count & 1073741823) / 1073741824.0);
      const float target = 1.0f - (1.0f - pump_shape_value(static_cast<std::size_t>(call.shape), phi)) * call.depth;
      gain += (target - gain) * k;
      ASSERT_EQ(x.left[i], (gain - 1.0f) * 1.0f + 1.0f) << "call " << c << " frame " << i;
      position += b;
    }
    own = call.playing ? 0.0 : position;
  }
}

TEST(ZarvPumpUnit, ASidechainKeyDucksOnlyWithTriggerAndSixValues) {
  // A key of 0.25 for 0.3 s, then silence.
  std::vector<float> key(48000, 0.0f);
  for (std::size_t i = 0; i < 14400; ++i) key[i] = (i % 2 == 0) ? 0.25f : -0.25f;
  for (const float smooth : {0.0f, 1.0f}) {
    const std::vector<float> s = {7.0f, 6.0f, 0.7f, smooth, 1.0f, 1.0f};
    PumpUnit u = fresh<PumpUnit>();
    Transport t;
    t.side = &key;
    const Stereo y = run_clocked(u, s, ones(48000), t);
    EXPECT_LT(pump_model_error(s, y.left, &key), 1e-3) << smooth;
    EXPECT_NEAR(y.left[14000], 0.3f, 1e-3f);  // the whole depth
    std::array<float, kFxReadoutCount> readout{};
    u.readout(readout);
    EXPECT_EQ(readout[1], 1.0f);
  }
  // Trigger 0, or no sixth value, or no sidechain: tempo mode, unkeyed.
  const struct {
    std::vector<float> settings;
    bool side;
  } tempo_cases[] = {{{7.0f, 6.0f, 0.7f, 0.2f, 1.0f, 0.0f}, true},
                     {{7.0f, 6.0f, 0.7f, 0.2f, 1.0f}, true},
                     {{7.0f, 6.0f, 0.7f, 0.2f, 1.0f, 1.0f}, false}};
  for (const auto& c : tempo_cases) {
    PumpUnit u = fresh<PumpUnit>(), reference = fresh<PumpUnit>();
    Transport t;
    if (c.side) t.side = &key;
    const Stereo y = run_clocked(u, c.settings, ones(48000), t);
    const Stereo want = run_clocked(reference, {7.0f, 6.0f, 0.7f, 0.2f, 1.0f, 0.0f}, ones(48000), {});
    EXPECT_EQ(y.left, want.left) << c.settings.size() << " values, sidechain " << c.side;
    std::array<float, kFxReadoutCount> readout{};
    u.readout(readout);
    EXPECT_EQ(readout[1], 0.0f);
    EXPECT_EQ(readout[0], y.left.back());
  }
}

TEST(ZarvRhythmUnits, MixZeroPassesTheInputAndTheShapesKeepTheirBitsOnEveryPath) {
  const Stereo x = {sine(200.0, 0.5, 20000), sine(330.0, 0.4, 20000)};
  GateUnit gate = fresh<GateUnit>();
  PumpUnit pump = fresh<PumpUnit>();
  const Stereo g = run_clocked(gate, {13.0f, 3.0f, 1.0f, 0.1f, 0.0f}, x, {});
  const Stereo p = run_clocked(pump, {7.0f, 0.0f, 1.0f, 0.2f, 0.0f}, x, {});
  EXPECT_EQ(g.left, x.left);
  EXPECT_EQ(g.right, x.right);
  EXPECT_EQ(p.left, x.left);
  EXPECT_EQ(p.right, x.right);
  GateUnit still = fresh<GateUnit>();
  EXPECT_EQ(run_clocked(still, {13.0f, 3.0f, 0.0f, 0.1f, 1.0f}, x, {}).left, x.left);  // depth 0
  for (float shape = 0.0f; shape <= 6.0f; shape += 1.0f) {
    fx_unit_checks::expect_scalar_bits(
        [&] {
          PumpUnit u = fresh<PumpUnit>();
          return run_clocked(u, {9.0f, shape, 0.9f, 0.1f, 1.0f}, x, {});
        },
        "shape " + std::to_string(shape));
  }
}

}  // namespace rhythm_units_test
}  // namespace brovane::zarv
