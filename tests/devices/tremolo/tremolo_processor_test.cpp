// The registry's tremolo: its slots and meter, the same output whatever the block
// sizes, vector passes against their twins, and the real-time and number-health rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/devices/modulation/tremolo/tremolo_kernels.hpp"
#include "engine/devices/modulation/tremolo/tremolo_processor.hpp"
#include "tests/devices/tremolo/tremolo_fixture.hpp"
#include "tests/devices/processor_checks.hpp"

namespace brovane::tremolo_processor_test {
namespace {

using namespace tremolo_test;

TEST(TremoloProcessor, RegistryBuildsItWithItsTapAndSlots) {
  std::unique_ptr<Processor> p = create_builtin_processor("tremolo");
  ASSERT_NE(dynamic_cast<TremoloProcessor*>(p.get()), nullptr);
  EXPECT_FALSE(p->set_param(0, 1.0));
  EXPECT_EQ(p->latency(), 0u);
  const std::shared_ptr<MeterTap> tap = p->meter_tap();
  ASSERT_EQ(tap->lane_count(), 2u);
  p->prepare(48000.0f, 1024);
  p->set_params({{"phase", 90.0}, {"rate_hz", 3.0}});
  EXPECT_FLOAT_EQ(tap->lane_rate.load(), 120.0f);
  std::vector<float> l = noise(48000, 0.5, 1), r = noise(48000, 0.25, 2);
  const std::vector<float> in_l = l, in_r = r;
  for (std::size_t pos = 0; pos < 48000; pos += 1000) p->process(l.data() + pos, r.data() + pos, 1000, {});
  const auto& rec = static_cast<TremoloProcessor&>(*p).record();
  EXPECT_EQ(tap->level(0), static_cast<float>(rec.lfo.phase));
  EXPECT_LT(std::min(rec.lfo.phase, 1.0 - rec.lfo.phase), 1e-6);  // three whole cycles
  EXPECT_EQ(tap->level(1), 3.0f);
  EXPECT_EQ(tap->level(2), rec.gain_l);
  EXPECT_EQ(tap->level(3), rec.gain_r);
  EXPECT_NEAR(rec.gain_l, 0.4, 0.01);  // the sine's low point at a cycle's start
  EXPECT_NEAR(rec.gain_r, 0.7, 0.02);  // a quarter cycle later
  // About 120 values a second: the larger channel peak of each 400 frames.
  const std::vector<float> in_lane = lane_values(*tap, 0), out_lane = lane_values(*tap, 1);
  ASSERT_EQ(in_lane.size(), 120u);
  ASSERT_EQ(out_lane.size(), 120u);
  for (std::size_t k = 0; k < 120; ++k) {
    EXPECT_EQ(in_lane[k], std::max(peak(in_l, 400 * k, 400 * k + 400), peak(in_r, 400 * k, 400 * k + 400)));
    EXPECT_EQ(out_lane[k], std::max(peak(l, 400 * k, 400 * k + 400), peak(r, 400 * k, 400 * k + 400)));
  }
}

TEST(TremoloProcessor, SameOutputWhateverTheBlockSizes) {
  for (const ParamMap& params : {ParamMap{}, ParamMap{{"shape", 2.0}, {"depth", 1.0}, {"phase", 120.0}},
                                 ParamMap{{"shape", 3.0}, {"sync", 0.5}}}) {
    expect_same_output_whatever_the_blocks("tremolo", params);
  }
}

TEST(TremoloProcessor, VectorPassesMatchTheirScalarTwins) {
  const std::size_t m = 61;
  std::vector<float> phase(m), offset(m), depth(m), mix(m);
  for (std::size_t i = 0; i < m; ++i) {
    phase[i] = static_cast<float>(i) / static_cast<float>(m);
    offset[i] = 0.37f * static_cast<float>(i % 3);
    depth[i] = 0.1f + 0.015f * static_cast<float>(i);
    mix[i] = static_cast<float>(i % 5) * 0.25f;
  }
  for (std::uint32_t shape = 0; shape < 4; ++shape) {
    std::vector<float> l(m), r(m), ls(m), rs(m);
    kernels::tremolo_targets(static_cast<TremoloShape>(shape), phase.data(), offset.data(), depth.data(), l.data(), r.data(), m);
    kernels::tremolo_targets_scalar(static_cast<TremoloShape>(shape), phase.data(), offset.data(), depth.data(), ls.data(), rs.data(), m);
    EXPECT_EQ(std::memcmp(l.data(), ls.data(), m * 4), 0) << shape;
    EXPECT_EQ(std::memcmp(r.data(), rs.data(), m * 4), 0) << shape;
  }
  std::vector<float> x = noise(m, 1.0, 5), xs = x;
  kernels::tremolo_apply(x.data(), depth.data(), mix.data(), m);
  kernels::tremolo_apply_scalar(xs.data(), depth.data(), mix.data(), m);
  EXPECT_EQ(std::memcmp(x.data(), xs.data(), m * 4), 0);
  // Both sides through one gain run are each side through tremolo_apply.
  std::vector<float> a = noise(m, 1.0, 6), b = noise(m, 1.0, 7), as = a, bs = b, ab = a, bb = b;
  kernels::tremolo_apply_both(a.data(), b.data(), depth.data(), mix.data(), m);
  kernels::tremolo_apply_both_scalar(as.data(), bs.data(), depth.data(), mix.data(), m);
  kernels::tremolo_apply(ab.data(), depth.data(), mix.data(), m);
  kernels::tremolo_apply(bb.data(), depth.data(), mix.data(), m);
  for (const auto* v : {&as, &ab}) EXPECT_EQ(std::memcmp(a.data(), v->data(), m * 4), 0);
  for (const auto* v : {&bs, &bb}) EXPECT_EQ(std::memcmp(b.data(), v->data(), m * 4), 0);
  // Only the left targets: the same left run, the right untouched.
  std::vector<float> l(m), r(m, 7.0f), ls(m);
  kernels::tremolo_targets(TremoloShape::Sine, phase.data(), nullptr, depth.data(), l.data(), nullptr, m);
  kernels::tremolo_targets_scalar(TremoloShape::Sine, phase.data(), offset.data(), depth.data(), ls.data(), r.data(), m);
  EXPECT_EQ(std::memcmp(l.data(), ls.data(), m * 4), 0);
}

TEST(TremoloProcessor, NoAllocationOnTheAudioPath) {
  expect_no_allocation("tremolo", {{"shape", 1.0}}, {{"shape", 3.0}, {"smooth_ms", 0.0}});
}

// Gains gliding to 0 end at 0, never in the denormal range; a block of NaN input passes
// and leaves nothing behind.
TEST(TremoloProcessor, NoDenormalsAndNanInputPasses) {
  auto t = make_tremolo({{"depth", 1.0}, {"shape", 2.0}, {"rate_hz", 1.0}});
  Stereo s(noise(36000, 0.5, 9), noise(36000, 0.5, 10));
  render(*t, s);
  EXPECT_EQ(t->gain_l, 0.0f);  // a quarter second into the square's low half
  EXPECT_FALSE(any_subnormal(s.l));
  Stereo bad(std::vector<float>(256, std::numeric_limits<float>::quiet_NaN()));
  render(*t, bad);
  Stereo after(noise(2048, 0.5, 11));
  render(*t, after);
  for (float v : after.l) ASSERT_TRUE(std::isfinite(v));
  EXPECT_TRUE(std::isfinite(t->gain_l) && std::isfinite(t->gain_r));
}

}  // namespace
}  // namespace brovane::tremolo_processor_test
