// The shaper's gain on signals: none at 0 dB amounts, none on a steady level, the attack
// boost on a step and the sustain cut on a decaying hit as the envelopes give them, the
// same curves 20 dB louder and at other sample rates.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "tests/devices/transient/transient_fixture.hpp"

namespace brovane {
namespace {

using namespace transient_test;

// A 1 kHz hit decaying with a 50 ms time constant, from phase 0.
std::vector<float> hit(float rate, double amplitude = 1.0) {
  std::vector<float> v(frame_at(300.0, rate));
  for (std::size_t i = 0; i < v.size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    v[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * 1000.0 * t) *
                              std::exp(-t / 0.05));
  }
  return v;
}

std::vector<float> step(float rate, float level) {
  return concat({std::vector<float>(frame_at(10.0, rate), 0.0f), std::vector<float>(frame_at(200.0, rate), level)});
}

TEST(TransientShaper, ZeroAmountsPassTheInputBitForBit) {
  TransientShaper t = make_shaper({});
  const Stereo in(concat({noise(3000, 0.8, 1), hit(48000.0f), std::vector<float>(500, 0.0f)}),
                  concat({noise(3000, 0.5, 2), hit(48000.0f, 0.3), std::vector<float>(500, 0.0f)}));
  Stereo s = in;
  run(t, s);
  EXPECT_EQ(s.l, in.l);
  EXPECT_EQ(s.r, in.r);
}

// A steady peak (a square, or DC) brings every envelope to it: no attack, no sustain.
TEST(TransientShaper, SteadyLevelSettlesAtUnity) {
  for (const std::vector<float>& steady : {square(96000, 0.4), std::vector<float>(96000, -0.7f)}) {
    TransientShaper t = make_shaper({{"attack_db", 12.0}, {"sustain_db", -12.0}});
    Stereo s(steady);
    run(t, s);
    EXPECT_NEAR(t.fast_env, t.slow_env, 1e-4f);
    EXPECT_NEAR(t.sustain_env, t.fast_env, 1e-4f);
    EXPECT_NEAR(t.gain_db, 0.0, 0.01);
    EXPECT_NEAR(gain_to_db(s.l.back() / steady.back()), 0.0, 0.01);
  }
}

struct Point {
  double ms, db, tolerance;
};

TEST(TransientShaper, AttackBoostsTheOnset) {
  const std::vector<double> g = gain_curve({{"attack_db", 12.0}}, step(48000.0f, 0.5f));
  const std::size_t onset = frame_at(10.0, 48000.0f);
  for (const Point p : {Point{1.0, 4.80, 0.05}, Point{3.0, 9.35, 0.05}, Point{20.0, 5.4, 0.05},
                        Point{40.0, 1.5, 0.05}}) {
    EXPECT_NEAR(g[onset + frame_at(p.ms, 48000.0f)], p.db, p.tolerance) << p.ms << " ms";
  }
  for (std::size_t i = onset + frame_at(5.0, 48000.0f); i <= onset + frame_at(10.0, 48000.0f); ++i) {
    ASSERT_GE(g[i], 11.0) << i;
    ASSERT_LT(g[i], 12.0) << i;
  }
  EXPECT_EQ(g[onset - 1], 0.0);
}

TEST(TransientShaper, SustainCutsTheTail) {
  const std::vector<double> g = gain_curve({{"sustain_db", -12.0}}, hit(48000.0f));
  for (const Point p : {Point{20.0, -1.0, 0.05}, Point{50.0, -3.7, 0.05}, Point{100.0, -9.3, 0.05},
                        Point{150.0, -12.0, 0.01}, Point{250.0, -12.0, 0.01}}) {
    EXPECT_NEAR(g[frame_at(p.ms, 48000.0f)], p.db, p.tolerance) << p.ms << " ms";
  }
}

// 20 dB louder gives the same curve; at 44.1 and 96 kHz the curves hold in time.
TEST(TransientShaper, CurvesDoNotDependOnLevelOrRate) {
  const ParamMap both{{"attack_db", 12.0}, {"sustain_db", -12.0}};
  const std::vector<double> ref_hit = gain_curve(both, hit(48000.0f, 0.05));
  const std::vector<double> loud_hit = gain_curve(both, hit(48000.0f, 0.5));
  for (std::size_t i = 0; i < ref_hit.size(); ++i) ASSERT_NEAR(loud_hit[i], ref_hit[i], 0.01) << i;
  const std::vector<double> ref_step = gain_curve(both, step(48000.0f, 0.05f));
  const std::vector<double> loud_step = gain_curve(both, step(48000.0f, 0.5f));
  for (std::size_t i = 0; i < ref_step.size(); ++i) ASSERT_NEAR(loud_step[i], ref_step[i], 0.01) << i;

  const ParamMap attack{{"attack_db", 12.0}};
  const ParamMap sustain{{"sustain_db", -12.0}};
  const std::vector<double> ref_step48 = gain_curve(attack, step(48000.0f, 0.5f));
  const std::vector<double> ref_hit48 = gain_curve(sustain, hit(48000.0f));
  for (const float rate : {44100.0f, 96000.0f}) {
    SCOPED_TRACE(rate);
    const std::vector<double> g_step = gain_curve(attack, step(rate, 0.5f), rate);
    const std::vector<double> g_hit = gain_curve(sustain, hit(rate), rate);
    for (double ms : {1.0, 3.0, 5.0, 10.0, 20.0, 40.0, 80.0}) {
      EXPECT_NEAR(g_step[frame_at(10.0 + ms, rate)], ref_step48[frame_at(10.0 + ms, 48000.0f)], 0.05) << ms;
    }
    for (double ms : {20.0, 50.0, 100.0, 150.0}) {
      EXPECT_NEAR(g_hit[frame_at(ms, rate)], ref_hit48[frame_at(ms, 48000.0f)], 0.05) << ms;
    }
  }
}

}  // namespace
}  // namespace brovane
