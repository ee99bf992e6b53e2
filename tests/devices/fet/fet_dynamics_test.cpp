// The FET compressor measured on 1 kHz squares, whose steady peak the detector sees and
// the 5 Hz blocker barely touches: steady reductions and output peaks (colour stage and
// blocker included), the stepped ratios with their knees, the envelope times in both
// modes, and the glides.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/devices/fet/fet_fixture.hpp"

namespace brovane {
namespace {

using namespace fet_test;

constexpr double kNoPeak = std::numeric_limits<double>::quiet_NaN();

TEST(FetDynamics, SquaresSettleAtTheirReductionAndPeak) {
  struct Case {
    const char* name;
    ParamMap params;
    double level_dbfs;
    double reduction_db;
    double peak_dbfs;  // NaN: not checked
    double peak_tolerance_db = 0.01;
  };
  const Case cases[] = {
      {"ratio 4, 10 dB over", {{"input_db", 0.0}, {"ratio", 4.0}}, 0.0, 7.5, -7.48},
      {"ratio 4, mid-knee", {{"input_db", 0.0}}, -10.0, 0.5625, kNoPeak},
      {"ratio 20", {{"input_db", 0.0}, {"ratio", 20.0}}, 0.0, 9.5, -9.47},
      {"all mode", {{"input_db", 0.0}, {"all", 1.0}}, 0.0, 12.34, -12.38},
      {"far below the threshold", {{"input_db", 0.0}}, -40.0, 0.0, -40.0, 0.1},
      // The ratio snaps to the nearest step (in log space) and takes that step's knee.
      {"15.7 acts as 20 with a 2 dB knee",
       {{"input_db", 0.0}, {"ratio", 15.7}},
       -10.0,
       0.2375,
       kNoPeak},
      {"15.4 acts as 12 with a 3 dB knee",
       {{"input_db", 0.0}, {"ratio", 15.4}},
       -10.0,
       0.34375,
       kNoPeak},
      {"5.7 acts as 8 with a 4 dB knee",
       {{"input_db", 0.0}, {"ratio", 5.7}},
       -10.0,
       0.4375,
       kNoPeak},
      // The drive moves the signal into the fixed threshold: +6 dB of input drive is 16 dB
      // over it, output_db trims afterwards.
      {"input drive and output trim",
       {{"input_db", 6.0}, {"output_db", -6.0}},
       0.0,
       0.75 * (10.0 + gain_to_db(db_to_gain(6.0))),
       kNoPeak},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Steady s = steady_square(c.params, c.level_dbfs);
    EXPECT_NEAR(s.reduction_db, c.reduction_db, 0.005);
    if (!std::isnan(c.peak_dbfs)) {
      EXPECT_NEAR(s.peak_dbfs, c.peak_dbfs, c.peak_tolerance_db);
    }
  }
}

struct Times {
  double attack_ms;
  double release_ms;
};

// The time the envelope takes from 0 to 1 - 1/e of its steady reduction on a full-scale
// square, and from there back to 1/e of it in silence; one frame per block, so that the
// envelope can be read after every frame.
Times measure_times(const ParamMap& params) {
  const std::size_t n = 3 * 48000;
  const double target = steady_square(params, 0.0).reduction_db;
  FetCompressor f;
  prepare(f, params);
  Stereo again(square_wave(n, 1.0, 1000.0, kRate));
  std::size_t attack_frames = 0;
  for (std::size_t i = 0; i < n; ++i) {
    fet_process(f, std::span<float>(again.l.data() + i, 1), std::span<float>(again.r.data() + i, 1),
                ProcessContext{});
    if (attack_frames == 0 && f.envelope_db >= target * (1.0 - std::exp(-1.0)))
      attack_frames = i + 1;
  }
  Stereo quiet(std::vector<float>(n, 0.0f));
  std::size_t release_frames = 0;
  for (std::size_t i = 0; i < n && release_frames == 0; ++i) {
    fet_process(f, std::span<float>(quiet.l.data() + i, 1), std::span<float>(quiet.r.data() + i, 1),
                ProcessContext{});
    if (f.envelope_db <= target * std::exp(-1.0)) release_frames = i + 1;
  }
  return {attack_frames * 1000.0 / kRate, release_frames * 1000.0 / kRate};
}

TEST(FetDynamics, AttackAndReleaseTimesInBothModes) {
  struct Case {
    const char* name;
    ParamMap params;
    Times want;
  };
  const Case cases[] = {
      {"normal", {{"attack_us", 800.0}, {"release_ms", 1000.0}}, {0.8, 1000.0}},
      // All mode: 2.5 a + 0.15 ms and 0.55 r.
      {"all mode", {{"attack_us", 800.0}, {"release_ms", 1000.0}, {"all", 1.0}}, {2.15, 550.0}},
      {"release above its range", {{"attack_us", 400.0}, {"release_ms", 2000.0}}, {0.4, 1100.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Times t = measure_times(c.params);
    // Within a frame, or the rounding of a float coefficient near 1 (0.2 %).
    EXPECT_NEAR(t.attack_ms, c.want.attack_ms, 1.0 / 48.0);
    EXPECT_NEAR(t.release_ms, c.want.release_ms, 0.002 * c.want.release_ms);
  }
}

// The first set after prepare jumps every smoother; later changes glide over 20 ms (1 - 1/e
// of the way after 960 frames), so switching `all` crossfades the characteristics, while
// attack and release apply at once. A new rate jumps again.
TEST(FetDynamics, FirstSetJumpsLaterChangesGlide) {
  FetCompressor f;
  prepare(f, {{"input_db", 0.0}, {"output_db", -12.0}, {"ratio", 8.0}});
  EXPECT_EQ(f.input_gain.value, 1.0f);
  EXPECT_EQ(f.output_gain.value, f.output_gain.target);
  EXPECT_EQ(f.slope.value, 0.875f);
  EXPECT_EQ(f.knee.value, 4.0f);

  const ParamMap later = {{"input_db", 0.0}, {"all", 1.0}, {"attack_us", 20.0}};
  fet_set_params(f, later);
  EXPECT_EQ(f.all.value, 0.0f);
  EXPECT_NEAR(f.attack_coeff, std::exp(-1.0 / (20e-6 * kRate)), 1e-6);
  Stereo s(square_wave(960, 1.0, 1000.0, kRate));
  run(f, s, 7);
  const double way = 1.0 - std::exp(-1.0);
  EXPECT_NEAR(f.all.value, way, 0.002);
  EXPECT_NEAR(f.meter.tap->level(2), way, 0.002);
  EXPECT_NEAR(f.output_gain.value, 1.0 + (db_to_gain(-12.0) - 1.0) * (1.0 - way), 0.002);
  EXPECT_NEAR(f.slope.value, 0.75 + (0.875 - 0.75) * (1.0 - way), 0.001);
  // A glide ends exactly on its target.
  Stereo rest(square_wave(48000, 1.0, 1000.0, kRate));
  run(f, rest);
  EXPECT_EQ(f.all.value, 1.0f);
  EXPECT_EQ(f.output_gain.value, 1.0f);
  EXPECT_EQ(f.slope.value, 0.75f);

  fet_prepare(f, 44100.0f);
  fet_set_params(f, {{"all", 0.0}, {"output_db", 6.0}});
  EXPECT_EQ(f.all.value, 0.0f);
  EXPECT_EQ(f.output_gain.value, f.output_gain.target);
}

}  // namespace
}  // namespace brovane
