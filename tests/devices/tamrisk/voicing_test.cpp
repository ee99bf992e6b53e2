// The voicing engine: the piano and stab examples, voice leading, shapes, slash basses,
// properties over generated chords, and no allocation on the audio thread's calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "engine/devices/tamrisk/voicing/voice_chord.hpp"
#include "tests/support/alloc_counter.hpp"

namespace brovane::tamrisk {
namespace voicing_test {

VoicingSettings style(const char* name, ParamMap params = {}) { return read_voicing_settings(params, producer_style(name)); }
ChordTones tones(const char* symbol) { return chord_tones(parse_chord_symbol(symbol).value()); }

std::vector<int> notes_of(const Voicing& v) { return {v.notes.begin(), v.notes.begin() + v.count}; }

TEST(Voicing, PianoAndStabExamples) {
  struct Case {
    const char* chord;
    const char* style;
    ParamMap params;
    std::vector<int> notes;
    int bass;
  } cases[] = {
      {"C", "piano", {}, {60, 64, 67}, 48},
      {"C7", "piano", {}, {58, 64, 67}, 48},
      {"C11", "piano", {}, {58, 62, 65, 67}, 48},
      {"G7", "piano", {}, {59, 62, 65}, 43},
      {"Dm7", "piano", {}, {60, 65, 69}, 50},
      {"E5", "piano", {{"voices", 6}}, {59, 64}, 52},
      {"C", "piano", {{"voicing", 2}}, {55, 64, 67, 72}, 48},
      {"C", "piano", {{"voicing", 3}}, {55, 64, 67, 72}, 48},
      {"A/C#", "piano", {}, {61, 64, 69}, 49},
      {"C/E", "piano", {{"bass", 0}}, {52, 60, 64, 67}, 0},
      {"Cdim7", "piano", {}, {60, 63, 66, 69}, 48},
      {"C13", "piano", {{"voicing", 6}}, {58, 64, 69}, 48},
      {"Am9", "stab", {}, {60, 64, 67, 71}, 45},
      {"C", "piano", {{"bass", 2}}, {60, 64, 67}, 36},
      {"C", "piano", {{"voicing", 4}}, {60, 64, 67}, 48},  // drop2 leaves three notes as they are
      {"Cmaj7", "piano", {{"voicing", 4}, {"bass", 0}}, {55, 60, 64, 71}, 0},
  };
  for (const Case& c : cases) {
    const Voicing v = voice_chord(tones(c.chord), style(c.style, c.params), Voicing{});
    EXPECT_EQ(notes_of(v), c.notes) << c.chord << " " << c.style;
    EXPECT_EQ(v.bass, c.bass) << c.chord << " " << c.style;
  }
}

// A chord that starts below E2: raised to E1 the bass would double its lowest note, so
// it goes an octave further down.
TEST(Voicing, BassStaysUnderAChordInALowWindow) {
  VoicingSettings s = style("piano", {{"voicing", 2}, {"voices", 3}});
  s.range_lo = 24;
  s.range_hi = 50;
  s.register_note = 37;
  const Voicing v = voice_chord(tones("D"), s, Voicing{});
  EXPECT_EQ(notes_of(v), (std::vector<int>{26, 33, 38, 42}));
  EXPECT_EQ(v.bass, 14);
}

TEST(Voicing, VoiceLeadingTakesTheNearestInversion) {
  const VoicingSettings led = style("piano");
  const Voicing g7 = voice_chord(tones("G7"), led, Voicing{});
  EXPECT_EQ(notes_of(voice_chord(tones("Dm7"), led, g7)), (std::vector<int>{57, 60, 65}));
  const VoicingSettings unled = style("piano", {{"lead", 0}});
  EXPECT_EQ(notes_of(voice_chord(tones("Dm7"), unled, g7)), (std::vector<int>{60, 65, 69}));
  // Different note counts are compared by nearest notes: from a four-note C11 the
  // three-note F major lands on the inversion that moves least.
  const Voicing c11 = voice_chord(tones("C11"), led, Voicing{});
  EXPECT_EQ(notes_of(voice_chord(tones("F"), led, c11)), (std::vector<int>{57, 60, 65}));
}

TEST(Voicing, TopToneAndQuartalStacks) {
  // The third on top of a C triad.
  EXPECT_EQ(notes_of(voice_chord(tones("C"), style("piano", {{"top", 3}}), Voicing{})), (std::vector<int>{55, 60, 64}));
  // The root on top.
  EXPECT_EQ(notes_of(voice_chord(tones("C"), style("piano", {{"top", 1}}), Voicing{})), (std::vector<int>{64, 67, 72}));
  // No seventh to put on top: every candidate pays the same, the register decides.
  EXPECT_EQ(notes_of(voice_chord(tones("C"), style("piano", {{"top", 7}}), Voicing{})), (std::vector<int>{60, 64, 67}));
  // Fourths where they fit: from G, the picks go C, then E (a third costs less than
  // the ninth or sixth), then A and D a fourth apart; close position would give
  // 55 57 60 62 64.
  EXPECT_EQ(notes_of(voice_chord(tones("C6/9"), style("quartal", {{"voices", 5}, {"bass", 0}}), Voicing{})),
            (std::vector<int>{55, 60, 64, 69, 74}));
}

TEST(Voicing, ChordWithoutTonesGivesItsRoot) {
  ChordTones none;
  none.root_pc = 2;
  none.bass_pc = 2;
  const Voicing v = voice_chord(none, style("piano"), Voicing{});
  EXPECT_EQ(notes_of(v), (std::vector<int>{62}));
  EXPECT_EQ(v.bass, 50);
}

TEST(Voicing, SoundingNotesJoinTheBassOnce) {
  Voicing v;
  v.notes = {48, 60, 64, 67};
  v.count = 4;
  v.bass = 48;
  const SoundingNotes s = voicing_notes(v);
  EXPECT_EQ(std::vector<int>(s.notes.begin(), s.notes.begin() + s.count), (std::vector<int>{48, 60, 64, 67}));
  Voicing full;
  full.count = 12;
  for (int i = 0; i < 12; ++i) full.notes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(60 + i);
  full.bass = 36;
  const SoundingNotes capped = voicing_notes(full);
  ASSERT_EQ(capped.count, 12);
  EXPECT_EQ(capped.notes[0], 36);
  EXPECT_EQ(capped.notes[11], 70);
}

// Checks one voicing; the message is built only for a failure.
std::string violation(const Voicing& v, const ChordTones& t, const VoicingSettings& s, std::uint16_t allowed) {
  auto in_chord = [&](int note) { return (allowed >> (note % 12)) & 1; };
  if (v.count < 1 || v.count > 12) return "note count";
  for (int i = 0; i < v.count; ++i) {
    const int note = v.notes[static_cast<std::size_t>(i)];
    if (note > 127) return "above 127";
    if (i > 0 && v.notes[static_cast<std::size_t>(i - 1)] >= note) return "not ascending and distinct";
    if (!in_chord(note)) return "note outside the chord";
  }
  const bool extra_bass_note = s.bass == 0 && t.has_slash_bass;
  if (s.kind == VoicingKind::Close && !extra_bass_note &&
      (v.notes[0] < s.range_lo || v.notes[static_cast<std::size_t>(v.count - 1)] > s.range_hi)) {
    return "close position outside the window";
  }
  if (s.bass == 0) return v.bass == 0 ? "" : "a bass with bass off";
  // A chord starting below the bass pitch class's lowest note has no room for a bass.
  if (v.bass == 0 && v.notes[0] > (t.has_slash_bass ? t.bass_pc : t.root_pc)) return "no bass";
  if (v.bass != 0 && v.bass >= v.notes[0]) return "bass not under the chord";
  if (v.bass != 0 && !in_chord(v.bass)) return "bass outside the chord";
  if (s.range_lo >= 45 && v.bass < 28) return "bass below E1";
  return "";
}

TEST(Voicing, PropertiesOverGeneratedChords) {
  const char* suffixes[] = {"", "m", "7", "maj7", "m7", "m7b5", "dim7", "7#5", "69", "9", "11", "13", "m13",
                            "7b9#11", "7alt", "sus2", "sus4", "7sus4", "5", "5add9", "add9", "mMaj7", "+", "6",
                            "maj9#11", "13b9", "m11", "7add13", "no3"};
  const char* roots[] = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};
  // Windows 26 to 40 wide, low, middle and high; each chord and shape meets the next one.
  const int windows[][2] = {{24, 26}, {45, 33}, {72, 40}, {24, 40}, {45, 26}, {72, 33}, {24, 33}, {45, 40}, {72, 26}};
  std::vector<VoicingSettings> shapes;
  for (int kind = 1; kind <= 7; ++kind) {
    for (int voices = 3; voices <= 6; ++voices) {
      for (int bass = 0; bass <= 2; ++bass) {
        shapes.push_back(style("piano", {{"voicing", kind}, {"voices", voices}, {"bass", bass}}));
      }
    }
  }
  int next_window = 0;
  for (const char* suffix : suffixes) {
    for (const char* root : roots) {
      for (const char* slash : {"", "/E"}) {
        const Chord chord = parse_chord_symbol(std::string(root) + suffix + slash).value();
        const ChordTones t = chord_tones(chord);
        const std::uint16_t allowed = chord_pitch_set(chord);
        for (VoicingSettings s : shapes) {
          const auto [lo, width] = windows[next_window++ % 9];
          s.range_lo = static_cast<std::uint8_t>(lo);
          s.range_hi = static_cast<std::uint8_t>(lo + width);
          s.register_note = static_cast<std::uint8_t>(lo + width / 2);
          const Voicing v = voice_chord(t, s, Voicing{});
          const std::string why = violation(v, t, s, allowed);
          if (!why.empty()) {
            FAIL() << why << ": " << chord_symbol_text(chord) << " kind " << static_cast<int>(s.kind) << " voices "
                   << static_cast<int>(s.voices) << " window " << lo << ".." << lo + width << " bass "
                   << static_cast<int>(s.bass);
          }
        }
      }
    }
  }
}

TEST(Voicing, AudioThreadCallsAllocateNothing) {
  const Chord chord = parse_chord_symbol("Bb13#11/D").value();
  const VoicingSettings s = style("neo");
  const Voicing previous = voice_chord(chord_tones(parse_chord_symbol("F7").value()), s, Voicing{});
  ChordTones t;
  Voicing v;
  SoundingNotes n;
  testing::AllocationCounts counts[3];
  {
    testing::AllocationScope scope;
    t = chord_tones(chord);
    counts[0] = scope.counts();
  }
  {
    testing::AllocationScope scope;
    v = voice_chord(t, s, previous);
    counts[1] = scope.counts();
  }
  {
    testing::AllocationScope scope;
    n = voicing_notes(v);
    counts[2] = scope.counts();
  }
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(counts[i].allocations, 0u) << i;
    EXPECT_EQ(counts[i].frees, 0u) << i;
  }
  EXPECT_GT(n.count, 0);
}

}  // namespace voicing_test
}  // namespace brovane::tamrisk
