#pragma once
// The toolkit's single-line text field: typing (UTF-8), a caret moved with the arrows,
// Home and End, selection with Shift or the pointer, select-all, cut, copy and paste
// (Ctrl+A/X/C/V), and a hint text shown while the field is empty. The caller's text is
// edited in place; a click outside gives the keyboard back, and so does Escape, which
// also restores the text the edit began with.
#include <string>
#include <string_view>

#include "panels/ui/ui.hpp"

namespace brovane {

struct TextFieldStyle {
  float font_size = 11.0f;
  float margin_x = 6.0f;
  float radius = 3.0f;
  Rgba fill = Rgba::hex(0x16181b);
  Rgba hover_fill = Rgba::hex(0x1c1f23);
  Rgba outline = Rgba::hex(0x0a0b0c);
  Rgba focus_outline = Rgba::hex(0x4fb3c8);
  Rgba text = Rgba::hex(0xd9dce1);
  Rgba hint = Rgba::hex(0x6e757f);
  Rgba selection = Rgba::hex(0x3a5a66);
};

struct TextFieldResult {
  Response response;
  bool changed = false;  // the text changed this frame
  bool editing = false;  // the field holds the keyboard
};

// Texts longer than this many bytes are cut (at a character boundary) when typed.
inline constexpr std::size_t kTextFieldLimit = 256;

TextFieldResult text_field(Ui& ui, const Rect& r, WidgetId id, std::string& text, std::string_view hint,
                           const TextFieldStyle& style = {});

// The longest prefix of `text` of at most `bytes` bytes that ends on a character boundary.
std::string_view utf8_prefix(std::string_view text, std::size_t bytes);

}  // namespace brovane
