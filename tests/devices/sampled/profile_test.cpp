/*
 * Checks how key presses and releases become sampled voices: which zone a key picks, how velocity
 * is bent and randomised, and what happens on retrigger and note-off. Tests that need player state
 * build a Played, give it an instrument, take a context from it and read the results back from its
 * bank and random state. No audio is rendered, so the voices stay as the note calls left them.
 */
#include "engine/devices/sampled/player/profile.hpp"

#include <gtest/gtest.h>

#include <set>

#include "tests/devices/sampled/player_fixtures.hpp"

namespace brovane::sampled::profile_test {

using namespace player_fixtures;

// Owns the state a context works on. Set inst before calling context(), which dereferences it.
// Voices started and random draws made through a context show up in bank and random here, so later
// contexts continue from them.
struct Played {
  VoiceBank bank;
  PlayerSettings settings;
  std::uint32_t random = kRandomSeed;
  std::shared_ptr<LoadedInstrument> inst;
  ProfileContext context() { return ProfileContext{*inst, bank, settings, random, 0, 0}; }
  std::size_t active() const {
    std::size_t n = 0;
    for (const auto& v : bank.voices) n += v.active ? 1 : 0;
    return n;
  }
};

// The third zone's root, 70, lies just outside its own key range of 55 to 69, so a range match can
// be told apart from a nearest-root match.
std::shared_ptr<LoadedInstrument> roots_40_52() {
  LoadedInstrument inst;
  inst.articulations.push_back(articulation("a", ArticulationKind::sustain,
                                            {cosine_zone(40, {cosine_layer(1, 127, {400}, 0)}),
                                             cosine_zone(52, {cosine_layer(1, 127, {500}, 1)}),
                                             cosine_zone(70, {cosine_layer(1, 127, {700}, 2)}, 55, 69)}));
  return finish(std::move(inst));
}

TEST(SampledProfile, ZoneChoiceByRangeAndRoot) {
  const auto inst = roots_40_52();
  struct Case {
    std::uint8_t key;
    std::optional<std::size_t> zone;
  };
  // 46: both 6 away outside their ranges, the earlier wins; 47 is nearer 52; 56 lies in
  // the range of root 70, 14 away, and beats root 52 that is 4 away outside its range; 90
  // is over 12 from the top root.
  for (const Case c : {Case{46, 0}, Case{47, 1}, Case{40, 0}, Case{56, 2}, Case{90, std::nullopt}, Case{27, std::nullopt}}) {
    EXPECT_EQ(pick_zone(*inst, 0, c.key, std::nullopt, std::nullopt), c.zone) << int(c.key);
  }
  // The instrument has one articulation, so index 1 must give no zone.
  EXPECT_EQ(pick_zone(*inst, 1, 40, std::nullopt, std::nullopt), std::nullopt);
}

TEST(SampledProfile, VelocityCurveAndHumanize) {
  Played p;
  p.inst = roots_40_52();
  struct Case {
    float curve;
    float velocity, gain;
  };
  // The expected velocities fit 127 * (64 / 127)^e with e = 2, 1 and 0.5: 4096 / 127 = 32.25, and
  // sqrt(64 * 127) = 90.16. The gains fit 0.55 + 0.45 * velocity / 127 on the bent velocity, e.g.
  // 0.55 + 0.227 = 0.777 at 64.
  for (const Case c : {Case{-1.0f, 32.25f, 0.664f}, Case{0.0f, 64.0f, 0.7768f}, Case{1.0f, 90.16f, 0.869f}}) {
    p.settings.vel_curve = c.curve;
    auto ctx = p.context();
    const ShapedVelocity sv = shape_velocity(ctx, 64, true);
    EXPECT_NEAR(sv.velocity, c.velocity, 0.01) << c.curve;
    EXPECT_NEAR(sv.gain, c.gain, 0.001) << c.curve;
    EXPECT_EQ(sv.delay, 0u);
    EXPECT_EQ(sv.cents, 0.0f);
  }
  // Without humanize no random number may be drawn, so the seed is untouched.
  EXPECT_EQ(p.random, kRandomSeed);
  p.settings.vel_curve = 0.0f;
  p.settings.humanize = 1.0f;
  std::set<std::uint32_t> delays;
  float low_cents = 0.0f, high_cents = 0.0f;
  // The random state carries over between passes, so the draws differ. The limits inside the loop
  // must hold each time; the checks after it show that the values really spread.
  for (int i = 0; i < 400; ++i) {
    auto ctx = p.context();
    const ShapedVelocity sv = shape_velocity(ctx, 64, true);
    EXPECT_LE(sv.delay, 287u);
    EXPECT_LE(std::fabs(sv.cents), 3.0f);
    EXPECT_LE(std::fabs(sv.velocity - 64.0f), 10.0f);
    delays.insert(sv.delay);
    low_cents = std::min(low_cents, sv.cents);
    high_cents = std::max(high_cents, sv.cents);
  }
  EXPECT_GT(delays.size(), 100u);
  EXPECT_LT(low_cents, -2.5f);
  EXPECT_GT(high_cents, 2.5f);
  // Without timing one draw only.
  std::uint32_t expected = p.random;
  (void)humanize_draw(expected);
  auto ctx = p.context();
  (void)shape_velocity(ctx, 64, false);
  EXPECT_EQ(p.random, expected);
}

TEST(SampledProfile, RetriggerFadesTheFirstAndNoteOffReleasesTheSecond) {
  Played p;
  p.inst = single_tone();
  auto ctx = p.context();
  generic_note_on(ctx, 0, 60, 100);
  generic_note_on(ctx, 0, 60, 100);
  ASSERT_EQ(p.active(), 2u);
  EXPECT_FLOAT_EQ(p.bank.voices[0].fade_rate, 1.0f / 1200.0f);
  EXPECT_FALSE(p.bank.voices[0].held);
  // The retriggered first voice is no longer held, so this note-off must pass it over and release
  // the second.
  generic_note_off(ctx, 0, 60);
  EXPECT_FALSE(p.bank.voices[0].releasing);
  EXPECT_TRUE(p.bank.voices[1].releasing);
  // -6.9077554 is ln(0.001), so multiplying by this factor over 48000 * 0.12 = 5760 frames falls
  // by 60 dB.
  EXPECT_NEAR(p.bank.voices[1].release_factor, std::exp(-6.9077554 / (48000 * 0.12)), 1e-7);
  generic_note_off(ctx, 0, 61);  // no held voice: nothing
  EXPECT_EQ(p.active(), 2u);
}

TEST(SampledProfile, NoteOffPlaysTheLinkedReleaseSounds) {
  LoadedInstrument built;
  built.articulations.push_back(
      articulation("a", ArticulationKind::sustain, {cosine_zone(45, {cosine_layer(1, 127, {450}, 0)}, 30, 60)}));
  built.articulations.push_back(
      articulation("rel", ArticulationKind::release, {cosine_zone(40, {cosine_layer(1, 127, {400}, 1)}, 38, 42)}));
  // At zero noise no release voice is started at all, leaving the released note as the one active
  // voice.
  for (float noise : {0.5f, 0.0f}) {
    Played p;
    p.inst = finish(built);
    p.settings.release_noise = noise;
    auto ctx = p.context();
    generic_note_on(ctx, 0, 45, 100);
    generic_note_off(ctx, 0, 45);
    ASSERT_EQ(p.active(), noise > 0 ? 2u : 1u) << noise;
    if (noise == 0.0f) continue;
    const SampledVoice& r = p.bank.voices[1];
    EXPECT_EQ(r.articulation, 1);
    EXPECT_EQ(r.note, 40);  // outside the zone's keys: its root
    // With no trigger key, the note-off for key 40 below cannot match this voice, though it sounds
    // note 40.
    EXPECT_EQ(r.trigger_key, kNoKey);
    EXPECT_EQ(r.note_gain, 0.5f);
    EXPECT_EQ(r.kind, ArticulationKind::release);
    // The release sound is one-shot-like: no key releases it.
    generic_note_off(ctx, 0, 40);
    EXPECT_FALSE(r.releasing);
    // Played at its root the sample is not transposed; following key 45 would give a step of
    // 2^(5/12), about 1.335.
    EXPECT_DOUBLE_EQ(r.step, 1.0);
  }
}

}  // namespace brovane::sampled::profile_test
