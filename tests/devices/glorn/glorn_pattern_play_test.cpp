// Glorn's pattern heard through the processor: a short, percussive sound on one clean
// oscillator, measured on the output. The sequencer's phrase with a tie and a rest, the
// arpeggiator's slides at full gate, what stops the pattern, keys held when it is
// switched on, a loop of the host's song, the live slots, and the same output whatever
// the blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/devices/glorn/glorn_rows.hpp"
#include "tests/devices/glorn/glorn_fixture.hpp"

namespace brovane::glorn_pattern_play_test {
namespace {

using namespace glorn_test;
namespace R = glorn_row;

constexpr std::size_t kLatency = 24;

ParamMap percussive(ParamMap extra) {
  ParamMap p = plain({{"mix_osc2", 0.0}, {"osc1_wave", 0.0}, {"cutoff", 20000.0}, {"resonance", 0.0},
                      {"aenv_attack_ms", 0.5}, {"aenv_decay_ms", 40.0}, {"aenv_sustain", 0.4},
                      {"aenv_release_ms", 5.0}, {"aenv_velocity", 0.0}});
  for (const auto& [k, v] : extra) p[k] = v;
  return p;
}

double hz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

double peak(const std::vector<float>& x, std::size_t a, std::size_t b) {
  double top = 0.0;
  for (std::size_t i = a; i < b; ++i) top = std::max(top, static_cast<double>(std::fabs(x[i])));
  return top;
}

TEST(GlornPatternPlay, SequencerPhraseWithTieAndRest) {
  // Key C4; steps +0, +12 tied, rest, +7; gate 0.5 at 1/16 (6000 samples).
  auto s = make_glorn(percussive({{"seq_on", 1.0}, {"seq_length", 4.0}, {"seq_s2_note", 12.0},
                                  {"seq_s2_tie", 1.0}, {"seq_s3_on", 0.0}, {"seq_s4_note", 7.0}}));
  const Render first = play(*s, 7000, {on(0, 60)});
  EXPECT_EQ(s->meter.tap->level(5), 1.0f);   // the second step on show
  EXPECT_EQ(s->meter.tap->level(16), 1.0f);  // running
  const Render rest = play(*s, 17000, {});
  std::vector<float> x = first.left;
  x.insert(x.end(), rest.left.begin(), rest.left.end());

  const std::size_t d = kLatency;
  const double held = rms(x, 1000 + d, 2900 + d);
  EXPECT_GT(held, 0.02);
  EXPECT_NEAR(peak_frequency(x, hz(60), 20.0, kRate, d + 200, d + 2900), hz(60), 1.0);
  EXPECT_LT(rms(x, 3600 + d, 5950 + d), held * 1e-2);  // C4 ends 3000 after its start
  // C5 with a new attack: its first milliseconds stand above its sustain.
  EXPECT_GT(peak(x, 6000 + d, 6600 + d), 1.8 * peak(x, 11000 + d, 11900 + d));
  EXPECT_NEAR(peak_frequency(x, hz(72), 20.0, kRate, 6500 + d, 11900 + d), hz(72), 1.0);
  // Through the rest C5 sounds on at its sustain.
  EXPECT_NEAR(rms(x, 12000 + d, 17900 + d), rms(x, 9000 + d, 11900 + d), 0.05 * rms(x, 9000 + d, 11900 + d));
  EXPECT_NEAR(peak_frequency(x, hz(72), 20.0, kRate, 12000 + d, 17900 + d), hz(72), 1.0);
  // At 18000 C5 ends and G4 starts with a new attack on the same sample.
  EXPECT_GT(peak(x, 18000 + d, 18600 + d), 1.8 * peak(x, 20000 + d, 20900 + d));
  EXPECT_NEAR(peak_frequency(x, hz(67), 20.0, kRate, 18300 + d, 20900 + d), hz(67), 1.0);
}

TEST(GlornPatternPlay, FullGateArpeggioSlidesOverSeventyMilliseconds) {
  auto s = make_glorn(percussive({{"arp_on", 1.0}, {"arp_gate", 1.0}}));
  play(*s, 6100, {on(0, 60), on(0, 72)});
  // The second step (72) glides from 60 without a new attack, though glide_ms is 0.
  EXPECT_EQ(s->values[R::glide_ms], 0.0f);
  EXPECT_FLOAT_EQ(s->glide_a.coef, std::exp(-4.60517f / (0.07f * kRate)));
  EXPECT_EQ(s->glide_a.target, 72.0f);
  EXPECT_GT(s->glide_a.pitch, 60.0f);
  EXPECT_LT(s->glide_a.pitch, 70.0f);
  EXPECT_NEAR(s->amp_env.level, 0.4f, 0.02f);  // still at the sustain: no new attack
}

// Each way of stopping a running pattern ends its note and releases the envelopes.
TEST(GlornPatternPlay, SwitchingOffAllNotesOffAndResetStopThePattern) {
  enum class Stop { SwitchOff, AllNotesOff, Reset, LastKeyUp };
  for (Stop stop : {Stop::SwitchOff, Stop::AllNotesOff, Stop::Reset, Stop::LastKeyUp}) {
    auto s = make_glorn(percussive({{"arp_on", 1.0}, {"arp_latch", stop == Stop::LastKeyUp ? 0.0 : 1.0}}));
    play(*s, 7000, {on(0, 60), on(0, 64)});  // the second note sounds from 6000
    ASSERT_TRUE(s->pattern.sounding);
    std::vector<Note> notes;
    if (stop == Stop::SwitchOff) glorn_set_param(*s, R::arp_on, 0.0);
    if (stop == Stop::AllNotesOff) notes = {cc(0, 123, 0)};
    if (stop == Stop::Reset) glorn_reset(*s);
    if (stop == Stop::LastKeyUp) notes = {off(0, 60), off(0, 64)};
    const Render after = play(*s, 12000, notes);
    const int k = static_cast<int>(stop);
    EXPECT_FALSE(s->pattern.pattern_running) << k;
    EXPECT_EQ(s->held_count, 0u) << k;
    EXPECT_EQ(s->meter.tap->level(16), 0.0f) << k;
    EXPECT_EQ(s->meter.tap->level(5), -1.0f) << k;
    EXPECT_LT(peak(after.left, 600, 12000), 1e-4) << k;  // released at once, no further steps
  }
}

// Keys held before the pattern is switched on are let go then: their key-ups reach only
// the pattern and would leave the notes sounding.
TEST(GlornPatternPlay, KeysHeldWhenThePatternTurnsOnDoNotHang) {
  for (const char* mode : {"arp_on", "seq_on"}) {
    auto s = make_glorn(percussive({}));
    play(*s, 2000, {on(0, 60)});
    glorn_set_param(*s, *glorn_param_row(mode), 1.0);
    const Render r = play(*s, 6000, {off(1000, 60)});
    EXPECT_EQ(s->held_count, 0u) << mode;
    EXPECT_LT(peak(r.left, 600, 6000), 1e-4) << mode;
  }
}

// A pattern row changed between blocks, as a single row or in a whole map, sets the step
// rate from the next block on: 1/16 (6000 samples at 120 BPM), then 1/32.
TEST(GlornPatternPlay, ARateChangedBetweenBlocksTakesEffect) {
  for (bool whole_map : {false, true}) {
    const ParamMap p = percussive({{"arp_on", 1.0}, {"arp_latch", 1.0}});
    auto s = make_glorn(p);
    play(*s, 12000, {on(0, 60), on(0, 64)});
    const auto slow = s->pattern.next_step;
    if (whole_map) {
      ParamMap faster = p;
      faster["arp_rate"] = 6.0;
      glorn_set_params(*s, faster);
    } else {
      glorn_set_param(*s, R::arp_rate, 6.0);
    }
    play(*s, 12000, {});
    EXPECT_EQ(slow, 2u) << whole_map;
    EXPECT_EQ(s->pattern.next_step - slow, 4u) << whole_map;
  }
}

// Played blocks with the song looping from 20000 back to 0, the key held throughout.
TEST(GlornPatternPlay, HostLoopLeavesNoNoteHanging) {
  auto s = make_glorn(percussive({{"arp_on", 1.0}, {"arp_gate", 0.5}}));
  std::vector<float> out;
  std::vector<float> l(500), r(500);
  const MidiEvent key[] = {{0, 0x90, 60, 100, 3}};
  for (std::size_t block = 0; block < 100; ++block) {
    ProcessContext ctx;
    ctx.playing = true;
    ctx.position = (block * 500) % 20000;
    if (block == 0) ctx.events = key;
    glorn_process(*s, l, r, ctx);
    out.insert(out.end(), l.begin(), l.end());
  }
  // After each loop back (at 20000 and 40000 of the output) the step at song position 0
  // plays, and it and the note from 18000 have ended half a step later.
  const std::size_t d = kLatency;
  for (std::size_t loop : {20000u, 40000u}) {
    const double note = rms(out, loop + 500 + d, loop + 2900 + d);
    EXPECT_GT(note, 0.02) << loop;
    EXPECT_LT(rms(out, loop + 3600 + d, loop + 5900 + d), note * 1e-2) << loop;
  }
}

// The context's timeline restarts a five-step sequence at its meter change (beat 4,
// step 16); without one the count runs on.
TEST(GlornPatternPlay, TimelineMeterChangeRestartsTheSequence) {
  const MeterChange meters[] = {{4, 4, 0}, {3, 4, 1}};
  const TempoMap map = build_tempo_map(120.0, 4, 4, {}, meters);
  for (const TempoMap* timeline : {&map, static_cast<const TempoMap*>(nullptr)}) {
    auto s = make_glorn(percussive({{"seq_on", 1.0}, {"seq_length", 5.0}}));
    std::vector<float> l(1000), r(1000);
    const MidiEvent key[] = {{0, 0x90, 60, 100, 3}};
    for (std::size_t block = 0; block < 97; ++block) {
      ProcessContext ctx;
      ctx.playing = true;
      ctx.position = block * 1000;
      ctx.tempo_map = timeline;
      if (block == 0) ctx.events = key;
      glorn_process(*s, l, r, ctx);
    }
    EXPECT_EQ(s->meter.tap->level(5), timeline ? 0.0f : 1.0f);  // the step at 96000
  }
}

TEST(GlornPatternPlay, SameOutputWhateverTheBlocks) {
  const std::vector<Note> phrase = {on(10, 60), on(4000, 67), off(9000, 60), on(20000, 62), off(26000, 67),
                                    off(27000, 62)};
  struct Case {
    const char* name;
    ParamMap params;
  };
  const Case cases[] = {
      {"arpeggio", percussive({{"arp_on", 1.0}, {"arp_rate", 5.0}, {"arp_swing", 0.3}, {"arp_octaves", 2.0},
                               {"arp_mode", 4.0}, {"glide_ms", 30.0}})},
      {"sequence", percussive({{"seq_on", 1.0}, {"seq_rate", 6.0}, {"seq_gate", 0.3}, {"seq_swing", 0.2},
                               {"seq_s2_tie", 1.0}, {"seq_s3_glide", 1.0}, {"seq_s4_on", 0.0},
                               {"seq_s5_accent", 1.0}, {"seq_s6_note", -5.0}, {"seq_length", 7.0}})},
  };
  for (const Case& c : cases) {
    auto whole_synth = make_glorn(c.params);
    const Render whole = play(*whole_synth, 30000, phrase, {30000});
    EXPECT_GT(rms(whole.left, 0, 30000), 0.01) << c.name;
    for (auto sizes : {std::initializer_list<std::size_t>{1}, {7}, {256}, {1, 37, 256, 1024}}) {
      auto s = make_glorn(c.params);
      const Render r = play(*s, 30000, phrase, sizes);
      EXPECT_EQ(std::memcmp(r.left.data(), whole.left.data(), 30000 * 4), 0) << c.name << " " << *sizes.begin();
      EXPECT_EQ(std::memcmp(r.right.data(), whole.right.data(), 30000 * 4), 0) << c.name << " " << *sizes.begin();
    }
  }
}

}  // namespace
}  // namespace brovane::glorn_pattern_play_test
