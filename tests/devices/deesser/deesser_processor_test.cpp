// The registry's de-esser, its slots, its settings from the rows, and the real-time rule:
// nothing on the audio-thread path allocates or frees.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/devices/dynamics/deesser/deesser_processor.hpp"
#include "engine/devices/dynamics/deesser/deesser_settings.hpp"
#include "tests/devices/deesser/deesser_fixture.hpp"
#include "tests/support/alloc_counter.hpp"

namespace brovane {
namespace {

using namespace deesser_test;

TEST(DeEsserProcessor, RegistryBuildsItWithItsTap) {
  std::unique_ptr<Processor> p = create_builtin_processor("deesser");
  ASSERT_NE(p, nullptr);
  EXPECT_NE(dynamic_cast<DeEsserProcessor*>(p.get()), nullptr);
  const std::shared_ptr<MeterTap> tap = p->meter_tap();
  ASSERT_NE(tap, nullptr);
  EXPECT_EQ(tap->lane_count(), 4u);
  // With two short lanes out of four, lanes 2 and 3 are the long ones that are checked per frame
  // below.
  EXPECT_EQ(tap->short_lane_count(), 2u);
  EXPECT_EQ(tap->lane(2).length(), kLongLaneLength);
  EXPECT_EQ(create_builtin_processor("de-esser"), nullptr);
  EXPECT_FALSE(p->set_param(0, 1.0));
  EXPECT_EQ(p->latency(), 0u);
  p->prepare(96000.0f, 1024);
  EXPECT_EQ(tap->sample_rate.load(), 96000.0f);
  // 96000 / 120 is 800, a whole number of frames per lane value, so the rate is 120 with no
  // rounding.
  EXPECT_FLOAT_EQ(tap->lane_rate.load(), 120.0f);
  // Long lanes take one value per frame: the input mid and the output mid.
  std::vector<float> l{0.5f, -0.25f, 1.0f}, r{0.25f, 0.25f, -1.0f};
  p->set_params({});
  p->process(l.data(), r.data(), 3, ProcessContext{});
  EXPECT_EQ(tap->lane(2).write_count(), 3u);
  // The mid is half the sum of the channels: (0.5 + 0.25) / 2 = 0.375, then (-0.25 + 0.25) / 2 = 0
  // and (1 - 1) / 2 = 0. Lane 2 must keep the input even though process overwrites l and r.
  EXPECT_EQ(tap_read_last(tap->lane(2), 3), (std::vector<float>{0.375f, 0.0f, 0.0f}));
  EXPECT_EQ(tap->lane(3).write_count(), 3u);
}

TEST(DeEsserProcessor, SettingsComeFromTheRows) {
  // The amount falls back to its row default because it is NaN, the other two because their keys
  // are missing.
  const DeEsserSettings d = read_deesser_settings({{"amount_db", std::nan("")}}, deesser_rows());
  EXPECT_EQ(d.freq, 6000.0f);
  EXPECT_EQ(d.threshold_db, -30.0f);
  EXPECT_EQ(d.amount_db, 8.0f);
  // The filters follow the stored rate; their states stay across a redesign.
  DeEsser e = make_deesser({{"freq", 3000.0}}, 44100.0f);
  // Exact equality holds only if the section is designed with the same kind, rate, frequency and Q
  // as here. The rate of 44100 differs from the fixture's default, so a rate that was not passed
  // on would show.
  EXPECT_EQ(e.sections[0].c.b0, design_biquad(BiquadKind::LowPass, 44100.0f, 3000.0f, 0.707f, 0.0f).b0);
  EXPECT_EQ(e.sections[7].c.a1, design_biquad(BiquadKind::HighPass, 44100.0f, 3000.0f, 0.707f, 0.0f).a1);
  Stereo s(noise(100, 0.5, 1));
  run(e, s);
  // The noise run comes first to put signal into the filter state. Moving the split to 9 kHz may
  // then change coefficients only, since clearing the state would make a jump in the sound.
  const float z = e.sections[5].z1;
  deesser_set_params(e, {{"freq", 9000.0}});
  EXPECT_EQ(e.sections[5].z1, z);
}

TEST(DeEsserProcessor, NoAllocationOnTheAudioPath) {
  DeEsserProcessor p;
  p.prepare(48000.0f, 1024);
  p.set_params({});
  std::vector<float> l = noise(1024, 0.5, 71), r = noise(1024, 0.5, 72);
  p.process(l.data(), r.data(), 1024, ProcessContext{});  // warm-up
  // The map is built before the scope opens, so its own allocations are not counted. Its frequency
  // is not the one used in the warm-up, so set_params has a new value to apply inside the scope.
  const ParamMap params{{"freq", 8000.0}};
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
