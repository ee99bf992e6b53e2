// The voice shifter on the audio path: the same bits whatever the block sizes (glides
// moving, the post stage switching itself off mid-block, blocks longer than prepared), no
// allocation, and no state left poisoned or subnormal by NaN blocks or silence after noise.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/dsp/tap.hpp"
#include "tests/devices/processor_checks.hpp"
#include "tests/devices/voice/voice_fixture.hpp"

namespace brovane::voice_realtime_test {
namespace {

using namespace voice_test;

// 18000 frames in four stretches, 233 Hz, 310 Hz, noise and 180 Hz, so the pitch changes and drops
// out during a run. The channels differ in level and noise seed, so a mix-up between left and
// right changes the bits.
Stereo voice_input() {
  return Stereo(device_test::concat({saw(7000, 0.5, 233.0, kRate), saw(5000, 0.4, 310.0, kRate),
                                     device_test::noise(2000, 0.2, 5), saw(4000, 0.5, 180.0, kRate)}),
                device_test::concat({saw(7000, 0.3, 233.0, kRate), saw(5000, 0.2, 310.0, kRate),
                                     device_test::noise(2000, 0.2, 6), saw(4000, 0.3, 180.0, kRate)}));
}

TEST(VoiceBlocks, SameOutputWhateverTheBlocks) {
  const struct {
    const char* name;
    // `start` is set when the device is made and `then` replaces it before the first sample, so
    // the render begins with drive, mix and trim gliding from one to the other. An empty `then`
    // glides back to the defaults.
    ParamMap start, then;
  } cases[] = {
      {"driven double in mix mode", {{"drive_db", 12.0}, {"mix", 0.5}, {"mode", 1.0}, {"pitch", -5.0}},
       {{"drive_db", 20.0}, {"mix", 0.7}, {"mode", 1.0}, {"pitch", -5.0}}},
      {"gliding back to neutral", {{"drive_db", 4.0}, {"mix", 0.3}, {"output_db", 3.0}}, {}},
      {"robot, drive in from nothing", {}, {{"robot", 1.0}, {"drive_db", 9.0}, {"output_db", -3.0}}},
  };
  const Stereo in = voice_input();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Stereo whole = in;
    auto p = make_voice(c.start);
    p->set_params(c.then);
    // The reference is a single call over all 18000 frames.
    p->process(whole.l.data(), whole.r.data(), static_cast<std::uint32_t>(whole.size()), {});
    // Without a floor on the level, two silent outputs would pass as equal.
    EXPECT_GT(device_test::rms(whole.l, 0, whole.size()), 0.05);
    for (auto sizes : {std::initializer_list<std::size_t>{1}, {7}, {256}, {1, 37, 256, 1024}}) {
      Stereo s = in;
      auto q = make_voice(c.start, 1024);
      q->set_params(c.then);
      device_test::run_blocks(s, sizes, nullptr, [&q](std::span<float> l, std::span<float> r, const ProcessContext& ctx) {
        q->process(l.data(), r.data(), static_cast<std::uint32_t>(l.size()), ctx);
      });
      // Compares bytes, four per float, so even a last-bit difference or a zero of the other sign
      // fails.
      EXPECT_EQ(std::memcmp(s.l.data(), whole.l.data(), s.size() * 4), 0) << *sizes.begin();
      EXPECT_EQ(std::memcmp(s.r.data(), whole.r.data(), s.size() * 4), 0) << *sizes.begin();
    }
  }
  device_test::expect_same_output_whatever_the_blocks("voice", {{"drive_db", 12.0}, {"mix", 0.6}, {"mode", 1.0}});
}

TEST(VoiceRealTime, NoAllocationOnTheAudioPath) {
  // The second map leaves out drive, mix and mode and turns robot on, so the two maps ask for
  // quite different processing.
  device_test::expect_no_allocation("voice", {{"drive_db", 12.0}, {"mix", 0.5}, {"mode", 1.0}},
                                    {{"robot", 1.0}, {"_pkey", 4.0}, {"output_db", -3.0}, {"voice", 0.0}});
}

TEST(VoiceRealTime, LatencyAndMeterAreTheCorrections) {
  auto p = make_voice({});
  EXPECT_EQ(p->latency(), 0u);
  // Fetched before the parameters change, so the level read below also shows that this same tap is
  // updated by set_params, with no block processed in between.
  std::shared_ptr<MeterTap> tap = p->meter_tap();
  EXPECT_EQ(tap, p->voice().tune.meter.tap);
  p->set_params({{"mode", 1.0}, {"voice", 2.0}});
  EXPECT_GT(p->latency(), 0u);
  EXPECT_EQ(p->latency(), tune_latency(p->voice().tune));
  EXPECT_EQ(tap->level(5), static_cast<float>(p->latency()));
  // Prepared at another rate, the look-ahead follows it.
  const std::uint32_t at_48k = p->latency();
  // No set_params follows, so the mode has to survive prepare. Twice the rate over the same time
  // gives exactly twice the frames.
  p->prepare(96000.0f, 512);
  EXPECT_EQ(p->latency(), 2 * at_48k);
}

// The first run fills the state with a normal signal before 256 NaN frames reach it. The next
// 24000 frames, half a second, are left for recovery and go unchecked; from there on each sample
// must be finite.
TEST(VoiceRealTime, NanBlockDoesNotLockTheDevice) {
  auto p = make_voice({{"drive_db", 12.0}, {"mix", 0.5}, {"mode", 1.0}});
  Stereo warm(saw(9600, 0.4, 233.0, kRate));
  run(*p, warm);
  Stereo bad(std::vector<float>(256, std::numeric_limits<float>::quiet_NaN()));
  run(*p, bad);
  Stereo after(saw(48000, 0.4, 233.0, kRate));
  run(*p, after);
  for (std::size_t i = 24000; i < after.size(); ++i) {
    ASSERT_TRUE(std::isfinite(after.l[i]) && std::isfinite(after.r[i])) << i;
  }
  // Finite output could still be silence, so the voice must also be audible again.
  EXPECT_GT(device_test::rms(after.l, 24000, 48000), 0.05);
  EXPECT_TRUE(std::isfinite(p->voice().prev_left));
}

// The silence starts at frame 19200 and the check at 96000, which gives decaying state 76800
// frames to shrink towards the subnormal range. Exact zero passes.
TEST(VoiceRealTime, SilenceAfterNoiseLeavesNoSubnormalState) {
  auto p = make_voice({{"drive_db", 12.0}, {"mix", 0.5}});
  Stereo s(device_test::concat({device_test::noise(9600, 0.5, 7), saw(9600, 0.5, 200.0, kRate),
                                std::vector<float>(96000, 0.0f)}));
  run(*p, s);
  EXPECT_FALSE(device_test::any_subnormal(std::span<const float>(s.l.data() + 96000, s.size() - 96000)));
  EXPECT_FALSE(device_test::any_subnormal(std::span<const float>(s.r.data() + 96000, s.size() - 96000)));
  for (float z : {p->voice().prev_left, p->voice().prev_right}) EXPECT_NE(std::fpclassify(z), FP_SUBNORMAL);
}

}  // namespace
}  // namespace brovane::voice_realtime_test
