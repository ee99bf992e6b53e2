/*
 * Checks how the fretted profile turns note-ons and note-offs into voices on six strings: which
 * string a key lands on, how a second key on a sounding string joins the first, and which extra
 * noises sound. Tests send keys through a Guitar and read the outcome from its voice bank and
 * string slots. Voices, slots, hand position and clock persist between calls, so the order of keys
 * matters and settings must be in place before the note they affect. Audio is rendered in the
 * glide case alone.
 */
#include "engine/devices/sampled/player/fretted.hpp"

#include <gtest/gtest.h>

#include "tests/devices/sampled/player_fixtures.hpp"

namespace brovane::sampled::fretted_test {

using namespace player_fixtures;

constexpr std::array<std::uint8_t, 6> kOpen = {40, 45, 50, 55, 59, 64};

// One zone per string over its 24 frets, for an articulation of `kind`.
LoadedArticulation per_string(std::string id, ArticulationKind kind, LegatoVia via = LegatoVia::none) {
  std::vector<LoadedZone> zones;
  for (std::size_t s = 0; s < kOpen.size(); ++s) {
    // Neighbouring ranges overlap, which leaves the profile a choice: key 52 fits strings 0, 1 and
    // 2 at frets 12, 7 and 2.
    LoadedZone z = cosine_zone(kOpen[s], {cosine_layer(1, 127, {1000.0 + 100.0 * s}, static_cast<std::uint16_t>(s))},
                               kOpen[s], static_cast<std::uint8_t>(kOpen[s] + 24));
    z.string = static_cast<std::uint8_t>(s);
    zones.push_back(std::move(z));
  }
  LoadedArticulation a = articulation(std::move(id), kind, std::move(zones));
  a.via = via;
  return a;
}

// The single zone spans keys 0 to 127, so a noise that stays silent in a test was held back by the
// profile, not by a missing zone.
LoadedArticulation noise(std::string id, ArticulationKind kind, TriggerOn on) {
  LoadedArticulation a = articulation(std::move(id), kind, {cosine_zone(50, {cosine_layer(1, 127, {300}, 40)}, 0, 127)});
  a.on = on;
  return a;
}

// The guitar: pluck, then legato transitions listed slide, pull, hammer (so that the
// ranking, not the order, picks them), a release sound and shift and slide noises.
std::shared_ptr<LoadedInstrument> guitar(bool transitions = true) {
  LoadedInstrument inst;
  inst.articulations.push_back(per_string("pluck", ArticulationKind::sustain));
  if (transitions) {
    inst.articulations.push_back(per_string("slide", ArticulationKind::legato, LegatoVia::slide));
    inst.articulations.push_back(per_string("pull", ArticulationKind::legato, LegatoVia::pull));
    inst.articulations.push_back(per_string("hammer", ArticulationKind::legato, LegatoVia::hammer));
  }
  inst.articulations.push_back(noise("rel", ArticulationKind::release, TriggerOn::release));
  inst.articulations.push_back(noise("shift", ArticulationKind::noise, TriggerOn::shift));
  inst.articulations.push_back(noise("slidenoise", ArticulationKind::noise, TriggerOn::slide));
  inst.string_count = kOpen.size();
  std::copy(kOpen.begin(), kOpen.end(), inst.string_notes.begin());
  inst.frets = 24;
  return finish(std::move(inst));
}

// One object is one continuous performance; a test that needs the hand back at its starting
// position makes another.
struct Guitar {
  std::shared_ptr<LoadedInstrument> inst = guitar();
  VoiceBank bank;
  PlayerSettings settings;
  std::uint32_t random = kRandomSeed;
  FrettedProfile profile;
  std::uint64_t clock = 48000;

  // A note-on `ms` after the previous one.
  void on(std::uint8_t key, double ms = 100.0, std::uint8_t channel = 0, std::uint8_t velocity = 100) {
    // 48 frames per millisecond, so the default 100 ms moves the clock by 4800 frames.
    clock += static_cast<std::uint64_t>(ms * 48.0);
    ProfileContext ctx{*inst, bank, settings, random, 0, clock};
    fretted_note_on(profile, ctx, channel, key, velocity);
  }
  // The clock stands still here, so a release happens at the time of the last note-on.
  void off(std::uint8_t key) {
    ProfileContext ctx{*inst, bank, settings, random, 0, clock};
    fretted_note_off(profile, ctx, 0, key);
  }
  // The newest voice.
  const SampledVoice& newest() const {
    // Slot 0 is the fallback even when silent, so call this after a voice has started. The result
    // refers to a slot in the bank and shows later changes to it.
    const SampledVoice* best = &bank.voices[0];
    for (const auto& v : bank.voices) {
      if (v.active && v.stamp > best->stamp) best = &v;
    }
    return *best;
  }
  // A voice that is fading or releasing still counts while it is active.
  std::size_t count(ArticulationKind k) const {
    std::size_t n = 0;
    for (const auto& v : bank.voices) n += v.active && v.kind == k ? 1 : 0;
    return n;
  }
};

TEST(FrettedProfile, StringChoiceFollowsTheHand) {
  Guitar g;
  g.on(45);
  EXPECT_EQ(g.newest().string, 1);  // open: 1 against 2.6 on the low string
  EXPECT_EQ(g.profile.hand, 3.0f);
  Guitar h;
  h.on(52);
  EXPECT_EQ(h.newest().string, 2);  // fret 2 at 1.24
  EXPECT_EQ(h.profile.hand, 2.0f);
  EXPECT_EQ(h.profile.strings[2].note, 52);
  EXPECT_TRUE(h.profile.strings[2].held);
}

TEST(FrettedProfile, ChordNotesAvoidHeldStrings) {
  Guitar g;
  // Key 50 is open on string 2, fret 5 on string 1 and fret 10 on string 0; with no note-off
  // between them, the repeats have to move down the strings.
  g.on(50);
  g.on(50, 10);
  g.on(50, 10);
  EXPECT_EQ(g.profile.strings[2].note, 50);
  EXPECT_EQ(g.profile.strings[1].note, 50);
  EXPECT_EQ(g.profile.strings[0].note, 50);
}

TEST(FrettedProfile, HammerOnPullOffAndRelease) {
  Guitar g;
  g.on(55);
  ASSERT_EQ(g.newest().string, 3);
  const std::size_t pluck = g.profile.strings[3].voice;
  g.on(57);
  const SampledVoice& hammer = g.newest();
  EXPECT_EQ(g.inst->articulations[hammer.articulation].id, "hammer");
  EXPECT_EQ(hammer.string, 3);
  // The hammered voice rises over 96 frames (2 ms) while the plucked one fades over 480 (10 ms).
  EXPECT_FLOAT_EQ(hammer.attack_step, 1.0f / 96.0f);
  EXPECT_FLOAT_EQ(g.bank.voices[pluck].fade_rate, 1.0f / 480.0f);
  // The slot keeps 55 waiting under the sounding 57, and still names articulation 0, the pluck,
  // although the voice plays the hammer.
  EXPECT_EQ(g.profile.strings[3].held_count, 1);
  EXPECT_EQ(g.profile.strings[3].articulation, 0);
  EXPECT_EQ(g.profile.hand, 2.0f);
  // Key 55 is still held, so letting go of 57 pulls off to it; the release sound waits for the
  // string's last key.
  g.off(57);
  EXPECT_EQ(g.inst->articulations[g.newest().articulation].id, "pull");
  EXPECT_EQ(g.newest().note, 55);
  EXPECT_EQ(g.profile.strings[3].held_count, 0);
  EXPECT_EQ(g.count(ArticulationKind::release), 0u);
  g.off(55);
  EXPECT_EQ(g.count(ArticulationKind::release), 1u);
  EXPECT_TRUE(g.bank.voices[g.profile.strings[3].voice].releasing);
  // Five legato notes keep the newest four held.
  Guitar f;
  // Six keys leave five earlier notes under the sounding 60. The stack holds four, oldest first,
  // so 55 drops out and 56 to 59 remain.
  for (std::uint8_t k : {55, 56, 57, 58, 59, 60}) f.on(k);
  const StringSlot& s = f.profile.strings[3];
  ASSERT_EQ(s.held_count, 4);
  EXPECT_EQ(s.held_notes[0][0], 56);
  EXPECT_EQ(s.held_notes[3][0], 59);
}

TEST(FrettedProfile, LegatoWithoutTransitionsRestartsOrGlides) {
  for (float slide : {0.0f, 100.0f}) {
    Guitar g;
    g.inst = guitar(false);
    g.settings.slide_ms = slide;
    g.on(55);
    const std::uint16_t first = g.profile.strings[3].voice;
    const double step = g.bank.voices[first].step;
    g.on(59);
    const StringSlot& s = g.profile.strings[3];
    EXPECT_EQ(s.note, 59);
    if (slide == 0.0f) {
      const SampledVoice& v = g.bank.voices[s.voice];
      EXPECT_NE(s.voice, first);
      // The restart skips 1200 frames (25 ms) into the sample, rises over 384 (8 ms) and plays at
      // 0.8 of the usual level: at velocity 100 about 0.904 * 0.8 = 0.723.
      EXPECT_DOUBLE_EQ(v.position, 1200.0);
      EXPECT_FLOAT_EQ(v.attack_step, 1.0f / 384.0f);
      EXPECT_NEAR(v.note_gain, (100.0f / 127.0f * 0.45f + 0.55f) * 0.8f, 1e-6);
      EXPECT_FLOAT_EQ(g.bank.voices[first].fade_rate, 1.0f / 480.0f);
      EXPECT_EQ(g.count(ArticulationKind::noise), 0u);
    } else {
      EXPECT_EQ(s.voice, first);
      SampledVoice& v = g.bank.voices[first];
      EXPECT_EQ(v.trigger_key, 59);
      EXPECT_EQ(g.count(ArticulationKind::noise), 1u);  // the slide noise
      // The glide lasts 100 ms, 4800 frames. Rendering 4799 stops just short of its end, and two
      // more must land the step exactly on the target.
      std::vector<float> l(4799), r(4799);
      sampled_voice_render(g.bank, first, *g.inst, {1.0f, 0.0f}, l.data(), r.data(), l.size());
      EXPECT_LT(v.step, step * std::exp2(4.0 / 12.0));
      EXPECT_NE(v.glide, 1.0);
      sampled_voice_render(g.bank, first, *g.inst, {1.0f, 0.0f}, l.data(), r.data(), 2);
      EXPECT_DOUBLE_EQ(v.step, v.target_step);
      EXPECT_NEAR(v.step, step * std::exp2(4.0 / 12.0), 1e-9);
      EXPECT_EQ(v.glide, 1.0);
    }
  }
}

TEST(FrettedProfile, FretNoiseFollowsTheHandsJump) {
  struct Case {
    std::uint8_t key;  // on string 2 (open 50), hand at 3
    float gain;        // of the shift noise, 0 for none
  };
  // Fret 10 is a jump of 7 from the hand and gives 0.24; fret 6 is a jump of 3 and gives 3/7 of
  // that, about 0.103. A jump of 2 is silent, and so is the open string.
  for (const Case c : {Case{60, 0.24f}, Case{56, 0.24f * 3.0f / 7.0f}, Case{55, 0.0f}, Case{50, 0.0f}}) {
    Guitar g;
    g.settings.string_lock = 4;
    g.on(c.key);
    ASSERT_EQ(g.profile.strings[2].note, c.key);
    const SampledVoice* shift = nullptr;
    for (const auto& v : g.bank.voices) {
      if (v.active && v.kind == ArticulationKind::noise) shift = &v;
    }
    if (c.gain == 0.0f) {
      EXPECT_EQ(shift, nullptr) << int(c.key);
    } else {
      ASSERT_NE(shift, nullptr) << int(c.key);
      EXPECT_NEAR(shift->note_gain, c.gain, 1e-6) << int(c.key);
      EXPECT_EQ(shift->string, 2);
    }
  }
}

TEST(FrettedProfile, ForcedStrings) {
  struct Case {
    bool chan_strings;
    std::uint8_t lock;
    std::uint8_t channel;
    std::uint8_t key;
    std::int8_t string;
  };
  // Channels count from 0 and map to string 5 - channel; a lock maps to string 6 - lock and yields
  // to a usable channel.
  const Case cases[] = {
      {true, 0, 0, 64, 5},   // channel 1 plays the highest string
      {true, 0, 0, 70, 5},
      {true, 0, 5, 52, 0},   // channel 6 the lowest
      {true, 1, 6, 70, 5},   // a channel past the strings falls to the lock
      {true, 0, 0, 50, 2},   // not playable on the forced string: the player picks
      {false, 6, 0, 52, 0},  // lock 6 on six strings: the lowest
      {false, 7, 0, 45, 1},  // a lock past the count picks itself
  };
  for (const Case& c : cases) {
    Guitar g;
    g.settings.chan_strings = c.chan_strings;
    g.settings.string_lock = c.lock;
    g.on(c.key, 100, c.channel);
    EXPECT_EQ(g.newest().string, c.string) << int(c.key) << " channel " << int(c.channel);
  }
}

TEST(FrettedProfile, UnplayableKeysPlayOnNoString) {
  Guitar g;
  // Key 27 lies 13 semitones under the lowest root, 40, and key 30 lies 10 under it, on either
  // side of the limit of 12.
  g.on(27);  // below every string and over 12 from every root
  EXPECT_EQ(g.count(ArticulationKind::sustain), 0u);
  g.on(30);  // below every string, near the lowest root
  ASSERT_EQ(g.count(ArticulationKind::sustain), 1u);
  EXPECT_EQ(g.newest().string, -1);
  for (const StringSlot& s : g.profile.strings) EXPECT_EQ(s.note, kNoKey);
  g.off(30);
  EXPECT_TRUE(g.newest().releasing);
  EXPECT_EQ(g.count(ArticulationKind::release), 0u);
}

}  // namespace brovane::sampled::fretted_test
