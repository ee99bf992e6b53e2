// Where the notes come from: following the sung pitch, harmony chords and MIDI.
#include <gtest/gtest.h>

#include "tests/devices/vocoder/vocoder_fixture.hpp"

namespace brovane {
namespace {

using namespace vocoder_test;

// When the snapped note and the held note last became `note`, in ms from the start
// (negative when never).
struct Moments {
  double snapped = -1.0, held = -1.0;
};

Moments watch(Vocoder& v, const std::vector<float>& voice, std::int32_t note, std::size_t from,
              std::int32_t held_note) {
  Moments m;
  run(v, voice, 16, nullptr, [&](std::size_t done) {
    if (done < from) return;
    const double t = static_cast<double>(done) * 1000.0 / kRate;
    if (v.last_snapped == note && m.snapped < 0.0) m.snapped = t;
    if (v.held_note == held_note && v.has_note && m.held < 0.0) m.held = t;
  });
  return m;
}

const ParamMap kFollow = {{"notes", 0.0}, {"chord", 0.0}, {"follow_project", 0.0}};

TEST(VocoderNotes, FollowWaitsForAStableNewNote) {
  struct Case {
    const char* name;
    double from, to;   // sung pitches
    std::int32_t note; // the new snapped note
    double wait_ms;
  };
  const Case cases[] = {
      {"a step", 60.0, 62.0, 62, 45.0},
      {"a jump of nine", 69.0, 60.0, 60, 120.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto v = settled_vocoder(kFollow);
    const Moments m = watch(*v, concat({sung(ms(300), c.from), sung(ms(400), c.to)}), c.note, ms(300), c.note);
    ASSERT_GT(m.snapped, 0.0);
    ASSERT_GT(m.held, 0.0);
    EXPECT_GE(m.held - m.snapped, c.wait_ms - 0.5);
    EXPECT_LE(m.held - m.snapped, c.wait_ms + 6.0);
  }
}

TEST(VocoderNotes, FollowMovesOnlyWhenTheVoiceIsClearlyCloser) {
  // Held on C; the voice at 61.05 snaps to D but is only 0.1 semitone closer to it; at
  // 61.3 it is 0.6 closer.
  struct Case {
    double to;
    bool moves;
  };
  for (const Case c : {Case{61.05, false}, Case{61.3, true}}) {
    auto v = settled_vocoder(kFollow);
    const Moments m = watch(*v, concat({sung(ms(300), 60.0), sung(ms(400), c.to)}), 62, ms(300), 62);
    EXPECT_GT(m.snapped, 0.0) << c.to;
    EXPECT_EQ(m.held > 0.0, c.moves) << c.to;
  }
}

TEST(VocoderNotes, HarmonyKeepsItsChordUntilTheMelodyLeavesIt) {
  const ParamMap harmony = {{"notes", 3.0}, {"root", 48.0}, {"follow_project", 0.0}};
  auto v = settled_vocoder(harmony);
  // C, then E: both in the C triad.
  run(*v, concat({sung(ms(300), 60.0), sung(ms(300), 64.0)}));
  ASSERT_TRUE(v->has_note);
  EXPECT_EQ(v->held_note, 48);
  EXPECT_EQ(v->meter.tap->level(3), static_cast<float>(1 | 1 << 4 | 1 << 7));
  // A low F# (snapped to F) for long enough: the best triad holding F, on F, near the root.
  const Moments m = watch(*v, sung(ms(400), 65.8), 65, 0, 53);
  EXPECT_EQ(v->held_note, 53);
  EXPECT_GE(v->held_note, 43);
  EXPECT_LE(v->held_note, 54);
  ASSERT_GT(m.snapped, 0.0);
  EXPECT_GE(m.held - m.snapped, 140.0 - 0.5);
  EXPECT_LE(m.held - m.snapped, 140.0 + 6.0);
}

MidiEvent note_on(std::uint8_t note, std::uint32_t time = 0) { return {time, 0x90, note, 100, 3}; }
MidiEvent note_off(std::uint8_t note, std::uint32_t time = 0) { return {time, 0x80, note, 0, 3}; }

void play(Vocoder& v, std::vector<MidiEvent> events, std::size_t frames = 256) {
  std::vector<float> l(frames, 0.0f), r(frames, 0.0f);
  ProcessContext ctx;
  ctx.events = events;
  vocoder_process(v, l, r, ctx);
}

TEST(VocoderNotes, MidiStealsTheOldestAndReleasesByNote) {
  auto v = settled_vocoder({{"notes", 2.0}});
  std::vector<MidiEvent> eight;
  for (std::uint8_t k = 0; k < 8; ++k) eight.push_back(note_on(60 + k, k));
  play(*v, eight);
  for (std::size_t k = 0; k < 8; ++k) EXPECT_EQ(v->voices.midi_note[k], 60 + k);
  play(*v, {note_on(72)});
  EXPECT_EQ(v->voices.midi_note[0], 72);  // the oldest note on was voice 0's
  EXPECT_EQ(v->voices.target_pitch[0], 72.0f);
  play(*v, {note_off(63), {0, 0x90, 65, 0, 3}});  // note off, and note on with velocity 0
  for (std::size_t k = 0; k < 8; ++k) {
    const bool released = v->voices.midi_note[k] == kNoMidiNote;
    EXPECT_EQ(released, k == 3 || k == 5) << k;
    EXPECT_EQ(v->voices.target_level[k] == 0.0f, released) << k;
  }
  // The sounding classes: C (72), C#, D, E, F# and G.
  play(*v, {});
  EXPECT_EQ(v->meter.tap->level(3), static_cast<float>(0b11010111));
  play(*v, {{0, 0xB3, 123, 0, 3}});
  for (std::size_t k = 0; k < 8; ++k) {
    EXPECT_EQ(v->voices.midi_note[k], kNoMidiNote);
    EXPECT_EQ(v->voices.target_level[k], 0.0f);
  }
}

TEST(VocoderNotes, MidiIsIgnoredOutsideMidiMode) {
  auto v = settled_vocoder({{"notes", 1.0}});
  play(*v, {note_on(70)});
  for (std::size_t k = 0; k < 8; ++k) EXPECT_EQ(v->voices.midi_note[k], kNoMidiNote);
}

}  // namespace
}  // namespace brovane
