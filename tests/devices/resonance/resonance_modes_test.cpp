// Delta listening, the stereo modes, the parameters' own limits and the meters.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/devices/resonance/resonance_fixture.hpp"

namespace brovane::resonance_modes_test {
namespace {

using namespace resonance_test;

// The frame size at 48 kHz and so the latency: output sample i is compared with input sample i -
// kN.
constexpr std::size_t kN = 1024;
const ParamMap kFocus = {{"low_hz", 2000.0}, {"high_hz", 6000.0}, {"depth_db", 9.0}};

// base is taken by value, so kFocus itself stays as it is; where both maps have a key, the value
// from more wins.
ParamMap with(ParamMap base, const ParamMap& more) {
  for (const auto& [k, v] : more) base[k] = v;
  return base;
}

// Impulses further apart than a frame: every frame's spectrum is flat.
std::vector<float> sparse_clicks(std::size_t n) {
  std::vector<float> v(n, 0.0f);
  // Clicks fall at 300, 1400, 2500 and so on. With 1100 between them a frame of 1024 holds at most
  // one, and a single impulse has the same magnitude in every bin.
  for (std::size_t i = 300; i < n; i += 1100) v[i] = 0.8f;
  return v;
}

TEST(ResonanceModes, DeltaPlaysOnlyWhatIsRemoved) {
  {
    // Selectivity 0 gives the lowest threshold, 1 dB, yet a flat spectrum has no bin standing out.
    // Every gain is then 1 and delta plays 1 - 1 = 0, which is why the peaks are compared with
    // exact zero.
    auto r = make_suppressor({{"delta", 1.0}, {"selectivity", 0.0}});
    Stereo s(sparse_clicks(12000));
    run(*r, s);
    EXPECT_EQ(peak(s.l, 0, s.size()), 0.0);
    EXPECT_EQ(peak(s.r, 0, s.size()), 0.0);
  }
  const std::size_t n = 19200;
  const Stereo in(tone_over_noise(n, 3000.0, -10.0, -40.0, 31), tone_over_noise(n, 4000.0, -12.0, -40.0, 32));
  for (double mode : {0.0, 1.0}) {
    SCOPED_TRACE(mode);
    // The mix is part of the gain g before delta takes 1 - g, so the two outputs add up to the
    // input at a mix of 0.8 just as at 1.
    const ParamMap params = with(kFocus, {{"stereo", mode}, {"mix", 0.8}});
    auto wet = make_suppressor(params);
    auto removed = make_suppressor(with(params, {{"delta", 1.0}}));
    Stereo a = in, b = in;
    run(*wet, a);
    run(*removed, b);
    double worst = 0.0;
    // The first kN samples come before any input arrives, so the sum is checked from there on.
    for (std::size_t i = kN; i < n; ++i) {
      worst = std::max({worst, std::fabs(double(a.l[i]) + b.l[i] - in.l[i - kN]),
                        std::fabs(double(a.r[i]) + b.r[i] - in.r[i - kN])});
    }
    EXPECT_LT(worst, 1e-5);
    // What is removed is mostly the tone.
    EXPECT_GT(tone_amplitude(b.l, 9600, n, 3000.0, 48000.0), 0.1);
  }
}

// Mid and side each carry a resonance of their own; a mode that leaves one of them alone
// gives it back unchanged, one frame late.
TEST(ResonanceModes, StereoModesChooseWhatIsAnalysed) {
  const std::size_t n = 19200;
  const std::vector<float> mid = tone_over_noise(n, 3000.0, -10.0, -40.0, 41);
  const std::vector<float> side = tone_over_noise(n, 4500.0, -14.0, -40.0, 42);
  // The right channel is only a placeholder of the proper length here; the loop below overwrites
  // it with mid - side.
  Stereo in(plus(mid, side), mid);
  for (std::size_t i = 0; i < n; ++i) in.r[i] = mid[i] - side[i];
  const struct {
    double mode;
    bool mid_cut;
    bool side_cut;
  } cases[] = {{1.0, true, true}, {2.0, true, false}, {3.0, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    auto r = make_suppressor(with(kFocus, {{"stereo", c.mode}}));
    Stereo s = in;
    run(*r, s);
    std::vector<float> m(n), sd(n);
    for (std::size_t i = 0; i < n; ++i) {
      // Undoes the encoding above: (L + R) / 2 is the mid again and (L - R) / 2 the side, so each
      // can be held against its own source.
      m[i] = (s.l[i] + s.r[i]) * 0.5f;
      sd[i] = (s.l[i] - s.r[i]) * 0.5f;
    }
    const auto change = [&](const std::vector<float>& out, const std::vector<float>& src, double f) {
      // The source window starts kN samples earlier than the output's, so both measure the same
      // stretch of signal. Starting at 9600 leaves 200 ms for the cut to settle.
      return gain_to_db(tone_amplitude(out, 9600, n, f, 48000.0) /
                        tone_amplitude(src, 9600 - kN, n - kN, f, 48000.0));
    };
    // Compares sample by sample, so the noise and the phase must survive as well as the tone's
    // level.
    const auto untouched = [&](const std::vector<float>& out, const std::vector<float>& src) {
      double worst = 0.0;
      for (std::size_t i = kN; i < n; ++i) worst = std::max(worst, std::fabs(double(out[i]) - src[i - kN]));
      return worst;
    };
    if (c.mid_cut) {
      EXPECT_LT(change(m, mid, 3000.0), -4.0);
    } else {
      EXPECT_LT(untouched(m, mid), 1e-5);
    }
    if (c.side_cut) {
      EXPECT_LT(change(sd, side, 4500.0), -4.0);
    } else {
      EXPECT_LT(untouched(sd, side), 1e-5);
    }
  }
}

TEST(ResonanceModes, LinkedModeGivesBothChannelsOneCut) {
  const std::size_t n = 19200;
  // Uniform noise has an RMS of its peak over sqrt 3, so this is 0.01 RMS, or -40 dBFS, the same
  // floor as under the left channel's tone.
  const Stereo in(tone_over_noise(n, 3000.0, -10.0, -40.0, 51), noise(n, 0.01 * std::sqrt(3.0), 52));
  auto r = make_suppressor(kFocus);
  Stereo s = in;
  run(*r, s);
  EXPECT_EQ(r->cut[0], r->cut[1]);
  // Bins are 48000 / 1024 = 46.875 Hz apart, so 3000 Hz is exactly bin 64.
  EXPECT_GT(r->cut[1][64], 3.0f);
  // The right channel holds no tone, yet its noise around 3 kHz comes down with the left.
  EXPECT_LT(band_change_db(in.r, s.r, kN, 9600, 9600, 2950.0, 3050.0), -2.0);
  EXPECT_NEAR(band_change_db(in.r, s.r, kN, 9600, 9600, 200.0, 1400.0), 0.0, 1.0);
}

TEST(ResonanceParams, OwnLimitsAndCoefficients) {
  auto r = make_suppressor({{"depth_db", 30.0}, {"attack_ms", 0.01}, {"release_ms", 0.0}});
  EXPECT_EQ(r->depth_db, 30.0f);
  // Frames come once per hop of 256 samples, 187.5 a second, and the coefficients are worked out
  // per frame, not per sample.
  const float fr = 48000.0f / 256.0f;
  // Both 0.01 ms and 0 ms are raised to 0.1 ms, which keeps the division defined. That is 0.019 of
  // a frame, so the coefficient rounds to 1 and the cut follows within one frame.
  const float at_limit = 1.0f - std::exp(-1.0f / (0.1f * 0.001f * fr));
  EXPECT_EQ(r->attack_coeff, at_limit);
  EXPECT_EQ(r->release_coeff, at_limit);
  // 45 dB, a mix of 3 and the stereo value 2.5 lie outside what the parameters take: they become
  // 30 dB, 1 and mode 3.
  resonance_set_params(*r, {{"depth_db", 45.0}, {"selectivity", 0.0}, {"stereo", 2.5},
                            {"mix", 3.0}, {"release_ms", 120.0}, {"output_db", -6.0}});
  EXPECT_EQ(r->depth_db, 30.0f);
  EXPECT_EQ(r->threshold_db, 1.0f);
  EXPECT_EQ(r->stereo, ResonanceStereo::SideOnly);  // halves round away from zero
  EXPECT_EQ(r->mix, 1.0f);
  // 120 ms is 22.5 frames, giving about 0.043; the spectrum's 40 ms is 7.5 frames, giving about
  // 0.125.
  EXPECT_NEAR(r->release_coeff, 1.0 - std::exp(-1.0 / (0.12 * fr)), 1e-7);
  EXPECT_NEAR(r->spectrum_coeff, 1.0 - std::exp(-1.0 / (0.04 * fr)), 1e-7);
  EXPECT_NEAR(r->output_gain, db_to_gain(-6.0), 1e-6);
  // An empty map is every default.
  resonance_set_params(*r, {});
  EXPECT_EQ(r->depth_db, 6.0f);
  EXPECT_EQ(r->threshold_db, 5.0f);
  EXPECT_EQ(r->stereo, ResonanceStereo::Linked);
  EXPECT_FALSE(r->delta);
  EXPECT_EQ(r->output_gain, 1.0f);
}

// The output trim glides over 20 ms from where it was.
TEST(ResonanceParams, OutputTrimGlides) {
  auto r = make_suppressor({{"mix", 0.0}});
  Stereo warm(std::vector<float>(4096, 0.5f));
  run(*r, warm);
  // The mix has to be given again, because a key left out of the map goes back to its default.
  resonance_set_params(*r, {{"mix", 0.0}, {"output_db", -6.0}});
  Stereo s(std::vector<float>(4800, 0.5f));
  run(*r, s);
  const double target = 0.5 * db_to_gain(-6.0);
  // 20 ms is the time constant, not the full length of the glide: after 960 samples 37 % of the
  // way is still left, about 0.342 on the way from 0.5 to 0.251. After 4800 samples, five
  // constants, under 1 % is left.
  EXPECT_NEAR(s.l[959], target + (0.5 - target) * std::exp(-1.0), 2e-3);
  EXPECT_NEAR(s.l[4799], target + (0.5 - target) * std::exp(-5.0), 1e-4);
}

TEST(ResonanceMeters, LanesAndSlotsFollowTheirTable) {
  auto r = make_suppressor(kFocus);
  const MeterTap& tap = *r->meter.tap;
  EXPECT_EQ(tap.lane_count(), 3u);
  EXPECT_EQ(tap.short_lane_count(), 0u);
  EXPECT_EQ(tap.sample_rate.load(), 48000.0f);
  EXPECT_EQ(tap.lane_rate.load(), 48000.0f / 256.0f);
  EXPECT_EQ(tap.level(kResonanceNyquistSlot), 24000.0f);
  EXPECT_EQ(tap.level(kResonanceSizeSlot), 1024.0f);
  EXPECT_EQ(tap.level(kResonanceRunningSlot), 0.0f);

  // Forty whole hops and 100 samples over: the signal lanes count every sample, while the band
  // lane grows only when a hop completes.
  const std::size_t n = 256 * 40 + 100;
  const Stereo in(tone_over_noise(n, 3000.0, -10.0, -40.0, 61), noise(n, 0.1, 62));
  Stereo s = in;
  run(*r, s, 100);
  EXPECT_EQ(tap.lane(kResonanceInputLane).write_count(), n);
  EXPECT_EQ(tap.lane(kResonanceOutputLane).write_count(), n);
  EXPECT_EQ(tap.lane(kResonanceBandLane).write_count(), 40u * kResonanceBands);
  EXPECT_EQ(tap.level(kResonanceRunningSlot), 1.0f);
  const std::vector<float> input = lane_values(tap, kResonanceInputLane);
  const std::vector<float> output = lane_values(tap, kResonanceOutputLane);
  for (std::size_t i = 0; i < 8192; i += 511) {
    // The lane ends at the newest sample, so entry i of its 8192 is sample n - 8192 + i of the
    // run.
    const std::size_t at = n - 8192 + i;
    ASSERT_EQ(input[i], (in.l[at] + in.r[at]) * 0.5f) << i;
    ASSERT_EQ(output[i], (s.l[at] + s.r[at]) * 0.5f) << i;
  }
  // The last frame's bands: the band holding 3 kHz carries the largest cut, which is the
  // cut slot.
  const std::vector<float> bands = lane_values(tap, kResonanceBandLane);
  const std::vector<float> last(bands.end() - kResonanceBands, bands.end());
  const float largest = *std::max_element(last.begin(), last.end());
  EXPECT_EQ(largest, tap.level(kResonanceCutSlot));
  EXPECT_GT(largest, 3.0f);
  std::size_t band_of_tone = 0;
  for (std::size_t b = 0; b < kResonanceBands; ++b) {
    // If several bands hold bin 64, the last of them is taken.
    if (r->bands[b].first <= 64 && 64 <= r->bands[b].last) band_of_tone = b;
  }
  EXPECT_EQ(last[band_of_tone], largest);
  for (float v : last) EXPECT_GE(v, 0.0f);
}

}  // namespace
}  // namespace brovane::resonance_modes_test
