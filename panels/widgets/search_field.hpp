#pragma once
// A one-line search box: a dark box with a search glyph, the caller's text edited in
// place with a hint while it is empty, a clear button once something is typed and an
// accent outline while the field holds the keyboard. It sends nothing; the caller
// filters again when it answers that the text changed.
#include <string>
#include <string_view>

#include "panels/ui/text_field.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

struct SearchFieldResult {
  bool changed = false;  // edited or cleared in this frame
  TextFieldResult edit;
};

// The focus outline: the accent #f2b544 at 70 %.
inline constexpr Rgba kSearchFocusOutline = Rgba::premultiplied(0x9e, 0x73, 0x30, 0xb2);

SearchFieldResult search_field(Ui& ui, const Rect& r, WidgetId id, std::string& text, std::string_view hint);

}  // namespace brovane
