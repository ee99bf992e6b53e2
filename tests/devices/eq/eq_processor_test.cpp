// The equalizer on signals: transparency and placements, glides and crossfades, dynamic
// bands, solo, auto gain, rate changes and unequal buffers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/devices/eq/eq_fixture.hpp"

namespace brovane {
namespace {

using namespace eq_test;

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(EqProcessor, BitExactWhereNothingActs) {
  const Stereo in(noise(3000, 0.5, 1), noise(3000, 0.5, 2));
  {
    SCOPED_TRACE("all bands off");
    ParamMap p;
    for (int b = 1; b <= 24; ++b) p[key(b, "gain")] = 12.0;  // set but off
    Stereo s = in;
    run(*make_eq(p), s);
    EXPECT_TRUE(same_bits(s.l, in.l));
    EXPECT_TRUE(same_bits(s.r, in.r));
  }
  {
    SCOPED_TRACE("left band");
    Stereo s = in;
    run(*make_eq(one_band(0, 1000, 9, 1, 12, 1)), s);
    EXPECT_TRUE(same_bits(s.r, in.r));
    EXPECT_FALSE(same_bits(s.l, in.l));
  }
  {
    SCOPED_TRACE("right band");
    Stereo s = in;
    run(*make_eq(one_band(4, 500, 0, 0.7, 24, 2)), s);
    EXPECT_TRUE(same_bits(s.l, in.l));
  }
  {
    SCOPED_TRACE("side band, mono input");
    Stereo s(noise(3000, 0.5, 3));
    const Stereo mono = s;
    run(*make_eq(one_band(0, 3000, 6, 1, 12, 4)), s);
    EXPECT_TRUE(same_bits(s.l, mono.l));
    EXPECT_TRUE(same_bits(s.r, mono.r));
  }
}

// With input on L only, a side bell H gives (1 + H) / 2 on L and (1 - H) / 2 on R; a mid
// bell the same with the channels swapped in sign.
TEST(EqProcessor, MidAndSideBellsOnOneChannel) {
  const double f = 1000.0, amp = 0.2;
  const std::size_t n = 72000, from = 24000;
  const EqBandFilter bell = design(0, f, 12, 1);
  const double h = std::pow(10.0, eq_response_at(bell, x_of(f)) / 20.0);  // real at the centre
  for (int place : {3, 4}) {
    SCOPED_TRACE(place);
    Stereo s(sine(n, amp, f, kRate), std::vector<float>(n, 0.0f));
    run(*make_eq(one_band(0, f, 12, 1, 12, place)), s);
    const double mid = place == 3 ? h : 1.0, side = place == 4 ? h : 1.0;
    EXPECT_NEAR(gain_to_db(tone_amplitude(s.l, from, n, f, kRate) / amp),
                gain_to_db(std::fabs(mid + side) / 2.0), 0.01);
    EXPECT_NEAR(gain_to_db(tone_amplitude(s.r, from, n, f, kRate) / amp),
                gain_to_db(std::fabs(mid - side) / 2.0), 0.01);
  }
}

// A DC level through a low shelf high up: the output over the input is the shelf's
// present gain (its DC gain is exactly the band gain) times its crossfade.
struct DcRun {
  std::unique_ptr<ParametricEq> eq;
  Stereo s;
  std::size_t at = 0;
  explicit DcRun(const ParamMap& p, std::size_t n) : eq(make_eq(p)), s(std::vector<float>(n, 0.1f)) {}
  void to(std::size_t frame) {
    run(*eq, s, at, frame);
    at = frame;
  }
  double db(std::size_t frame) const { return gain_to_db(s.l[frame] / 0.1); }
};

ParamMap shelf(double gain) { return one_band(1, 20000, gain, 0.7071067811865476); }

TEST(EqProcessor, SwitchingOnRisesLinearlyOver288Frames) {
  ParamMap off = shelf(6.0);
  off["b1_on"] = 0.0;
  DcRun r(off, 2000);
  r.to(320);
  eq_set_params(*r.eq, shelf(6.0));
  r.to(2000);
  const double full = std::pow(10.0, 6.0 / 20.0);
  // After the first few frames (the shelf's own settling) the gain is 1 + (full - 1) mix.
  for (std::size_t k : {32u, 100u, 200u, 287u}) {
    EXPECT_NEAR(r.s.l[320 + k] / 0.1, 1.0 + (full - 1.0) * (k + 1) / 288.0, 1e-6) << k;
  }
  EXPECT_NEAR(r.db(320 + 288), 6.0, 1e-6);
  EXPECT_NEAR(r.db(1999), 6.0, 1e-6);
}

TEST(EqProcessor, GlidesReachTheirTimeConstants) {
  {
    SCOPED_TRACE("gain 0 to +12 dB: +7.6 dB after 12 ms");
    // The glide steps once per 16-frame chunk, the first at the change.
    DcRun r(shelf(0.0), 12000);
    r.to(960);
    eq_set_params(*r.eq, shelf(12.0));
    r.to(12000);
    EXPECT_NEAR(r.db(960 + 575), 12.0 * (1.0 - std::exp(-1.0)), 0.005);
    EXPECT_NEAR(r.db(11999), 12.0, 1e-5);
  }
  {
    SCOPED_TRACE("scale 1 to 0: +4.41 dB after 20 ms");
    ParamMap p = shelf(12.0);
    DcRun r(p, 4000);
    r.to(960);
    p["scale"] = 0.0;
    eq_set_params(*r.eq, p);
    r.to(4000);
    EXPECT_NEAR(r.db(960 + 959), 12.0 * std::exp(-1.0), 0.005);
  }
  {
    SCOPED_TRACE("output 0 to -20 dB: -7.31 dB after 10 ms");
    ParamMap p;
    DcRun r(p, 2000);
    r.to(480);
    p["output_db"] = -20.0;
    eq_set_params(*r.eq, p);
    r.to(2000);
    EXPECT_NEAR(r.db(480 + 479), -7.31, 0.01);
  }
  {
    SCOPED_TRACE("100 Hz to 10 kHz: 1.84 kHz after 12 ms");
    ParamMap p = one_band(0, 100, 6, 1);
    DcRun r(p, 2000);
    r.to(960);
    p["b1_freq"] = 10000.0;
    eq_set_params(*r.eq, p);
    r.to(960 + 576);
    EXPECT_NEAR(r.eq->bands[0].running.freq / 1000.0, 1.84, 0.005);
  }
}

TEST(EqProcessor, ScaleLeavesCutsAlone) {
  ParamMap p = one_band(4, 2000, 0, 0.7071067811865476, 24);
  Stereo a(sine(4000, 0.3, 8000, kRate)), b = a;
  auto eq = make_eq(p);
  run(*eq, a);
  p["scale"] = 0.0;
  auto scaled = make_eq(p);
  run(*scaled, b);
  EXPECT_TRUE(same_bits(a.l, b.l));
}

// Bell to low cut: the bell fades out as a bell (the same output as switching it off),
// then the low cut fades in from cleared states (the same as switching a low cut on).
TEST(EqProcessor, TypeChangeFadesOutThenIn) {
  const std::size_t n = 3000, change = 320;
  const Stereo in(noise(n, 0.4, 5), noise(n, 0.4, 6));
  // Renders with `after` set at frame `at`; `switched` is the first chunk that runs the
  // band as a low cut.
  std::size_t switched = 0;
  auto render = [&](const ParamMap& before, const ParamMap& after, std::size_t at) {
    auto eq = make_eq(before);
    Stereo s = in;
    run(*eq, s, 0, at);
    eq_set_params(*eq, after);
    switched = 0;
    for (std::size_t i = at; i < n; i += 16) {
      run(*eq, s, i, std::min(i + 16, n));
      if (switched == 0 && eq->bands[0].running.type == EqBandType::LowCut) switched = i;
    }
    return s;
  };
  const ParamMap bell = one_band(0, 1000, 12, 1);
  const ParamMap cut = one_band(3, 1000, 12, 1);
  ParamMap bell_off = bell;
  bell_off["b1_on"] = 0.0;
  ParamMap cut_off = cut;
  cut_off["b1_on"] = 0.0;
  const Stereo faded = render(bell, bell_off, change);
  const Stereo changed = render(bell, cut, change);
  const std::size_t silent = switched;
  EXPECT_GE(silent, change + 288);
  EXPECT_LE(silent, change + 304);
  const Stereo cut_in = render(cut_off, cut, silent);
  for (std::size_t i = 0; i < n; ++i) {
    const float want = i < silent ? faded.l[i] : cut_in.l[i];
    ASSERT_EQ(changed.l[i], want) << i;
  }
}

// A dynamic 0 dB bell at 12 kHz, range -6, threshold -30: half the excess, at most the range.
TEST(EqProcessor, DynamicBellSettlesAtHalfTheExcess) {
  const struct {
    double level_db, out_db;
  } cases[] = {{-20, -25.0}, {-10, -16.0}, {-40, -40.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level_db);
    ParamMap p = one_band(0, 12000, 0, 1);
    p["b1_dyn_range"] = -6.0;
    p["b1_dyn_thresh"] = -30.0;
    const double amp = db_to_gain(c.level_db);
    const std::size_t n = 24000;
    Stereo s(sine(n, amp, 12000, kRate));
    auto eq = make_eq(p);
    run(*eq, s);
    EXPECT_NEAR(gain_to_db(tone_amplitude(s.l, n - 4800, n, 12000, kRate)), c.out_db, 0.01);
    EXPECT_NEAR(eq->meter.tap->level(0), c.out_db - c.level_db, 0.01);
  }
}

// The time the readout takes to cover 1 - 1/e of a step, in ms.
double time_constant_ms(const std::vector<float>& readout, std::size_t from) {
  const double start = readout[from], end = readout.back();
  const double goal = end + (start - end) * std::exp(-1.0);
  for (std::size_t i = from; i < readout.size(); ++i) {
    if ((start > end) ? readout[i] <= goal : readout[i] >= goal) {
      return static_cast<double>(i - from) * 16.0 / 48.0;
    }
  }
  return -1.0;
}

TEST(EqProcessor, DynamicAttackAndReleaseFollowTheFrequency) {
  const struct {
    double freq, attack_ms, release_ms;
  } cases[] = {{100, 20, 300}, {10000, 1, 80}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.freq);
    ParamMap p = one_band(0, c.freq, 0, 1);
    p["b1_dyn_range"] = -12.0;
    p["b1_dyn_thresh"] = -40.0;
    auto eq = make_eq(p);
    // 0.3 s loud (20 dB over), then 1.5 s of silence; the readout once per chunk.
    const std::size_t on = 14400, n = on + 72000;
    Stereo s(concat({sine(on, 0.1, c.freq, kRate), std::vector<float>(n - on, 0.0f)}));
    std::vector<float> readout;
    double activity = 0.0;
    for (std::size_t i = 0; i < n; i += 16) {
      run(*eq, s, i, i + 16);
      readout.push_back(eq->meter.tap->level(0));
      if (i + 16 == on) activity = eq->bands[0].activity;
    }
    const std::vector<float> attack(readout.begin(), readout.begin() + on / 16);
    EXPECT_NEAR(time_constant_ms(attack, 0), c.attack_ms, 0.25 * c.attack_ms + 2.0);
    // Release: the base time stretched by the activity (1 to 3 times), plus the envelope's
    // own fall below the knee.
    const double release = c.release_ms * (1.0 + 2.0 * activity);
    EXPECT_GT(activity, 0.05);
    EXPECT_NEAR(time_constant_ms(readout, on / 16), release, 0.2 * release);
  }
}

TEST(EqProcessor, StaticBandsIgnoreTheRange) {
  const struct {
    const char* name;
    int type;
    double range;
  } cases[] = {{"range 0.05", 0, 0.05}, {"range -0.05", 0, -0.05}, {"low cut", 3, -10},
               {"high cut", 4, 10}, {"notch", 5, -10}, {"band-pass", 6, -10}};
  const Stereo in(sine(6000, 0.8, 1000, kRate));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ParamMap p = one_band(c.type, 1000, 6, 1);
    p["b1_dyn_thresh"] = -60.0;
    ParamMap dynamic = p;
    dynamic["b1_dyn_range"] = c.range;
    Stereo a = in, b = in;
    auto eq = make_eq(dynamic);
    run(*eq, a);
    run(*make_eq(p), b);
    EXPECT_TRUE(same_bits(a.l, b.l));
    EXPECT_EQ(eq->meter.tap->level(0), 0.0f);
  }
}

// Solo 3 on a 1 kHz Q 2 bell: the dry input band-passed, whatever band 3's gain and switch.
TEST(EqProcessor, SoloListensToTheBandRegion) {
  ParamMap p;
  add_band(p, 3, 0, 1000, 9, 2);
  p["b3_on"] = 0.0;
  add_band(p, 1, 1, 200, 12, 1);  // other bands do not reach the listen signal
  for (const auto& [f, want] : {std::pair{1000.0, 0.0}, std::pair{500.0, -10.01}}) {
    ParamMap q = p;
    q["solo_band"] = 3.0;
    EXPECT_NEAR(rendered_db(q, f), want, 0.01) << f;
  }
  // Fades in over 6 ms after solo_band is set.
  {
    auto eq = make_eq(p);
    Stereo s(sine(2000, 0.25, 1000, kRate));
    run(*eq, s, 0, 320);
    ParamMap q = p;
    q["solo_band"] = 3.0;
    eq_set_params(*eq, q);
    run(*eq, s, 320, 2000);
    EXPECT_EQ(eq->solo_mix, 1.0);
  }
  // Placed left, the right is silent.
  {
    ParamMap q = p;
    q["b3_place"] = 1.0;
    q["solo_band"] = 3.0;
    Stereo s(noise(2000, 0.5, 7), noise(2000, 0.5, 8));
    run(*make_eq(q), s);
    EXPECT_EQ(peak(s.r, 0, 2000), 0.0);
    EXPECT_GT(peak(s.l, 0, 2000), 0.01);
  }
  // 30 acts as 24, -1 as 0.
  EXPECT_EQ(make_eq(ParamMap{{"solo_band", 30.0}})->solo_now, 24u);
  EXPECT_EQ(make_eq(ParamMap{{"solo_band", -1.0}})->solo_now, 0u);
}

TEST(EqProcessor, AutoGainCompensatesTheMeanPowerGain) {
  const struct {
    double q, gain, expected_db;
  } cases[] = {{0.7071067811865476, 12, -8.21}, {1.0, 12, -8.76}, {0.7071067811865476, 30, -18.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.q);
    ParamMap p = one_band(2, 1000, c.gain, c.q);
    p["auto_gain"] = 1.0;
    auto eq = make_eq(p);
    EXPECT_NEAR(eq->auto_gain_db, c.expected_db, 0.005);
    EXPECT_NEAR(eq->meter.tap->level(kEqAutoGainSlot), c.expected_db, 0.005);
    // The output at 100 Hz (well below the shelf) drops by that much.
    EXPECT_NEAR(rendered_db(p, 100, 0.02), reference_db(2, 1000, c.gain, c.q, 12, 100) + c.expected_db, 0.01);
  }
}

// The cached analysis (only changed bands designed again) gives the same figure as the
// whole analysis.
TEST(EqProcessor, CachedAutoGainEqualsTheWholeAnalysis) {
  ParamMap p;
  p["auto_gain"] = 1.0;
  for (int b = 1; b <= 24; ++b) add_band(p, b, (b - 1) % 8, 40.0 * b * b, (b % 5) - 2.0, 0.8, 24, b % 5);
  auto eq = make_eq(p);
  for (double g : {3.0, -7.5}) {
    p["b7_gain"] = g;
    p["scale"] = g > 0 ? 1.5 : 1.0;
    eq_set_params(*eq, p);
    std::array<EqBand, kEqBandCount> targets;
    for (std::size_t i = 0; i < kEqBandCount; ++i) targets[i] = eq->bands[i].target;
    EXPECT_EQ(eq->auto_gain_db, -std::clamp(eq_auto_gain_db(targets, kRate, eq->scale_target), -18.0, 18.0));
  }
}

TEST(EqProcessor, NewRateSnapsAndRedesigns) {
  ParamMap p = one_band(0, 1000, 6, 1);
  auto eq = make_eq(p);
  Stereo s(noise(1000, 0.3, 9));
  run(*eq, s);
  p["b1_gain"] = -6.0;
  eq_prepare(*eq, 96000.0);
  eq_set_params(*eq, p);
  EXPECT_EQ(eq->bands[0].running.gain, -6.0);
  EXPECT_EQ(eq->bands[0].mix, 1.0);
  EXPECT_EQ(eq->bands[0].sections[0].g, std::tan(std::numbers::pi * 1000.0 / 96000.0));
}

// The glides, fades and output ramp of an EQ prepared again at a new rate run at that rate,
// sample for sample as in one prepared there first.
TEST(EqProcessor, APreparedAgainEqGlidesAtItsNewRate) {
  ParamMap first = one_band(0, 1000, 6, 1);
  ParamMap later = first;
  later["b1_freq"] = 4000.0;
  later["output_db"] = -6.0;
  add_band(later, 2, 1, 200, 4, 0.7);
  const auto render = [&](ParametricEq& eq) {
    eq_set_params(eq, first);
    Stereo s(noise(3000, 0.3, 11), noise(3000, 0.3, 12));
    run(eq, s, 0, 500);
    eq_set_params(eq, later);
    run(eq, s, 500, 3000);
    return s;
  };
  auto moved = make_eq(first);
  Stereo before(noise(1000, 0.3, 9));
  run(*moved, before);
  eq_prepare(*moved, 96000.0);
  auto fresh = make_eq(first, 96000.0);
  const Stereo a = render(*moved), b = render(*fresh);
  EXPECT_EQ(a.l, b.l);
  EXPECT_EQ(a.r, b.r);
}

TEST(EqProcessor, UnequalBuffersProcessTheShorter) {
  auto eq = make_eq(one_band(0, 1000, 6, 1));
  std::vector<float> l = noise(300, 0.5, 10), r = noise(200, 0.5, 11);
  const std::vector<float> l0 = l;
  eq_process(*eq, l, r);
  EXPECT_TRUE(std::equal(l.begin() + 200, l.end(), l0.begin() + 200));
  EXPECT_FALSE(std::equal(l.begin(), l.begin() + 200, l0.begin()));
  EXPECT_EQ(eq->meter.tap->lane(0).write_count(), 200u);
}

// The meter's long lanes hold each frame's mid, (L + R) / 2, of the input and of the
// output, through blocks longer and shorter than the runs the mids are worked out in and
// past the ring's wrap; a band on both channels (one wavefront) and one on the left
// (chunk by chunk).
TEST(EqProcessor, MeterLanesHoldTheMidOfEveryFrame) {
  for (int place : {0, 1}) {
    SCOPED_TRACE(place);
    auto eq = make_eq(one_band(0, 1000, 6, 1, 12, place));
    const std::size_t n = kLongLaneLength + 700;
    Stereo s(noise(n, 0.5, 21), noise(n, 0.5, 22));
    const Stereo in = s;
    const std::size_t lengths[] = {300, 1, 67, 4096, 13};
    for (std::size_t pos = 0, k = 0; pos < n; ++k) {
      const std::size_t m = std::min(lengths[k % 5], n - pos);
      run(*eq, s, pos, pos + m);
      pos += m;
    }
    const MeterRing& a = eq->meter.tap->lane(0);
    const MeterRing& b = eq->meter.tap->lane(1);
    ASSERT_EQ(a.write_count(), n);
    ASSERT_EQ(b.write_count(), n);
    for (std::size_t i = n - kLongLaneLength; i < n; ++i) {
      const std::size_t slot = i & (kLongLaneLength - 1);
      ASSERT_EQ(a.at(slot), (in.l[i] + in.r[i]) * 0.5f) << i;
      ASSERT_EQ(b.at(slot), (s.l[i] + s.r[i]) * 0.5f) << i;
    }
  }
}

// Non-finite map values read as the row defaults; a frequency or Q below its row
// minimum is raised to it, so nothing poisons a band.
TEST(EqProcessor, NonFiniteSettingsDoNotPoisonABand) {
  const double nan = std::nan(""), inf = INFINITY;
  ParamMap p = one_band(0, 1000, 6, 1);
  auto eq = make_eq(p);
  Stereo s(noise(4000, 0.3, 12));
  for (auto [id, v] : {std::pair{"b1_freq", nan}, {"b1_gain", inf}, {"b1_q", -1.0},
                       {"b1_freq", 0.0}, {"b1_type", nan}, {"output_db", nan}, {"scale", nan},
                       {"solo_band", inf}, {"b1_dyn_range", nan}}) {
    ParamMap q = p;
    q[id] = v;
    eq_set_params(*eq, q);
    run(*eq, s, 0, 2000);
    eq_set_params(*eq, p);
    run(*eq, s, 2000, 4000);
    for (float x : s.l) ASSERT_TRUE(std::isfinite(x)) << id;
  }
}

}  // namespace
}  // namespace brovane
