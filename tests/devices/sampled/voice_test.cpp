#include "engine/devices/sampled/player/voice.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/devices/sampled/player/voice_kernels.hpp"
#include "tests/devices/sampled/player_fixtures.hpp"
#include "tests/support/simd_paths.hpp"

namespace brovane::sampled::voice_test {

using namespace player_fixtures;

// Layers 1..64 at 1000 Hz and 65..127 at 2000 Hz, one zone at root 60.
std::shared_ptr<LoadedInstrument> two_layers() {
  LoadedInstrument inst;
  inst.articulations.push_back(articulation(
      "a", ArticulationKind::sustain,
      {cosine_zone(60, {cosine_layer(1, 64, {1000.0}, 0), cosine_layer(65, 127, {2000.0}, 1)})}));
  return finish(std::move(inst));
}

NoteRequest note(float velocity, std::uint8_t key = 60) {
  NoteRequest r;
  r.velocity = velocity;
  r.key = key;
  r.trigger_key = key;
  return r;
}

TEST(SampledVoice, VelocityPicksAndCrossfadesLayers) {
  const auto inst = two_layers();
  struct Case {
    float velocity;
    double low, high;  // gains of the 1000 Hz and 2000 Hz layers
  };
  const Case cases[] = {
      {0.0f, 1.0, 0.0}, {200.0f, 0.0, 1.0}, {64.0f, 0.7360, 0.6770}, {65.0f, 0.6770, 0.7360}, {52.0f, 1.0, 0.0},
      {127.0f, 0.0, 1.0},
  };
  for (const Case& c : cases) {
    VoiceBank bank;
    const auto v = sampled_voice_start(bank, *inst, note(c.velocity));
    ASSERT_TRUE(v);
    const auto out = render_voice(bank, *v, *inst, 4800);
    EXPECT_NEAR(tone_amplitude(out.data(), 4800, 1000.0) / 0.5, c.low, 2e-4) << c.velocity;
    EXPECT_NEAR(tone_amplitude(out.data(), 4800, 2000.0) / 0.5, c.high, 2e-4) << c.velocity;
  }
}

TEST(SampledVoice, RoundRobinsCycleEachLayerOnItsOwn) {
  LoadedInstrument built;
  built.articulations.push_back(articulation(
      "a", ArticulationKind::sustain,
      {cosine_zone(60, {cosine_layer(1, 64, {1000, 1100, 1200}, 0), cosine_layer(65, 127, {2000, 2100, 2200}, 1)})}));
  const auto inst = finish(std::move(built));
  VoiceBank bank;
  // Velocity 64 plays both layers, 100 the loud one alone.
  struct Step {
    float velocity;
    double low, high;  // frequencies that sound (0: that layer is silent)
  };
  const Step steps[] = {{64, 1000, 2000}, {64, 1100, 2100}, {100, 0, 2200}, {64, 1200, 2000}, {64, 1000, 2100}};
  for (const Step& s : steps) {
    const auto v = sampled_voice_start(bank, *inst, note(s.velocity));
    ASSERT_TRUE(v);
    const auto out = render_voice(bank, *v, *inst, 4800);
    bank.voices[*v].active = false;
    for (double f : {1000.0, 1100.0, 1200.0, 2000.0, 2100.0, 2200.0}) {
      const bool sounds = f == s.low || f == s.high;
      EXPECT_EQ(tone_amplitude(out.data(), 4800, f) > 0.1, sounds) << f << " at velocity " << s.velocity;
    }
  }
}

TEST(SampledVoice, FullBankTakesTheQuietestReleasingVoiceAndFadesOneMore) {
  const auto inst = single_tone();
  VoiceBank bank;
  for (std::size_t i = 0; i < kVoiceCount; ++i) {
    ASSERT_EQ(sampled_voice_start(bank, *inst, note(100)), i);
  }
  for (SampledVoice& v : bank.voices) {
    v.level = 0.01f;
    v.fade_rate = 0.0f;  // the last starts faded a few
  }
  bank.voices[10].releasing = true;
  bank.voices[10].level = 0.1f;
  bank.voices[20].releasing = true;
  bank.voices[20].level = 0.05f;
  const std::uint64_t stamp = bank.stamp_counter;
  const auto v = sampled_voice_start(bank, *inst, note(100));
  ASSERT_EQ(v, 20u);
  EXPECT_EQ(bank.voices[20].stamp, stamp + 1);
  EXPECT_FALSE(bank.voices[20].releasing);
  EXPECT_FLOAT_EQ(bank.voices[10].fade_rate, 1.0f / 240.0f);
  for (std::size_t i = 0; i < kVoiceCount; ++i) {
    if (i != 10) {
      EXPECT_EQ(bank.voices[i].fade_rate, 0.0f) << i;
    }
  }
  // Without releasing voices the quietest is taken; the lower index wins a tie.
  VoiceBank plain;
  for (std::size_t i = 0; i < kVoiceCount; ++i) {
    (void)sampled_voice_start(plain, *inst, note(100));
  }
  for (std::size_t i = 0; i < kVoiceCount; ++i) {
    plain.voices[i].fade_rate = 0.0f;
    plain.voices[i].level = i == 30 || i == 40 ? 0.001f : 0.5f;
  }
  EXPECT_EQ(sampled_voice_start(plain, *inst, note(100)), 30u);
  EXPECT_FLOAT_EQ(plain.voices[40].fade_rate, 1.0f / 240.0f);
}

TEST(SampledVoice, OneShotWithALoopPlaysToItsEndAndIgnoresNoteOff) {
  LoadedInstrument built;
  LoadedZone zone = cosine_zone(60, {cosine_layer(1, 127, {1000.0}, 0)});
  LoadedSample& s = zone.layers[0].samples[0];
  s.end_frame = 4800;
  s.looped = true;
  s.loop_start = 1000;
  s.loop_end = 3000;
  built.articulations.push_back(articulation("hit", ArticulationKind::oneshot, {zone}));
  const auto inst = finish(std::move(built));
  VoiceBank bank;
  const auto v = sampled_voice_start(bank, *inst, note(127));
  ASSERT_TRUE(v);
  voice_release(bank.voices[*v], 10.0f, bank.sample_rate);
  EXPECT_FALSE(bank.voices[*v].releasing);
  const auto out = render_voice(bank, *v, *inst, 9600);
  EXPECT_FALSE(bank.voices[*v].active);
  EXPECT_GT(tone_amplitude(out.data() + 3840, 960, 1000.0), 0.45);  // past the loop's end, unlooped
  for (std::size_t i = 4799; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f) << i;
}

TEST(SampledVoice, LoopCrossfadeLeavesNoStepAtTheWrap) {
  LoadedInstrument built;
  LoadedZone zone = cosine_zone(60, {cosine_layer(1, 127, {1000.0}, 0)});
  LoadedSample& s = zone.layers[0].samples[0];
  s.looped = true;
  s.loop_start = 1000;
  s.loop_end = 2012;  // 21.08 cycles: a plain wrap jumps by a twelfth of a cycle
  built.articulations.push_back(articulation("a", ArticulationKind::sustain, {zone}));
  const auto inst = finish(std::move(built));
  VoiceBank bank;
  const auto v = sampled_voice_start(bank, *inst, note(127));
  const auto out = render_voice(bank, *v, *inst, 9000);
  const double slope = 0.5 * 2.0 * std::numbers::pi * 1000.0 / kRate;  // the cosine's largest step
  double largest = 0.0;
  for (std::size_t i = 1; i < out.size(); ++i) largest = std::max(largest, std::fabs(double(out[i]) - out[i - 1]));
  EXPECT_LT(largest, slope * 1.05);
  EXPECT_TRUE(bank.voices[*v].active);
  EXPECT_GE(bank.voices[*v].position, 1000.0);
  EXPECT_LT(bank.voices[*v].position, 2012.0);
}

TEST(SampledVoice, ReleaseFallsSixtyDecibelsInItsTime) {
  const auto inst = single_tone();
  for (float ms : {5.0f, 100.0f, 2000.0f}) {
    VoiceBank bank;
    const auto v = sampled_voice_start(bank, *inst, note(127));
    (void)render_voice(bank, *v, *inst, 256);
    voice_release(bank.voices[*v], ms, bank.sample_rate);
    const auto frames = static_cast<std::size_t>(ms * 48.0f);
    if (frames > 48000 - 300) continue;  // the sample is one second long
    (void)render_voice(bank, *v, *inst, frames);
    EXPECT_NEAR(20.0 * std::log10(bank.voices[*v].envelope), -60.0, 0.05) << ms;
    (void)render_voice(bank, *v, *inst, frames / 2);
    EXPECT_FALSE(bank.voices[*v].active) << ms;  // below -80 dB it ends
  }
}

TEST(SampledVoice, DelayOffsetAndAttackShapeTheStart) {
  const auto inst = single_tone();
  VoiceBank bank;
  NoteRequest r = note(127);
  r.delay = 300;
  r.offset_ms = 900;  // more than half the sample: it starts in the middle
  r.attack_ms = 2.0f;
  const auto v = sampled_voice_start(bank, *inst, r);
  EXPECT_DOUBLE_EQ(bank.voices[*v].position, 24000.0);
  std::vector<float> out;
  for (int block = 0; block < 4; ++block) {
    const auto part = render_voice(bank, *v, *inst, 256);
    out.insert(out.end(), part.begin(), part.end());
  }
  for (std::size_t i = 0; i < 300; ++i) ASSERT_EQ(out[i], 0.0f) << i;
  // The attack rises over 96 frames from the first frame after the delay.
  EXPECT_NEAR(out[300], 0.5f / 96.0f, 1e-6);
  EXPECT_NEAR(out[300 + 96], 0.5f * std::cos(2.0 * std::numbers::pi * 1000.0 * (24000 + 96) / kRate), 1e-5);
  EXPECT_EQ(sampled_voice_start(bank, *inst, [] { NoteRequest x; x.zone = 3; return x; }()), std::nullopt);
}

// The vector reads give the scalar twin's bits on every path: stereo and mono buffers,
// positions between frames, across gain blocks, near both ends and past them.
TEST(SampledVoice, VectorReadsMatchTheScalarTwin) {
  std::vector<float> ramp(3000), other(3000);
  for (std::size_t i = 0; i < ramp.size(); ++i) {
    ramp[i] = std::sin(0.013f * float(i)) * (i < 700 ? 0.01f : 0.9f);
    other[i] = std::cos(0.031f * float(i)) * (i % 512 < 256 ? 0.2f : 0.6f);
  }
  const PcmBuffer stereo = pcm_from_channels({ramp, other}, 48000.0f);
  const PcmBuffer mono = pcm_from_channels({ramp}, 48000.0f);
  std::vector<double> pos;
  for (double p = -3.7; p < 3010.0; p += 0.7371) pos.push_back(p);
  for (double p = 250.0; p < 262.0; p += 0.25) pos.push_back(p);
  pos.push_back(std::nan(""));
  // Rising positions for the rising reads: steps near 1 (close reads) and far above, from
  // before the start to past the end, across every gain block.
  std::vector<double> rising;
  for (double p = -5.3; p < 1500.0; p += 0.9997) rising.push_back(p);
  for (double p = 1500.0; p < 3010.0; p += 2.61) rising.push_back(p);
  using Read = void (*)(const PcmBuffer&, const double*, std::size_t, float*, float*);
  const std::pair<const std::vector<double>*, Read> runs[] = {{&pos, voice_read_run}, {&rising, voice_read_rising_run}};
  for (const auto& [at, read] : runs) {
    const std::size_t n = at->size();
    for (const PcmBuffer* b : {&stereo, &mono}) {
      std::vector<float> l0(n), r0(n);
      voice_read_run_scalar(*b, at->data(), n, l0.data(), r0.data());
      for (SimdPath path : testing::simd_paths(SimdPath::Sse2)) {
        testing::SimdPathScope scope(path);
        std::vector<float> l(n), r(n);
        read(*b, at->data(), n, l.data(), r.data());
        for (std::size_t i = 0; i < n; ++i) {
          ASSERT_EQ(std::bit_cast<std::uint32_t>(l[i]), std::bit_cast<std::uint32_t>(l0[i])) << (*at)[i];
          ASSERT_EQ(std::bit_cast<std::uint32_t>(r[i]), std::bit_cast<std::uint32_t>(r0[i])) << (*at)[i];
        }
      }
    }
  }
  // Whole voices in blocks of 256, 1, 7 and mixed sizes, on one output and two; the stereo
  // sample's level changes from block to block of its gains. Notes near the root (steps
  // near 1, whose eight reads lie close together) and far above it, gliding through the
  // loop's crossfade or held; one that does not loop plays to its end.
  LoadedInstrument built;
  LoadedZone zone = cosine_zone(60, {cosine_layer(1, 127, {}, 0)});
  zone.layers[0].samples.push_back(cosine_sample(1000.0, 6000, 1300.0));
  LoadedSample& s = zone.layers[0].samples[0];
  std::vector<float> wave_l(6000), wave_r(6000);
  for (std::size_t i = 0; i < 6000; ++i) {
    wave_l[i] = std::cos(0.131f * float(i)) * (0.1f + 0.3f * float(i / 256 % 3));
    wave_r[i] = std::sin(0.057f * float(i)) * (0.8f - 0.25f * float(i / 256 % 2));
  }
  s.audio[0] = std::make_shared<const PcmBuffer>(pcm_from_channels({wave_l, wave_r}, 48000.0f));
  s.looped = true;
  s.loop_start = 1000;
  s.loop_end = 5011;
  built.articulations.push_back(articulation("a", ArticulationKind::sustain, {zone}));
  built.articulations.push_back(articulation("b", ArticulationKind::oneshot, {zone}));
  LoadedZone mono_zone = zone;
  mono_zone.layers[0].samples[0].audio[0] = std::make_shared<const PcmBuffer>(pcm_from_channels({wave_l}, 48000.0f));
  built.articulations.push_back(articulation("c", ArticulationKind::sustain, {mono_zone}));
  const auto inst = finish(std::move(built));
  struct Case {
    std::uint8_t key;
    bool glide;
    std::size_t articulation;  // 1 plays the sample once, 2 is a one-channel sample
  };
  // Held steps of 1.20 (reads four frames apart at most in each half of eight), 1.43
  // (twelve apart in eight) and 3.2 (further).
  const Case cases[] = {{63, true, 0}, {63, false, 0}, {66, false, 0}, {80, true, 0},
                        {80, false, 0}, {58, false, 1}, {63, false, 2}};
  auto render = [&](SimdPath path, const Case& c, std::vector<std::size_t> blocks, std::array<float, 2> outputs) {
    testing::SimdPathScope scope(path);
    VoiceBank bank;
    NoteRequest r = note(90, c.key);
    r.cents = 17;
    r.articulation = c.articulation;
    const auto v = sampled_voice_start(bank, *inst, r);
    if (c.glide) {
      bank.voices[*v].target_step = bank.voices[*v].step * 0.7;
      bank.voices[*v].glide = std::pow(0.7, 1.0 / 3000.0);
    }
    std::vector<float> out, right, part;
    for (std::size_t done = 0, k = 0; done < 20000; ++k) {
      const std::size_t n = std::min(blocks[k % blocks.size()], 20000 - done);
      const auto l = render_voice(bank, *v, *inst, n, outputs, &part);
      out.insert(out.end(), l.begin(), l.end());
      right.insert(right.end(), part.begin(), part.end());
      done += n;
    }
    out.insert(out.end(), right.begin(), right.end());
    return out;
  };
  // Two outputs read, or one at a gain of 1 or below it.
  const std::array<float, 2> two = {0.8f, 0.6f}, one = {1.0f, 0.0f}, lower = {0.8f, 0.0f};
  EXPECT_NE(render(SimdPath::Scalar, cases[0], {256}, two), render(SimdPath::Scalar, cases[1], {256}, two));
  for (const auto& outputs : {two, one, lower}) {
    for (const Case& c : cases) {
      const auto reference = render(SimdPath::Scalar, c, {256}, outputs);
      for (SimdPath path : testing::simd_paths(SimdPath::Scalar)) {
        for (const auto& blocks : std::vector<std::vector<std::size_t>>{{256}, {1}, {7}, {1, 7, 256, 100, 64, 9}}) {
          EXPECT_EQ(render(path, c, blocks, outputs), reference)
              << outputs[1] << " key " << int(c.key) << " " << c.glide << " " << blocks.size() << " " << blocks[0];
        }
      }
    }
  }
}

}  // namespace brovane::sampled::voice_test
