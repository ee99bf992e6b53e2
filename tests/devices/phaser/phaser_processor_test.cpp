// The registry's phaser: its value slots and meter, the same output whatever the block
// sizes, vector passes against their twins, and the real-time and number-health rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/devices/modulation/phaser/phaser_kernels.hpp"
#include "engine/devices/modulation/phaser/phaser_processor.hpp"
#include "tests/devices/phaser/phaser_fixture.hpp"
#include "tests/devices/processor_checks.hpp"

namespace brovane::phaser_processor_test {
namespace {

using namespace phaser_test;

// Covers all four vector lanes of the input, the feedback and each stage output, so a NaN caught
// in a single lane is enough to return false.
bool chains_finite(const PhaserChains& c) {
  bool ok = true;
  for (int k = 0; k < 4; ++k) {
    ok = ok && std::isfinite(c.input[k]) && std::isfinite(c.feedback[k]);
    for (const simd::f32x4& o : c.output) ok = ok && std::isfinite(o[k]);
  }
  return ok;
}

TEST(PhaserProcessor, RegistryBuildsItWithItsTapAndSlots) {
  std::unique_ptr<Processor> p = create_builtin_processor("phaser");
  ASSERT_NE(dynamic_cast<PhaserProcessor*>(p.get()), nullptr);
  EXPECT_FALSE(p->set_param(0, 1.0));
  EXPECT_EQ(p->latency(), 0u);
  const std::shared_ptr<MeterTap> tap = p->meter_tap();
  ASSERT_EQ(tap->lane_count(), 2u);
  p->prepare(44100.0f, 1024);
  // The meter lane takes one value per 368 frames, so its rate follows the sample rate given to
  // prepare: about 119.8 values a second here.
  EXPECT_FLOAT_EQ(tap->lane_rate.load(), 44100.0f / 368.0f);
  p->set_params({{"rate_hz", 1.0}, {"depth", 1.0}});
  std::vector<float> l = noise(22050, 0.5, 1), r = noise(22050, 0.25, 2);
  p->process(l.data(), r.data(), 0, {});
  // With no frame processed there is no break frequency to publish yet, so the level still reads
  // 0.
  EXPECT_EQ(tap->level(2), 0.0f);  // an empty block
  // Ten calls of 2205 frames, each longer than the 1024 passed to prepare, so process has to cope
  // with blocks above that size. Together they last half a second, which at 1 Hz moves the phase
  // from 0 to 0.5.
  for (std::size_t pos = 0; pos < 22050; pos += 2205) p->process(l.data() + pos, r.data() + pos, 2205, {});
  // The static cast relies on the dynamic_cast assertion at the top of the test, which has already
  // ended it if the type is another.
  const auto& rec = static_cast<PhaserProcessor&>(*p).record();
  EXPECT_EQ(tap->level(0), static_cast<float>(rec.lfo.phase));
  EXPECT_NEAR(tap->level(0), 0.5, 1e-9);
  EXPECT_EQ(tap->level(1), 1.0f);
  // The last frame at phase 0.5 - 1/44100: the top of the sweep, 800 x 2^2.5.
  EXPECT_NEAR(tap->level(2), 800.0 * std::exp2(2.5), 0.5);
  // 59 x 368 = 21712, so the last 338 frames are still short of a full value and add none.
  EXPECT_EQ(lane_values(*tap, 1).size(), 59u);  // 22050 frames, 368 a value
}

TEST(PhaserProcessor, SameOutputWhateverTheBlockSizes) {
  // The default settings, a long chain with strong negative feedback under sync, and the shortest
  // chain here with a fast sweep and the channels half a cycle apart.
  for (const ParamMap& params : {ParamMap{}, ParamMap{{"stages", 12.0}, {"feedback", -0.9}, {"sync", 1.0}},
                                 ParamMap{{"stages", 2.0}, {"spread", 180.0}, {"rate_hz", 10.0}}}) {
    expect_same_output_whatever_the_blocks("phaser", params);
  }
}

TEST(PhaserProcessor, CoefficientPassMatchesItsScalarTwin) {
  // 131 is 4 x 32 + 3, so a pass working in fours is left with a tail of three frames.
  const std::size_t n = 131;
  std::vector<float> phase(n), depth(n), center(n);
  for (std::size_t i = 0; i < n; ++i) {
    phase[i] = static_cast<float>(i) / static_cast<float>(n);
    depth[i] = static_cast<float>(i % 5) * 0.25f;
    center[i] = 100.0f + 31.0f * static_cast<float>(i);
  }
  // An infinite and a negative centre must still come out inside the range asserted below, as the
  // tangent is only useful there. At 8 kHz ordinary values reach the upper limit too: the last
  // centre, 4130 Hz at depth 0, has to be held at 3600 Hz.
  center[3] = std::numeric_limits<float>::infinity();
  center[4] = -50.0f;
  for (const float rate : {8000.0f, 48000.0f, 192000.0f}) {
    std::vector<float> f(n), a(n), fs(n), as(n);
    kernels::phaser_coefficients(phase.data(), depth.data(), center.data(), rate, f.data(), a.data(), n);
    kernels::phaser_coefficients_scalar(phase.data(), depth.data(), center.data(), rate, fs.data(), as.data(), n);
    // Comparing bytes is stricter than comparing floats: 0 and -0 would count as different.
    EXPECT_EQ(std::memcmp(f.data(), fs.data(), n * 4), 0) << rate;
    EXPECT_EQ(std::memcmp(a.data(), as.data(), n * 4), 0) << rate;
    for (std::size_t i = 0; i < n; ++i) {
      ASSERT_TRUE(f[i] >= 20.0f && f[i] <= 0.45f * rate) << i;
      // Checks the coefficient against the formula in doubles, since two twins could agree and
      // both be wrong. A break at a quarter of the rate gives t = 1 and a = 0; lower breaks give a
      // negative a.
      const double t = std::tan(std::numbers::pi * f[i] / rate);
      ASSERT_NEAR(a[i], (t - 1.0) / (t + 1.0), 2e-6) << i;
    }
  }
}

// The side-by-side arrays and the dry/wet mix against their scalar forms, over runs
// with a tail shorter than a vector.
TEST(PhaserProcessor, PairAndMixPassesMatchTheirScalarTwins) {
  for (const std::size_t m : {std::size_t{1}, std::size_t{7}, std::size_t{64}}) {
    std::vector<float> phase(m), spread(m), depth(m), center(m), l(m), r(m), k(m);
    for (std::size_t i = 0; i < m; ++i) {
      phase[i] = static_cast<float>(i) / static_cast<float>(m + 1);
      // Phase and spread together can pass 1, as at i = 63 of 64, where 63/65 + 0.9 is about 1.87;
      // both forms must treat that alike.
      spread[i] = 0.3f * static_cast<float>(i % 4);
      depth[i] = 0.1f * static_cast<float>(i);
      center[i] = 200.0f + static_cast<float>(i);
      l[i] = std::sin(0.3f * static_cast<float>(i));
      r[i] = std::cos(0.7f * static_cast<float>(i));
      k[i] = static_cast<float>(i % 5) * 0.25f;
    }
    // Each buffer holds four arrays of m pairs, 2m floats apiece, laid end to end. For m = 7 they
    // start at 0, 14, 28 and 42 of 56 floats, so one memcmp covers all four.
    std::vector<float> v(8 * m), s(8 * m);
    const kernels::PhaserPairs pv{v.data(), v.data() + 2 * m, v.data() + 4 * m, v.data() + 6 * m};
    const kernels::PhaserPairs ps{s.data(), s.data() + 2 * m, s.data() + 4 * m, s.data() + 6 * m};
    kernels::phaser_interleave(phase.data(), spread.data(), depth.data(), center.data(), l.data(), r.data(), pv, m);
    kernels::phaser_interleave_scalar(phase.data(), spread.data(), depth.data(), center.data(), l.data(), r.data(), ps, m);
    EXPECT_EQ(std::memcmp(v.data(), s.data(), v.size() * 4), 0) << m;
    // The mix writes its result over l and r, so each form needs its own copy of the dry signal.
    std::vector<float> lv = l, rv = r, ls = l, rs = r;
    // Takes the fourth pair array, filled by the interleave pass, as the signal to mix in. The
    // interleave must therefore run first, and its outputs must match for a difference here to
    // point at the mix.
    kernels::phaser_mix(v.data() + 6 * m, k.data(), lv.data(), rv.data(), m);
    kernels::phaser_mix_scalar(v.data() + 6 * m, k.data(), ls.data(), rs.data(), m);
    EXPECT_EQ(std::memcmp(lv.data(), ls.data(), m * 4), 0) << m;
    EXPECT_EQ(std::memcmp(rv.data(), rs.data(), m * 4), 0) << m;
  }
}

TEST(PhaserProcessor, NoAllocationOnTheAudioPath) {
  // The drop from 8 to 4 stages happens while allocations are counted, and the 512 frames
  // processed after it outlast the 480-frame stage fade at 48 kHz.
  expect_no_allocation("phaser", {{"stages", 8.0}}, {{"stages", 4.0}});
}

// In silence after noise every stage ends at exactly 0 (the slowest settings take some
// 11 s to get there), never through the denormal range; a
// block of NaN input leaves finite state behind and the output recovers at once.
TEST(PhaserProcessor, NoDenormalsAndNanInputPasses) {
  auto p = make_phaser({{"feedback", 0.9}, {"stages", 12.0}, {"center_hz", 100.0}});
  Stereo s(noise(24000, 0.5, 9), noise(24000, 0.5, 10));
  render(*p, s);
  // 14 s leaves a margin over the settling time, so the exact zeros below do not hang on the last
  // few frames.
  Stereo quiet(std::vector<float>(14 * 48000, 0.0f));
  render(*p, quiet);
  EXPECT_FALSE(any_subnormal(quiet.l));
  EXPECT_FALSE(any_subnormal(quiet.r));
  for (const simd::f32x4& o : p->chains.output) EXPECT_EQ(o[0], 0.0f);
  EXPECT_EQ(p->chains.feedback[0], 0.0f);
  Stereo bad(std::vector<float>(256, std::numeric_limits<float>::quiet_NaN()));
  render(*p, bad);
  // Looks at the state before any good input arrives, so a NaN held in the chains cannot be hidden
  // by a later recovery.
  EXPECT_TRUE(chains_finite(p->chains));
  Stereo after(noise(2048, 0.5, 11));
  render(*p, after);
  // The check starts at the first frame after the bad block, so not even one NaN may leak out
  // late.
  for (float v : after.l) ASSERT_TRUE(std::isfinite(v));
}

}  // namespace
}  // namespace brovane::phaser_processor_test
