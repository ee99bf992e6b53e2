#pragma once
// The two page layouts of the effect panels (a graph over a boxed band of knob rows)
// and the keys panels keep cached items under.
#include <cstdint>
#include <span>
#include <string_view>

#include "panels/ui/painter.hpp"

namespace brovane {

inline constexpr float kWidePanelWidth = 780.0f;

struct PanelLayout {
  Rect graph;
  Rect band;
  float knob_size = 0.0f;
  float row_height = 0.0f;
  bool wide = false;
};

struct PanelFrame {
  Rect graph;
  Rect first_row;
  Rect second_row;
  float large_knob = 0.0f;
  float small_knob = 0.0f;
  bool wide = false;
};

// A graph area on top and a box of `rows` knob rows at the bottom (the box is painted).
PanelLayout fx_panel_layout(Painter& p, const Rect& panel, unsigned rows);
// A graph area and a box holding a row of large knobs over a row of small ones.
PanelFrame fx_panel_frame(Painter& p, const Rect& panel);

// The knob-box style: #202327 fill and a 1 px #0a0b0c border inside, corner radius 4.
void paint_knob_box(Painter& p, const Rect& r);

// Keys of cached items: the word's bytes, 0xff, the tag byte.
std::uint64_t id_hash_str_u8(std::string_view word, std::uint8_t tag);
// Each value as 8 little-endian bytes, the rectangle's four f32 bit patterns, the extra.
std::uint64_t hash_panel_id(std::span<const std::uint64_t> values, const Rect& r,
                            std::uint64_t extra);

}  // namespace brovane
