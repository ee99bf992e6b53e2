// The synthesizer's notes: stealing within the polyphony limit and from the pool, mono
// and legato from the held stack, glide, the pedal, and controller values.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/devices/zarv/zarv_synth.hpp"
#include "tests/devices/zarv/row_lookup.hpp"

namespace brovane::zarv {
namespace zarv_notes_test {

void send(ZarvSynth& s, std::uint8_t status, std::uint8_t d1, std::uint8_t d2 = 0) {
  zarv_midi_event(s, MidiEvent{0, status, d1, d2, 3});
}

ZarvSynth synth_with(const ParamMap& patch) {
  ZarvSynth s = new_zarv_synth();
  zarv_set_params(s, patch);
  return s;
}

std::size_t count_in(const ZarvSynth& s, VoiceState state) {
  return static_cast<std::size_t>(
      std::count_if(s.voices.begin(), s.voices.end(), [state](const ZarvVoice& v) { return v.state == state; }));
}

const ZarvVoice* voice_of(const ZarvSynth& s, std::uint8_t note) {
  for (const ZarvVoice& v : s.voices) {
    if (v.state != VoiceState::Free && v.note == note) return &v;
  }
  return nullptr;
}

TEST(ZarvNotesTest, PolyStealsTheOldestBeyondTheLimit) {
  ZarvSynth s = synth_with({});  // 12 voices
  for (std::uint8_t k = 0; k < 13; ++k) send(s, 0x90, static_cast<std::uint8_t>(40 + k), 100);
  EXPECT_EQ(count_in(s, VoiceState::Held), 12u);
  EXPECT_EQ(count_in(s, VoiceState::Stolen), 1u);
  EXPECT_EQ(voice_of(s, 40)->state, VoiceState::Stolen);

  // One voice: a released note goes before a held one of any age.
  ZarvSynth one = synth_with({{"voices", 1.0}});
  send(one, 0x90, 60, 100);
  send(one, 0x90, 62, 100);
  EXPECT_EQ(voice_of(one, 60)->state, VoiceState::Stolen);
  EXPECT_EQ(voice_of(one, 62)->state, VoiceState::Held);
  send(one, 0x80, 62);
  send(one, 0x90, 64, 100);
  EXPECT_EQ(voice_of(one, 62)->state, VoiceState::Stolen);
  EXPECT_EQ(count_in(one, VoiceState::Held) + count_in(one, VoiceState::Released), 1u);
}

TEST(ZarvNotesTest, AFullPoolGivesTheQuietestFadingVoice) {
  ZarvSynth s = synth_with({{"voices", 32.0}});
  for (std::uint8_t k = 0; k < 40; ++k) send(s, 0x90, static_cast<std::uint8_t>(20 + k), 100);
  ASSERT_EQ(count_in(s, VoiceState::Held), 32u);
  ASSERT_EQ(count_in(s, VoiceState::Stolen), 8u);
  // Give the fading voices levels; the one of note 23 is the quietest.
  for (ZarvVoice& v : s.voices) {
    v.envelopes[0].value = 0.8f;
    if (v.state == VoiceState::Stolen) v.steal_fade = v.note == 23 ? 0.1f : 0.5f;
  }
  const ZarvVoice* quiet = voice_of(s, 23);
  send(s, 0x90, 100, 100);
  EXPECT_EQ(quiet->note, 100);
  EXPECT_EQ(quiet->state, VoiceState::Held);
  EXPECT_EQ(count_in(s, VoiceState::Held), 32u);  // the 33rd key stole one more
}

TEST(ZarvNotesTest, MonoAndLegatoReturnToTheHeldKey) {
  struct Case {
    double mode;
    EnvStage after_return;
  };
  for (const Case c : {Case{1.0, EnvStage::Attack}, Case{2.0, EnvStage::Sustain}}) {
    ZarvSynth s = synth_with({{"mode", c.mode}});
    send(s, 0x90, 60, 100);
    send(s, 0x90, 64, 90);
    ZarvVoice& v = s.voices[0];
    EXPECT_EQ(v.note, 64);
    for (ZarvEnvelope& e : v.envelopes) {
      e.stage = EnvStage::Sustain;
      e.value = 0.5f;
    }
    send(s, 0x80, 64);
    EXPECT_EQ(v.note, 60) << c.mode;
    EXPECT_EQ(v.state, VoiceState::Held);
    EXPECT_EQ(v.envelopes[0].stage, c.after_return) << c.mode;
    EXPECT_FLOAT_EQ(v.envelopes[0].start_level, c.mode == 1.0 ? 0.5f : 0.0f);
    EXPECT_EQ(count_in(s, VoiceState::Free), kVoicePool - 1);
    send(s, 0x80, 60);
    EXPECT_EQ(v.state, VoiceState::Released);
  }

  // 33 keys: the first is forgotten.
  ZarvSynth s = synth_with({{"mode", 1.0}});
  for (std::uint8_t k = 0; k < 33; ++k) send(s, 0x90, static_cast<std::uint8_t>(30 + k), 100);
  for (std::uint8_t k = 32; k >= 1; --k) send(s, 0x80, static_cast<std::uint8_t>(30 + k));
  EXPECT_EQ(s.voices[0].note, 31);
  EXPECT_EQ(s.voices[0].state, VoiceState::Released);
}

TEST(ZarvNotesTest, GlideLastsItsTimeWhateverTheInterval) {
  for (std::uint8_t interval : {2, 12}) {
    ZarvSynth s = synth_with({{"mode", 2.0}, {"glide_ms", 100.0}});
    send(s, 0x90, 60, 100);
    send(s, 0x90, static_cast<std::uint8_t>(60 + interval), 100);
    const ZarvVoice& v = s.voices[0];
    EXPECT_FLOAT_EQ(v.target_pitch, 60.0f + interval);
    EXPECT_NEAR(std::fabs(v.target_pitch - v.pitch) / v.glide_rate, 100.0f, 1e-3f) << int(interval);
  }
  // Poly glide legato: a lone note starts at its own pitch; one over a held key glides.
  ZarvSynth s = synth_with({{"glide_ms", 50.0}, {"glide_legato", 1.0}});
  send(s, 0x90, 50, 100);
  EXPECT_FLOAT_EQ(voice_of(s, 50)->pitch, 50.0f);
  EXPECT_EQ(voice_of(s, 50)->glide_rate, 0.0f);
  send(s, 0x90, 57, 100);
  EXPECT_FLOAT_EQ(voice_of(s, 57)->pitch, 50.0f);
  EXPECT_FLOAT_EQ(voice_of(s, 57)->glide_rate, 7.0f / 50.0f);
}

TEST(ZarvNotesTest, PedalVelocityZeroAndChannels) {
  ZarvSynth s = synth_with({});
  send(s, 0xB0, 64, 127);
  send(s, 0x90, 60, 100);
  send(s, 0x90, 60, 0);  // a note-off
  EXPECT_EQ(voice_of(s, 60)->state, VoiceState::Held);
  send(s, 0xB0, 64, 0);
  EXPECT_EQ(voice_of(s, 60)->state, VoiceState::Released);

  // One note-off releases the note on every channel.
  send(s, 0x91, 70, 100);
  send(s, 0x93, 70, 100);
  send(s, 0x80, 70);
  std::size_t released = 0;
  for (const ZarvVoice& v : s.voices) released += v.note == 70 && v.state == VoiceState::Released;
  EXPECT_EQ(released, 2u);

  // Mono: a key let go under the pedal keeps voice 0 sounding.
  ZarvSynth mono = synth_with({{"mode", 1.0}});
  send(mono, 0xB0, 64, 100);
  send(mono, 0x90, 60, 100);
  send(mono, 0x80, 60);
  EXPECT_EQ(mono.voices[0].state, VoiceState::Held);
  EXPECT_TRUE(mono.sustained[60]);
  send(mono, 0xB0, 123, 0);
  EXPECT_EQ(mono.voices[0].state, VoiceState::Released);
  EXPECT_FALSE(mono.sustain);
}

TEST(ZarvNotesTest, ControllersAndBendValues) {
  struct Case {
    std::uint8_t lsb, msb;
    float bend;
  };
  ZarvSynth s = synth_with({});
  for (const Case c : {Case{0x00, 0x40, 0.0f}, Case{0x7F, 0x7F, 8191.0f / 8192.0f}, Case{0, 0, -1.0f}}) {
    send(s, 0xE0, c.lsb, c.msb);
    EXPECT_FLOAT_EQ(s.bend_target, c.bend);
    send(s, 0xE5, c.lsb, c.msb);
    EXPECT_FLOAT_EQ(s.channel_bend[5], c.bend);
  }
  send(s, 0xB0, 1, 127);
  EXPECT_FLOAT_EQ(s.modwheel_target, 1.0f);
  send(s, 0xD0, 64);
  EXPECT_FLOAT_EQ(s.aftertouch_target, 64.0f / 127.0f);
  send(s, 0xD2, 127);
  EXPECT_FLOAT_EQ(s.channel_pressure[2], 1.0f);
  send(s, 0xB2, 74, 127);
  EXPECT_FLOAT_EQ(s.channel_slide[2], 1.0f);
  send(s, 0x92, 60, 100);  // a note on the channel clears its pressure
  EXPECT_EQ(s.channel_pressure[2], 0.0f);
  send(s, 0xF0, 60, 100);  // ignored
  EXPECT_EQ(count_in(s, VoiceState::Held), 1u);

  // Seeding is reproducible: the same notes after a reset give the same voices.
  ZarvSynth a = synth_with({}), b = synth_with({});
  send(a, 0x90, 60, 100);
  send(b, 0x90, 61, 100);
  zarv_reset(b);
  send(b, 0x90, 60, 100);
  EXPECT_EQ(a.voices[0].note_random, b.voices[0].note_random);
  EXPECT_EQ(a.voices[0].oscillators[2].phases, b.voices[0].oscillators[2].phases);
  EXPECT_EQ(a.voices[0].noise.rng, b.voices[0].noise.rng);
}

}  // namespace zarv_notes_test
}  // namespace brovane::zarv
