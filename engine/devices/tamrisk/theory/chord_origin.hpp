#pragma once
// Where a chord comes from in a key: in key, borrowed from a mode, a secondary
// dominant, a passing diminished chord or chromatic colour.
#include <cstdint>
#include <string>

#include "engine/devices/tamrisk/theory/chords.hpp"
#include "engine/devices/tamrisk/theory/keys.hpp"

namespace brovane::tamrisk {

enum class OriginKind : std::uint8_t { InKey = 0, Borrowed = 1, SecondaryDominant = 2, PassingDiminished = 3, Chromatic = 4 };

struct ChordOrigin {
  OriginKind kind = OriginKind::InKey;
  std::string text;  // scale display name, or "V7/ii", "subV7/IV", "vii°7/ii" ...
  friend bool operator==(const ChordOrigin&, const ChordOrigin&) = default;
};

ChordOrigin chord_origin(const Chord& chord, const Key& key);
// The note's numeral, lower case when the key's diatonic triad on it is minor.
std::string degree_numeral(const Key& key, NoteName note);

}  // namespace brovane::tamrisk
