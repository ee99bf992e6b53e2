#pragma once
// The header row of a vocal panel's graph: a title on the left and coloured tags on the
// right, each tag a small swatch and its text. What does not fit goes: first the tags,
// then the title falls back to its short form, then to nothing.
#include <span>
#include <string_view>

#include "panels/kit/text.hpp"

namespace brovane {

// The caption width the header measures by: laid out at 9.5 points plus 0.9 points per
// character (not byte).
float vocal_caption_width(const Painter& p, std::string_view text);

void vocal_section_header(Painter& p, const Rect& graph, std::string_view title, std::string_view short_title,
                          std::span<const TextTag> tags);

}  // namespace brovane
