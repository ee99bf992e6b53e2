// The chorus's running state and real-time behaviour: block sizes, silence under feedback,
// non-finite input, reset, meters, its vector passes against their scalar twins, the
// registry's processor and no allocation on the audio path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "engine/devices/modulation/chorus/chorus_kernels.hpp"
#include "engine/devices/modulation/chorus/chorus_processor.hpp"
#include "tests/devices/chorus/chorus_fixture.hpp"
#include "tests/devices/processor_checks.hpp"

namespace brovane {
namespace {

using namespace chorus_test;

const ParamMap kFlanging{{"rate_hz", 2.5}, {"depth_ms", 6.0}, {"delay_ms", 3.0},
                         {"feedback", 0.9}, {"mix", 0.7}};

// One 12000-frame block is the reference, and the same input cut in other ways must give equal
// samples, not merely close ones. The phase, the write position and the left delay line are
// compared too, since a difference there might only be heard later.
TEST(ChorusState, ResultDoesNotDependOnBlockSize) {
  const Stereo in(noise(12000, 0.5, 5), noise(12000, 0.5, 6));
  for (const ParamMap& p : {ParamMap{}, kFlanging}) {
    Chorus whole = make_chorus(p, 44100.0f);
    Stereo ref = in;
    run_blocks(whole, ref, {12000});
    // The last list mixes single frames, odd lengths and an empty block, which must leave phase
    // and write position where they were.
    for (auto sizes : {std::initializer_list<std::size_t>{1}, {7}, {256}, {1, 7, 256, 3, 129, 0, 64}}) {
      Chorus c = make_chorus(p, 44100.0f);
      Stereo out = in;
      run_blocks(c, out, sizes);
      EXPECT_EQ(out.l, ref.l);
      EXPECT_EQ(out.r, ref.r);
      EXPECT_EQ(c.phase, whole.phase);
      EXPECT_EQ(c.write_pos, whole.write_pos);
      EXPECT_EQ(c.delay_left, whole.delay_left);
    }
  }
}

bool all_zero(const std::vector<float>& v) {
  return std::all_of(v.begin(), v.end(), [](float x) { return x == 0.0f; });
}

// With feedback 0.9 an echo only shrinks by a tenth on each pass, so without a cut-off the delay
// lines would creep through the subnormal range. The lines themselves must end at zero, not just
// the output.
TEST(ChorusState, SilenceUnderFeedbackEndsInExactZeros) {
  Chorus c = make_chorus(kFlanging);
  Stereo loud(noise(48000, 0.8, 7), noise(48000, 0.8, 8));
  run(c, loud);
  // The delay is at most 3 + 6 = 9 ms, so 60 s holds over 6600 passes round the loop. About 830
  // passes at 0.9 already take full scale below 1e-38, which leaves ample time.
  Stereo silence(std::vector<float>(60 * 48000, 0.0f));
  run(c, silence);
  EXPECT_FALSE(any_subnormal(silence.l));
  EXPECT_FALSE(any_subnormal(silence.r));
  EXPECT_EQ(silence.l.back(), 0.0f);
  EXPECT_TRUE(all_zero(c.delay_left));
  EXPECT_TRUE(all_zero(c.delay_right));
}

TEST(ChorusState, NonFiniteInputDoesNotStay) {
  for (const float bad : {std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity()}) {
    SCOPED_TRACE(bad);
    Chorus c = make_chorus(kFlanging);
    Stereo s(noise(2048, 0.5, 9), noise(2048, 0.5, 10));
    // One bad sample in the left input would circulate in the feedback loop if it were written to
    // the delay line. It falls in the first of eight 256-frame blocks, and the output of this run
    // is not checked; the next run has to be finite from its first frame.
    s.l[100] = bad;
    run(c, s);
    Stereo next(noise(4800, 0.5, 11), noise(4800, 0.5, 12));
    run(c, next);
    for (std::size_t i = 0; i < next.size(); ++i) {
      ASSERT_TRUE(std::isfinite(next.l[i]) && std::isfinite(next.r[i])) << i;
    }
  }
}

TEST(ChorusState, ResetAndMeters) {
  Chorus c = make_chorus({{"rate_hz", 1.0}, {"feedback", 0.5}});
  Stereo s(noise(4800, 0.5, 13), noise(4800, 0.25, 14));
  run(c, s);
  // Levels: the phase after the block (4800 frames at 1 Hz), the block's peak.
  EXPECT_NEAR(c.meter.tap->level(0), 0.1f, 1e-5f);
  // The last block covers frames 4544 to 4799, and this window is its final 192 frames. The
  // block's peak can therefore be higher than the window's but not lower, which is why the check
  // is a lower bound.
  const double last_peak =
      std::max(peak(s.l, 4800 - 256 + 64, 4800), peak(s.r, 4800 - 256 + 64, 4800));
  EXPECT_GE(c.meter.tap->level(1), static_cast<float>(last_peak));
  const float phase = c.phase;
  const std::uint64_t pos = c.write_pos;
  // This reset empties the delay lines but keeps the phase and write position, unlike the
  // processor's reset tested below.
  chorus_reset(c);
  EXPECT_TRUE(all_zero(c.delay_left));
  EXPECT_TRUE(all_zero(c.delay_right));
  EXPECT_EQ(c.phase, phase);
  EXPECT_EQ(c.write_pos, pos);
  // The processor's reset gives what a fresh processor gives.
  ChorusProcessor used, fresh;
  for (ChorusProcessor* p : {&used, &fresh}) {
    p->prepare(48000.0f, 512);
    p->set_params(kFlanging);
  }
  std::vector<float> l = noise(3000, 0.5, 30), r = noise(3000, 0.5, 31);
  // After 3000 frames at 2.5 Hz the phase stands near 0.156. Had the processor's reset kept it,
  // the modulated delays below would differ from those of the fresh processor and the outputs
  // would not be equal.
  used.process(l.data(), r.data(), 3000, {});
  used.reset();
  std::vector<float> a = noise(2000, 0.5, 32), b = a, a2 = noise(2000, 0.5, 33), b2 = a2;
  used.process(a.data(), a2.data(), 2000, {});
  fresh.process(b.data(), b2.data(), 2000, {});
  EXPECT_EQ(a, b);
  EXPECT_EQ(a2, b2);
  // Before prepare nothing is processed and the input passes.
  Chorus raw;
  Stereo in(noise(64, 0.5, 15));
  Stereo out = in;
  run(raw, out);
  EXPECT_EQ(out.l, in.l);
}

TEST(ChorusState, VectorPassesMatchTheirScalarTwins) {
  std::vector<float> phase = noise(kChorusChunk, 0.5, 16);
  for (float& p : phase) p += 0.5f;  // [0, 1)
  // An ordinary setting, one whose depth drives the delay down to its 0.5 ms floor, and one of 400
  // ms that is held at the end of the 100 ms line, so both limits are compared as well as the free
  // range.
  for (const ChorusDelay d : {ChorusDelay{12.0f, 3.0f, 48000.0f, 4800, 4790},
                              ChorusDelay{1.0f, 10.0f, 44100.0f, 4410, 17},
                              ChorusDelay{400.0f, 5.0f, 48000.0f, 4800, 0}}) {
    ChorusReads vl, vr, sl, sr;
    // 61 is fifteen groups of four and one over, so the frames left after the groups are compared
    // too. Only the first 61 entries are results; the rest of the arrays is not looked at.
    chorus_read_positions(phase.data(), d, vl, vr, 61);
    chorus_read_positions_scalar(phase.data(), d, sl, sr, 61);
    EXPECT_TRUE(std::equal(vl.index.begin(), vl.index.begin() + 61, sl.index.begin()));
    EXPECT_TRUE(std::equal(vr.index.begin(), vr.index.begin() + 61, sr.index.begin()));
    EXPECT_TRUE(std::equal(vl.frac.begin(), vl.frac.begin() + 61, sl.frac.begin()));
    EXPECT_TRUE(std::equal(vr.frac.begin(), vr.frac.begin() + 61, sr.frac.begin()));
  }
  const std::vector<float> in = noise(kChorusChunk, 0.5, 17);
  ChorusReads a, b;
  const std::vector<float> near = noise(kChorusChunk, 0.5, 18), far = noise(kChorusChunk, 0.5, 19);
  const std::vector<float> frac = noise(kChorusChunk, 0.5, 20);
  for (std::size_t i = 0; i < kChorusChunk; ++i) {
    a.at_index[i] = b.at_index[i] = near[i];
    a.at_next[i] = b.at_next[i] = far[i];
    // Noise of amplitude 0.5 is shifted up by 0.5 because a fraction between two samples lies from
    // 0 to 1.
    a.frac[i] = b.frac[i] = frac[i] + 0.5f;
  }
  a.at_index[3] = b.at_index[3] = 1e-30f;  // a write below the guard ends at 0
  a.at_next[3] = b.at_next[3] = 1e-30f;
  chorus_wet_block(a, in.data(), 0.9f, 59);
  chorus_wet_block_scalar(b, in.data(), 0.9f, 59);
  EXPECT_TRUE(std::equal(a.wet.begin(), a.wet.begin() + 59, b.wet.begin()));
  EXPECT_TRUE(std::equal(a.write.begin(), a.write.begin() + 59, b.write.begin()));
  std::vector<float> l1 = noise(59, 0.5, 21), r1 = noise(59, 0.5, 22);
  std::vector<float> l2 = l1, r2 = r1;
  // 0.8 and 0.4 are the dry and wet gains of mix 0.4: 1 - 0.4 / 2 and 0.4. Both versions read the
  // same wet signals, so a difference can only come from the mixing itself.
  const ChorusMixResult v = chorus_mix_block(l1.data(), r1.data(), a.wet.data(), b.wet.data(),
                                             0.8f, 0.4f, 0.0f, 59);
  const ChorusMixResult s = chorus_mix_block_scalar(l2.data(), r2.data(), a.wet.data(),
                                                    b.wet.data(), 0.8f, 0.4f, 0.0f, 59);
  EXPECT_EQ(l1, l2);
  EXPECT_EQ(r1, r2);
  EXPECT_EQ(v.peak, s.peak);
  EXPECT_TRUE(v.finite && s.finite);
  // Index 58 is the last of 59 frames, among the three left over after fourteen groups of four, so
  // the finite check has to cover the remainder as well.
  l1[58] = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(chorus_mix_block(l1.data(), r1.data(), a.wet.data(), b.wet.data(), 0.8f, 0.4f,
                                0.0f, 59).finite);
}

TEST(ChorusState, RegistryProcessorAndNoAllocation) {
  std::unique_ptr<Processor> made = create_builtin_processor("chorus");
  ASSERT_NE(made, nullptr);
  EXPECT_NE(dynamic_cast<ChorusProcessor*>(made.get()), nullptr);
  ASSERT_NE(made->meter_tap(), nullptr);
  EXPECT_EQ(made->meter_tap()->lane_count(), 0u);

  ChorusProcessor p;
  // The helper also has to leave p prepared at 96 kHz, as the line length read next depends on it.
  expect_no_allocation(p, kFlanging, 96000.0f);
  EXPECT_EQ(p.record().delay_left.size(), 9601u);  // 100 ms and the copy of sample 0
}

}  // namespace
}  // namespace brovane
