// The registry's pitch correction on the audio path: the same bits and meter lanes
// whatever the block sizes (on a voice that engages the shifter, in both modes), no
// allocation, and no state left poisoned or subnormal by NaN blocks and by silence after
// noise.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/dsp/tap.hpp"
#include "tests/devices/processor_checks.hpp"
#include "tests/devices/tune/tune_fixture.hpp"

namespace brovane {
namespace {

using namespace tune_test;

// A corrected saw with a note change, some noise and a MIDI note on the way.
Stereo voice_input() {
  return Stereo(device_test::concat({saw(7000, 0.5, 233.0, 48000.0), saw(5000, 0.4, 310.0, 48000.0),
                                     device_test::noise(2000, 0.2, 5), saw(4000, 0.5, 180.0, 48000.0)}),
                device_test::concat({saw(7000, 0.3, 233.0, 48000.0), saw(5000, 0.2, 310.0, 48000.0),
                                     device_test::noise(2000, 0.2, 6), saw(4000, 0.3, 180.0, 48000.0)}));
}

// Every value the meter lanes took, lane by lane.
std::vector<std::vector<float>> lane_values(TuneProcessor& p) {
  std::vector<std::vector<float>> lanes;
  const MeterTap& tap = *p.meter_tap();
  for (std::size_t k = 0; k < tap.lane_count(); ++k) {
    lanes.push_back(tap_read_last(tap.lane(k), static_cast<std::size_t>(tap.lane(k).write_count())));
  }
  return lanes;
}

TEST(TuneBlocks, SameOutputWhateverTheBlocks) {
  const ParamMap settings[] = {
      {},
      {{"mode", 1.0}, {"transpose", 3.0}, {"formant", -4.0}, {"vib_depth", 40.0}, {"mix", 0.7}},
      {{"hard_tune", 1.0}, {"output_db", -3.0}, {"formant_follow", 1.0}, {"transpose", -5.0}},
  };
  const Stereo in = voice_input();
  for (const ParamMap& params : settings) {
    Stereo whole = in;
    auto p = make_tune(params);
    p->process(whole.l.data(), whole.r.data(), static_cast<std::uint32_t>(whole.size()) / 2, {});
    p->process(whole.l.data() + whole.size() / 2, whole.r.data() + whole.size() / 2,
               static_cast<std::uint32_t>(whole.size() - whole.size() / 2), {});
    EXPECT_GT(device_test::rms(whole.l, 0, whole.size()), 0.1);
    for (auto sizes : {std::initializer_list<std::size_t>{1}, {7}, {256}, {1, 37, 256, 1024}}) {
      Stereo s = in;
      auto q = make_tune(params);
      device_test::run_blocks(s, sizes, nullptr, [&q](std::span<float> l, std::span<float> r, const ProcessContext& c) {
        q->process(l.data(), r.data(), static_cast<std::uint32_t>(l.size()), c);
      });
      EXPECT_EQ(std::memcmp(s.l.data(), whole.l.data(), s.size() * 4), 0) << *sizes.begin();
      EXPECT_EQ(std::memcmp(s.r.data(), whole.r.data(), s.size() * 4), 0) << *sizes.begin();
      EXPECT_EQ(lane_values(*q), lane_values(*p)) << *sizes.begin();
    }
  }
  device_test::expect_same_output_whatever_the_blocks("tune", {{"mode", 1.0}});
}

TEST(TuneRealTime, NoAllocationOnTheAudioPath) {
  device_test::expect_no_allocation("tune", {}, {{"mode", 1.0}, {"voice", 0.0}, {"scale", 13.0}});
  // On a voice, with MIDI targets and a look-ahead change.
  TuneProcessor p;
  p.prepare(48000.0f, 1024);
  p.set_params({{"midi_target", 1.0}});
  Stereo s(saw(12288, 0.5, 233.0, 48000.0));
  const MidiEvent note[] = {{0, 0x90, 60, 90}, {3, 0x80, 64, 0}};
  const ParamMap mix_mode = {{"midi_target", 1.0}, {"mode", 1.0}};
  testing::AllocationScope scope;
  for (std::size_t pos = 0; pos < s.size(); pos += 1024) {
    if (pos == 6144) p.set_params(mix_mode);
    p.process(s.l.data() + pos, s.r.data() + pos, 1024, with_events(note));
  }
  p.reset();
  EXPECT_EQ(scope.counts().allocations, 0u);
  EXPECT_EQ(scope.counts().frees, 0u);
}

TEST(TuneRealTime, NanBlockDoesNotLockTheDevice) {
  auto p = make_tune(instant());
  Stereo warm(device_test::sine(9600, 0.5, 447.69, 48000.0));
  run(*p, warm);
  ASSERT_TRUE(p->tune().shifter.active);
  Stereo bad(std::vector<float>(256, std::numeric_limits<float>::quiet_NaN()));
  run(*p, bad);
  // Once the ring has let the NaN go, the voice is corrected again.
  Stereo after(device_test::sine(48000, 0.5, 447.69, 48000.0));
  run(*p, after);
  for (std::size_t i = 24000; i < after.size(); ++i) ASSERT_TRUE(std::isfinite(after.l[i])) << i;
  EXPECT_TRUE(p->tune().shifter.detector.tracking);
  EXPECT_TRUE(p->tune().shifter.active);
  EXPECT_NEAR(cents(measure_f0(after.l, 36000, 48000, 440.0, 48000.0), 440.0), 0.0, 3.0);
}

TEST(TuneRealTime, SilenceAfterNoiseLeavesNoSubnormalState) {
  auto p = make_tune({{"mode", 1.0}});
  Stereo s(device_test::concat({device_test::noise(9600, 0.5, 7), saw(9600, 0.5, 200.0, 48000.0),
                                std::vector<float>(96000, 0.0f)}));
  run(*p, s);
  const PitchDetector& d = p->tune().shifter.detector;
  for (float z : {d.anti_alias.z1, d.anti_alias.z2, d.dc_block.z1, d.dc_block.z2}) {
    EXPECT_NE(std::fpclassify(z), FP_SUBNORMAL);
  }
  EXPECT_FALSE(device_test::any_subnormal(std::span<const float>(s.l.data() + 96000, s.size() - 96000)));
  EXPECT_FALSE(p->tune().shifter.active);
}

}  // namespace
}  // namespace brovane
