// The drums measured on rendered hits: pitch sweeps and settling, tone decay, pan law,
// the clap's bursts, retriggering, the output stage.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "tests/devices/drums/drums_fixture.hpp"
#include "tests/support/simd_paths.hpp"

namespace brovane {
namespace {

using namespace drums_test;

TEST(DrumsSound, KickSweepFollowsItsCurveAndTuning) {
  for (double tune : {0.0, 12.0}) {
    auto d = make_kit({{"tune_st", tune}, {"drive", 0.0}});
    tone_only(*d);
    const Out o = play(*d, 24000, {hit(0, 36)});
    const double t = 0.15;
    const double want = (48.0 + 102.0 * std::exp(-t / 0.045)) * std::exp2(tune / 12.0);
    // Two periods centred near 150 ms.
    const auto from = static_cast<std::size_t>((t - 1.0 / want) * kRate);
    EXPECT_NEAR(crossing_hz(o.left, from, 2, kRate) / want, 1.0, 0.02) << tune;
  }
}

TEST(DrumsSound, TunedDrumsSettleOnTheirEndFrequencies) {
  struct Case {
    std::uint8_t note;
    double end_hz;
    double settled_s;
  };
  for (const Case& c : {Case{41, 86, 0.5}, Case{45, 126, 0.45}, Case{48, 178, 0.4}, Case{38, 185, 0.25},
                        Case{56, 318, 0.2}}) {
    auto d = make_kit({{"drive", 0.0}, {"decay", 2.5}});
    tone_only(*d);
    const Out o = play(*d, static_cast<std::size_t>((c.settled_s + 0.1) * kRate), {hit(0, c.note)});
    EXPECT_NEAR(crossing_hz(o.left, static_cast<std::size_t>(c.settled_s * kRate), 6, kRate) / c.end_hz, 1.0, 0.01)
        << int(c.note);
  }
}

TEST(DrumsSound, ToneTailDecayRateAndPan) {
  // The low tom's tone falls 8.69 / (decay x 0.3) dB per second at low level.
  for (double decay : {0.5, 1.0, 2.0}) {
    auto d = make_kit({{"decay", decay}, {"drive", 0.0}, {"toms_db", -24.0}});
    tone_only(*d);
    const Out o = play(*d, 48000, {hit(0, 41)});
    const double a = rms(o.left, 9600, 12000), b = rms(o.left, 14400, 16800);
    const double rate = 20.0 * std::log10(a / b) / 0.1;
    EXPECT_NEAR(rate, 8.6859 / (decay * 0.3), 0.05 * 8.6859 / (decay * 0.3)) << decay;
  }
  // Pan 0.3 (before the kit's saturation): the low tom is 2.69 dB louder on the right.
  auto d = make_kit({});
  std::vector<float> l(12000), r(12000);
  drums_trigger(*d, 6, 127);
  render_drum_voices(*d, l.data(), r.data(), l.size());
  EXPECT_NEAR(20.0 * std::log10(rms(r, 0, 12000) / rms(l, 0, 12000)), 2.69, 0.005);
}

TEST(DrumsSound, ClapBurstsDoNotFollowTheDecay) {
  auto a = make_kit({{"decay", 1.0}});
  auto b = make_kit({{"decay", 2.5}});
  const Out x = play(*a, 3 * 528, {hit(0, 39)});
  const Out y = play(*b, 3 * 528, {hit(0, 39)});
  EXPECT_EQ(x.left, y.left);
  for (std::size_t burst = 0; burst < 3; ++burst) {
    const std::size_t s = burst * 528;
    EXPECT_GT(rms(x.left, s, s + 132), 2.0 * rms(x.left, s + 396, s + 528)) << burst;  // each ramp falls
  }
  EXPECT_GT(rms(x.left, 528, 660), 2.0 * rms(x.left, 396, 528));  // and starts again
}

TEST(DrumsSound, RetriggerRampsFromTheOldOutput) {
  // The voices before the output stage: a second kick equals a fresh kick plus a
  // 96-sample ramp from the old voice's last output to 0.
  auto twice = make_kit({});
  tone_only(*twice);
  auto fresh = make_kit({});
  tone_only(*fresh);
  std::vector<float> l(4000), r(4000), fl(200), fr(200);
  drums_trigger(*twice, 0, 127);
  render_drum_voices(*twice, l.data(), r.data(), 1000);
  const float last = twice->voices[0].last;
  drums_trigger(*twice, 0, 127);
  std::vector<float> l2(200), r2(200);
  render_drum_voices(*twice, l2.data(), r2.data(), 200);
  drums_trigger(*fresh, 0, 127);
  render_drum_voices(*fresh, fl.data(), fr.data(), 200);
  for (std::size_t i = 0; i < 200; ++i) {
    const float ramp = i < 96 ? static_cast<float>(96 - i) * last / 96.0f : 0.0f;
    EXPECT_NEAR(l2[i], fl[i] + ramp, 1e-6f) << i;
  }
}

TEST(DrumsSound, OutputStage) {
  struct Case {
    double drive;
    float small_gain;  // x gain, for small signals
  };
  for (const Case& c : {Case{0.0, 0.964f}, Case{0.15, 1.265f}, Case{1.0, 3.840f}}) {
    auto d = make_kit({{"drive", c.drive}, {"gain_db", -6.0}});
    const float gain = std::pow(10.0f, -6.0f / 20.0f);
    float l[2] = {1.0f, 1e-4f}, r[2] = {1.0f, 1e-4f};
    drums_output_stage(*d, l, r, 2);
    EXPECT_NEAR(l[0], 0.8f * gain, 1e-6f) << c.drive;
    EXPECT_NEAR(l[1] / 1e-4f / gain, c.small_gain, 0.001f) << c.drive;
  }
  // The vector pass against its scalar twin, with a tail shorter than a vector: loud
  // ramps, and quiet ones (signed zeros among them) whose vectors all stay on the
  // polynomial side of the saturation.
  auto d = make_kit({{"drive", 0.6}});
  for (SimdPath path : testing::simd_paths(SimdPath::Sse2, SimdPath::Avx2)) {
    SCOPED_TRACE(simd_path_name(path));
    const testing::SimdPathScope scope(path);
    for (const float scale : {1.0f, 0.01f}) {
      std::vector<float> l(23), r(23);
      for (std::size_t i = 0; i < l.size(); ++i) {
        l[i] = (0.13f * static_cast<float>(i) - 1.3f) * scale;
        r[i] = (-0.07f * static_cast<float>(i * i) + 2.0f) * scale;
      }
      if (scale < 1.0f) l[3] = -0.0f;
      std::vector<float> ls = l, rs = r;
      drums_output_stage(*d, l.data(), r.data(), l.size());
      drums_output_stage_scalar(*d, ls.data(), rs.data(), ls.size());
      EXPECT_EQ(std::memcmp(l.data(), ls.data(), l.size() * 4), 0) << scale;
      EXPECT_EQ(std::memcmp(r.data(), rs.data(), r.size() * 4), 0) << scale;
    }
  }
}

}  // namespace
}  // namespace brovane
