#pragma once
// Painters of panel buttons: the styled button's background in four variants with an
// animated hover (the caller paints the label in the returned colour), and a small
// toggle chip with its label. Neither decides anything about clicks: the caller asks the
// toolkit for the area's record and acts on it.
#include <cstdint>
#include <string_view>

#include "panels/ui/ui.hpp"

namespace brovane {

enum class ButtonVariant : std::uint8_t { Primary = 0, Secondary = 1, Ghost = 2, Danger = 3 };

inline constexpr float kButtonHoverTime = 0.08f;  // seconds across the whole hover range

// The colours of a button at hover amount t (0..1), enabled or not, pressed or not.
// `fill` is absent for a ghost at rest and a disabled ghost.
struct ButtonLook {
  bool has_fill = false;
  Rgba fill;
  bool border = false;  // 1 px #0a0b0c inside (secondary)
  Rgba label;
};
ButtonLook button_look(ButtonVariant variant, float t, bool enabled, bool pressed);

// Paints fill, border and focus outline; returns the label colour. The hover amount is
// kept under the response's id combined with "hov".
Rgba wx_button(Ui& ui, const Rect& rect, const Response& response, ButtonVariant variant, bool enabled);

// The chip's fill for its state (hovered and pressed from the response).
Rgba chip_fill(bool active, bool hovered, bool pressed, Rgba accent);
// Label size clamp(0.62 x height, 9, 11).
float chip_label_size(float height);

void chip_button(Ui& ui, const Rect& rect, const Response& response, std::string_view text, bool active,
                 Rgba accent);

}  // namespace brovane
