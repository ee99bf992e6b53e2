#pragma once
// Constant tables of the vocal and organ recipe kinds.
#include <array>
#include <cstddef>
#include <cstdint>

namespace brovane::zarv {

// Five vowels (a, e, i, o, u), their first three formants in Hz.
inline constexpr std::array<std::array<float, 3>, 5> VOWEL_FORMANTS = {{
    {730.0f, 1090.0f, 2440.0f},  // a
    {530.0f, 1840.0f, 2480.0f},  // e
    {270.0f, 2290.0f, 3010.0f},  // i
    {570.0f, 840.0f, 2410.0f},   // o
    {300.0f, 870.0f, 2240.0f},   // u
}};

struct VowelSequence {
  std::array<std::uint8_t, 5> vowels;  // indices into VOWEL_FORMANTS
  std::size_t length;                  // 2 to 5
};

inline constexpr std::array<VowelSequence, 10> VOWEL_SEQUENCES = {{
    {{0, 1, 2, 3, 4}, 5},  // a e i o u
    {{0, 3, 4}, 3},        // a o u
    {{2, 1, 0}, 3},        // i e a
    {{4, 2, 4}, 3},        // u i u
    {{3, 0, 1}, 3},        // o a e
    {{4, 0, 4}, 3},        // u a u
    {{2, 1, 0, 3}, 4},     // i e a o
    {{0, 2}, 2},           // a i
    {{3, 2, 3, 0}, 4},     // o i o a
    {{1, 4, 0, 2, 3}, 5},  // e u a i o
}};

// Drawbar levels 0..8 in drawbar order 16', 5 1/3', 8', 4', 2 2/3', 2', 1 3/5', 1 1/3', 1'.
inline constexpr std::array<std::array<float, 9>, 8> ORGAN_REGISTRATIONS = {{
    {8, 0, 0, 0, 0, 0, 0, 0, 0},
    {8, 8, 0, 0, 0, 0, 0, 0, 0},
    {8, 8, 8, 0, 0, 0, 0, 0, 0},
    {8, 0, 8, 8, 0, 0, 0, 0, 4},
    {8, 8, 8, 8, 8, 8, 8, 8, 8},
    {0, 8, 0, 8, 0, 6, 0, 4, 2},
    {8, 4, 8, 0, 0, 0, 6, 0, 8},
    {6, 8, 6, 6, 4, 3, 5, 6, 7},
}};

// The harmonic each drawbar sounds (the 16' drawbar is the table's fundamental).
inline constexpr std::array<std::size_t, 9> DRAWBAR_HARMONICS = {1, 3, 2, 4, 6, 8, 10, 12, 16};

}  // namespace brovane::zarv
