#pragma once
// Text runs laid out into rows of placed glyphs with the editor's fonts: wrapping at
// blanks or anywhere, a row limit with an overflow mark, letter spacing.
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "panels/ui/fonts.hpp"
#include "panels/ui/geometry.hpp"

struct ImFont;

namespace brovane {

// A run of text for the layout: one font, one colour, optional wrapping with a row
// limit and an overflow mark.
struct TextRun {
  std::string_view text;
  FontFamily family = FontFamily::Proportional;
  float size = 12.0f;
  Rgba colour = Rgba::hex(0xd9dce1);
  float letter_spacing = 0.0f;          // extra pixels after every character
  std::optional<float> line_height;     // default: the size
  std::optional<float> weight;          // "wght" axis; 550 and above use the bold face
  float wrap_width = std::numeric_limits<float>::infinity();
  std::optional<std::size_t> max_rows;  // unbounded when absent
  bool break_anywhere = false;          // false: break at blanks when a row has one
  std::string_view overflow = "\u2026";
};

struct PlacedGlyph {
  char32_t code_point = 0;
  float x = 0.0f;        // from the row's left edge
  float advance = 0.0f;  // including the letter spacing
};

struct GalleyRow {
  float y = 0.0f;  // from the block's top
  float width = 0.0f;
  std::vector<PlacedGlyph> glyphs;
};

// A laid-out text block.
struct Galley {
  std::vector<GalleyRow> rows;
  Vec2 size;
  ImFont* font = nullptr;
  FontFamily family = FontFamily::Proportional;
  float font_size = 12.0f;
  bool bold = false;
  bool elided = false;  // the row limit cut the text
  std::string shown;    // the laid-out text, rows joined by '\n', with the overflow mark
};

Galley layout_text(const Fonts& fonts, const TextRun& run);
// The same into `g`, reusing its buffers (a galley laid out again allocates nothing once
// they are large enough).
void layout_text_into(Galley& g, const Fonts& fonts, const TextRun& run);

// Laid-out width without spacing plus spacing times the number of characters.
float measure_text(const Fonts& fonts, std::string_view text, FontFamily family, float size,
                   float letter_spacing);

}  // namespace brovane
