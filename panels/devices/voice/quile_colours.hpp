#pragma once
// The vocoder panel's colours.
#include "panels/ui/geometry.hpp"

namespace brovane::quile_colour {

inline constexpr Rgba kBackground = Rgba::hex(0x070a12);
inline constexpr Rgba kVisual = Rgba::hex(0x0c111d);
inline constexpr Rgba kFrame = Rgba::hex(0x1a2233);  // also separators and dim cells
inline constexpr Rgba kDivider = Rgba::hex(0x2a364d);  // also unlit lamps and lit cells
inline constexpr Rgba kAccent = Rgba::hex(0xee8fc6);
inline constexpr Rgba kTitle = Rgba::hex(0xe6eaf2);
inline constexpr Rgba kDescription = Rgba::hex(0x8c97ab);
inline constexpr Rgba kDim = Rgba::hex(0x566176);
inline constexpr Rgba kSung = Rgba::hex(0xb9c4d8);
inline constexpr Rgba kGate = Rgba::hex(0x58b98a);
inline constexpr Rgba kConsonant = Rgba::hex(0x6fe3cc);
inline constexpr Rgba kFormant = Rgba::hex(0xd96ad8);
inline constexpr Rgba kLitCell = Rgba::hex(0x121929);

}  // namespace brovane::quile_colour
