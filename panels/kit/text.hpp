#pragma once
// The toolkit's text routines: captions (9.5 px, 0.9 px letter spacing), small
// upper-case labels (8.8 px, 1.5 px), elided one-line labels, wrapped paragraphs,
// weighted and monospace text and the two header rows of a panel's top strip.
#include <span>
#include <string_view>

#include "panels/ui/painter.hpp"

namespace brovane {

inline constexpr float kCaptionSize = 9.5f;
inline constexpr float kCaptionSpacing = 0.9f;
inline constexpr float kSmallCapsSize = 8.8f;
inline constexpr float kSmallCapsSpacing = 1.5f;

struct TextTag {
  std::string_view text;
  Rgba colour;
};

// One line anchored at (x, y); returns the rectangle it occupies. Empty text paints
// nothing and gives an empty rectangle at the anchor.
Rect label_at(Painter& p, float x, float y, Align2 align, std::string_view text, Rgba colour);
Rect draw_small_caps(Painter& p, float x, float y, Align2 align, std::string_view text, Rgba colour);
// The run limited to one row of at most `width`, cut with "…" when it is longer.
TextRun one_row_within(TextRun run, float width);
// One line at the rectangle's left edge, vertically centred, cut to its width with "…".
void label_elided(Painter& p, const Rect& r, std::string_view text, float size, Rgba colour);
// Wrapped to max(wrap_width, 10) with a 1.42 line height; returns the height.
float paint_paragraph(Painter& p, float x, float y, float wrap_width, std::string_view text,
                      float size, Rgba colour);
// One line in the proportional family with the "wght" axis at `weight`.
Rect draw_weighted_text(Painter& p, float x, float y, Align2 align, std::string_view text,
                        float size, float weight, Rgba colour);
// One line in the proportional family at `size`, no letter spacing.
Rect text_at(Painter& p, Vec2 at, Align2 align, std::string_view text, float size, Rgba colour);
// One line in the monospace family, no letter spacing (numbers and readouts).
Rect mono_text(Painter& p, Vec2 at, Align2 align, std::string_view text, float size, Rgba colour);

// The width the text takes: laid out without spacing, plus spacing per character.
float measure_text(const Painter& p, std::string_view text, FontFamily family, float size,
                   float letter_spacing);
float measure_text(const Painter& p, std::string_view text, float size);

// Title, coloured tags and a right-hand read-out in the top 20 px of `r`; tags that do
// not fit stop the row (and the read-out with them).
void tagged_header_row(Painter& p, const Rect& r, std::string_view title,
                       std::span<const TextTag> tags, std::string_view readout,
                       Rgba readout_colour);
// The same with room kept for the read-out, and a separator under the strip.
void chip_row(Painter& p, const Rect& r, std::string_view title, std::span<const TextTag> tags,
              std::string_view readout, Rgba readout_colour);

}  // namespace brovane
