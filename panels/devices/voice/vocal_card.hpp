#pragma once
// The vocal panels' shared look: a graph area on the left, a side column for the large
// knobs on the right and a strip of controls along the bottom, both painted as cards,
// with the palette the three panels share.
#include "panels/ui/painter.hpp"

namespace brovane {

namespace vocal_colour {
inline constexpr Rgba kCardFill = Rgba::hex(0x202327);
inline constexpr Rgba kCardOutline = Rgba::hex(0x0a0b0c);  // also the graph's inner outline
inline constexpr Rgba kGraphBg = Rgba::hex(0x0d0e10);
inline constexpr Rgba kGraphOuter = Rgba::hex(0x26292e);
inline constexpr Rgba kSeparator = Rgba::hex(0x25282d);  // header and grid separators
inline constexpr Rgba kMinorGrid = Rgba::hex(0x1a1c20);
inline constexpr Rgba kCaption = Rgba::hex(0x6e757f);    // captions, titles, dimmed accents
inline constexpr Rgba kSecondary = Rgba::hex(0x9aa0a9);  // tags, secondary values
inline constexpr Rgba kValue = Rgba::hex(0xd9dce1);
inline constexpr Rgba kWhite = Rgba::hex(0xffffff);
}  // namespace vocal_colour

// An accent as drawn: the caption grey while the snapshot's grey flag is set.
constexpr Rgba vocal_accent(bool grey, Rgba accent) { return grey ? vocal_colour::kCaption : accent; }

inline constexpr float kVocalWideWidth = 780.0f;

struct VocalCardLayout {
  Rect graph;   // not painted
  Rect side;    // painted as a card
  Rect bottom;  // painted as a card
  float knob_diameter = 0.0f;  // 40 wide, 30 narrow; the strip is 42 + this tall
  float hero_size = 0.0f;      // suggested diameter of a side-column knob
  bool wide = false;
};

// Lays out and paints the two cards. The side width shrinks by 0.72 below 780 points.
VocalCardLayout vocal_card(Painter& p, const Rect& panel, float side_width);

// A graph card's background (before its contents) and its two outlines (after them,
// unclipped): #0a0b0c inside the rect, #26292e inside the rect grown by 1 point.
void vocal_graph_fill(Painter& p, const Rect& r);
void vocal_graph_outline(Painter& p, const Rect& r);

}  // namespace brovane
