// How the reverb takes its settings: the algorithm crossfade, ducking, the high-cut
// switch, stored values, defaults, and an unprepared reverb.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/devices/reverb/reverb_fixture.hpp"

namespace brovane {
namespace {

using namespace reverb_test;

// Frame by frame, the crossfade gain and the active algorithm after each frame.
struct Trace {
  std::vector<float> fade;
  std::vector<std::uint32_t> algo;
  Stereo out;
};

Trace trace_switch(const ParamMap& first, const ParamMap& second, std::size_t switch_at,
                   const ParamMap* back, std::size_t back_at, std::size_t n) {
  auto r = make_reverb(first);
  Trace t;
  t.out = Stereo(noise(n, 0.3, 5), noise(n, 0.3, 6));
  for (std::size_t i = 0; i < n; ++i) {
    if (i == switch_at) space_set_params(*r, second);
    if (back != nullptr && i == back_at) space_set_params(*r, *back);
    ProcessContext c;
    space_process(*r, std::span<float>(t.out.l.data() + i, 1), std::span<float>(t.out.r.data() + i, 1), c);
    t.fade.push_back(r->fade_gain);
    t.algo.push_back(r->active_algo);
  }
  return t;
}

TEST(ReverbSwitch, AlgorithmChangeFadesOutClearsAndFadesIn) {
  const ParamMap hall{{"algo", 2.0}, {"mix", 1.0}};
  const ParamMap room{{"algo", 3.0}, {"mix", 1.0}};
  const Trace t = trace_switch(hall, room, 24000, nullptr, 0, 26000);
  // 15 ms (720 frames) down, the switch, 15 ms up; never a step.
  std::size_t zero = 0;
  for (std::size_t i = 24000; i < 26000; ++i) {
    if (t.fade[i] == 0.0f) {
      zero = i;
      break;
    }
  }
  ASSERT_NE(zero, 0u);
  EXPECT_NEAR(static_cast<double>(zero - 24000), 720.0, 2.0);
  EXPECT_EQ(t.algo[zero - 1], 2u);
  EXPECT_EQ(t.algo[zero], 3u);
  EXPECT_EQ(t.out.l[zero], 0.0f);
  for (std::size_t i = 24001; i < 26000; ++i) {
    EXPECT_LE(std::fabs(t.fade[i] - t.fade[i - 1]), 1.0f / 720.0f + 1e-6f) << i;
  }
  EXPECT_EQ(t.fade[zero + 722], 1.0f);
  EXPECT_LT(t.fade[zero + 700], 1.0f);
}

TEST(ReverbSwitch, ChangeBackBeforeTheFadeEndsReversesWithoutClearing) {
  const ParamMap hall{{"algo", 2.0}, {"mix", 1.0}};
  const ParamMap room{{"algo", 3.0}, {"mix", 1.0}};
  const Trace t = trace_switch(hall, room, 24000, &hall, 24300, 26000);
  for (std::size_t i = 24000; i < 26000; ++i) {
    ASSERT_EQ(t.algo[i], 2u);
    ASSERT_GT(t.fade[i], 0.5f);
  }
  EXPECT_EQ(t.fade[25999], 1.0f);
  // The tail kept sounding through the dip.
  EXPECT_GT(peak(t.out.l, 24250, 24350), 0.01);
}

TEST(ReverbDucking, SettlesByLevelAndReleasesWith250Ms) {
  struct Case {
    double level_db, reduction_db;
  };
  const Case cases[] = {{-10.0, 24.0}, {-25.0, 24.0}, {-35.0, 12.0}, {-45.0, 0.0}, {-60.0, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level_db);
    auto r = make_reverb({{"algo", 2.0}, {"duck", 1.0}});
    Stereo s(square(48000, db_to_gain(c.level_db)));
    run(*r, s);
    EXPECT_NEAR(r->meter.tap->level(0), c.reduction_db, 0.02);
  }
  auto r = make_reverb({{"algo", 2.0}, {"duck", 1.0}});
  Stereo loud(square(48000, 0.2));
  run(*r, loud);
  // Silence: the envelope falls below -45 dBFS within about 100 ms; from then on the
  // reduction returns with its 250 ms constant.
  Stereo quiet(std::vector<float>(14400, 0.0f));
  run_blocks(*r, quiet, {14400});
  const double at_300ms = r->meter.tap->level(0);
  Stereo more(std::vector<float>(12000, 0.0f));
  run_blocks(*r, more, {12000});
  EXPECT_NEAR(r->meter.tap->level(0) / at_300ms, std::exp(-1.0), 0.005);
}

TEST(ReverbSettings, StoredValuesAndDefaults) {
  auto r = make_reverb({{"decay_s", 0.01}, {"high_cut", 19990.0}});
  EXPECT_EQ(r->decay_s, 0.05f);
  EXPECT_FALSE(r->high_cut_on);
  EXPECT_EQ(r->target_algo, 0u);  // no "algo": classic
  EXPECT_EQ(r->active_algo, 0u);
  space_set_params(*r, {{"high_cut", 19989.0}, {"algo", 4.6}});
  EXPECT_TRUE(r->high_cut_on);
  EXPECT_EQ(r->target_algo, 5u);
  space_set_params(*r, {{"algo", -2.0}});
  EXPECT_EQ(r->target_algo, 0u);
  // A new reverb is plate until its first map.
  EXPECT_EQ(space_new()->active_algo, 1u);
  // High cut at 19990 Hz or above is off: the same output as at 20 kHz.
  const Stereo a = impulse_response({{"algo", 2.0}, {"high_cut", 19990.0}}, 8000);
  const Stereo b = impulse_response({{"algo", 2.0}, {"high_cut", 20000.0}}, 8000);
  const Stereo c = impulse_response({{"algo", 2.0}, {"high_cut", 12000.0}}, 8000);
  EXPECT_EQ(a.l, b.l);
  EXPECT_NE(a.l, c.l);
}

TEST(ReverbSettings, MixZeroIsDryAndUnpreparedPassesThrough) {
  const Stereo in(noise(4096, 0.5, 1), noise(4096, 0.5, 2));
  Stereo out = in;
  auto r = make_reverb({{"algo", 5.0}, {"mix", 0.0}});
  run(*r, out);
  EXPECT_EQ(out.l, in.l);
  EXPECT_EQ(out.r, in.r);
  EXPECT_GT(lane_values(*r->meter.tap, 1).back(), 0.0f);  // the wet path still ran
  std::unique_ptr<SpaceReverb> fresh = space_new();
  space_set_params(*fresh, {{"mix", 1.0}});
  Stereo through = in;
  run(*fresh, through);
  EXPECT_EQ(through.l, in.l);
}

TEST(ReverbSettings, ResetSilencesAndKeepsTheSettings) {
  auto r = make_reverb({{"algo", 2.0}, {"mix", 1.0}});
  Stereo s(noise(20000, 0.5, 3));
  run(*r, s);
  space_reset(*r);
  Stereo quiet(std::vector<float>(4000, 0.0f));
  run(*r, quiet);
  EXPECT_EQ(peak(quiet.l, 0, quiet.size()), 0.0);
  EXPECT_EQ(r->active_algo, 2u);
  EXPECT_EQ(r->smoothed[kSpaceMix].value, 1.0f);
}

}  // namespace
}  // namespace brovane
