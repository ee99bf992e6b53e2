#pragma once
// The vocoder panel's small painters: its header mark (a dot with three arcs opening to
// the right, like waves leaving a source) and the letter-spaced caption of its title and
// small labels. Both draw through the frame's painter and keep nothing.
#include <cstdint>
#include <string_view>

#include "panels/ui/painter.hpp"

namespace brovane {

inline constexpr float kCaptionTextSize = 8.8f;
inline constexpr float kCaptionLetterSpacing = 1.5f;

// Caption anchors: the low byte picks the horizontal edge at x (0 left, 1 centre, any
// other right), the high byte the vertical one at y (0 top, 2 bottom, any other middle).
inline constexpr std::uint16_t kCaptionLeftTop = 0x0000;
inline constexpr std::uint16_t kCaptionLeftMiddle = 0x0100;
inline constexpr std::uint16_t kCaptionRightMiddle = 0x0102;

// A filled dot of radius 2 at (x - 7, y) and three 13-point arcs about it over -0.85 to
// +0.85 rad from +x, radii 5.5, 10 and 14.5, stroked 1.4: the colour made opaque, then at
// opacity 183 and 112.
void quile_mark(Painter& p, float x, float y, Rgba colour);

// One line at 8.8 points with 1.5 points between letters, placed by the anchor word;
// returns its rectangle (zero-sized at the anchor point for an empty text, which draws
// nothing).
Rect spaced_caption(Painter& p, float x, float y, std::uint16_t anchor, std::string_view text, Rgba colour);

}  // namespace brovane
