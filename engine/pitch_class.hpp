#pragma once
// Pitch-class names: "C" 0 .. "B" 11, sharps "C#" .. "A#", flats written with the
// letter b ("Db" .. "Bb"), any letter case, surrounding Unicode white space ignored.
#include <optional>
#include <string_view>

namespace brovane {

// Pitch class 0..11, or none for any other text (enharmonics such as E#, Cb, double
// accidentals, the Unicode sharp and flat signs, inner spaces, the empty text).
// Allocation-free.
std::optional<int> parse_pitch_class(std::string_view text) noexcept;

// The pitch class 0..11 of a note number or semitone count, negative ones included.
constexpr int pitch_class_of(int note) { return ((note % 12) + 12) % 12; }

}  // namespace brovane
