// LFO shapes, the drawn steps with their smoothing, the per-voice step (fade-in, one
// random draw per chunk) and the editor's preview points.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "engine/devices/zarv/voice/lfo.hpp"
#include "engine/devices/zarv/voice/voice_random.hpp"

namespace brovane::zarv {
namespace lfo_test {

// All sixteen values differ, so reading a wrong step shows up as a wrong value. Shapes that are
// not drawn get the table too, since the calls take it for any shape.
constexpr std::array<float, 16> kRamp = {-1.0f, -0.8f, -0.6f, -0.4f, -0.2f, 0.0f, 0.2f, 0.4f,
                                         0.5f,  0.6f,  0.7f,  0.8f,  0.9f,  1.0f, 0.3f, -0.3f};

ZarvLfoSettings shaped(std::uint64_t shape, std::uint64_t steps = 16, float smooth = 0.0f) {
  ZarvLfoSettings s;
  s.shape = shape;
  s.steps = steps;
  s.smooth = smooth;
  return s;
}

TEST(ZarvLfoShape, EveryShapeAtTheQuarterPoints) {
  // Held and next are set by hand, which makes the two random shapes predictable without a
  // generator.
  ZarvLfo st;
  st.held = 0.4f;
  st.next = -0.6f;
  struct Case {
    std::uint64_t shape;
    std::array<float, 4> want;  // p = 0, 0.25, 0.5, 0.75
  } cases[] = {
      {kLfoSine, {0.0f, 1.0f, 0.0f, -1.0f}},
      {kLfoTriangle, {0.0f, 1.0f, 0.0f, -1.0f}},
      {kLfoSawUp, {-1.0f, -0.5f, 0.0f, 0.5f}},
      {kLfoSawDown, {1.0f, 0.5f, 0.0f, -0.5f}},
      {kLfoSquare, {1.0f, 1.0f, -1.0f, -1.0f}},
      {kLfoSampleHold, {0.4f, 0.4f, 0.4f, 0.4f}},
      // held + (next - held) * (3 - 2p) p^2: 0, 0.15625, 0.5, 0.84375 of the way
      {kLfoSmoothRandom, {0.4f, 0.24375f, -0.1f, -0.44375f}},
      {kLfoSteps, {-1.0f, -0.2f, 0.5f, 0.9f}},  // hard steps of kRamp: j = 0, 4, 8, 12
  };
  for (const Case& c : cases) {
    const ZarvLfoSettings s = shaped(c.shape);
    for (int q = 0; q < 4; ++q) {
      // Quarters are exact in binary, so the samples fall right on the edges: the square at 0.5
      // must already be low, and the steps at 0.25 must already read index 4.
      const float p = 0.25f * static_cast<float>(q);
      EXPECT_NEAR(lfo_shape_value(st, s, p, kRamp.data(), kRamp.size()), c.want[q], 1e-6f)
          << "shape " << c.shape << " p " << p;
    }
  }
}

// Smoothing is the share of a step, at its end, spent ramping to the next value. With 0.01, p =
// 0.4975 is 0.995 of the way through step 0, halfway along the ramp from 0.8 to -0.4, which gives
// 0.2. The last step ramps back to the first.
TEST(ZarvLfoShape, StepsSmoothingAndLimits) {
  const std::array<float, 2> two = {0.8f, -0.4f};
  ZarvLfo st;
  struct Case {
    const char* what;
    std::uint64_t steps;
    float smooth;
    // How many values the pointer offers, separate from the step setting, so that reading past the
    // end can be tested.
    std::size_t count;
    float p;
    float want;
  } cases[] = {
      {"2 hard steps: square, first half", 2, 0.0f, 2, 0.25f, 0.8f},
      {"2 hard steps: square, second half", 2, 0.0f, 2, 0.75f, -0.4f},
      {"2 smooth steps: triangle rising to s2", 2, 1.0f, 2, 0.25f, 0.2f},
      {"2 smooth steps: triangle at s2", 2, 1.0f, 2, 0.5f, -0.4f},
      {"2 smooth steps: triangle back towards s1", 2, 1.0f, 2, 0.75f, 0.2f},
      {"smooth 0.001 is still hard", 2, 0.001f, 2, 0.4999f, 0.8f},
      {"smooth 0.01: holds until the last 1% of the step", 2, 0.01f, 2, 0.49f, 0.8f},
      {"smooth 0.01: then ramps", 2, 0.01f, 2, 0.4975f, 0.2f},
      {"steps above 16 count as 16; p = 1 stays on the last step", 40, 0.0f, 16, 1.0f, -0.3f},
      {"steps below 2 count as 2", 0, 0.0f, 16, 0.75f, -0.8f},
      {"fewer values than steps: the count limits", 16, 0.0f, 2, 0.75f, -0.4f},
  };
  for (const Case& c : cases) {
    const float* values = c.count == 2 ? two.data() : kRamp.data();
    // The tolerance is wider than for the plain shapes because the 1% ramp is steep: it turns an
    // error in p into one about 240 times as large.
    EXPECT_NEAR(lfo_shape_value(st, shaped(kLfoSteps, c.steps, c.smooth), c.p, values, c.count), c.want, 1e-4f)
        << c.what;
  }
}

// At 0.1 Hz, twelve 10 ms chunks cover 0.012 of a cycle, so the square stays at 1 and the output
// is the fade gain itself.
TEST(ZarvLfoStep, FadeInIsLinearOverFadeMs) {
  for (const float fade : {0.0f, 0.5f, 100.0f}) {
    ZarvLfoSettings s = shaped(kLfoSquare);
    s.fade_ms = fade;
    ZarvLfo lfo;
    lfo_restart(lfo, s, 99u);
    for (int chunk = 1; chunk <= 12; ++chunk) {
      const float out = lfo_step(lfo, s, 0.1f, 10.0f, kRamp);
      // The fade is taken at the end of the chunk: with 100 ms the first chunk gives 0.1, not 0,
      // and the tenth reaches 1. A fade of 0.5 ms or less counts as none.
      const float want = fade > 0.5f ? std::min(static_cast<float>(chunk) * 10.0f / fade, 1.0f) : 1.0f;
      EXPECT_NEAR(out, want, 1e-5f) << "fade " << fade << " chunk " << chunk;
    }
  }
}

TEST(ZarvLfoStep, RandomValuesChangeOnlyAtWrapsAndOncePerChunk) {
  ZarvLfoSettings s = shaped(kLfoSampleHold);
  s.phase = 1.25f;  // wraps to 0.25
  ZarvLfo lfo;
  lfo_restart(lfo, s, 12345u);
  EXPECT_FLOAT_EQ(lfo.phase, 0.25f);
  // A second generator with the same seed replays the draws: restart takes held first, then next,
  // and later steps continue the same sequence.
  std::uint32_t rng = 12345u;
  float held = zarv_random(rng);
  float next = zarv_random(rng);
  EXPECT_EQ(lfo.held, held);
  EXPECT_EQ(lfo.next, next);

  // 1 Hz in 100 ms chunks from phase 0.25: the value changes on the eighth chunk.
  for (int chunk = 1; chunk <= 8; ++chunk) {
    const float out = lfo_step(lfo, s, 1.0f, 100.0f, kRamp);
    // The phase is 0.95 after seven chunks and 1.05 after eight. On the wrap next moves into held
    // before the output is read, so the new value sounds in that same chunk.
    if (chunk == 8) {
      held = next;
      next = zarv_random(rng);
    }
    EXPECT_EQ(out, held) << "chunk " << chunk;
  }
  // 1 kHz passes the cycle ten times per 10 ms chunk, yet draws one value per chunk.
  for (int chunk = 0; chunk < 4; ++chunk) {
    const float out = lfo_step(lfo, s, 1000.0f, 10.3f, kRamp);
    held = next;
    next = zarv_random(rng);
    EXPECT_EQ(out, held);
    // Each chunk advances 10.3 cycles, so taking off a single whole cycle would leave the phase
    // out of range.
    EXPECT_GE(lfo.phase, 0.0f);
    EXPECT_LT(lfo.phase, 1.0f);
  }
  // Smooth random is continuous across a wrap: it ends on next and starts from it as held.
  ZarvLfoSettings sr = shaped(kLfoSmoothRandom);
  ZarvLfo a;
  lfo_restart(a, sr, 777u);
  // At 1 Hz, 999 ms stops just short of the wrap and 2 ms more crosses it. Both outputs are
  // compared with held as it stands after the wrap, which is the next that the first call was
  // approaching.
  const float before = lfo_step(a, sr, 1.0f, 999.0f, kRamp);
  const float after = lfo_step(a, sr, 1.0f, 2.0f, kRamp);
  EXPECT_NEAR(before, a.held, 1e-4f);
  EXPECT_NEAR(after, a.held, 1e-4f);
}

// Two cycles over 240 points make 120 points a cycle, so point 60 is p = 0.5 and point 120 starts
// again at p = 0.
TEST(ZarvLfoPreview, TwoCyclesOverTheRectangle) {
  const ZarvLfoSettings saw = shaped(kLfoSawUp);
  EXPECT_EQ(kLfoPreviewPoints, 240);
  EXPECT_FLOAT_EQ(lfo_preview_value(0, saw, kRamp), -1.0f);
  EXPECT_FLOAT_EQ(lfo_preview_value(60, saw, kRamp), 0.0f);
  EXPECT_FLOAT_EQ(lfo_preview_value(120, saw, kRamp), -1.0f);  // the second cycle
  EXPECT_NEAR(lfo_preview_value(239, saw, kRamp), 2.0f * (478.0f / 240.0f - 1.0f) - 1.0f, 1e-5f);

  const ZarvLfoSettings sh = shaped(kLfoSampleHold);
  const struct {
    int i;
    float want;
  } holds[] = {{0, -1.0f}, {14, -1.0f}, {15, 0.522f}, {30, 0.044f}, {120, -1.0f}};
  // The held values change every 15 points and belong to the step within the cycle, so point 120
  // shows the first value again.
  for (const auto& h : holds) EXPECT_NEAR(lfo_preview_value(h.i, sh, kRamp), h.want, 1e-6f) << h.i;

  // Smooth random joins the same hashed values: at a step boundary it sits on v_j.
  const ZarvLfoSettings smooth = shaped(kLfoSmoothRandom);
  EXPECT_NEAR(lfo_preview_value(15, smooth, kRamp), 0.522f, 1e-6f);
  // Point 22 is 7/15 through its step, where the smooth curve has covered about 0.45 of the way;
  // the loose tolerance allows for the rounded half used here.
  EXPECT_NEAR(lfo_preview_value(22, smooth, kRamp), 0.522f + (0.044f - 0.522f) * 0.5f, 0.05f);

  const LfoPreviewPoint top = lfo_preview_point(30, shaped(kLfoSine), kRamp, 10.0f, 20.0f, 480.0f, 100.0f);
  // Point 30 of 240 lies an eighth of the way across: 10 + 480 / 8 = 70. The y axis points down,
  // so the peak has the smallest y.
  EXPECT_FLOAT_EQ(top.x, 70.0f);
  EXPECT_NEAR(top.y, 20.0f, 1e-4f);  // sine at p = 0.25 touches the top
}

}  // namespace lfo_test
}  // namespace brovane::zarv
