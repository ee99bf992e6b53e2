#pragma once
// Colour arithmetic of the bound widgets: opaque mixes per red, green and blue channel,
// computed in 32-bit float, rounded to the nearest integer (halves away from zero) and
// held to 0..255.
#include <cstdint>

#include "panels/ui/geometry.hpp"

namespace brovane {

// round(base + (x - base) * t) per channel, alpha 255. Only the channels of the two
// colours are used (an accent's alpha byte has no effect).
Rgba mix_over(Rgba x, Rgba base, float t);
// The colour moved a fraction t toward `target`: mix_over(target, c, t).
Rgba move_toward(Rgba c, Rgba target, float t);
// Moved toward white (#ffffff).
Rgba lighten_toward_white(Rgba c, float t);

// Button arithmetic (evaluated in double): darken by k is c - c * k, lighten by k is
// c + (255 - c) * k, per colour channel; alpha 255.
Rgba darken_opaque(Rgba c, double k);
Rgba lighten_opaque(Rgba c, double k);

// The colour at opacity alpha / 255, premultiplied: channels scaled and rounded.
Rgba at_alpha(Rgba c, std::uint8_t alpha);

}  // namespace brovane
