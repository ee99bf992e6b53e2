// The basic reverb's running state and real-time behaviour: block sizes, the common
// length of left and right, silence after noise, non-finite input, reset, its meter
// lanes, its vector passes against their scalar twins and no allocation in process.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/devices/space/basic_reverb/basic_reverb_kernels.hpp"
#include "tests/devices/basic_reverb/basic_reverb_fixture.hpp"
#include "tests/support/alloc_counter.hpp"
#include "tests/support/simd_paths.hpp"

namespace brovane {
namespace {

using namespace basic_reverb_test;

// Compares by value, so -0.0 counts as zero, a NaN does not, and an empty vector passes.
bool all_zero(const std::vector<float>& v) {
  return std::all_of(v.begin(), v.end(), [](float x) { return x == 0.0f; });
}

// Looks at everything that holds signal: the predelay, comb and all-pass buffers, the four store
// vectors and the low cut's z1 and z2. Positions are left out on purpose of the name: only
// contents must be zero.
bool state_is_zero(const BasicReverb& r) {
  bool zero = all_zero(r.predelay_buffer);
  for (const auto* combs : {&r.combs_left, &r.combs_right}) {
    for (const ReverbComb& c : *combs) zero = zero && all_zero(c.buffer);
  }
  for (const auto* aps : {&r.allpasses_left, &r.allpasses_right}) {
    for (const ReverbAllPass& a : *aps) zero = zero && all_zero(a.buffer);
  }
  for (const simd::f32x4& s : r.stores) {
    for (int k = 0; k < 4; ++k) zero = zero && s[k] == 0.0f;
  }
  for (int k = 0; k < 4; ++k) zero = zero && r.low_cut.z1[k] == 0.0f && r.low_cut.z2[k] == 0.0f;
  return zero;
}

// One block of 30000 frames is the reference, and each other cut must equal it exactly, with no
// tolerance. The mixed list includes an empty block, which must change nothing.
TEST(BasicReverbState, ResultDoesNotDependOnBlockSize) {
  const ParamMap settings[] = {{}, {{"size", 0.95}, {"damping", 0.1}, {"predelay_ms", 0.0},
                                    {"width", 0.4}, {"mix", 0.7}, {"low_cut", 80.0}}};
  const Stereo in(noise(30000, 0.5, 7), noise(30000, 0.5, 8));
  for (const ParamMap& p : settings) {
    BasicReverb whole = make_reverb(p, 44100.0f);
    Stereo ref = in;
    run_blocks(whole, ref, {30000});
    for (auto sizes : {std::initializer_list<std::size_t>{1}, {7}, {256}, {1, 7, 256, 3, 129, 0, 64}}) {
      BasicReverb r = make_reverb(p, 44100.0f);
      Stereo out = in;
      run_blocks(r, out, sizes);
      EXPECT_EQ(out.l, ref.l);
      EXPECT_EQ(out.r, ref.r);
      // A lane value covers many frames (400 at 48 kHz), so with blocks of 1 or 7 frames a partly
      // gathered value has to carry over from call to call.
      EXPECT_EQ(lane_values(*r.meter.tap, 0), lane_values(*whole.meter.tap, 0));
      EXPECT_EQ(lane_values(*r.meter.tap, 1), lane_values(*whole.meter.tap, 1));
    }
  }
}

// With 300 left and 200 right frames only the first 200 are processed, and the rest of the left
// channel keeps its 0.25. A reverb that was never given a rate or settings leaves the audio as it
// was.
TEST(BasicReverbState, ProcessesTheCommonLengthAndNothingBeforeTheBuffers) {
  BasicReverb r = make_reverb({{"mix", 1.0}});
  std::vector<float> l(300, 0.25f), rr(200, 0.25f);
  basic_reverb_process(r, l, rr, {});
  for (std::size_t i = 200; i < 300; ++i) ASSERT_EQ(l[i], 0.25f) << i;
  EXPECT_EQ(l[0], 0.0f);  // processed: no dry signal at mix 1
  BasicReverb raw;
  std::vector<float> a(64, 0.5f), b(64, 0.5f);
  basic_reverb_process(raw, a, b, {});
  EXPECT_EQ(a, std::vector<float>(64, 0.5f));
}

TEST(BasicReverbState, SilenceAfterNoiseHasNoSubnormalsAndEndsInZeros) {
  struct Case {
    ParamMap params;
    bool silent_by_then;  // the longest tail (T60 about 10 s) is still ringing after 60 s
  };
  // Sixty seconds is about six times a T60 of 10 s, a fall of 360 dB or a factor of 1e-18. That is
  // still far above the smallest normal float (about 1.2e-38), so the first case is checked for
  // subnormals but not for zeros.
  const Case cases[] = {{{{"size", 1.0}, {"damping", 0.0}, {"mix", 0.5}}, false},
                        {{{"size", 0.9}, {"damping", 0.2}, {"mix", 0.5}}, true}};
  for (const Case& c : cases) {
    BasicReverb r = make_reverb(c.params);
    Stereo loud(noise(48000, 0.8, 9), noise(48000, 0.8, 10));
    run(r, loud);
    Stereo silence(std::vector<float>(60 * 48000, 0.0f));
    run(r, silence);
    EXPECT_FALSE(any_subnormal(silence.l));
    EXPECT_FALSE(any_subnormal(silence.r));
    if (c.silent_by_then) {
      EXPECT_EQ(silence.l.back(), 0.0f);
      EXPECT_TRUE(state_is_zero(r));
    }
  }
}

// Frame 1000 lies in the fourth block of 256 (frames 768 to 1023). The output of this first run is
// not checked; the rule is that the next run is finite from its first frame, in both channels,
// though the bad value entered on the right only.
TEST(BasicReverbState, NonFiniteInputDoesNotStay) {
  for (const float bad : {std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity()}) {
    SCOPED_TRACE(bad);
    BasicReverb r = make_reverb({});
    Stereo s(noise(4096, 0.5, 11), noise(4096, 0.5, 12));
    s.r[1000] = bad;
    run(r, s);
    Stereo next(noise(48000, 0.5, 13), noise(48000, 0.5, 14));
    run(r, next);
    for (std::size_t i = 0; i < next.size(); ++i) {
      ASSERT_TRUE(std::isfinite(next.l[i]) && std::isfinite(next.r[i])) << i;
    }
  }
}

TEST(BasicReverbState, ResetClearsAndTheLanesReadInputAndWet) {
  BasicReverb r = make_reverb({{"mix", 1.0}});
  // One lane value per 400 frames: an impulse of 0.5 shows as the input peak, the wet
  // lane stays 0 until the first echo.
  std::vector<float> x(800, 0.0f);
  x[10] = 0.5f;
  Stereo s(x);
  run(r, s);
  // 800 frames give two lane values, and the impulse at frame 10 falls in the first.
  EXPECT_EQ(lane_values(*r.meter.tap, 0), (std::vector<float>{0.5f, 0.0f}));
  EXPECT_EQ(lane_values(*r.meter.tap, 1), (std::vector<float>{0.0f, 0.0f}));
  Stereo more(std::vector<float>(4000, 0.0f));
  run(r, more);
  const std::vector<float> wet = lane_values(*r.meter.tap, 1);
  EXPECT_GT(*std::max_element(wet.begin(), wet.end()), 0.0f);
  // Reset zeroes what the buffers hold but leaves the comb position where it was, so the position
  // is saved here and compared afterwards.
  const std::uint64_t pos = r.combs_left[0].pos;
  basic_reverb_reset(r);
  EXPECT_TRUE(state_is_zero(r));
  EXPECT_EQ(r.combs_left[0].pos, pos);
}

TEST(BasicReverbState, VectorPassesMatchTheirScalarTwins) {
  for (SimdPath path : testing::simd_paths(SimdPath::Sse2, SimdPath::Avx2)) {
    testing::SimdPathScope scope(path);
    SCOPED_TRACE(static_cast<int>(path));
    // 31 frames are 7 groups of four and 3 over, or 3 groups of eight and 7 over, so both vector
    // widths reach their tail code.
    constexpr std::size_t n = 31;  // whole groups and a tail
    std::vector<std::vector<float>> va, sa;
    for (std::size_t c = 0; c < kReverbCombLanes; ++c) va.push_back(noise(n, 0.5, 20 + c));
    va[5][9] = 1e-30f;  // a tiny comb output: its write ends at 0
    // Copied after the tiny value is planted, so both sides start from the same data. The row
    // pointers below point into these vectors, which must not be resized from here on.
    sa = va;
    float* vrows[kReverbCombLanes];
    float* srows[kReverbCombLanes];
    for (std::size_t c = 0; c < kReverbCombLanes; ++c) {
      vrows[c] = va[c].data();
      srows[c] = sa[c].data();
    }
    std::vector<float> vsum(n), ssum(n);
    comb_sum_block(vrows, 8, vsum.data(), n);
    comb_sum_block_scalar(srows, 8, ssum.data(), n);
    // Exact equality also fixes the order of the additions, because float sums change with
    // grouping.
    EXPECT_EQ(vsum, ssum);

    const std::vector<float> x = noise(n, 0.02, 40);
    std::array<simd::f32x4, 4> vst{}, sst{};
    // One store vector starts with mixed signs and a tiny value and the others at zero, so a store
    // that ends up in the wrong lane or group shows.
    vst[1] = sst[1] = simd::f32x4{0.1f, -0.2f, 0.3f, 1e-30f};
    BiquadLanes vcut, scut;
    vcut.set_all(design_biquad(BiquadKind::HighPass, 48000.0f, 200.0f, 0.707f, 0.0f));
    scut = vcut;
    std::vector<float> vl = noise(n, 0.5, 41), vr = noise(n, 0.5, 42);
    std::vector<float> sl = vl, sr = vr;
    // This pass writes through the row pointers, so va and sa are compared again after it, along
    // with the outputs, the stores and the filter state.
    comb_feedback_block(vst, {vrows, x.data(), 0.868f, 0.16f}, vcut, vl.data(), vr.data(), n);
    comb_feedback_block_scalar(sst, {srows, x.data(), 0.868f, 0.16f}, scut, sl.data(), sr.data(), n);
    EXPECT_EQ(va, sa);
    EXPECT_EQ(vl, sl);
    EXPECT_EQ(vr, sr);
    for (int k = 0; k < 4; ++k) {
      for (int j = 0; j < 4; ++j) EXPECT_EQ(vst[k][j], sst[k][j]);
      EXPECT_EQ(vcut.z1[k], scut.z1[k]);
    }

    std::vector<float> vbuf = noise(n, 0.5, 43), sbuf = vbuf;
    std::vector<float> vs = noise(n, 0.5, 44), ss = vs;
    // The all-pass updates both its buffer and the signal in place, so both are compared.
    allpass_block(vbuf.data(), vs.data(), n);
    allpass_block_scalar(sbuf.data(), ss.data(), n);
    EXPECT_EQ(vbuf, sbuf);
    EXPECT_EQ(vs, ss);

    std::vector<float> ml = noise(n, 0.5, 45), mr = noise(n, 0.5, 46);
    std::vector<float> ml2 = ml, mr2 = mr, lv(n), ls(n);
    const ReverbMix mix{0.8f, 0.2f, 0.3f};
    // The wet inputs are the feedback pass's outputs, already shown equal to the scalar ones, so
    // both calls can share them. The dry signals are overwritten and need a copy each.
    EXPECT_TRUE(reverb_mix_block(ml.data(), mr.data(), vl.data(), vr.data(), mix, lv.data(), n));
    EXPECT_TRUE(reverb_mix_block_scalar(ml2.data(), mr2.data(), vl.data(), vr.data(), mix, ls.data(), n));
    EXPECT_EQ(ml, ml2);
    EXPECT_EQ(mr, mr2);
    EXPECT_EQ(lv, ls);
  }
}

TEST(BasicReverbState, NoAllocationInProcess) {
  BasicReverb r = make_reverb({});
  std::vector<float> l = noise(1024, 0.3, 61), rr = noise(1024, 0.3, 62);
  basic_reverb_process(r, l, rr, {});
  // The map is built before the counting scope opens, since building it allocates. The changed
  // size and predelay must then be applied without allocating or freeing, as must a reset and
  // blocks of 0 and 1 frames.
  const ParamMap params{{"size", 0.8}, {"predelay_ms", 35.0}};
  testing::AllocationScope scope;
  for (std::size_t frames : {1024u, 1u, 333u, 0u, 256u}) {
    basic_reverb_process(r, std::span<float>(l.data(), frames), std::span<float>(rr.data(), frames), {});
  }
  basic_reverb_set_params(r, params);
  basic_reverb_reset(r);
  basic_reverb_process(r, l, rr, {});
  EXPECT_EQ(scope.counts().allocations, 0u);
  EXPECT_EQ(scope.counts().frees, 0u);
}

}  // namespace
}  // namespace brovane
