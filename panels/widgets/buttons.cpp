/*
 * Works out button colours from state and paints them; it keeps no state apart from the hover
 * amount in the toolkit's memory. wx_button advances that amount, passes it to button_look, paints
 * the result and hands back the label colour for the caller to use. chip_button switches colours
 * at once, without animation, and paints its own label. Both read a Response the caller got from
 * interact, and both draw the focus outline after the fill.
 */
#include "panels/widgets/buttons.hpp"

#include <algorithm>
#include <cmath>

#include "panels/kit/text.hpp"
#include "panels/widgets/colour_mix.hpp"

namespace brovane {

namespace {

constexpr Rgba kDisabledFill = Rgba::hex(0x202327);
constexpr Rgba kDisabledLabel = Rgba::hex(0x4a4f57);
constexpr Rgba kButtonsBorder = Rgba::hex(0x0a0b0c);
constexpr Rgba kControl = Rgba::hex(0x2a2e33);
constexpr Rgba kControlHover = Rgba::hex(0x363b42);

// Rounds before the clamp and the cast, because a plain cast would truncate and values beyond
// 0..255 would not fit a byte.
std::uint8_t ch(double v) { return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0, 255.0)); }

// base + slope * t per channel, opaque.
Rgba ramp(double r, double g, double b, double dr, double dg, double db, double t) {
  return {ch(r + dr * t), ch(g + dg * t), ch(b + db * t), 255};
}

void focus_outline(Painter& p, const Rect& rect, const Response& response) {
  if (!response.has_focus) return;
  // The 1.5 wide line is centred 1.5 outside the button, so it covers 0.75 to 2.25 points beyond
  // the edge. The painter's clip needs that room or the outline is cut.
  p.rect_stroke(rect.expand(1.5f), 4.0f, Stroke{1.5f, Rgba::from_straight(0xe3, 0xa5, 0x45, 191)},
                StrokeAlign::Centre);
}

}  // namespace

ButtonLook button_look(ButtonVariant variant, float tf, bool enabled, bool pressed) {
  // A disabled button is computed as if at rest, whatever hover amount is still stored.
  const double t = enabled ? std::clamp(static_cast<double>(tf), 0.0, 1.0) : 0.0;
  ButtonLook look;
  look.has_fill = true;
  switch (variant) {
    case ButtonVariant::Primary:
      look.fill = ramp(227, 165, 69, 3.92, 12.6, 26.04, t);
      look.label = Rgba::hex(0x17140e);
      break;
    case ButtonVariant::Secondary:
      // Halfway through the hover, t = 0.5 gives 48, 53, 59 from the base 42, 46, 51.
      look.fill = ramp(42, 46, 51, 12, 13, 15, t);
      look.label = ramp(217, 220, 225, 38, 35, 30, t);
      look.border = true;
      break;
    case ButtonVariant::Ghost:
      // At rest a ghost has no fill; pressed at rest it darkens its first hover step.
      look.has_fill = t > 0.0 || (enabled && pressed);
      look.fill = ramp(32, 35, 39, 22, 24, 27, t);
      look.label = ramp(154, 160, 169, 63, 60, 56, t);
      break;
    case ButtonVariant::Danger:
      look.fill = ramp(42, 46, 51, 64, 21, 15, t);
      look.label = ramp(224, 106, 94, 7.75, 37.25, 40.25, t);
      break;
  }
  // Replaces the variant's colours but leaves `border` alone, so a disabled secondary button keeps
  // its outline.
  if (!enabled) {
    look.has_fill = variant != ButtonVariant::Ghost;
    look.fill = kDisabledFill;
    look.label = kDisabledLabel;
  } else if (pressed && look.has_fill) {
    look.fill = darken_opaque(look.fill, 0.18);
  }
  return look;
}

Rgba wx_button(Ui& ui, const Rect& rect, const Response& response, ButtonVariant variant, bool enabled) {
  // Disabling turns the target to false, so the stored amount runs down and a button enabled again
  // later does not start out lit.
  const float t = ui.animate_bool(response.id.with("hov"), response.hovered && enabled, kButtonHoverTime);
  const ButtonLook look = button_look(variant, t, enabled, response.pressed);
  Painter& p = ui.painter();
  if (look.has_fill) p.rect_filled(rect, 3.0f, look.fill);
  if (look.border) p.rect_stroke(rect, 3.0f, Stroke{1.0f, kButtonsBorder}, StrokeAlign::Inside);
  focus_outline(p, rect, response);
  return look.label;
}

// Pressed is tested first and wins over hover; an active chip darkens its accent, an inactive one
// its current grey.
Rgba chip_fill(bool active, bool hovered, bool pressed, Rgba accent) {
  const Rgba base = hovered ? kControlHover : kControl;
  if (pressed) return darken_opaque(active ? accent : base, 0.2);
  if (active && hovered) return lighten_opaque(accent, 0.12);
  if (active) return accent;
  return base;
}

// Height 16 gives 9.92; 14 would give 8.68 and is raised to 9, 18 would give 11.16 and is held at
// 11.
float chip_label_size(float height) { return std::clamp(0.62f * height, 9.0f, 11.0f); }

void chip_button(Ui& ui, const Rect& rect, const Response& response, std::string_view text, bool active,
                 Rgba accent) {
  Painter& p = ui.painter();
  p.rect_filled(rect, 2.0f, chip_fill(active, response.hovered, response.pressed, accent));
  if (!active) p.rect_stroke(rect, 2.0f, Stroke{1.0f, kButtonsBorder}, StrokeAlign::Inside);
  focus_outline(p, rect, response);
  TextRun run;
  run.text = text;
  run.size = chip_label_size(rect.height());
  run.colour = active ? Rgba::hex(0x17140e) : response.hovered ? Rgba::hex(0xd9dce1) : Rgba::hex(0x9aa0a9);
  // Leaves 4 points free on either side of the centred label.
  p.text(rect.center(), Align2::centre_centre(), one_row_within(run, rect.width() - 8.0f));
}

}  // namespace brovane
