// The shifting engine: the dry path while idle, identity grains on a voice that needs no
// shift, the ratio limits, small periods, grain slots, the fade back to dry and the
// clock after a reset.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "engine/devices/voice/shifter/pitch_shifter.hpp"
#include "tests/devices/tune/tune_fixture.hpp"
#include "tests/support/simd_paths.hpp"

namespace brovane {
namespace {

using namespace tune_test;

struct LookaheadCase {
  ParamMap params;
  std::uint32_t lookahead;
};

const LookaheadCase kLookaheads[] = {
    {{}, 0}, {{{"mode", 1.0}, {"voice", 2.0}}, 480}, {{{"mode", 1.0}}, 768}, {{{"mode", 1.0}, {"voice", 0.0}}, 960}};

TEST(Shifter, UnvoicedInputIsTheInputDelayedTimesTheGain) {
  const Stereo noise(device_test::noise(9600, 0.5, 21), device_test::noise(9600, 0.5, 22));
  const Stereo silence(std::vector<float>(9600, 0.0f));
  for (const LookaheadCase& c : kLookaheads) {
    for (const Stereo* in : {&noise, &silence}) {
      ParamMap params = c.params;
      params["output_db"] = -6.0;
      auto p = make_tune(params);
      p->reset();
      ASSERT_EQ(p->latency(), c.lookahead);
      Stereo s = *in;
      run(*p, s);
      const float gain = p->tune().output_gain;
      for (std::size_t i = 0; i < s.size(); ++i) {
        const float dl = i >= c.lookahead ? in->l[i - c.lookahead] : 0.0f;
        const float dr = i >= c.lookahead ? in->r[i - c.lookahead] : 0.0f;
        ASSERT_EQ(s.l[i], dl * gain) << c.lookahead << " " << i;
        ASSERT_EQ(s.r[i], dr * gain) << c.lookahead << " " << i;
      }
      EXPECT_FALSE(p->tune().shifter.active);
    }
  }
}

TEST(Shifter, VoiceNeedingNoShiftComesOutDelayedThroughIdentityGrains) {
  for (const LookaheadCase& c : kLookaheads) {
    ParamMap params = c.params;
    params["amount"] = 0.0;
    auto p = make_tune(params);
    const Stereo in(saw(24000, 0.5, 220.0, 48000.0));
    Stereo s = in;
    bool engaged = false;
    for (std::size_t pos = 0; pos < s.size(); pos += 64) {
      p->process(s.l.data() + pos, s.r.data() + pos, 64, {});
      engaged = engaged || p->tune().shifter.active;
    }
    EXPECT_TRUE(engaged) << c.lookahead;
    double worst = 0.0;
    for (std::size_t i = c.lookahead; i < s.size(); ++i) {
      worst = std::max(worst, std::fabs(static_cast<double>(s.l[i]) - in.l[i - c.lookahead]));
    }
    EXPECT_LT(worst, 1e-5) << c.lookahead;
  }
}

TEST(Shifter, RatioIsHeldBetween045And23) {
  const struct {
    double transpose;
    double ratio;
  } cases[] = {{12.0, 2.0}, {-12.0, 0.5}, {20.0, 2.3}, {-20.0, 0.45}};
  for (const auto& c : cases) {
    auto p = make_tune(instant({{"transpose", c.transpose}, {"amount", 0.0}}));
    Stereo s(saw(24000, 0.5, 220.0, 48000.0));
    run(*p, s);
    const double f = measure_f0(s.l, 12000, 24000, 220.0 * c.ratio, 48000.0);
    EXPECT_NEAR(f / 220.0, c.ratio, c.ratio * 0.003) << c.transpose;
  }
}

// At 8 kHz a 1000 Hz tone has a period of 8 samples; an octave up with formants an octave
// up asks for 4-sample periods and widths.
TEST(Shifter, PeriodsStayAtLeast8AndWidthsAtLeast6) {
  auto p = make_tune(instant({{"transpose", 12.0}, {"formant", 12.0}, {"voice", 2.0}}), 8000.0f);
  Stereo s(device_test::sine(8000, 0.5, 1000.0, 8000.0));
  bool engaged = false;
  float shortest_period = 1e9f, narrowest = 1e9f;
  for (std::size_t pos = 0; pos < s.size(); ++pos) {
    p->process(s.l.data() + pos, s.r.data() + pos, 1, {});
    const PitchShifter& sh = p->tune().shifter;
    engaged = engaged || sh.active;
    if (!sh.active) continue;
    shortest_period = std::min(shortest_period, sh.last_output_period);
    if (sh.pending) narrowest = std::min(narrowest, sh.pending_half);
  }
  EXPECT_EQ(shortest_period, 8.0f);
  EXPECT_EQ(narrowest, 6.0f);
  EXPECT_TRUE(engaged);
}

class FixedShift final : public ShiftController {
 public:
  float shift = 0.0f;
  void restart() override {}
  ShiftAnswer correct(float, float) override { return {shift, 1.0f}; }
};

PitchShifter prepared_shifter() {
  PitchShifter s;
  shifter_prepare(s, 48000.0f, 90.0f, 720.0f);
  return s;
}

// With all four slots busy a new grain takes the slot after the newest; otherwise the
// first free one.
TEST(Shifter, NewGrainTakesTheFirstFreeSlotOrTheOneAfterTheNewest) {
  for (bool all_busy : {true, false}) {
    PitchShifter s = prepared_shifter();
    FixedShift control;
    const double now = static_cast<double>(s.rings.now);
    for (Grain& g : s.grains) g = Grain{now + 5000.0, 0.0, 100.0f, 100.0f, 1.0f, 1.0f, true};
    if (!all_busy) s.grains[3].active = false;
    s.last_grain = 1;
    s.active = true;
    s.marks.locked = true;
    s.last_centre = now + 5000.0;
    s.pending = true;
    s.pending_identity = true;
    s.pending_centre = now + 10.0;
    s.pending_half = 20.0f;
    shifter_step(s, 0.0f, 0.0f, control);
    EXPECT_FALSE(s.pending);
    EXPECT_EQ(s.last_grain, all_busy ? 2u : 3u);
    EXPECT_EQ(s.grains[s.last_grain].centre, now + 10.0);
  }
}

// A voice shifted up a third, then a drop far below the detector's gate: the lock is lost
// and the dry share climbs back to 1 smoothly, ending dry.
TEST(Shifter, LostLockFadesToDryWithoutAStep) {
  PitchShifter s = prepared_shifter();
  FixedShift control;
  control.shift = 4.0f;
  const std::vector<float> in = device_test::concat(
      {saw(14400, 0.5, 220.0, 48000.0), std::vector<float>(9600, 0.0f)});
  bool was_wet = false;
  float prev = 1.0f, largest_step = 0.0f;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const ShiftedSample out = shifter_step(s, in[i], in[i], control);
    if (out.dry_share == 0.0f) was_wet = true;
    if (i > 0) largest_step = std::max(largest_step, std::fabs(out.dry_share - prev));
    prev = out.dry_share;
  }
  EXPECT_TRUE(was_wet);
  EXPECT_LT(largest_step, 0.05f);
  EXPECT_EQ(s.fade_state, FadeState::Dry);
  EXPECT_FALSE(s.active);
  EXPECT_EQ(prev, 1.0f);
}

// A period far beyond the detector's range is capped at twice its longest period: the
// search stays inside its scratch area and still finds the sine's period (a multiple).
TEST(Shifter, MarkSearchPeriodIsCapped) {
  PitchShifter s = prepared_shifter();
  ASSERT_EQ(s.marks.longest_period, 536.0f);  // 134 decimated samples of 4
  const std::vector<float> x = device_test::sine(s.rings.length(), 0.5, 187.5, 48000.0);
  for (std::size_t i = 0; i < x.size(); ++i) s.rings.mono[i] = x[i];
  s.rings.now += s.rings.length();
  s.marks.mark_pos.fill(-7.0);
  s.marks.mark_period.fill(-7.0f);
  const std::int64_t a = static_cast<std::int64_t>(s.rings.now) - 100;
  for (float period : {1e6f, 1e30f, std::numeric_limits<float>::infinity()}) {
    const std::optional<MarkMatch> m = find_mark(s.marks, s.rings, a, period, -1);
    ASSERT_TRUE(m.has_value()) << period;
    EXPECT_NEAR(m->distance, 1024.0f, 1.0f) << period;  // four periods of 256 near 1072
    EXPECT_GT(m->strength, 0.99f);
  }
  for (double v : s.marks.mark_pos) EXPECT_EQ(v, -7.0);
  for (float v : s.marks.mark_period) EXPECT_EQ(v, -7.0f);
}

class ShiftAndFormant final : public ShiftController {
 public:
  ShiftAnswer answer{0.0f, 1.0f};
  int calls = 0;
  void restart() override { ++calls; }
  ShiftAnswer correct(float, float) override {
    ++calls;
    return answer;
  }
};

bool same_sample(const ShiftedSample& a, const ShiftedSample& b) {
  const float fa[] = {a.dry_l, a.dry_r, a.wet_l, a.wet_r, a.dry_share};
  const float fb[] = {b.dry_l, b.dry_r, b.wet_l, b.wet_r, b.dry_share};
  return std::memcmp(fa, fb, sizeof fa) == 0 && a.grain_sounded == b.grain_sounded;
}

// Runs give what stepping one sample at a time gives, bit for bit, on every vector path:
// shifted, unshifted (identity grains), with formants moved, with and without a look-ahead,
// through note changes, a gap (the engine stops and starts again) and NaNs; and a run never
// asks the controller, starts or stops the engine.
TEST(Shifter, QuietRunsMatchSteppingOneSampleAtATime) {
  std::vector<float> l = device_test::concat({saw(9000, 0.5, 233.0, 48000.0), saw(5000, 0.4, 310.0, 48000.0),
                                              std::vector<float>(3000, 0.0f), saw(6000, 0.5, 180.0, 48000.0)});
  std::vector<float> r = l;
  for (std::size_t i = 0; i < r.size(); ++i) r[i] *= 0.5f + 0.4f * static_cast<float>(i % 7) / 7.0f;
  l[15500] = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float shift, formant;
    std::uint64_t lookahead;
  } cases[] = {{3.0f, 1.0f, 0}, {3.0f, 1.0f, 480}, {0.0f, 1.0f, 480}, {-5.0f, 1.3f, 768}, {0.0f, 0.8f, 0}};
  for (SimdPath path : testing::simd_paths(SimdPath::Sse2, SimdPath::Avx2)) {
    SCOPED_TRACE(simd_path_name(path));
    const testing::SimdPathScope scope(path);
    for (const auto& c : cases) {
      PitchShifter stepped = prepared_shifter(), runs = prepared_shifter();
      shifter_set_lookahead(stepped, c.lookahead);
      shifter_set_lookahead(runs, c.lookahead);
      ShiftAndFormant control_a, control_b;
      control_a.answer = control_b.answer = {c.shift, c.formant};
      ShiftedRun run;
      std::size_t quiet = 0, engaged = 0;
      for (std::size_t i = 0; i < l.size();) {
        const bool was_active = runs.active;
        const int calls = control_b.calls;
        const std::size_t q = shifter_run(runs, l.data() + i, r.data() + i, l.size() - i, control_b, run);
        // A run never asks the controller, nor starts or stops the engine.
        ASSERT_EQ(control_b.calls, calls) << i;
        if (q > 0) {
          ASSERT_EQ(runs.active, was_active) << i;
        }
        std::vector<ShiftedSample> got;
        for (std::size_t k = 0; k < q; ++k) got.push_back(run.at(k));
        if (q == 0) got.push_back(shifter_step(runs, l[i], r[i], control_b));
        quiet += q;
        for (const ShiftedSample& g : got) {
          const ShiftedSample want = shifter_step(stepped, l[i], r[i], control_a);
          ASSERT_TRUE(same_sample(want, g)) << c.shift << " " << c.formant << " " << c.lookahead << " at " << i;
          ++i;
        }
        ASSERT_EQ(runs.active, stepped.active) << i;
        if (runs.active) ++engaged;
        for (std::size_t k = 0; k < 4; ++k) ASSERT_EQ(runs.grains[k].active, stepped.grains[k].active) << i;
      }
      EXPECT_GT(quiet, l.size() / 2);
      EXPECT_GT(engaged, 100u);
    }
  }
}

TEST(Shifter, ResetSetsTheClockToFourRingLengths) {
  for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
    PitchShifter s;
    shifter_prepare(s, rate, 90.0f, 720.0f);
    const std::size_t n = rate > 50000.0f ? 32768u : 16384u;
    EXPECT_EQ(s.rings.length(), n);
    FixedShift control;
    for (int i = 0; i < 100; ++i) shifter_step(s, 0.1f, 0.1f, control);
    shifter_reset(s);
    EXPECT_EQ(s.rings.now, 4u * n);
  }
}

}  // namespace
}  // namespace brovane
