// The registry's multiband compressor, its slots and meter lanes, its settings from the
// rows, and the real-time rule: nothing on the audio path allocates or frees, with or
// without the key.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <span>
#include <vector>

#include "engine/devices/dynamics/multiband/multiband_processor.hpp"
#include "engine/devices/dynamics/multiband/multiband_settings.hpp"
#include "tests/devices/multiband/multiband_fixture.hpp"
#include "tests/support/alloc_counter.hpp"

namespace brovane {
namespace {

using namespace multiband_test;

TEST(MultibandProcessor, RegistryBuildsItWithItsTap) {
  std::unique_ptr<Processor> p = create_builtin_processor("multiband");
  ASSERT_NE(p, nullptr);
  EXPECT_NE(dynamic_cast<MultibandProcessor*>(p.get()), nullptr);
  // Taken before prepare and read again after it, so prepare has to update this tap in place
  // rather than replace it.
  const std::shared_ptr<MeterTap> tap = p->meter_tap();
  ASSERT_NE(tap, nullptr);
  EXPECT_EQ(tap->lane_count(), 8u);
  EXPECT_EQ(tap->short_lane_count(), 6u);
  // With six short lanes out of eight, lanes 6 and 7 are the long ones.
  EXPECT_EQ(tap->lane(6).length(), kLongLaneLength);
  EXPECT_FALSE(p->set_param(0, 1.0));
  EXPECT_EQ(p->latency(), 0u);
  p->prepare(96000.0f, 1024);
  EXPECT_EQ(tap->sample_rate.load(), 96000.0f);
  EXPECT_FLOAT_EQ(tap->lane_rate.load(), 120.0f);
  // Long lanes take one value per frame: the input mid, then the output mid.
  std::vector<float> l{0.5f, -0.25f, 1.0f}, r{0.25f, 0.25f, -1.0f};
  p->set_params({});
  // Processing is in place: from here on l and r hold the output, which is what the lane 7 check
  // averages. Lane 6 must have been taken before that, with (0.5 + 0.25) / 2 = 0.375 as its first
  // value.
  p->process(l.data(), r.data(), 3, ProcessContext{});
  EXPECT_EQ(tap_read_last(tap->lane(6), 3), (std::vector<float>{0.375f, 0.0f, 0.0f}));
  EXPECT_EQ(tap->lane(7).write_count(), 3u);
  EXPECT_EQ(tap_read_last(tap->lane(7), 3), (std::vector<float>{(l[0] + r[0]) * 0.5f, (l[1] + r[1]) * 0.5f, (l[2] + r[2]) * 0.5f}));
}

TEST(MultibandProcessor, SettingsComeFromTheRows) {
  // A NaN counts as not given, so mid_ratio falls back to its default of 2 like the rows that are
  // absent.
  const MultibandSettings d = read_multiband_settings({{"mid_ratio", std::nan("")}}, multiband_rows());
  EXPECT_EQ(d.low_freq, 150.0f);
  EXPECT_EQ(d.high_freq, 3000.0f);
  EXPECT_EQ(d.mid_ratio, 2.0f);
  EXPECT_EQ(d.high_threshold_db, -20.0f);
  EXPECT_EQ(d.attack_ms, 15.0f);
  EXPECT_EQ(d.release_ms, 150.0f);
  // Out-of-range values are clamped: ratio 0.5 becomes 1, and an attack of 0 acts as 0.01 ms, or
  // 0.441 frames at 44.1 kHz, which keeps the division in the coefficient finite.
  MultibandCompressor mb = make_multiband({{"low_ratio", 0.5}, {"high_gain_db", -6.0}, {"attack_ms", 0.0}}, 44100.0f);
  EXPECT_EQ(mb.ratio[0], 1.0f);
  EXPECT_FLOAT_EQ(mb.band_gain[2], 0.50118723f);
  EXPECT_FLOAT_EQ(mb.attack_coeff, std::exp(-1.0f / (0.00001f * 44100.0f)));
  EXPECT_FLOAT_EQ(mb.release_coeff, std::exp(-1.0f / (0.15f * 44100.0f)));
  // A redesign keeps the section states.
  Stereo s(noise(100, 0.5, 1));
  run(mb, s);
  const float z = mb.input.low_allpass.second.z1[3];
  // A state of zero would make the comparison below pass even if the redesign had cleared it.
  ASSERT_NE(z, 0.0f);
  multiband_set_params(mb, {{"high_freq", 9000.0}});
  EXPECT_EQ(mb.input.low_allpass.second.z1[3], z);
}

// Settings changes and reset are counted along with processing, since they must not allocate
// either.
TEST(MultibandProcessor, NoAllocationOnTheAudioPath) {
  MultibandProcessor p;
  p.prepare(48000.0f, 1024);
  p.set_params({});
  std::vector<float> l = noise(1024, 0.5, 71), r = noise(1024, 0.5, 72);
  const std::vector<float> kl = noise(1024, 0.5, 73), kr = noise(1024, 0.5, 74);
  ProcessContext keyed;
  // The spans only refer to kl and kr. At 1024 values each they are at least as long as every
  // block below, so the key is used.
  keyed.sidechain_left = std::span<const float>(kl);
  keyed.sidechain_right = std::span<const float>(kr);
  p.process(l.data(), r.data(), 1024, ProcessContext{});  // warm-up
  // Built before the scope opens, because filling the map may itself allocate.
  const ParamMap params{{"low_freq", 80.0}, {"mid_ratio", 6.0}};
  testing::AllocationScope scope;
  for (std::uint32_t frames : {1024u, 1u, 333u, 0u, 256u}) {
    p.process(l.data(), r.data(), frames, ProcessContext{});
    p.process(l.data(), r.data(), frames, keyed);
  }
  p.set_params(params);
  p.reset();
  p.process(l.data(), r.data(), 512, keyed);
  EXPECT_EQ(scope.counts().allocations, 0u);
  EXPECT_EQ(scope.counts().frees, 0u);
}

}  // namespace
}  // namespace brovane
