// The amp matcher's processor: settings from controls and rig, rig changes (fade and
// swap, or glide), mono mode, A/B against a target section, the tap, and the values from
// outside that must not reach the audio path unlimited.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/devices/dolvek/dolvek_processor.hpp"
#include "tests/devices/dolvek/dolvek_fixture.hpp"

namespace brovane::dolvek::dolvek_processor_test {
namespace {

using namespace dolvek_test;
using Json = nlohmann::ordered_json;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string rig_text(const Rig& rig) { return serialize_rig(rig); }

// The crunch rig's text with some keys replaced.
std::string crunch_with(const Json& changes) {
  // Assignment overwrites a key the rig's text has and appends one it lacks, so a misspelt key
  // adds an entry and leaves the real one at the crunch value.
  Json j = Json::parse(rig_text(starting_rig(RigInstrument::guitar, "crunch")));
  for (const auto& [k, v] : changes.items()) j[k] = v;
  return j.dump();
}

TEST(DolvekProcessor, NewProcessorPlaysTheCrunchRig) {
  DolvekProcessor p;
  p.prepare(48000.0f, 1024);
  EXPECT_EQ(p.latency(), 0u);
  const Dolvek& d = p.dolvek();
  EXPECT_EQ(d.rig, starting_rig(RigInstrument::guitar, "crunch"));
  EXPECT_EQ(d.chains[0].cab.taps, 1024u);
  const ChainSettings& t = d.targets;
  EXPECT_EQ(t.input_gain, 1.0f);
  EXPECT_EQ(t.stage_drive, 30.0f);
  EXPECT_FLOAT_EQ(t.tight, 95.0f);
  EXPECT_EQ(t.push, 5.0f);
  EXPECT_FLOAT_EQ(t.sag, 0.3f);
  EXPECT_EQ(t.low_clean, 0.0f);
  EXPECT_EQ(t.bass + t.mid + t.treble + t.presence, 0.0f);
  EXPECT_EQ(t.cab_blend, 1.0f);
  EXPECT_FLOAT_EQ(t.output_level, std::pow(10.0f, -4.0f / 20.0f));
  EXPECT_FLOAT_EQ(t.model_drive, std::pow(10.0f, 30.0f / 20.0f));
  // The control is added in full to the stage drive, 30 + 24 = 54. The model drive stops at 36 dB
  // instead, a factor of about 63, where 54 dB would give about 500.
  EXPECT_TRUE(p.set_param(0, 24.0));
  EXPECT_EQ(d.targets.stage_drive, 54.0f);
  EXPECT_FLOAT_EQ(d.targets.model_drive, std::pow(10.0f, 36.0f / 20.0f));
  // Preparing the same processor again at another rate refits the cabinet in place: 1024 * 44100 /
  // 48000 = 940.8, so 941 taps. The reference d stays valid across the call.
  p.prepare(44100.0f, 1024);
  EXPECT_EQ(d.chains[0].cab.taps, 941u);
  // Room for the bass cabinet's 1882 taps: past the head, 7 partitions of 128 and one of
  // 1024.
  EXPECT_GE(d.chains[1].cab.levels[0].ring_re.capacity(), 7u * 129u);
  // A transform of 2B real samples has B + 1 distinct bins, hence 129 values for a partition of
  // 128 and 1025 for one of 1024. Capacity is checked and not size, because the crunch cabinet now
  // loaded has only 941 taps; the room must be there before a longer one is swapped in.
  EXPECT_GE(d.chains[1].cab.levels[1].ring_re.capacity(), 1u * 1025u);
  EXPECT_EQ(d.meter.accumulators.size(), 0u);
  EXPECT_NEAR(d.meter.tap->lane_rate.load(), 44100.0 / 368.0, 0.01);
}

TEST(DolvekProcessor, ControlsAreLimitedAndNonFiniteValuesTakeTheDefault) {
  DolvekProcessor p;
  p.prepare(48000.0f, 1024);
  const Dolvek& d = p.dolvek();
  const DolvekControls defaults = dolvek_default_controls();
  // An index of 10 is accepted with true and still leaves the stored controls as they were, so the
  // return value does not tell a caller that something changed.
  EXPECT_TRUE(p.set_param(10, 5.0));
  EXPECT_EQ(d.controls, defaults);
  struct Case {
    std::uint64_t index;
    double value;
    float stored;
  };
  // Finite values are held at the nearer limit, as 2 becomes 1 and -100 becomes -24. Minus
  // infinity at index 6 gives 1 and not a lower limit, so non-finite values must be replaced
  // before the limits apply.
  const Case cases[] = {{6, 2.0, 1.0f}, {0, -100.0, -24.0f}, {7, kNaN, 0.0f}, {6, -kInf, 1.0f}, {8, kInf, 0.0f}};
  for (const Case& c : cases) {
    EXPECT_TRUE(p.set_param(c.index, c.value));
    EXPECT_EQ(d.controls[c.index], c.stored) << c.index << " " << c.value;
  }
  // The map sets controls by name under the same rules as the index. The cabinet blend, which the
  // map leaves out, keeps its value, and "ab" lands in ab_target.
  p.set_params({{"gain", kNaN}, {"level_db", kInf}, {"ab", 1.0}});
  EXPECT_EQ(d.controls[kGain], 0.0f);
  EXPECT_EQ(d.controls[kLevelDb], 0.0f);
  EXPECT_EQ(d.controls[kCabBlend], 1.0f);
  EXPECT_EQ(d.ab_target, 1.0f);
  // Infinite trims through the map would have made the chain's output NaN.
  std::vector<float> l = device_test::noise(512, 0.5, 1), r = device_test::noise(512, 0.5, 2);
  // As plain gains, these trims would be infinity on the input and 0 on the output, and infinity
  // times 0 is NaN. Both have to fall back to the default before any gain is computed.
  p.set_params({{"input_db", kInf}, {"level_db", -kInf}});
  p.process(l.data(), r.data(), 512, {});
  for (float y : l) ASSERT_TRUE(std::isfinite(y));
}

TEST(DolvekProcessor, RigNumbersFromAStateTextAreLimited) {
  struct Case {
    Json changes;
    float ChainSettings::*member;
    float want;
  };
  // 1e300 and 1e40 are finite doubles but lie beyond the largest float, about 3.4e38, so the limit
  // has to apply while the number is still a double. A level of 1e300 dB ends at a gain of 1000,
  // which is 60 dB. The last row is in range and must pass through unchanged.
  const Case cases[] = {
      {{{"push_db", 1e300}}, &ChainSettings::push, 24.0f},
      {{{"push_db", -50}}, &ChainSettings::push, -24.0f},
      {{{"sag", -5}}, &ChainSettings::sag, 0.0f},
      {{{"sag", 9}}, &ChainSettings::sag, 4.0f},
      {{{"low_clean", 1e40}}, &ChainSettings::low_clean, 4.0f},
      {{{"level_db", 1e300}}, &ChainSettings::output_level, 1000.0f},
      {{{"gain_db", -1e300}}, &ChainSettings::stage_drive, -12.0f},
      {{{"tight_hz", 1e300}}, &ChainSettings::tight, 500.0f},
      {{{"push_db", 7.5}}, &ChainSettings::push, 7.5f},
  };
  for (const Case& c : cases) {
    DolvekProcessor p;
    p.prepare(48000.0f, 1024);
    p.load_state(crunch_with(c.changes));
    // The targets are read before any block has run, so load_state itself has to set them for
    // changes of this kind; no fade or swap comes between.
    EXPECT_FLOAT_EQ(p.dolvek().targets.*c.member, c.want) << c.changes;
    // 4096 frames are 85 ms, long enough for the glide's 25 ms time constant to cover about 97 %
    // of the way, so the chain really plays close to the limited setting.
    std::vector<float> l = device_test::noise(4096, 0.9, 1), r = l;
    p.process(l.data(), r.data(), 4096, {});
    for (float y : l) ASSERT_TRUE(std::isfinite(y)) << c.changes;
  }
}

TEST(DolvekProcessor, ChangeOfSoundFadesOutSwapsAndFadesIn) {
  const std::string bass = rig_text(starting_rig(RigInstrument::bass, "grit"));
  const std::vector<float> in = device_test::noise(1024, 0.3, 5);
  // What the crunch rig and the bass rig give on their own.
  DolvekProcessor old_rig;
  old_rig.prepare(48000.0f, 1024);
  Stereo a(in);
  old_rig.process(a.l.data(), a.r.data(), 512, {});
  DolvekProcessor new_rig;
  // Loaded before prepare, the bass rig is in place from the first frame and plays at full level.
  // A fade of its own here would enter the product below twice. Its chains also start fresh at
  // frame 512, just as the swapped rig's do.
  new_rig.load_state(bass);
  new_rig.prepare(48000.0f, 1024);
  Stereo b(in);
  new_rig.process(b.l.data() + 512, b.r.data() + 512, 512, {});

  DolvekProcessor p;
  p.prepare(48000.0f, 1024);
  p.load_state(bass);
  EXPECT_TRUE(p.dolvek().pending);
  Stereo s(in);
  p.process(s.l.data(), s.r.data(), 512, {});
  // The fade lasts 0.006 * 48000 = 288 frames. The other 224 of this block are silent, the swap is
  // done by its end, and the new rig is first heard in the next block.
  EXPECT_FALSE(p.dolvek().pending);
  EXPECT_EQ(p.dolvek().rig.instrument, RigInstrument::bass);
  p.process(s.l.data() + 512, s.r.data() + 512, 512, {});
  const float step = 1.0f / (0.006f * 48000.0f);
  float fade = 1.0f;
  for (std::size_t j = 0; j < 512; ++j) {
    // The gain is lowered before it is used, so frame 0 already plays at 287/288. Repeated
    // subtraction matters for the exact comparison: 1 - (j + 1) * step would round differently.
    fade = std::fmax(fade - step, 0.0f);
    ASSERT_EQ(s.l[j], a.l[j] * fade) << j;
    // Rounding over 288 subtractions may leave a tiny rest at frame 287, so exact silence is asked
    // for only from the frame after it.
    if (j >= 288) {
      ASSERT_EQ(s.l[j], 0.0f) << j;
    }
  }
  fade = 0.0f;
  for (std::size_t j = 512; j < 1024; ++j) {
    fade = std::fmin(fade + step, 1.0f);
    // The left channel was compared on the way out; the right one is compared on the way in, so
    // both have to follow the fade.
    ASSERT_EQ(s.r[j], b.r[j] * fade) << j;
  }
  EXPECT_EQ(fade, 1.0f);
}

TEST(DolvekProcessor, ChangesOfOffsetsOnlyGlide) {
  const Rig crunch = starting_rig(RigInstrument::guitar, "crunch");
  const Json changes[] = {{{"level_db", -10.0}}, {{"gain_db", 20.0}}, {{"name", "Mine"}},
                          {{"report", {{"score", 1}, {"confidence", 1}, {"env_err_db", 0}, {"dyn_err_db", 0},
                                       {"density_err_db", 0}, {"eq_only_loss", 0}, {"loss", 0}, {"isolation", ""},
                                       {"fitted_with", ""}, {"used_seconds", 1}, {"source", "x"}, {"fit_seconds", 1}}}}};
  for (const Json& c : changes) {
    DolvekProcessor p;
    p.prepare(48000.0f, 1024);
    std::vector<float> l(256, 0.1f), r(256, 0.1f);
    p.process(l.data(), r.data(), 256, {});
    const ChainSettings before = p.dolvek().live;
    p.load_state(crunch_with(c));
    EXPECT_FALSE(p.dolvek().pending) << c;
    p.process(l.data(), r.data(), 256, {});
    const ChainSettings& live = p.dolvek().live;
    const ChainSettings& target = p.dolvek().targets;
    // One block moves each setting by 1 - exp(-256 / 1200), about 0.192 of the distance left. A
    // setting going from 30 to 20 would stand near 28.1 after it.
    const float k = 1.0f - std::exp(-256.0f / (0.025f * 48000.0f));
    for (std::size_t i = 0; i < ChainSettings::kCount; ++i) {
      const float want = before.at(i) + (target.at(i) - before.at(i)) * k;
      // Close to its target a setting lands on it exactly, since an exponential approach alone
      // would keep creeping. The tolerance is relative, about 2.1e-4 for a target of 20, and the
      // added 1 keeps it at 1e-5 for a target of 0. A new name or report moves no setting, so live
      // stays equal to the target there.
      EXPECT_EQ(live.at(i), std::fabs(want - target.at(i)) < (std::fabs(target.at(i)) + 1) * 1e-5f ? target.at(i) : want)
          << c << " setting " << i;
    }
    EXPECT_EQ(p.dolvek().fade, 1.0f);
  }
  // The same text again, or no text on a new processor: nothing changes.
  DolvekProcessor p;
  p.prepare(48000.0f, 1024);
  p.load_state(std::nullopt);
  EXPECT_FALSE(p.dolvek().pending);
  p.load_state(rig_text(starting_rig(RigInstrument::bass, "clean")));
  EXPECT_TRUE(p.dolvek().pending);
  std::vector<float> l(1024, 0.0f), r(1024, 0.0f);
  // 1024 frames outlast the fade, so the bass rig is in place before its text arrives a second
  // time.
  p.process(l.data(), r.data(), 1024, {});
  p.load_state(rig_text(starting_rig(RigInstrument::bass, "clean")));
  EXPECT_FALSE(p.dolvek().pending);
  p.load_state(std::nullopt);
  // No text stands for the crunch rig. On the new processor above that was no change; with the
  // bass rig playing it is a change of sound and waits for the fade.
  EXPECT_TRUE(p.dolvek().pending);
  EXPECT_EQ(p.dolvek().pending->rig, crunch);
}

TEST(DolvekProcessor, MonoAfterASecondOfIdenticalInputAndStereoFromTheLeftState) {
  DolvekProcessor p;
  p.prepare(48000.0f, 1024);
  const Dolvek& d = p.dolvek();
  std::vector<float> l = device_test::noise(48001, 0.3, 9), r = l;
  // Exactly 48000 equal frames are not yet enough. The next one, in a block of its own, switches
  // mono on.
  p.process(l.data(), r.data(), 48000, {});
  EXPECT_FALSE(d.mono);
  p.process(l.data() + 48000, r.data() + 48000, 1, {});
  EXPECT_TRUE(d.mono);
  std::vector<float> tail_l = device_test::noise(64, 0.3, 10), tail_r = tail_l;
  p.process(tail_l.data(), tail_r.data(), 64, {});
  EXPECT_EQ(tail_l, tail_r);
  // The first differing frame ends mono mode; the right chain goes on from the left's state.
  std::vector<float> next_l = device_test::noise(256, 0.3, 11), next_r = next_l;
  next_r[100] = 0.0f;
  p.process(next_l.data(), next_r.data(), 256, {});
  EXPECT_FALSE(d.mono);
  // Equal input on a copied state gives equal output, so the channels agree up to the frame that
  // differs. A right chain still holding its state from before mono mode could part from the left
  // already in these 100 frames.
  for (std::size_t i = 0; i < 100; ++i) ASSERT_EQ(next_l[i], next_r[i]) << i;
  EXPECT_NE(std::vector<float>(next_l.begin() + 100, next_l.end()), std::vector<float>(next_r.begin() + 100, next_r.end()));
}

// Mono plays the left chain alone: its output is, bit for bit, the left output of a
// processor that stays in stereo on the same left input, whatever the blocks.
TEST(DolvekProcessor, MonoGivesTheLeftChainsBits) {
  const std::vector<float> x = device_test::noise(60000, 0.3, 13);
  std::vector<float> half(x.size());
  // Half the signal differs from it wherever it is not 0, which keeps the second processor in
  // stereo while its left input stays the same.
  for (std::size_t i = 0; i < x.size(); ++i) half[i] = 0.5f * x[i];
  // Mono sets in after 48000 frames, so about the last 12000 of 60000 are compared with one chain
  // idle. Blocks of 7 do not divide the length and end with one of 3 frames.
  for (std::size_t block : {256u, 7u}) {
    DolvekProcessor mono, stereo;
    mono.prepare(48000.0f, 1024);
    stereo.prepare(48000.0f, 1024);
    std::vector<float> ml = x, mr = x, sl = x, sr = half;
    for (std::size_t i = 0; i < x.size(); i += block) {
      const auto n = static_cast<std::uint32_t>(std::min(block, x.size() - i));
      mono.process(ml.data() + i, mr.data() + i, n, {});
      stereo.process(sl.data() + i, sr.data() + i, n, {});
    }
    EXPECT_TRUE(mono.dolvek().mono);
    EXPECT_FALSE(stereo.dolvek().mono);
    EXPECT_EQ(std::memcmp(ml.data(), sl.data(), x.size() * sizeof(float)), 0) << block;
    EXPECT_EQ(ml, mr) << block;
  }
}

TEST(DolvekProcessor, AbPlaysTheTargetSectionAtMatchedLoudness) {
  TargetSection section;
  section.samples.assign(100, 0.5f);
  section.rms = 0.5f;
  // The section is registered under its name before the rig that refers to it is loaded;
  // load_state looks the name up and sets target at once.
  add_target_section("dolvek test: flat", section);
  DolvekProcessor p;
  p.prepare(48000.0f, 1024);
  p.load_state(crunch_with({{"target", "dolvek test: flat"}}));
  ASSERT_TRUE(p.dolvek().target);
  p.set_param(kAb, 1.0);
  // Silence in: the section plays at 0.1 / rms, its ends ramped over 25 samples.
  std::vector<float> l(2000, 0.0f), r(2000, 0.0f);
  p.process(l.data(), r.data(), 2000, {});
  const float g = 0.1f / 0.5f;
  // The first 1000 frames are left out because the crossfade from the rig to the section takes 20
  // ms, 960 frames. After that the plateau is 0.5 * 0.2 = 0.1, and at i = 10 the ramp gives 10 /
  // 25 of it, 0.04.
  for (std::size_t j = 1000; j < 2000; ++j) {
    const std::size_t i = j % 100;
    const float ramp = std::fmin(static_cast<float>(std::min(i, 99 - i)) / 25.0f, 1.0f);
    ASSERT_FLOAT_EQ(l[j], 0.5f * g * ramp) << j;
    ASSERT_EQ(l[j], r[j]);
  }
  EXPECT_EQ(p.dolvek().meter.tap->level(5), 1.0f);
  EXPECT_EQ(p.dolvek().meter.tap->level(4), 0.0f);  // 2000 frames: back at the start
  // The transport starting restarts the section.
  std::vector<float> s1(10, 0.0f), s2(10, 0.0f);
  ProcessContext playing;
  playing.playing = true;
  p.process(s1.data(), s2.data(), 10, playing);
  EXPECT_FLOAT_EQ(p.dolvek().meter.tap->level(4), 0.1f);
  // The loudness of the rig's output sets the level, within 0.05 .. 8 of the section's own.
  for (auto [rms, gain] : {std::pair{1e-6f, 8.0f}, std::pair{1000.0f, 0.05f}}) {
    section.rms = rms;
    // The second round adds under the same name, and its section must replace the first, or the
    // quiet gain of 0.05 would never be seen.
    add_target_section("dolvek test: level", section);
    DolvekProcessor q;
    q.prepare(48000.0f, 1024);
    q.load_state(crunch_with({{"target", "dolvek test: level"}}));
    q.set_param(kAb, 1.0);
    std::vector<float> ql(3000, 0.0f), qr(3000, 0.0f);
    q.process(ql.data(), qr.data(), 3000, {});
    // Sample 2050 is place 50 of 100, clear of both end ramps. The wanted gains 0.1 / 1e-6 and 0.1
    // / 1000 are held at 8 and 0.05: 0.5 * 8 = 4 is then cut to full scale, 1, and the other gives
    // 0.025.
    EXPECT_FLOAT_EQ(ql[2050], std::fmax(std::fmin(0.5f * gain, 1.0f), -1.0f)) << rms;
  }
}

TEST(DolvekProcessor, AbFollowsTheLoudnessOfTheRigsOutput) {
  TargetSection section;
  section.samples.assign(4000, 0.25f);
  section.rms = 0.25f;
  add_target_section("dolvek test: long", section);
  Dolvek d;
  dolvek_prepare(d, 48000.0f);
  dolvek_load_state(d, crunch_with({{"target", "dolvek test: long"}}));
  dolvek_set_param(d, kAb, 1.0);
  Stereo s(device_test::noise(3000, 0.05, 51), device_test::noise(3000, 0.05, 52));
  dolvek_process(d, s.l, s.r, {});
  // One block: its own mean square is the loudness, and past the 20 ms ramp the section
  // alone plays, at that loudness.
  const float g = std::sqrt(d.output_power) / 0.25f;
  // The gain has to lie strictly inside its limits, or the comparison below would test a limit and
  // not the measured loudness.
  ASSERT_GT(g, 0.05f);
  ASSERT_LT(g, 8.0f);
  // Places 1000 to 2999 are at least 1000 samples from either end of the 4000, so the section's
  // own end ramps do not show.
  for (std::size_t j = 1000; j < 3000; ++j) ASSERT_FLOAT_EQ(s.l[j], 0.25f * g) << j;
}

TEST(DolvekProcessor, ANonFiniteChainOutputIsSilencedAndClearsTheChain) {
  Dolvek d;
  dolvek_prepare(d, 48000.0f);
  std::vector<float> l = device_test::noise(512, 0.3, 61), r = l;
  r[0] = 0.0f;
  dolvek_process(d, l, r, {});
  // A state gone bad, as a misbehaving model would leave it.
  d.chains[0].bass.z1 = std::numeric_limits<float>::quiet_NaN();
  l = device_test::noise(512, 0.3, 62);
  r = device_test::noise(512, 0.3, 63);
  // A NaN in a recursive filter feeds back into itself and never dies away. Silencing the output
  // would therefore not be enough; the chain's state must be cleared as well.
  dolvek_process(d, l, r, {});
  for (float y : l) ASSERT_TRUE(std::isfinite(y));
  EXPECT_EQ(l[0], 0.0f);
  EXPECT_TRUE(std::isfinite(d.chains[0].bass.z1));
  l = device_test::noise(512, 0.3, 64);
  dolvek_process(d, l, r, {});
  double energy = 0.0;
  for (float y : l) {
    ASSERT_TRUE(std::isfinite(y));
    energy += static_cast<double>(y) * y;
  }
  // A chain that stayed muted would also be finite, so the energy is what shows that it plays
  // again.
  EXPECT_GT(energy, 0.0);
}

TEST(DolvekProcessor, AbWithoutASectionChangesNothing) {
  const Stereo in(device_test::noise(3000, 0.3, 21), device_test::noise(3000, 0.3, 22));
  Stereo outs[2] = {in, in};
  for (int ab = 0; ab < 2; ++ab) {
    DolvekProcessor p;
    p.prepare(48000.0f, 1024);
    // A rig that names an unregistered section still loads. With nothing to compare against,
    // switching A/B on must leave the output identical, without even a crossfade, and the tap must
    // report it as off.
    p.load_state(crunch_with({{"target", "dolvek test: nowhere"}}));
    p.set_param(kAb, ab);
    p.process(outs[ab].l.data(), outs[ab].r.data(), 3000, {});
    EXPECT_EQ(p.dolvek().meter.tap->level(5), 0.0f);
  }
  EXPECT_EQ(outs[0].l, outs[1].l);
  EXPECT_EQ(outs[0].r, outs[1].r);
}

TEST(DolvekProcessor, TapAndBlockEdges) {
  DolvekProcessor p;
  p.prepare(48000.0f, 1024);
  const Dolvek& d = p.dolvek();
  std::vector<float> l = device_test::noise(600, 0.5, 31), r = device_test::noise(600, 0.5, 32);
  const std::vector<float> in_l = l;
  p.set_param(kGain, 6.0);
  p.process(l.data(), r.data(), 0, {});
  EXPECT_EQ(l, in_l);
  EXPECT_NE(d.live.stage_drive, d.targets.stage_drive);  // not even the glide ran
  // Buffers of different lengths: only the shorter length is processed.
  Dolvek& rec = const_cast<Dolvek&>(d);
  dolvek_process(rec, std::span<float>(l.data(), 600), std::span<float>(r.data(), 300), {});
  EXPECT_EQ(std::vector<float>(l.begin() + 300, l.end()), std::vector<float>(in_l.begin() + 300, in_l.end()));
  const std::vector<float> lane = device_test::lane_values(*d.meter.tap, 0);
  // One value for each processed frame: the empty block before added none, and the shorter buffer
  // set the count.
  ASSERT_EQ(lane.size(), 300u);
  float peak = 0.0f;
  for (std::size_t i = 0; i < 300; ++i) {
    EXPECT_EQ(lane[i], (l[i] + r[i]) * 0.5f);
    peak = std::fmax(peak, std::fabs(lane[i]));
  }
  const MeterTap& tap = *d.meter.tap;
  EXPECT_EQ(tap.level(2), peak);
  EXPECT_GT(tap.level(0), 0.4f);
  EXPECT_GT(tap.level(1), 1.0f);
  EXPECT_GE(tap.level(3), 0.0f);
  EXPECT_LT(tap.level(3), 20.0f);
  EXPECT_EQ(tap.level(5), 0.0f);
}

}  // namespace
}  // namespace brovane::dolvek::dolvek_processor_test
