// Glorn's note handling: the held-note stack, priority, duo voicing, glide set-up and
// curves, envelope retriggering, controllers, LFO sync and the matrix.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/devices/glorn/glorn_rows.hpp"
#include "tests/devices/glorn/glorn_fixture.hpp"

namespace brovane {
namespace {

using namespace glorn_test;

// One phrase and the state it should leave. In single voicing both pitches follow the key note;
// duo voicing gives each held key its own, 60 and 67. Once the keys are up the pitches stay where
// they were, while the voice count drops to 0.
struct NoteCase {
  const char* name;
  ParamMap params;
  std::vector<Note> notes;  // played one frame apart, then one more frame
  float key_note, pitch_a, pitch_b;
  float voices;  // value slot 15
  EnvStage amp_stage;
};

TEST(GlornNotes, StackPriorityDuoAndTriggers) {
  std::vector<Note> seventeen, seventeen_off;
  for (std::uint8_t k = 0; k < 17; ++k) seventeen.push_back(on(0, 40 + k));
  seventeen_off = seventeen;
  // The keys go up in the order they were pressed, so 56, the newest, is the last to leave and
  // key_note ends on it.
  for (std::uint8_t k = 0; k < 17; ++k) seventeen_off.push_back(off(0, 40 + k));
  const NoteCase cases[] = {
      {"same note twice is one entry", {}, {on(0, 60), on(0, 60), off(0, 60)}, 60, 60, 60, 0, EnvStage::Release},
      {"the 17th key forgets the first", {}, seventeen, 56, 56, 56, 1, EnvStage::Attack},
      {"releasing all 17 releases", {}, seventeen_off, 56, 56, 56, 0, EnvStage::Release},
      {"low", {{"priority", 1.0}}, {on(0, 60), on(0, 64), on(0, 55)}, 55, 55, 55, 1, EnvStage::Attack},
      {"low returns to 60", {{"priority", 1.0}}, {on(0, 60), on(0, 64), on(0, 55), off(0, 55)}, 60, 60, 60, 1, EnvStage::Attack},
      {"high returns to 64", {{"priority", 2.0}}, {on(0, 60), on(0, 64), on(0, 55), off(0, 55)}, 64, 64, 64, 1, EnvStage::Attack},
      {"last returns to 64", {}, {on(0, 60), on(0, 64), on(0, 55), off(0, 55)}, 64, 64, 64, 1, EnvStage::Attack},
      {"duo splits", {{"voicing", 1.0}}, {on(0, 60), on(0, 67)}, 60, 60, 67, 2, EnvStage::Attack},
      {"duo back to one", {{"voicing", 1.0}}, {on(0, 60), on(0, 67), off(0, 67)}, 60, 60, 60, 1, EnvStage::Attack},
      {"a release of a note not held", {}, {on(0, 60), off(0, 61)}, 60, 60, 60, 1, EnvStage::Attack},
      {"all notes off", {}, {on(0, 60), on(0, 64), cc(0, 123, 0)}, 64, 64, 64, 0, EnvStage::Release},
  };
  for (const NoteCase& c : cases) {
    auto s = make_glorn(plain(c.params));
    for (Note n : c.notes) play(*s, 1, {n}, {1});
    play(*s, 1, {}, {1});
    EXPECT_EQ(s->key_note, c.key_note) << c.name;
    EXPECT_EQ(s->glide_a.pitch, c.pitch_a) << c.name;
    EXPECT_EQ(s->glide_b.pitch, c.pitch_b) << c.name;
    EXPECT_EQ(s->meter.tap->level(15), c.voices) << c.name;
    EXPECT_EQ(s->amp_env.stage, c.amp_stage) << c.name;
  }
}

// Glide channel A's pitch (value slot 9) `after` frames past the second note.
float glided(const ParamMap& params, std::vector<Note> notes, std::size_t after) {
  // `at` is the next frame to render. For notes at 1 and 100 it goes 0, 2, 101: one empty frame,
  // the first note's frame, 98 empty frames, the second note's frame. Frames must rise from note
  // to note, because n.at - at is unsigned and would wrap.
  auto s = make_glorn(plain(params));
  std::size_t at = 0;
  for (Note n : notes) {
    play(*s, n.at - at, {}, {n.at - at > 0 ? n.at - at : 1});
    play(*s, 1, {{0, n.status, n.data1, n.data2}}, {1});
    at = n.at + 1;
  }
  play(*s, after, {}, {after});
  return s->meter.tap->level(9);
}

TEST(GlornNotes, GlideCurvesAndModes) {
  const ParamMap linear{{"glide_ms", 200.0}, {"glide_curve", 0.0}};
  // The note's own frame counts too, so 4799 means 4800 frames. That is half of the 9600 in 200
  // ms, and a linear glide from 60 to 72 stands at 66.
  EXPECT_NEAR(glided(linear, {on(1, 60), on(100, 72)}, 4799), 66.0f, 0.01f);
  EXPECT_EQ(glided(linear, {on(1, 60), on(100, 72)}, 9599), 72.0f);
  const ParamMap expo{{"glide_ms", 200.0}};
  // The exponential curve has covered 99 percent of the interval when the glide time is up; 1
  // percent of 12 semitones is the missing 0.12.
  EXPECT_NEAR(glided(expo, {on(1, 60), on(100, 72)}, 9599), 72.0f - 0.12f, 0.005f);
  // The first note never glides; legato mode glides only overlapping notes.
  EXPECT_EQ(glided({{"glide_ms", 500.0}}, {on(1, 60)}, 10), 60.0f);
  const ParamMap legato{{"glide_ms", 500.0}, {"glide_mode", 1.0}};
  // Key 60 is up before 72 goes down, so legato mode jumps. The next two checks change one thing
  // each: first the keys overlap, then the mode is left at its default.
  EXPECT_EQ(glided(legato, {on(1, 60), off(50, 60), on(100, 72)}, 10), 72.0f);
  EXPECT_LT(glided(legato, {on(1, 60), on(100, 72)}, 10), 72.0f);
  EXPECT_LT(glided({{"glide_ms", 500.0}}, {on(1, 60), off(50, 60), on(100, 72)}, 10), 72.0f);
}

TEST(GlornNotes, LegatoTriggerAndBend) {
  // A 50 ms attack lasts 2400 frames, so after 960 the envelope is still rising and a restart from
  // zero would show as a lower level.
  auto s = make_glorn(plain({{"env_trigger", 1.0}, {"aenv_attack_ms", 50.0}}));
  play(*s, 960, {on(0, 60)});
  const float level = s->amp_env.level;
  play(*s, 1, {on(0, 64)}, {1});
  EXPECT_EQ(s->amp_env.stage, EnvStage::Attack);
  EXPECT_GT(s->amp_env.level, level);  // continues, not restarted
  // One second lets the release run out. With no key held, the next one must start the attack even
  // in this trigger mode.
  play(*s, 48000, {off(0, 60), off(0, 64)});
  ASSERT_EQ(s->amp_env.stage, EnvStage::Idle);
  play(*s, 1, {on(0, 67)}, {1});
  EXPECT_EQ(s->amp_env.stage, EnvStage::Attack);

  // The data bytes form a 14-bit number centred on 8192: (d2 * 128 + d1 - 8192) / 8192. 127 and
  // 127 give 16383, so the top stops just short of 1 while the bottom reaches -1.
  for (auto [d1, d2, bend] : {std::tuple{0, 64, 0.0f}, {127, 127, 8191.0f / 8192.0f}, {0, 0, -1.0f}}) {
    play(*s, 1, {{0, 0xE0, static_cast<std::uint8_t>(d1), static_cast<std::uint8_t>(d2)}}, {1});
    EXPECT_EQ(s->bend, bend);
  }
  // All notes off empties the held stack, where 67 still was, but leaves the wheel and the loop's
  // last bend alone.
  play(*s, 1, {cc(0, 1, 127), cc(0, 123, 0)}, {1});
  EXPECT_EQ(s->bend, -1.0f);
  EXPECT_EQ(s->wheel_cc, 1.0f);
  EXPECT_EQ(s->held_count, 0u);
}

// Instantaneous frequencies of x[a, b) from the spacing of its rising zero crossings.
std::vector<double> crossing_rates(const std::vector<float>& x, std::size_t a, std::size_t b) {
  std::vector<double> at, rates;
  for (std::size_t i = a + 1; i < b; ++i) {
    // The crossing is placed on a straight line between the two samples: -0.25 then 0.75 crosses a
    // quarter of the way. The sign test also keeps the divisor from being zero.
    if (x[i - 1] < 0.0f && x[i] >= 0.0f) at.push_back(static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]));
  }
  for (std::size_t i = 1; i < at.size(); ++i) rates.push_back(kRate / (at[i] - at[i - 1]));
  return rates;
}

TEST(GlornNotes, WheelVibratoLfoSyncAndAmpRows) {
  // The default matrix row: the wheel brings in +-0.48 st of LFO 1 at 5.5 Hz.
  for (auto [params, notes] : {std::pair{ParamMap{{"modwheel", 1.0}}, std::vector<Note>{on(0, 69)}},
                               std::pair{ParamMap{}, std::vector<Note>{cc(0, 1, 127), on(0, 69)}}}) {
    // With both main oscillators muted and the filter open, the sub oscillator is what gets
    // measured. It sounds an octave below note 69, at 220 Hz.
    ParamMap p = plain({{"mix_osc1", 0.0}, {"mix_osc2", 0.0}, {"mix_sub", 1.0}, {"sub_wave", 1.0},
                        {"cutoff", 20000.0}, {"resonance", 0.0}});
    for (const auto& [k, v] : params) p[k] = v;
    auto s = make_glorn(p);
    const Render r = play(*s, 48000, notes);
    // The first 100 ms are skipped. The remaining 0.9 s hold almost five cycles of the 5.5 Hz LFO,
    // so both extremes occur.
    const std::vector<double> rates = crossing_rates(r.left, 4800, 48000);
    const auto [lo, hi] = std::minmax_element(rates.begin(), rates.end());
    EXPECT_NEAR(12.0 * std::log2(*hi / 220.0), 0.48, 0.03);
    EXPECT_NEAR(12.0 * std::log2(*lo / 220.0), -0.48, 0.03);
  }
  auto sync = make_glorn(plain({{"lfo1_sync", 6.0}}));
  play(*sync, 6000, {on(0, 60)});
  EXPECT_NEAR(sync->lfo[0].phase, 0.25, 1e-9);  // 2 Hz at 120 BPM
  EXPECT_EQ(sync->meter.tap->level(11), 0.0f);  // the triangle's midpoint

  // An amp row reaching -1 silences; it never inverts.
  for (double amount : {-1.0, -0.9}) {
    auto s = make_glorn(plain({{"modwheel", 1.0}, {"mod2_src", 9.0}, {"mod2_dst", 7.0}, {"mod2_amount", amount}}));
    const Render r = play(*s, 4800, {on(0, 60)});
    // The reference keeps the wheel up too, so the default vibrato row moves both sounds alike and
    // their samples can be compared one by one.
    auto ref = make_glorn(plain({{"modwheel", 1.0}}));
    const Render plain_r = play(*ref, 4800, {on(0, 60)});
    for (std::size_t i = 0; i < 4800; i += 7) {
      if (amount == -1.0) {
        ASSERT_EQ(r.left[i], 0.0f) << i;
      } else if (std::fabs(plain_r.left[i]) > 0.01f) {
        ASSERT_GT(r.left[i] * plain_r.left[i], 0.0f) << i;
      }
    }
  }
}

TEST(GlornNotes, Osc3LowRange) {
  for (auto [octave, semi, fine, hz] : {std::tuple{0.0, -12.0, -100.0, 0.1357}, {4.0, 12.0, 100.0, 29.51},
                                        {2.0, 0.0, 0.0, 2.0}}) {
    auto s = make_glorn(plain({{"osc3_lfo", 1.0}, {"osc3_keytrack", 0.0}, {"osc3_octave", octave},
                               {"osc3_semi", semi}, {"osc3_fine", fine}}));
    play(*s, 48001, {on(0, 60)});
    // One step of the octave choice is worth 1.4 octaves in this range, counted from choice 2 at 2
    // Hz. The lowest case is 2 * 2^(-0.083 - 1 - 2.8), about 0.136 Hz.
    const double expect = 2.0 * std::exp2(fine / 1200.0 + semi / 12.0 + (octave - 2.0) * 1.4);
    EXPECT_NEAR(expect, hz, 0.01) << octave;
    // The phase after one second (summed in single precision four times a frame).
    const double cycles = expect * 48001.0 / 48000.0;
    EXPECT_NEAR(s->osc[2].phase, cycles - std::floor(cycles), 0.006) << octave;
  }
}

}  // namespace
}  // namespace brovane
