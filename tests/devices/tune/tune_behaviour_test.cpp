// The pitch correction's choices measured on output and meters: MIDI targets, notes left
// as sung, hard tune, the formant factor, and the look-ahead switch.
#include <gtest/gtest.h>

#include "engine/dsp/tap.hpp"
#include "tests/devices/tune/tune_fixture.hpp"

namespace brovane {
namespace {

using namespace tune_test;

constexpr double kD4 = 293.66, kE4 = 329.63;

// D4 is a note of C major, where the scale alone would leave it. Reaching E4, 200 cents higher,
// therefore shows that the held note replaced the scale as the source of targets.
TEST(TuneMidiTargets, HeldNotesAreTheOnlyTargetsUntilReleased) {
  auto p = make_tune(instant({{"midi_target", 1.0}}));
  const MidiEvent e_on[] = {{0, 0x90, 64, 100}};  // E4
  Stereo held(device_test::sine(24000, 0.5, kD4, 48000.0));
  // The event goes out with the first block of 256 alone, so the processor has to remember the
  // held note through the rest of the tone.
  run(*p, held, with_events(e_on));
  EXPECT_NEAR(cents(measure_f0(held.l, 12000, 24000, kE4, 48000.0), kE4), 0.0, 3.0);
  // Slot 8 reads as a bit mask of pitch classes: note 64 gives 64 mod 12 = 4, so bit 4.
  EXPECT_EQ(p->meter_tap()->level(8), static_cast<float>(1 << 4));

  // Controller 123 is All Notes Off, so the note ends without a note-off of its own.
  const MidiEvent all_off[] = {{0, 0xb0, 123, 0}};
  // The start phase is the one the first tone reached after 24000 samples (0.5 s), which keeps the
  // sine continuous across the two runs.
  Stereo released(device_test::sine(24000, 0.5, kD4, 48000.0, 2.0 * M_PI * kD4 * 0.5));
  run(*p, released, with_events(all_off));
  EXPECT_NEAR(cents(measure_f0(released.l, 12000, 24000, kD4, 48000.0), kD4), 0.0, 3.0);
  EXPECT_EQ(p->meter_tap()->level(8), 0.0f);
}

TEST(TuneAsSung, BypassNotesAndNotesBelowTheRangeAreLeftAlone) {
  // 447.69 Hz is A4 plus 30 cents, or 69.3 as a MIDI pitch. A correction would pull it to 440 Hz,
  // far outside the 3 cents allowed below.
  const struct {
    const char* name;
    ParamMap params;
  } cases[] = {
      {"bypass note", {{"scale", 13.0}, {"note_a", 2.0}}},
      {"below range_low", {{"range_low", 70.0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = make_tune(instant(c.params));
    Stereo s(device_test::sine(24000, 0.5, 447.69, 48000.0));
    run(*p, s);
    EXPECT_NEAR(cents(measure_f0(s.l, 12000, 24000, 447.69, 48000.0), 447.69), 0.0, 3.0);
    const MeterTap& tap = *p->meter_tap();
    EXPECT_EQ(tap.level(3), 1.0f);  // voiced
    EXPECT_NEAR(tap.level(0), 69.3f, 0.05f);
    EXPECT_EQ(tap.level(1), 0.0f);  // no target
  }
}

TEST(TuneHardTune, OverridesSpeedHumanizeVibratoAndAmount) {
  Tune t;
  tune_set_params(t, {{"hard_tune", 1.0}, {"speed_ms", 300.0}, {"humanize", 1.0},
                      {"vibrato", 1.0}, {"amount", 0.2}});
  EXPECT_EQ(t.law.settings.speed_ms, 0.0f);
  EXPECT_EQ(t.law.settings.humanize, 0.0f);
  EXPECT_EQ(t.law.settings.vibrato_keep, 0.0f);
  EXPECT_EQ(t.law.settings.amount, 1.0f);

  // Without the override, an amount of 0.2 would remove just 6 of the 30 cents and miss the 3 cent
  // limit.
  auto p = make_tune({{"hard_tune", 1.0}, {"speed_ms", 300.0}, {"amount", 0.2}});
  Stereo s(device_test::sine(24000, 0.5, 447.69, 48000.0));
  run(*p, s);
  EXPECT_NEAR(cents(measure_f0(s.l, 12000, 24000, 440.0, 48000.0), 440.0), 0.0, 3.0);
}

TEST(TuneFormant, TransposeMovesFormantsOnlyWhenFollowing) {
  for (bool follow : {false, true}) {
    Tune t;
    tune_set_params(t, {{"transpose", 12.0}, {"formant_follow", follow ? 1.0 : 0.0}});
    t.law.restart();
    // The input sits exactly on A4, so no correction adds to the transpose and the shift is 12.
    // Following formants then move by 2^(12/12) = 2.
    const ShiftAnswer a = t.law.correct(69.0f, 0.005f);
    EXPECT_FLOAT_EQ(a.shift, 12.0f);
    EXPECT_EQ(a.formant, follow ? 2.0f : 1.0f);
  }
}

TEST(TuneLatency, MixModeStopsTheEngineAndReportsItsLookAhead) {
  auto p = make_tune(instant());
  Stereo s(saw(12000, 0.5, 233.0, 48000.0));
  run(*p, s);
  ASSERT_TRUE(p->tune().shifter.active);
  EXPECT_EQ(p->latency(), 0u);
  // The look-ahead goes from 0 to 480, and the engine is expected to be stopped and the meter
  // updated before any further block is processed.
  p->set_params(instant({{"mode", 1.0}, {"voice", 2.0}}));
  EXPECT_FALSE(p->tune().shifter.active);
  EXPECT_EQ(p->latency(), 480u);
  EXPECT_EQ(p->meter_tap()->level(5), 480.0f);
  // The same look-ahead again leaves the engine running.
  run(*p, s);
  ASSERT_TRUE(p->tune().shifter.active);
  p->set_params(instant({{"mode", 1.0}, {"voice", 2.0}, {"amount", 0.5}}));
  EXPECT_TRUE(p->tune().shifter.active);
}

TEST(TuneMeter, LanesAndSlotsFollowTheVoice) {
  auto p = make_tune(instant());
  Stereo s(device_test::sine(24000, 0.5, 447.69, 48000.0));
  run(*p, s);
  const MeterTap& tap = *p->meter_tap();
  EXPECT_EQ(tap.short_lane_count(), 4u);
  // The pitch slots agree with each other: 69.3 sung, target 69.0, 30 cents sharp, a shift of -30
  // cents and 69.0 out.
  EXPECT_NEAR(tap.level(0), 69.3f, 0.05f);
  EXPECT_EQ(tap.level(1), 69.0f);
  EXPECT_NEAR(tap.level(2), 30.0f, 5.0f);
  EXPECT_EQ(tap.level(3), 1.0f);
  EXPECT_GE(tap.level(4), 0.45f);
  EXPECT_NEAR(tap.level(6), -30.0f, 5.0f);
  EXPECT_NEAR(tap.level(7), 69.0f, 0.05f);
  EXPECT_GT(tap.level(9), 0.9f);
  const std::vector<float> tuned = device_test::lane_values(tap, 1);
  const std::vector<float> level = device_test::lane_values(tap, 3);
  EXPECT_NEAR(tuned.back(), 69.0f, 0.05f);
  EXPECT_NEAR(level.back(), 0.5f, 0.01f);
  EXPECT_EQ(tap.lane_rate.load(), 120.0f);
}

TEST(TuneMeter, IdleLanesReadEachPeriodsInputPeakAndNoPitch) {
  // Noise never locks: per period of 400 samples lane 3 holds the largest |(l + r) / 2|
  // and the pitch lanes 0, whatever the block sizes.
  const std::vector<float> l = device_test::noise(4000, 0.5, 11), r = device_test::noise(4000, 0.5, 12);
  auto p = make_tune(instant());
  Stereo s(l, r);
  // Block sizes run 1, 4, 13, 40, 121, 364, ..., so period boundaries fall inside blocks. The + 1
  // keeps n above 0, and 509 at most stays within the 1024 prepared.
  for (std::size_t pos = 0, n = 1; pos < s.size(); pos += n, n = n * 3 % 509 + 1) {
    n = std::min(n, s.size() - pos);
    p->process(s.l.data() + pos, s.r.data() + pos, static_cast<std::uint32_t>(n), ProcessContext{});
  }
  const MeterTap& tap = *p->meter_tap();
  const std::vector<float> level = device_test::lane_values(tap, 3);
  // 4000 samples at 400 per period, which is 48000 / 120 lane values a second.
  ASSERT_EQ(level.size(), 10u);
  for (std::size_t k = 0; k < level.size(); ++k) {
    float want = 0.0f;
    for (std::size_t i = 400 * k; i < 400 * (k + 1); ++i) want = std::max(want, std::fabs((l[i] + r[i]) / 2.0f));
    EXPECT_EQ(level[k], want) << k;
  }
  for (std::size_t lane = 0; lane < 3; ++lane) {
    const std::vector<float> pitch = device_test::lane_values(tap, lane);
    ASSERT_EQ(pitch.size(), 10u);
    for (float v : pitch) EXPECT_EQ(v, 0.0f) << lane;
  }
}

}  // namespace
}  // namespace brovane

namespace brovane {
namespace {

using namespace tune_test;

// A new trim or mix set while the engine runs glides sample by sample: the trimmed output
// is the untrimmed one times the gain's own glide, bit for bit, and a mix turned to 0 ends
// on the dry input instead of jumping there.
TEST(TuneGlides, TrimAndMixSetWhileEngagedGlideSampleBySample) {
  const Stereo in(saw(63 * 256, 0.5, 233.0, 48000.0));
  // A multiple of 256 (38 blocks); otherwise pos would never equal it and the new settings would
  // not be applied.
  constexpr std::size_t kChange = 9728;
  auto process = [&in](const ParamMap& after) {
    Stereo s = in;
    auto p = make_tune({});
    for (std::size_t pos = 0; pos < s.size(); pos += 256) {
      if (pos == kChange) p->set_params(after);
      p->process(s.l.data() + pos, s.r.data() + pos, 256, {});
    }
    EXPECT_TRUE(p->tune().shifter.active);
    return std::make_pair(s, p->tune().output_gain);
  };
  const auto [plain, unity] = process({});
  const auto [trimmed, target] = process({{"output_db", -12.0}});
  ASSERT_EQ(unity, 1.0f);
  float g = 1.0f;
  for (std::size_t i = kChange; i < in.size(); ++i) {
    // Each sample closes 0.4 % of the remaining gap, so the first step towards about 0.251 gives
    // about 0.997. The gain moves before it is applied, and the comparison is exact, so the order
    // of these float operations matters.
    g = std::fabs(target - g) <= 1e-6f ? target : g + 0.004f * (target - g);
    ASSERT_EQ(trimmed.l[i], plain.l[i] * g) << i;
    ASSERT_EQ(trimmed.r[i], plain.r[i] * g) << i;
  }
  const auto [dried, same] = process({{"mix", 0.0}});
  EXPECT_LT(std::fabs(dried.l[kChange] - plain.l[kChange]), 0.01f);
  // The default look-ahead is 0, so the dry signal lines up with the input sample for sample. At
  // 0.4 % a sample, 5000 samples would leave about 2e-9 of the wet share.
  for (std::size_t i = kChange + 5000; i < in.size(); ++i) ASSERT_NEAR(dried.l[i], in.l[i], 1e-4f) << i;
}

}  // namespace
}  // namespace brovane
