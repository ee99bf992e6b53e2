#pragma once
// Keys and chords written as text, for tables of cases.
#include "engine/devices/tamrisk/theory/chords.hpp"
#include "engine/devices/tamrisk/theory/keys.hpp"

namespace brovane::tamrisk::fixtures {

inline Key key(const char* text) { return parse_key(text).value(); }
inline Chord symbol(const char* text) { return parse_chord_symbol(text).value(); }

}  // namespace brovane::tamrisk::fixtures
