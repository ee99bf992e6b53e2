// The registry's transient shaper, its slots and meter lanes (the gain lane holds the
// latest value of each period), its settings from the rows, and the real-time rule:
// nothing on the audio path allocates or frees.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/devices/dynamics/transient/transient_processor.hpp"
#include "engine/devices/dynamics/transient/transient_settings.hpp"
#include "tests/devices/transient/transient_fixture.hpp"
#include "tests/support/alloc_counter.hpp"

namespace brovane {
namespace {

using namespace transient_test;

TEST(TransientProcessor, RegistryBuildsItWithItsTap) {
  std::unique_ptr<Processor> p = create_builtin_processor("transient");
  ASSERT_NE(p, nullptr);
  EXPECT_NE(dynamic_cast<TransientProcessor*>(p.get()), nullptr);
  const std::shared_ptr<MeterTap> tap = p->meter_tap();
  ASSERT_NE(tap, nullptr);
  EXPECT_EQ(tap->lane_count(), 3u);
  EXPECT_EQ(tap->short_lane_count(), 3u);
  EXPECT_FALSE(p->set_param(0, 1.0));
  EXPECT_EQ(p->latency(), 0u);
  p->prepare(48000.0f, 1024);
  EXPECT_FLOAT_EQ(tap->lane_rate.load(), 120.0f);
  // A hit with the attack cut: lane 0 the input peak, lane 1 the output peak, lane 2 the
  // gain in dB at the end of each 400-frame period (negative here), slot 0 the last gain.
  p->set_params({{"attack_db", -12.0}});
  Stereo s(concat({std::vector<float>(400, 0.0f), square(800, 0.5)}));
  const Stereo in = s;
  p->process(s.l.data(), s.r.data(), static_cast<std::uint32_t>(s.size()), ProcessContext{});
  const std::vector<float> in_peak = lane_values(*tap, 0);
  const std::vector<float> out_peak = lane_values(*tap, 1);
  const std::vector<float> gain = lane_values(*tap, 2);
  ASSERT_EQ(gain.size(), 3u);
  EXPECT_EQ(in_peak, (std::vector<float>{0.0f, 0.5f, 0.5f}));
  EXPECT_LT(out_peak[1], 0.5f);
  EXPECT_LT(gain[1], -1.0f);
  const TransientShaper& t = static_cast<TransientProcessor*>(p.get())->record();
  EXPECT_EQ(gain[2], t.gain_db);
  EXPECT_EQ(tap->level(0), t.gain_db);
  EXPECT_NEAR(gain_to_db(std::fabs(s.l[799]) / 0.5), gain[1], 1e-4);
  float none = 0.0f;
  p->reset();
  p->process(&none, &none, 0, ProcessContext{});
  EXPECT_EQ(tap->level(0), 0.0f);
}

TEST(TransientProcessor, SettingsComeFromTheRows) {
  const TransientSettings d = read_transient_settings({{"attack_db", std::nan("")}}, transient_rows());
  EXPECT_EQ(d.attack_db, 0.0f);
  EXPECT_EQ(d.sustain_db, 0.0f);
  TransientShaper t = make_shaper({{"attack_db", 4.5}, {"sustain_db", -7.25}});
  EXPECT_EQ(t.attack_db, 4.5f);
  EXPECT_EQ(t.sustain_db, -7.25f);
  // A new setting keeps the running state.
  Stereo s(noise(500, 0.5, 1));
  run(t, s);
  const float fast = t.fast_env, gain = t.gain_db;
  transient_set_params(t, {{"attack_db", 1.0}});
  EXPECT_EQ(t.fast_env, fast);
  EXPECT_EQ(t.gain_db, gain);
  EXPECT_EQ(t.sustain_db, 0.0f);
}

TEST(TransientProcessor, NoAllocationOnTheAudioPath) {
  TransientProcessor p;
  p.prepare(48000.0f, 1024);
  p.set_params({{"attack_db", 6.0}});
  std::vector<float> l = noise(1024, 0.5, 71), r = noise(1024, 0.5, 72);
  p.process(l.data(), r.data(), 1024, ProcessContext{});  // warm-up
  const ParamMap params{{"sustain_db", -6.0}};
  testing::AllocationScope scope;
  for (std::uint32_t frames : {1024u, 1u, 333u, 0u, 256u}) p.process(l.data(), r.data(), frames, ProcessContext{});
  p.set_params(params);
  p.reset();
  p.process(l.data(), r.data(), 512, ProcessContext{});
  EXPECT_EQ(scope.counts().allocations, 0u);
  EXPECT_EQ(scope.counts().frees, 0u);
}

}  // namespace
}  // namespace brovane
