// The compressor's gain computer and smoothing, measured on signals: the static curve,
// the attack and release times, range, mix, ratio, knee and make-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/devices/compressor/compressor_fixture.hpp"

namespace brovane {
namespace {

using namespace compressor_test;

// Settles on a steady detector level and reads the output gain.
TEST(CompressorStaticCurve, SteadyLevelsSettleAtTheCurve) {
  struct Case {
    const char* name;
    ParamMap params;
    double level_dbfs;
    double want_reduction_db;  // negative: the output is louder than the input
  };
  const Case cases[] = {
      {"above the knee", {}, -6.0, 8.0},
      {"inside the knee", {}, -16.0, (2.0 / 3.0) * 25.0 / 12.0},
      {"lower knee edge", {}, -21.0, 0.0},
      {"well below", {}, -40.0, 0.0},
      {"far above", {}, 20.0, 38.0 * 2.0 / 3.0},
      {"hard knee above", {{"knee_db", 0.0}}, -16.0, 4.0 / 3.0},
      {"hard knee just above", {{"knee_db", 0.0}}, -17.5, 1.0 / 3.0},
      {"hard knee below", {{"knee_db", 0.0}}, -18.5, 0.0},
      {"hard knee at the threshold", {{"knee_db", 0.0}, {"threshold_db", 0.0}}, 0.0, 0.0},
      {"steep ratio", {{"threshold_db", -30.0}, {"ratio", 20.0}, {"knee_db", 0.0}}, -10.0, 19.0},
      {"ratio 1", {{"ratio", 1.0}}, -6.0, 0.0},
      {"ratio below 1 counts as 1", {{"ratio", 0.5}}, 0.0, 0.0},
      {"range caps", {{"range_db", 6.0}}, -6.0, 6.0},
      {"range 0", {{"range_db", 0.0}}, -6.0, 0.0},
      {"negative range counts as 0", {{"range_db", -5.0}}, -6.0, 0.0},
      {"make-up below threshold", {{"makeup_db", 6.0}}, -40.0, -6.0},
      {"make-up with reduction", {{"makeup_db", 6.0}}, -6.0, 2.0},
      {"wide knee, low threshold",
       {{"threshold_db", -40.0}, {"knee_db", 24.0}, {"ratio", 5.0}},
       -36.0,
       0.8 * 16.0 * 16.0 / 48.0},
  };
  for (const Case& k : cases) {
    Compressor c = make_compressor(k.params);
    const Stereo in(square(48000, db_to_gain(k.level_dbfs)));
    Stereo out = in;
    run(c, out);
    EXPECT_NEAR(reduction_at(in, out, in.size() - 1), k.want_reduction_db, 1e-3) << k.name;
  }
}

// With instant smoothing every frame shows its own static gain, so one block sweeps the
// whole curve. Expected values follow the soft-knee gain computer in double precision;
// the level conversions are within a few 1e-5 dB of it over 210 dB of level.
TEST(CompressorStaticCurve, MatchesTheGainComputerAcrossLevels) {
  struct Case {
    double threshold, ratio, knee, range, makeup;
  };
  const Case cases[] = {
      {-18.0, 3.0, 6.0, 1000.0, 0.0},   {-18.0, 3.0, 0.0, 1000.0, 0.0},
      {-40.0, 20.0, 24.0, 1000.0, 0.0}, {-60.0, 1.5, 12.0, 30.0, 6.0},
      {0.0, 8.0, 3.0, 60.0, -12.0},
  };
  constexpr std::size_t kFrames = 20001;
  for (const Case& k : cases) {
    Compressor c = make_compressor({{"threshold_db", k.threshold},
                                    {"ratio", k.ratio},
                                    {"knee_db", k.knee},
                                    {"range_db", k.range},
                                    {"makeup_db", k.makeup}});
    c.attack_coeff = 0.0f;
    c.release_coeff = 0.0f;
    Stereo in{std::vector<float>(kFrames)};
    for (std::size_t i = 0; i < kFrames; ++i) {
      const double dbfs = -150.0 + 210.0 * static_cast<double>(i) / (kFrames - 1);
      in.l[i] = in.r[i] = static_cast<float>((i % 2 ? -1.0 : 1.0) * db_to_gain(dbfs));
    }
    Stereo out = in;
    run(c, out);
    const double slope = 1.0 - 1.0 / k.ratio;
    for (std::size_t i = 0; i < kFrames; ++i) {
      const double over = gain_to_db(std::fabs(static_cast<double>(in.l[i]))) - k.threshold;
      double gr = over > 0.0 ? slope * over : 0.0;
      if (k.knee > 0.0 && 2.0 * std::fabs(over) <= k.knee) {
        gr = slope * (over + k.knee / 2.0) * (over + k.knee / 2.0) / (2.0 * k.knee);
      }
      const double want = std::min(gr, k.range) - k.makeup;
      const double got = reduction_at(in, out, i);
      ASSERT_NEAR(got, want, 4e-5)
          << "threshold " << k.threshold << " ratio " << k.ratio << " at " << over << " dB over";
    }
  }
}

// Silence reads -180 dB: with a threshold below that, digital silence is compressed.
TEST(CompressorStaticCurve, SilenceReadsMinus180Db) {
  Compressor c = make_compressor({{"threshold_db", -200.0}, {"ratio", 2.0}, {"knee_db", 0.0}});
  Stereo s(std::vector<float>(48000, 0.0f));
  run(c, s);
  EXPECT_NEAR(level_slot(c, 0), 10.0f, 1e-3f);
  for (float v : s.l) ASSERT_EQ(v, 0.0f);
}

// A step from silence to a level 12 dB over the threshold (8 dB target): the reduction
// rises as 1 - exp(-t / attack) and falls back as exp(-t / release).
TEST(CompressorTimeConstants, AttackFollowsOnePoleResponse) {
  struct Case {
    double attack_ms;
    float rate;
  };
  const Case cases[] = {{10.0, 48000.0f},
                        {20.0, 44100.0f},
                        {1.0, 96000.0f},
                        {200.0, 48000.0f},
                        {0.0, 48000.0f}};  // 0 ms counts as the 0.01 ms floor
  for (const Case& k : cases) {
    Compressor c = make_compressor({{"attack_ms", k.attack_ms}}, k.rate);
    const double tau_frames = std::max(k.attack_ms, 0.01) * 0.001 * k.rate;
    const auto n63 = static_cast<std::size_t>(std::max(1.0, std::round(tau_frames)));
    const Stereo in(square(3 * n63 + 1, db_to_gain(-6.0)));
    Stereo out = in;
    run(c, out);
    for (std::size_t frames : {std::size_t{1}, n63, 3 * n63}) {
      const double want = 8.0 * (1.0 - std::exp(-static_cast<double>(frames) / tau_frames));
      EXPECT_NEAR(reduction_at(in, out, frames - 1), want, 5e-3)
          << "attack " << k.attack_ms << " ms at " << k.rate << " Hz after " << frames;
    }
  }
}

TEST(CompressorTimeConstants, ReleaseFollowsOnePoleResponse) {
  struct Case {
    double release_ms;
    float rate;
  };
  const Case cases[] = {{120.0, 48000.0f}, {50.0, 44100.0f}, {10.0, 96000.0f}, {2000.0, 48000.0f}};
  for (const Case& k : cases) {
    Compressor c = make_compressor({{"attack_ms", 0.1}, {"release_ms", k.release_ms}}, k.rate);
    Stereo loud(square(static_cast<std::size_t>(k.rate / 10), db_to_gain(-6.0)));
    run(c, loud);
    ASSERT_NEAR(level_slot(c, 0), 8.0f, 1e-3f);
    const double tau_frames = k.release_ms * 0.001 * k.rate;
    const auto n37 = static_cast<std::size_t>(std::round(tau_frames));
    const Stereo in(square(2 * n37, db_to_gain(-40.0)));
    Stereo out = in;
    run(c, out);
    for (std::size_t frames : {std::size_t{1}, n37, 2 * n37}) {
      const double want = 8.0 * std::exp(-static_cast<double>(frames) / tau_frames);
      EXPECT_NEAR(reduction_at(in, out, frames - 1), want, 5e-3)
          << "release " << k.release_ms << " ms at " << k.rate << " Hz after " << frames;
    }
  }
}

// A new record follows its target at once until the first set_params.
TEST(CompressorTimeConstants, InstantBeforeFirstSetParams) {
  Compressor c;
  compressor_prepare(c, 48000.0f);
  Stereo in(square(10, db_to_gain(-6.0)));
  const std::vector<float> quiet = square(10, db_to_gain(-40.0));
  in.l.insert(in.l.end(), quiet.begin(), quiet.end());
  in.r = in.l;
  Stereo out = in;
  run(c, out);
  EXPECT_NEAR(reduction_at(in, out, 0), 8.0, 1e-3);
  EXPECT_NEAR(reduction_at(in, out, 9), 8.0, 1e-3);
  EXPECT_NEAR(reduction_at(in, out, 10), 0.0, 1e-6);
}

// The envelope and the meters run whatever the mix; the output blends the compressed
// and the dry signal.
TEST(CompressorMix, BlendsCompressedAndDry) {
  const double g8 = db_to_gain(-8.0);
  struct Case {
    double mix, want_gain;
  };
  for (const Case k :
       {Case{1.0, g8}, Case{0.5, 0.5 * g8 + 0.5}, Case{0.25, 0.25 * g8 + 0.75}, Case{0.0, 1.0}}) {
    Compressor c = make_compressor({{"mix", k.mix}});
    const Stereo in(square(24000, db_to_gain(-6.0)));
    Stereo out = in;
    run(c, out);
    EXPECT_NEAR(out.l.back() / in.l.back(), k.want_gain, 1e-5) << "mix " << k.mix;
    EXPECT_NEAR(level_slot(c, 0), 8.0f, 1e-3f) << "mix " << k.mix;
    if (k.mix == 0.0) {
      EXPECT_EQ(out.l, in.l);
      EXPECT_EQ(out.r, in.r);
    }
  }
}

// Ratio 1 (or less) never reduces: the audio passes bit for bit while the meters run.
TEST(CompressorRatio, RatioOneLeavesAudioAloneWhileMetersRun) {
  for (double ratio : {1.0, 0.25, -3.0}) {
    Compressor c = make_compressor({{"ratio", ratio}, {"threshold_db", -60.0}});
    const Stereo in(noise(4000, 1.5, 7), noise(4000, 1.5, 8));
    Stereo out = in;
    run(c, out);
    EXPECT_EQ(out.l, in.l) << ratio;
    EXPECT_EQ(out.r, in.r) << ratio;
    const std::vector<float> input_peaks = lane_values(c, 0);
    ASSERT_EQ(input_peaks.size(), 10u) << ratio;
    for (float v : input_peaks) EXPECT_GT(v, 1.0f) << ratio;
    for (float v : lane_values(c, 2)) EXPECT_EQ(v, 0.0f) << ratio;
    EXPECT_EQ(lane_values(c, 1), input_peaks) << ratio;
    EXPECT_EQ(level_slot(c, 0), 0.0f) << ratio;
  }
}

// NaN in a parameter map (a broken host value) takes the default instead of silencing or
// poisoning the compressor; unknown keys are ignored.
TEST(CompressorParams, NanValuesTakeTheDefaults) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  ParamMap params{{"not_a_param", 1e9}};
  for (const char* id : {"threshold_db", "ratio", "attack_ms", "release_ms", "knee_db", "makeup_db",
                         "mix", "range_db", "key_hpf_hz", "key_listen"}) {
    params[id] = nan;
  }
  Compressor c = make_compressor(params);
  const Stereo in(square(48000, db_to_gain(-6.0)));
  Stereo out = in;
  run(c, out);
  EXPECT_NEAR(reduction_at(in, out, in.size() - 1), 8.0, 1e-3);
  EXPECT_NEAR(c.attack_coeff, std::exp(-1.0 / 480.0), 1e-6);
  EXPECT_NEAR(c.release_coeff, std::exp(-1.0 / 5760.0), 1e-6);
  EXPECT_FALSE(c.key_filter_on);
  EXPECT_FALSE(c.key_listen);
}

}  // namespace
}  // namespace brovane
