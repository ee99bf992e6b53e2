#pragma once
// Chords: the record, its fixed tone table for the audio thread, the chord-symbol
// reader ("Cmaj7", "F#m7b5", "Bb13(#11)", "G7alt/B") and the written symbol.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/devices/tamrisk/theory/notes.hpp"
#include "engine/or_message.hpp"

namespace brovane::tamrisk {

// A chord tone as a scale degree (1, 2 ... 13) and its alteration in semitones.
struct ChordTone {
  std::uint8_t degree = 1;
  std::int8_t alteration = 0;

  // Semitones above the root: the degree's major step, the alteration, an octave for
  // degrees 8 and up.
  constexpr int semitones() const { return major_step_of_degree(degree) + alteration + (degree >= 8 ? 12 : 0); }
  constexpr int sort_key() const { return degree * 10 + alteration; }
  friend constexpr bool operator==(const ChordTone&, const ChordTone&) = default;
};

using ToneList = std::vector<ChordTone>;

struct Chord {
  std::string quality;  // the suffix as written, or as rebuilt
  ToneList tones;       // sorted by degree x 10 + alteration, no equal pair
  NoteName root;
  std::optional<NoteName> bass;
  friend bool operator==(const Chord&, const Chord&) = default;
};

// The audio side's form of a chord: no heap storage.
struct ChordTones {
  static constexpr std::size_t kMax = 8;
  std::uint8_t has_slash_bass = 0;
  std::uint8_t root_pc = 0;
  std::uint8_t bass_pc = 0;
  std::uint8_t count = 0;
  std::array<std::uint8_t, kMax> semitones{};
  std::array<std::uint8_t, kMax> degrees{};
  std::array<std::int8_t, kMax> alterations{};
};

bool has_tone(const ToneList& tones, int degree, int alteration);
bool has_degree(const ToneList& tones, int degree);
// Stable sort by degree x 10 + alteration, then equal neighbours removed.
void sort_tones(ToneList& tones);

OrMessage<Chord> parse_chord_symbol(std::string_view text);
// The tones a suffix names ("m7b5", "7(b9,#11)", "sus4", "5add9").
OrMessage<ToneList> tokenize_chord_symbol(std::string_view suffix);
ChordTones chord_tones(const Chord& chord) noexcept;
// The slash bass's pitch class first, then each tone's, each once.
std::vector<int> chord_pitch_classes(const Chord& chord);
std::uint16_t chord_pitch_set(const Chord& chord);
// Root name, quality, "/" and bass: "C#m7b5/G".
std::string chord_symbol_text(const Chord& chord);

}  // namespace brovane::tamrisk
