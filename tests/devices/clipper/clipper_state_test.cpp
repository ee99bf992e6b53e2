// The clipper's meters, its glides, reset, and what silence and broken input leave in
// its state.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/devices/clipper/clipper_fixture.hpp"

namespace brovane {
namespace {

using namespace clipper_test;

bool normal_or_zero(float v) { return v == 0.0f || std::isnormal(v); }

TEST(ClipperMeters, ReductionPeaksAndCeilingSlots) {
  // +12 dB into a -6 dB ceiling, 1 kHz square: the dry envelope holds 3.98, the wet one C.
  auto c = make_clipper({{"input_db", 12.0}, {"ceiling_db", -6.0}, {"shape", 0.0}});
  Stereo s(square_wave(4800, 1.0, 48));
  run(*c, s);
  const MeterTap& tap = *c->meter.tap;
  const double drive = db_to_gain(12.0);
  EXPECT_NEAR(tap.level(0), 18.0, 0.1);
  EXPECT_NEAR(tap.level(1), drive, 1e-4);
  EXPECT_FLOAT_EQ(tap.level(2), static_cast<float>(db_to_gain(-6.0)));
  const std::vector<float> input = lane_values(tap, 0);
  const std::vector<float> output = lane_values(tap, 1);
  const std::vector<float> reduction = lane_values(tap, 2);
  ASSERT_FALSE(input.empty());
  EXPECT_NEAR(input.back(), drive, 1e-4);
  EXPECT_NEAR(output.back(), db_to_gain(-6.0), 1e-4);
  EXPECT_NEAR(reduction.back(), 18.0, 0.1);

  // An empty block leaves the audio alone and still writes the slots.
  clipper_process(*c, {}, {});
  EXPECT_EQ(tap.level(0), 0.0f);
  EXPECT_FLOAT_EQ(tap.level(2), static_cast<float>(db_to_gain(-6.0)));
}

TEST(ClipperMeters, SilenceReadsNoReduction) {
  auto c = make_clipper({{"input_db", 24.0}});
  Stereo s(std::vector<float>(2000, 0.0f));
  run(*c, s);
  EXPECT_EQ(c->meter.tap->level(0), 0.0f);
  for (float v : lane_values(*c->meter.tap, 2)) EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(c->input_env, 0.0f);
  EXPECT_EQ(c->output_env, 0.0f);
  for (float v : s.l) EXPECT_EQ(v, 0.0f);
}

// The first set after prepare jumps; later changes glide over about 20 ms, so switching
// delta crossfades from the wet signal to what was removed.
TEST(ClipperGlide, FirstSetJumpsLaterChangesGlide) {
  auto c = make_clipper({{"output_db", -6.0}});
  Stereo s(std::vector<float>(200, 0.1f));
  run(*c, s);
  EXPECT_NEAR(s.l[199], 0.1 * db_to_gain(-6.0), 1e-4);  // from the first frame's gain on

  clipper_set_params(*c, {{"output_db", 0.0}});
  Stereo t(std::vector<float>(4800, 0.1f));
  run(*c, t);
  const double start = 0.1 * db_to_gain(-6.0);
  const double step = 1.0 - std::exp(-1.0 / (0.02 * 48000.0));
  EXPECT_NEAR(t.l[0], start + (0.1 - start) * step, 1e-6);
  // One time constant in: 1 - 1/e of the way.
  EXPECT_NEAR(t.l[959], start + (0.1 - start) * (1.0 - std::exp(-1.0)), 2e-4);
  EXPECT_NEAR(t.l[4799], 0.1 - (0.1 - start) * std::exp(-4800.0 / 960.0), 2e-5);

  // Delta on below the knee: the output fades out instead of jumping to the null.
  clipper_set_params(*c, {{"delta", 1.0}});
  Stereo u(std::vector<float>(4800, 0.1f));
  run(*c, u);
  EXPECT_GT(std::fabs(u.l[10]), 0.09);
  EXPECT_NEAR(u.l[959], 0.1 * std::exp(-1.0), 2e-3);
  EXPECT_NEAR(u.l[4799], 0.1 * std::exp(-4800.0 / 960.0), 2e-5);
}

TEST(ClipperState, ResetClearsTheHistoryAndKeepsTheSettings) {
  auto c = make_clipper({{"input_db", 18.0}, {"ceiling_db", -12.0}});
  Stereo s(noise(3000, 1.0, 7));
  run(*c, s);
  EXPECT_LT(c->guard_gain, 1.0f);
  clipper_reset(*c);
  EXPECT_EQ(c->guard_gain, 1.0f);
  Stereo quiet(std::vector<float>(300, 0.0f));
  run(*c, quiet);
  for (float v : quiet.l) EXPECT_EQ(v, 0.0f);  // nothing of the noise is left
  EXPECT_FLOAT_EQ(c->ceiling.value, static_cast<float>(db_to_gain(-12.0)));
}

TEST(ClipperState, SilenceAfterNoiseLeavesNoSubnormals) {
  auto c = make_clipper({{"input_db", 12.0}});
  Stereo s(noise(4000, 0.8, 17), noise(4000, 0.8, 18));
  run(*c, s);
  Stereo quiet(std::vector<float>(48000, 0.0f));
  run(*c, quiet);
  for (std::size_t i = 0; i < quiet.size(); ++i) {
    ASSERT_TRUE(normal_or_zero(quiet.l[i]) && normal_or_zero(quiet.r[i])) << i;
  }
  for (float v : {c->guard_gain, c->input_env, c->output_env}) EXPECT_TRUE(normal_or_zero(v));
  for (const ClipperChannel& ch : c->channel) {
    for (float v : ch.decimated) EXPECT_TRUE(normal_or_zero(v));
    for (const auto& p : ch.phase) {
      for (float v : p) EXPECT_TRUE(normal_or_zero(v));
    }
  }
}

TEST(ClipperState, BrokenInputDoesNotLockTheOutput) {
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    auto c = make_clipper({});
    Stereo s(noise(256, 0.3, 4));
    s.l[100] = bad;
    s.r[7] = -bad;
    run(*c, s);
    Stereo after(noise(4800, 0.3, 5));
    run(*c, after);
    for (std::size_t i = 100; i < after.size(); ++i) {
      ASSERT_TRUE(std::isfinite(after.l[i]) && std::isfinite(after.r[i])) << i;
    }
    EXPECT_GT(peak(after.l, 4000, 4800), 0.1);  // and the guard has let go again
    EXPECT_TRUE(std::isfinite(c->guard_gain));
  }
}

}  // namespace
}  // namespace brovane
