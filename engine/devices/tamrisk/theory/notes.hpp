#pragma once
// Spelled notes: reading and writing note names, octave texts and spelling a note a
// number of letters and semitones above another.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brovane::tamrisk {

inline constexpr std::string_view kSharpSign = "\u266F";
inline constexpr std::string_view kFlatSign = "\u266D";

// Semitones of the letters C D E F G A B above C; also the major-scale degrees.
inline constexpr std::array<int, 7> MAJOR_STEPS = {0, 2, 4, 5, 7, 9, 11};

// Semitones above the tonic of major-scale degree d (1, 2 ... 13), within an octave.
constexpr int major_step_of_degree(int degree) { return MAJOR_STEPS[static_cast<std::size_t>(((degree - 1) % 7 + 7) % 7)]; }

// Non-negative remainder.
constexpr int mod12(int v) { return ((v % 12) + 12) % 12; }
constexpr int mod7(int v) { return ((v % 7) + 7) % 7; }

// A remainder 0..11 moved to -5..+6.
constexpr int centred_accidental(int v) {
  const int m = mod12(v);
  return m >= 7 ? m - 12 : m;
}

// A note without octave: letter 0..6 (C..B) and accidental in semitones.
struct NoteName {
  std::uint8_t letter = 0;
  std::int8_t accidental = 0;

  constexpr int pitch_class() const { return mod12(MAJOR_STEPS[letter % 7] + accidental); }
  friend constexpr bool operator==(const NoteName&, const NoteName&) = default;
};

// Display names of bare pitch classes (the mixed table the panels show).
inline constexpr std::array<std::string_view, 12> PITCH_CLASS_NAMES = {"C", "C#", "D", "Eb", "E", "F",
                                                                       "F#", "G", "Ab", "A", "Bb", "B"};

NoteName sharp_spelling(int pitch_class);
NoteName flat_spelling(int pitch_class);
// Db, Eb, F, Gb, Ab, Bb: major-type keys on these tonics are written with flats.
bool is_flat_key_pitch_class(int pitch_class);

struct NoteNameRead {
  NoteName name;
  std::size_t length = 0;  // bytes read from the start of the text
};

// Reads a letter A-G (either case) and at most a double sharp or flat ("#", "♯", "b",
// "♭") from the start of a UTF-8 text.
std::optional<NoteNameRead> read_note_name(std::string_view text);

// "Bb", "F#", "Cbb", "E##".
std::string note_name_text(NoteName name);

// The name with the octave of its spelled letter: MIDI 60 as B# is "B#3".
std::string note_octave_text(int midi_note, NoteName name);

// The note `letter_steps` letters and `semitones` semitones above `root`, with an
// accidental in -5..+6.
NoteName spell_interval(NoteName root, int letter_steps, int semitones);

// One step of a step pattern as its text.
struct SmallStep {
  bool on = false;
  bool tie = false;
  bool accent = false;
  bool glide = false;
  std::int8_t offset = 0;
};

// "r" for a rest, else the offset then "!" (accent), "/" (glide), "~" (tie).
std::vector<std::string> write_small_number(std::span<const SmallStep> steps);

}  // namespace brovane::tamrisk
