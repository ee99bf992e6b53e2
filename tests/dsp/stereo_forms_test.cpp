// The two-channel oversampler and cascades give each channel the bits of the one-channel
// helpers; the glide takes its target once it stalls; control runs follow the frame count.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/dsp/control_runs.hpp"
#include "engine/dsp/oversampler.hpp"
#include "engine/dsp/param_smoother.hpp"
#include "engine/dsp/stereo_biquad.hpp"
#include "engine/dsp/stereo_oversampler.hpp"

namespace brovane {
namespace {

// Runs the same signals through the multi-lane forms and the one-channel helpers and asks for
// equal floats, not near ones. Both sides must start from the same state and see the samples in
// the same order, since each output depends on the filter's history. This function supplies
// repeatable noise: the seed steps by wrapping 32-bit arithmetic, and its top 24 bits, which a
// float holds exactly, are divided by 2^23 and shifted to the range from -1 to just under 1. The
// glide and the control runs are also tested by themselves.
std::vector<float> seeded(std::size_t n, std::uint32_t seed) {
  std::vector<float> v(n);
  for (float& s : v) {
    seed = seed * 1664525u + 1013904223u;
    s = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
  }
  return v;
}

TEST(StereoOversampler, EachLaneMatchesTheOneChannelOversampler) {
  const std::vector<float> l = seeded(500, 1), r = seeded(500, 2);
  for (std::size_t factor : {0u, 1u, 2u, 3u, 4u, 9u}) {
    SCOPED_TRACE(factor);
    Oversampler ol, orr;
    StereoOversampler st;
    oversampler_set_rate(ol, 44100.0f, factor);
    oversampler_set_rate(orr, 44100.0f, factor);
    stereo_oversampler_set_rate(st, 44100.0f, factor);
    ASSERT_EQ(st.factor, ol.factor);
    // Below factor 2 each input still gives one output, so the buffer layout needs at least 1
    // here.
    const std::size_t f = ol.factor < 2 ? 1 : ol.factor;
    // The run forms over uneven runs, the per-sample forms checked on the same stream.
    std::vector<float> up(2 * f * 500), dl(500), dr(500);
    // Run lengths go 1, 2, 3 and so on, and would wrap to 1 after 37. Since 1 + ... + 31 = 496,
    // the last run asks for 32 and is cut to 4. Uneven runs show that the states carry over from
    // call to call.
    for (std::size_t at = 0, len = 1; at < 500; at += len, len = len % 37 + 1) {
      const std::size_t m = std::min(len, 500 - at);
      stereo_upsample_run(st, l.data() + at, r.data() + at, m, up.data() + 2 * f * at);
    }
    std::vector<float> shaped(up.size());
    for (std::size_t k = 0; k < up.size(); ++k) shaped[k] = std::tanh(up[k]);
    stereo_downsample_run(st, shaped.data(), 500, dl.data(), dr.data());
    for (std::size_t i = 0; i < 500; ++i) {
      for (std::size_t j = 0; j < f; ++j) {
        // Output is interleaved: left at 2 * (f * i + j) and right one after it, for input i and
        // phase j.
        ASSERT_EQ(up[2 * (f * i + j)], oversampler_up(ol, l[i], j != 0)) << i;
        ASSERT_EQ(up[2 * (f * i + j) + 1], oversampler_up(orr, r[i], j != 0)) << i;
        const float yl = oversampler_down(ol, std::tanh(up[2 * (f * i + j)]));
        const float yr = oversampler_down(orr, std::tanh(up[2 * (f * i + j) + 1]));
        // The run form keeps phase 0 of each group; the other phases are filtered only to advance
        // the states.
        if (j == 0) {
          ASSERT_EQ(dl[i], yl) << i;
          ASSERT_EQ(dr[i], yr) << i;
        }
      }
    }
    // The same setting again keeps the states.
    const float z = st.down.sections[0].z1[0];
    stereo_oversampler_set_rate(st, 44100.0f, factor);
    EXPECT_EQ(st.down.sections[0].z1[0], z);
  }
}

TEST(StereoCascade, EachLaneMatchesBiquadSections) {
  const BiquadCoeffs a = design_biquad(BiquadKind::Peak, 48000.0f, 900.0f, 1.4f, 5.0f);
  const BiquadCoeffs b = design_biquad(BiquadKind::HighShelf, 48000.0f, 5000.0f, 0.7f, -4.0f);
  StereoCascade<2> st;
  st.set(0, a);
  st.set(1, b);
  BiquadSection l0{a}, l1{b}, r0{a}, r1{b};
  const std::vector<float> l = seeded(300, 3), r = seeded(300, 4);
  for (std::size_t i = 0; i < l.size(); ++i) {
    const simd::f32x4 y = st.process(stereo_pair(l[i], r[i]));
    // Sections must be applied in the same order as in the cascade. Swapping them leaves the ideal
    // response alone but changes the rounding, and with it the bits.
    ASSERT_EQ(y[0], l1.process(l0.process(l[i])));
    ASSERT_EQ(y[1], r1.process(r0.process(r[i])));
  }
}

TEST(ParamSmoother, JumpsFirstThenGlidesToItsTargetExactly) {
  ParamSmoother s;
  // A time constant of 15 ms at 48 kHz is 720 samples, which gives a coefficient of about 0.00139.
  s.coefficient = 1.0f - std::exp(-1.0f / (0.015f * 48000.0f));
  // The first set takes the value at once, with no step needed; later sets only move the target.
  smoother_set(s, 0.7f);
  EXPECT_EQ(s.value, 0.7f);
  for (const float target : {0.0f, 1.0f, -6.0f, 0.0f}) {
    SCOPED_TRACE(target);
    smoother_set(s, target);
    smoother_step(s);
    EXPECT_NE(s.value, target);  // a glide, no jump
    int steps = 0;
    // An exponential approach in float can stall short of its target once the increments round
    // away, so the loop ends only if the smoother finally takes the target itself. The step cap
    // keeps a stalled glide from looping forever.
    while (s.value != target && steps < 1000000) {
      smoother_step(s);
      ++steps;
      ASSERT_NE(std::fpclassify(s.value), FP_SUBNORMAL);
    }
    EXPECT_EQ(s.value, target);
    EXPECT_LT(steps, 48000);  // well within a second
  }
  // Four lanes give the bits of four smoothers.
  ParamSmoother four[4] = {{0.0f, 1.0f, 0.01f, true}, {1.0f, 0.0f, 0.002f, true},
                           {-3.0f, 3.0f, 0.5f, true}, {2.0f, 2.0f, 0.1f, true}};
  Glide4 g;
  g.load(four);
  for (int i = 0; i < 40000; ++i) {
    const simd::f32x4 v = g.step();
    for (int k = 0; k < 4; ++k) ASSERT_EQ(v[k], smoother_step(four[k])) << i << " " << k;
  }
  // The slowest lane moves by 0.002 of the distance per step, a time constant of about 500 steps,
  // so 40000 steps are ample.
  EXPECT_TRUE(g.settled());
}

TEST(ControlRuns, RunsFollowTheFrameCount) {
  // Each list adds up to 100 frames, so the same run starts are expected however the frames are
  // cut into blocks.
  for (auto sizes : {std::vector<std::size_t>{100}, {1, 1, 40, 7, 51}, {32, 32, 36}}) {
    ControlRuns runs;
    std::vector<std::size_t> starts;
    std::size_t frame = 0;
    for (std::size_t n : sizes) {
      // The start handed to the run callback counts from the beginning of the block, so the
      // block's first frame has to be remembered.
      std::size_t base = frame;
      for_each_run(runs, n, [&] { starts.push_back(frame); },
                   [&](std::size_t start, std::size_t len) {
                     EXPECT_EQ(base + start, frame);
                     EXPECT_LE(len, kControlRun);
                     frame += len;
                   });
    }
    // The first callback fires only on multiples of 32. With blocks 1, 1, 40 the third is split
    // after 30 frames, at frame 32, and the run left open at its end goes on in the next block.
    EXPECT_EQ(starts, (std::vector<std::size_t>{0, 32, 64, 96}));
  }
  // A plain difference test would be false for NaN; here NaN has to count as a change.
  EXPECT_TRUE(moved(1.0f, std::nanf(""), 0.01f));
  EXPECT_FALSE(moved(1.0f, 1.005f, 0.01f));
  EXPECT_TRUE(moved(1.0f, 1.02f, 0.01f));
}

}  // namespace
}  // namespace brovane
