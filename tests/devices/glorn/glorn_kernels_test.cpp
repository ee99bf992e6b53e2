// The voice's building blocks: each vector kernel against its scalar twin, the
// half-band decimators' response and delay, the saturator, the band-limited waves'
// width limits and the ladder curve.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/devices/glorn/fx/glorn_fx.hpp"
#include "engine/devices/glorn/voice/glorn_voice.hpp"
#include "engine/devices/glorn/voice/ladder_response.hpp"
#include "tests/devices/device_signals.hpp"
#include "tests/support/simd_paths.hpp"

namespace brovane {
namespace {

TEST(GlornKernels, VectorFormsMatchTheirScalarTwins) {
  GlornSmoothers a, b;
  for (std::size_t i = 0; i < kGlornSmoothed; ++i) {
    a.target[i] = b.target[i] = std::sin(static_cast<float>(i) * 1.7f) * 3.0f;
    a.s1[i] = b.s1[i] = static_cast<float>(i) * 0.1f - 0.7f;
  }
  for (int k = 0; k < 300; ++k) {
    glorn_smooth(a, 0.0069f);
    glorn_smooth_scalar(b, 0.0069f);
  }
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);

  for (float base : {-30.0f, -3.3f, 0.0f, 0.7f, 11.9f}) {
    const float x[4] = {base, base + 0.25f, base - 1.0f / 3.0f, base * 0.5f};
    float v[4], s[4];
    glorn_exp2x4(x, v);
    glorn_exp2x4_scalar(x, s);
    EXPECT_EQ(std::memcmp(v, s, sizeof v), 0);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(v[i] / std::exp2(static_cast<double>(x[i])), 1.0, 1e-6);
  }

  // Ladder coefficients: the rational tangent rounds to the library's in single precision.
  {
    const float fc[4] = {8.0f, 261.6f, 7777.0f, 86000.0f};
    LadderRun v;
    glorn_ladder_run(fc, 4, 192000.0f, v);
    for (int j = 0; j < 4; ++j) {
      const double g = static_cast<float>(std::tan(M_PI * std::min(fc[j] / 192000.0, 0.49)));
      EXPECT_EQ(v.G[j], g * (1.0 / (1.0 + g))) << fc[j];
    }
  }
  for (double x = 0.000001; x < 0.49; x *= 1.01) {
    const float fc[1] = {static_cast<float>(x * 192000.0)};
    LadderRun v;
    glorn_ladder_run_scalar(fc, 1, 192000.0f, v);
    const double x_used = static_cast<double>(fc[0]) / 192000.0;
    const double g = std::tan(M_PI * std::max(x_used, 0.000001));
    ASSERT_NEAR(v.G[0] / (g / (1.0 + g)), 1.0, 2e-7) << x;
  }

  HalfBandDecimator hv = design_halfband(), hs = design_halfband();
  const std::vector<float> in = device_test::noise(2000, 0.8, 5);
  for (std::size_t i = 0; i + 1 < in.size(); i += 2) {
    const float v = halfband_decimate(hv, in[i], in[i + 1]);
    const float s = halfband_decimate_scalar(hs, in[i], in[i + 1]);
    ASSERT_EQ(std::memcmp(&v, &s, sizeof v), 0) << i;
  }
}

// The passes over a run of steps against their scalar twins on every vector path, over
// runs of odd lengths (the tails) and across run boundaries (the decimators' history).
TEST(GlornKernels, RunPassesMatchTheirScalarTwins) {
  const std::vector<float> noise = device_test::noise(4 * kGlornRun, 1.0, 11);
  for (SimdPath path : testing::simd_paths(SimdPath::Scalar)) {
    testing::SimdPathScope scope(path);
    for (std::size_t n : {std::size_t{1}, std::size_t{7}, std::size_t{13}, std::size_t{61}, kGlornRun}) {
      // Exponents from far below the floor to past the ceiling, and the clamp's NaN.
      float x[kGlornRun], cv[kGlornRun], cs[kGlornRun];
      for (std::size_t i = 0; i < n; ++i) x[i] = noise[i] * 12.0f + 3.0f;
      if (n > 5) x[5] = std::nanf("");
      glorn_cutoffs(x, n, 86400.0f, cv);
      glorn_cutoffs_scalar(x, n, 86400.0f, cs);
      ASSERT_EQ(std::memcmp(cv, cs, n * sizeof(float)), 0) << simd_path_name(path) << " " << n;

      LadderRun lv, ls;
      std::memset(&lv, 0, sizeof lv);
      std::memset(&ls, 0, sizeof ls);
      for (std::size_t i = 0; i < n; ++i) x[i] = std::fabs(noise[i]) * 120000.0f;  // past 0.49 of the rate too
      glorn_ladder_run(x, n, 192000.0f, lv);
      glorn_ladder_run_scalar(x, n, 192000.0f, ls);
      ASSERT_EQ(std::memcmp(&lv, &ls, sizeof lv), 0) << simd_path_name(path) << " " << n;

      // Held cutoffs (repeated from the last step) in stretches that start inside and at
      // the edges of the vector groups: each step as computed on its own.
      for (std::size_t i = 0; i < n; ++i) x[i] = 300.0f + 900.0f * static_cast<float>((i + 3) / 6);
      glorn_ladder_run(x, n, 192000.0f, lv);
      glorn_ladder_run_scalar(x, n, 192000.0f, ls);
      ASSERT_EQ(std::memcmp(&lv, &ls, sizeof lv), 0) << simd_path_name(path) << " " << n;
      for (std::size_t i = 0; i < n; ++i) {
        LadderRun one;
        glorn_ladder_run_scalar(x + i, 1, 192000.0f, one);
        const double got[8] = {lv.G[i], lv.H[i], lv.g3h[i], lv.g2h[i], lv.gh[i], lv.g2[i], lv.g3[i], lv.g4[i]};
        const double want[8] = {one.G[0], one.H[0], one.g3h[0], one.g2h[0], one.gh[0], one.g2[0], one.g3[0], one.g4[0]};
        ASSERT_EQ(std::memcmp(got, want, sizeof got), 0) << simd_path_name(path) << " " << n << " step " << i;
      }
    }
    for (std::size_t frames : {std::size_t{1}, std::size_t{3}, std::size_t{5}, kGlornRun / 4}) {
      // Frames without output drive, with a little and with the saturator past its knee.
      GlornAmpFrame f[kGlornRun / 4];
      for (std::size_t i = 0; i < frames; ++i) {
        const float o = i % 3 == 0 ? 0.0f : (i % 3 == 1 ? 0.2f : 1.0f);
        f[i] = {0.7f + 0.01f * static_cast<float>(i), 1.3f, o, 1.0f + 7.0f * o * o, 1.0f / std::pow(1.0f + 7.0f * o * o, 0.6f),
                std::min(8.0f * o, 1.0f)};
      }
      float y[kGlornRun], amp[kGlornRun], qv[kGlornRun], qs[kGlornRun];
      for (std::size_t i = 0; i < 4 * frames; ++i) {
        y[i] = noise[i] * 2.0f;
        amp[i] = std::fabs(noise[i + 1]);
      }
      glorn_amp_run(y, amp, f, frames, qv);
      glorn_amp_run_scalar(y, amp, f, frames, qs);
      ASSERT_EQ(std::memcmp(qv, qs, 4 * frames * sizeof(float)), 0) << simd_path_name(path) << " " << frames;
    }
    // Decimators fed runs of uneven sizes, against the sample-pair form.
    HalfBandDecimator dv = design_halfband(), ds = design_halfband(), dp = design_halfband();
    std::size_t at = 0;
    for (std::size_t pairs : {std::size_t{1}, std::size_t{7}, kGlornRun, std::size_t{3}, std::size_t{61}, std::size_t{9}}) {
      std::vector<float> ov(pairs), os(pairs);
      const float* in = noise.data() + at;
      halfband_decimate_run(dv, in, pairs, ov.data());
      halfband_decimate_run_scalar(ds, in, pairs, os.data());
      ASSERT_EQ(std::memcmp(ov.data(), os.data(), pairs * sizeof(float)), 0) << simd_path_name(path) << " " << pairs;
      for (std::size_t m = 0; m < pairs; ++m) {
        const float one = halfband_decimate(dp, in[2 * m], in[2 * m + 1]);
        ASSERT_EQ(std::memcmp(&one, &ov[m], sizeof one), 0) << m;
      }
      at = (at + 2 * pairs) % (2 * kGlornRun);
    }
  }
}

// The mixer's sources, the ladder's input gains and the output ceiling against their
// scalar twins on every vector path: every wave description, phases on and next to the
// band-limiting windows, osc 3 and the sub silent and heard, the sub as sine and square,
// frames with and without feedback, and outputs past the ceiling's knee.
TEST(GlornKernels, SourcesGainsAndOutputMatchTheirScalarTwins) {
  const WaveMix mixes[] = {{1.0f, 0.0f, 0.0f, 0.5f}, {0.5f, 0.5f, 0.0f, 0.5f}, {0.0f, 1.0f, 0.0f, 0.5f},
                           {0.0f, 0.0f, 1.0f, 0.06f}, {0.0f, 0.0f, 1.0f, 0.97f}, {0.3f, 0.7f, 0.0f, 0.5f},
                           {0.0f, 0.4f, 0.6f, 0.5f}, {0.0f, 0.0f, 0.0f, 0.5f}};
  const float incs[] = {0.0007f, 0.02f, 0.3f, 0.45f};
  constexpr std::size_t kFrames = kGlornRun / 4;
  const std::vector<float> noise = device_test::noise(8 * kGlornRun, 1.0, 23);
  GlornSourceFrame frames[kFrames];
  GlornSourceSteps steps;
  for (std::size_t i = 0; i < kFrames; ++i) {
    const std::size_t n = std::size(mixes);
    frames[i] = {incs[i % 4], incs[(i + 1) % 4], incs[(i + 2) % 4], incs[(i + 3) % 4],
                 mixes[i % n], mixes[(i + 3) % n], mixes[(i + 5) % n],
                 {0.8f, 0.6f, i % 3 == 0 ? 0.0f : 0.5f, i % 4 == 1 ? 0.0f : 0.7f, 0.2f},
                 1.0f + static_cast<float>(i % 5), i % 2 == 0};
    for (std::size_t j = 0; j < 4; ++j) {
      const std::size_t t = 4 * i + j;
      // Every fourth step just inside a window's edge, every fourth at its far side.
      const float dt = frames[i].inc1, edge = j == 0 ? 0.5f * dt : (j == 1 ? 1.0f - 0.5f * dt : 0.0f);
      const float random = std::fabs(noise[t]);
      steps.a1[t] = j < 2 ? edge : random - std::floor(random);
      steps.a2[t] = j == 2 ? 0.0f : std::fabs(noise[t + kGlornRun]) * 0.999f;
      steps.a3[t] = std::fabs(noise[t + 2 * kGlornRun]) * 0.999f;
      steps.sub[t] = std::fabs(noise[t + 3 * kGlornRun]) * 0.999f;
      steps.sync2[t] = j == 3 ? noise[t + 4 * kGlornRun] : 0.0f;
      steps.noise[t] = noise[t + 5 * kGlornRun];
    }
  }
  // A held sound repeats its frames: runs of two and three alike, and neighbours that
  // differ only in the feedback switch or in one level.
  GlornSourceFrame held[kFrames];
  for (std::size_t i = 0; i < kFrames; ++i) {
    held[i] = frames[(i / 2 + i / 6) % kFrames];
    if (i % 8 == 7) held[i].feedback = !held[i - 1].feedback;
    if (i % 8 == 3) held[i].level[4] = 0.0f;
  }
  for (SimdPath path : testing::simd_paths(SimdPath::Scalar)) {
    testing::SimdPathScope scope(path);
    for (const GlornSourceFrame* run : {frames, held}) {
      for (bool sub_sine : {false, true}) {
        for (std::size_t count : {std::size_t{1}, std::size_t{5}, kFrames}) {
          float in_v[kGlornRun] = {}, in_s[kGlornRun] = {}, dr_v[kGlornRun] = {}, dr_s[kGlornRun] = {};
          glorn_sources_run(run, steps, count, sub_sine, in_v, dr_v);
          glorn_sources_run_scalar(run, steps, count, sub_sine, in_s, dr_s);
          const bool repeats = run == held;
          ASSERT_EQ(std::memcmp(in_v, in_s, sizeof in_v), 0)
              << simd_path_name(path) << " " << count << " " << sub_sine << " " << repeats;
          ASSERT_EQ(std::memcmp(dr_v, dr_s, sizeof dr_v), 0)
              << simd_path_name(path) << " " << count << " " << sub_sine << " " << repeats;
        }
      }
    }

    LadderRun coefs;
    const float fc[4] = {30.0f, 900.0f, 15000.0f, 80000.0f};
    float cut[kGlornRun], k[kFrames], comp[kFrames];
    for (std::size_t i = 0; i < kGlornRun; ++i) cut[i] = fc[i % 4] * (1.0f + 0.01f * static_cast<float>(i));
    for (std::size_t i = 0; i < kFrames; ++i) {
      k[i] = 4.5f * static_cast<float>(i) / static_cast<float>(kFrames - 1);
      comp[i] = 1.0f + 0.3f * k[i];
    }
    glorn_ladder_run_scalar(cut, kGlornRun, 192000.0f, coefs);
    LadderGains gv, gs;
    glorn_ladder_gains(coefs, k, comp, kFrames, gv);
    glorn_ladder_gains_scalar(coefs, k, comp, kFrames, gs);
    ASSERT_EQ(std::memcmp(&gv, &gs, sizeof gv), 0) << simd_path_name(path);

    for (std::size_t n : {std::size_t{1}, std::size_t{6}, kFrames}) {
      float l[kFrames], r[kFrames], gain[kFrames], lv[kFrames], rv[kFrames], ls[kFrames], rs[kFrames];
      for (std::size_t i = 0; i < n; ++i) {
        l[i] = noise[i] * (i % 8 < 4 ? 0.3f : 3.0f);
        r[i] = noise[i + kFrames] * 0.5f;
        gain[i] = 0.25f + 0.1f * static_cast<float>(i % 13);
      }
      // Two lines, and one line for both sides (a run without effects), with groups of
      // frames all under the ceiling's knee and groups past it.
      for (const float* right_line : {static_cast<const float*>(r), static_cast<const float*>(l)}) {
        const float pv = glorn_output_run(l, right_line, gain, n, 0.01f, lv, rv);
        const float ps = glorn_output_run_scalar(l, right_line, gain, n, 0.01f, ls, rs);
        const bool mono = right_line == l;
        ASSERT_EQ(std::memcmp(lv, ls, n * sizeof(float)), 0) << simd_path_name(path) << " " << n << " " << mono;
        ASSERT_EQ(std::memcmp(rv, rs, n * sizeof(float)), 0) << simd_path_name(path) << " " << n << " " << mono;
        ASSERT_EQ(pv, ps) << simd_path_name(path) << " " << n << " " << mono;
      }
    }
  }
}

// The noise generator's jump against its steps taken one by one, and a whole period
// (2^32 - 1 steps) and two bring every state back.
TEST(GlornKernels, NoiseGeneratorJumpsAsItSteps) {
  for (std::uint32_t seed : {0xC0FFEFu, 1u, 0x80000000u, 0xFFFFFFFFu}) {
    std::uint32_t x = seed;
    std::uint64_t taken = 0;
    for (std::uint64_t n : {0u, 1u, 2u, 31u, 1000u, 65537u}) {
      for (; taken < n; ++taken) glorn_xorshift(x);
      ASSERT_EQ(glorn_xorshift_jump(seed, n), x) << seed << " " << n;
    }
    EXPECT_EQ(glorn_xorshift_jump(seed, 0xFFFFFFFFull), seed);
    EXPECT_EQ(glorn_xorshift_jump(seed, 2 * 0xFFFFFFFFull), seed);
    EXPECT_EQ(glorn_xorshift_jump(seed, 0xFFFFFFFFull + 1000u), glorn_xorshift_jump(seed, 1000u));
  }
}

// Four envelope steps at once against four single steps, through attack, decay and a
// sustain long enough to settle on a level the step no longer moves, then the release.
TEST(GlornKernels, EnvelopeStepsOfFourMatchSingleSteps) {
  for (float sustain : {0.0f, 0.25f, 0.7f, 1.0f}) {
    GlornEnvelope four, one;
    for (GlornEnvelope* e : {&four, &one}) {
      glorn_envelope_times(*e, 5.0f, 40.0f, 30.0f, 192000.0f);
      e->sustain = sustain;
      glorn_envelope_start(*e);
    }
    for (std::size_t frame = 0; frame < 12000; ++frame) {
      if (frame == 10000) {
        glorn_envelope_release(four);
        glorn_envelope_release(one);
      }
      float levels[4], singles[4];
      glorn_envelope_steps4(four, levels);
      for (float& level : singles) {
        glorn_envelope_step(one);
        level = one.level;
      }
      ASSERT_EQ(std::memcmp(levels, singles, sizeof levels), 0) << sustain << " " << frame;
      ASSERT_EQ(four.stage, one.stage) << sustain << " " << frame;
    }
  }
}

// The tape's wow and the spring's all-pass against their scalar twins on every vector path;
// the wow is the library's double sine rounded to float along the wow's own phases.
TEST(GlornKernels, EffectKernelsMatchTheirScalarTwins) {
  std::vector<double> phase = {0.0, 0.25, 0.5, 0.75, 1.0, 1e-300, 0.5 - 1e-16, 0.9999999999};
  for (double p = 0.0; phase.size() < 200000;) {
    p += 0.55 / 48000.0 * 37.0;
    if (p > 1.0) p -= 1.0;
    phase.push_back(p);
  }
  std::vector<float> want(phase.size());
  for (std::size_t i = 0; i < phase.size(); ++i) want[i] = static_cast<float>(std::sin(2.0 * M_PI * phase[i]));
  const std::vector<float> noise = device_test::noise(512, 1.0, 31);
  for (SimdPath path : testing::simd_paths(SimdPath::Scalar)) {
    testing::SimdPathScope scope(path);
    std::vector<float> got(phase.size()), twin(phase.size());
    tape_wow_run(phase.data(), phase.size(), got.data());
    tape_wow_run_scalar(phase.data(), phase.size(), twin.data());
    ASSERT_EQ(std::memcmp(got.data(), twin.data(), got.size() * 4), 0) << simd_path_name(path);
    for (std::size_t i = 0; i < phase.size(); ++i) {
      ASSERT_EQ(got[i], want[i]) << simd_path_name(path) << " " << phase[i];
    }
    for (std::size_t n : {std::size_t{1}, std::size_t{7}, std::size_t{9}, std::size_t{64}}) {
      std::vector<float> lv(noise.begin(), noise.begin() + 64), ls = lv;
      std::vector<float> xv(noise.begin() + 64, noise.begin() + 128), xs = xv;
      spring_allpass_run(lv.data(), xv.data(), n);
      spring_allpass_run_scalar(ls.data(), xs.data(), n);
      ASSERT_EQ(std::memcmp(lv.data(), ls.data(), 64 * 4), 0) << simd_path_name(path) << " " << n;
      ASSERT_EQ(std::memcmp(xv.data(), xs.data(), 64 * 4), 0) << simd_path_name(path) << " " << n;
    }
  }
}

TEST(GlornKernels, DecimatorsPassBandStopBandAndDelay) {
  // The two stages in cascade, as the voice runs them, with a unit impulse at the last
  // oversampled step of frame 0: the peak comes out 24 frames late (96 steps).
  HalfBandDecimator d1 = design_halfband(), d2 = design_halfband();
  std::vector<float> out(64);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const float q3 = i == 0 ? 1.0f : 0.0f;
    const float a = halfband_decimate(d1, 0.0f, 0.0f);
    const float b = halfband_decimate(d1, 0.0f, q3);
    out[i] = halfband_decimate(d2, a, b);
  }
  std::size_t at = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (std::fabs(out[i]) > std::fabs(out[at])) at = i;
  }
  EXPECT_EQ(at, 24u);
  // One stage: unity at DC, flat to a fifth of its input rate, deep above 0.3.
  const HalfBandDecimator d = design_halfband();
  std::vector<float> h(65, 0.0f);
  h[32] = 0.5f;
  for (std::size_t k = 0; k < 16; ++k) h[32 + 2 * k + 1] = h[32 - 2 * k - 1] = d.coefs[k];
  EXPECT_NEAR(device_test::response_at(h, 0.0, 1.0, 0, 65), 1.0, 1e-5);
  EXPECT_NEAR(20.0 * std::log10(device_test::response_at(h, 0.2, 1.0, 0, 65)), 0.0, 0.01);
  EXPECT_LT(20.0 * std::log10(device_test::response_at(h, 0.3, 1.0, 0, 65)), -80.0);
}

TEST(GlornKernels, SaturatorAndWaveLimits) {
  EXPECT_EQ(pade_tanh(5.0f), 1.0f);
  EXPECT_EQ(pade_tanh(-5.0f), -1.0f);
  EXPECT_FLOAT_EQ(pade_tanh(1.0f), 28.0f / 36.0f);
  for (float x = -4.9f; x < 4.9f; x += 0.01f) ASSERT_LE(std::fabs(pade_tanh(x)), 1.0f);
  // A pulse asked narrower than the band-limiting width keeps the width min(dt, 0.49):
  // its mean stays zero.
  for (float dt : {0.01f, 0.2f, 0.45f}) {
    for (float width : {0.0f, 0.97f, 1.0f}) {
      double sum = 0.0;
      const int steps = 20000;
      for (int i = 0; i < steps; ++i) {
        OscState o;
        o.phase = (static_cast<float>(i) + 0.5f) / steps;
        sum += glorn_osc_sample(o, dt, WaveMix{0.0f, 0.0f, 1.0f, width});
      }
      EXPECT_NEAR(sum / steps, 0.0, 0.02) << dt << " " << width;
    }
  }
}

TEST(GlornKernels, CeilingAndLfoShapes) {
  float last = 0.0f;
  for (float y = 0.0f; y < 20.0f; y += 0.001f) {
    const float c = glorn_soft_ceiling(y);
    if (y <= 0.708f) ASSERT_EQ(c, y);
    ASSERT_LE(c, 1.0f) << y;
    ASSERT_GE(c, last) << y;
    ASSERT_EQ(glorn_soft_ceiling(-y), -c);
    last = c;
  }
  // Each shape a quarter of the way through its cycle (and the random ones after a wrap).
  const float quarter[7] = {0.0f, 1.0f, -0.5f, 0.5f, 1.0f};
  for (std::size_t shape = 0; shape < 7; ++shape) {
    GlornLfo lfo{0.0, 7};
    for (int i = 0; i < 5; ++i) glorn_lfo_step(lfo, 0.25, shape);  // through one wrap
    const float held = lfo.rand_new, before = lfo.rand_old;
    EXPECT_NE(held, 0.0f);
    const float v = lfo.value;
    if (shape < 5) EXPECT_NEAR(v, quarter[shape], 1e-6f) << shape;
    if (shape == 5) EXPECT_EQ(v, held);
    if (shape == 6) EXPECT_NEAR(v, before + (held - before) * (0.5f - 0.5f * std::cos(3.14159265f * 0.25f)), 1e-6f);
  }
}

TEST(GlornKernels, LadderCurve) {
  const auto curve = ladder_response_curve(1000.0f, 192000.0f, 0.0f, 0.0f, 3);
  EXPECT_FLOAT_EQ(curve.front().hz, 20.0f);
  EXPECT_NEAR(curve.back().hz, 20000.0f, 0.01f);
  EXPECT_NEAR(ladder_response_db(1000.0, 1000.0, 192000.0, 0.0, 0.0, 3), 4.0 * -3.0103, 0.01);
  // Resonance 1: the pass band sits 14.8 dB down, lifted back by bass_comp.
  EXPECT_NEAR(ladder_response_db(20.0, 1000.0, 192000.0, 4.5, 0.0, 3), -14.8, 0.05);
  EXPECT_NEAR(ladder_response_db(20.0, 1000.0, 192000.0, 4.5, 1.0, 3), 0.0, 0.05);
  for (double r : {0.2, 0.6, 0.9}) {
    EXPECT_NEAR(ladder_response_db(50.0, 1000.0, 192000.0, 4.5 * r, 1.0, 3) -
                    ladder_response_db(50.0, 1000.0, 192000.0, 4.5 * r, 0.0, 3),
                20.0 * std::log10(1.0 + 4.5 * r), 1e-9);
  }
  for (const LadderPoint& p : curve) EXPECT_TRUE(std::isfinite(p.db));
}

}  // namespace
}  // namespace brovane
