#pragma once
// Roman numerals in a key: reading ("ii7", "bVIImaj9", "V7/VII", "I6/9"), chord text
// that may be a symbol or a numeral, chord lists, and writing a chord back as a numeral.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/devices/tamrisk/theory/chords.hpp"
#include "engine/devices/tamrisk/theory/keys.hpp"

namespace brovane::tamrisk {

OrMessage<Chord> parse_numeral(std::string_view text, const Key& key);
// A chord symbol first, else a numeral; the symbol reader's message when neither reads.
OrMessage<Chord> parse_chord_text(std::string_view text, const Key& key);

struct TimedChord {
  Chord chord;
  double beats = 4.0;
};

// The strings of a JSON array, each read as chord text and held 4 beats; other values
// are skipped. The first string that does not read fails the whole list.
OrMessage<std::vector<TimedChord>> read_chord_list(const nlohmann::json& values, const Key& key);

// The chord as a numeral in the key; what it writes reads back to the same chord.
std::string chord_numeral(const Chord& chord, const Key& key);

// Accidentals and the upper-case numeral of a note as a degree of the key's tonic
// major scale ("bVI", "#IV", "II").
std::string numeral_head(NoteName note, const Key& key);

}  // namespace brovane::tamrisk
