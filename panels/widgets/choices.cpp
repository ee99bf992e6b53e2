/*
 * Draws and runs the choice controls: an on/off pill, a row of segments, and a dropdown with its
 * menu. Each control registers its own area first and paints from the record it gets back. None of
 * them stores the choice: the caller passes the current value in, receives the click or the chosen
 * index, and must pass the new value in the next frame. The dropdown's open state lives in ImGui's
 * popup stack, and its list is filled by choice_menu_items.
 */
#include "panels/widgets/choices.hpp"

#include <algorithm>

#include "panels/kit/text.hpp"
#include "panels/widgets/colour_mix.hpp"

namespace brovane {

namespace {

constexpr Rgba kChoicesControl = Rgba::hex(0x2a2e33);
constexpr Rgba kChoicesControlHover = Rgba::hex(0x363b42);
constexpr Rgba kChoicesBorder = Rgba::hex(0x0a0b0c);
constexpr Rgba kChoicesTrack = Rgba::hex(0x121315);
constexpr Rgba kTextIdle = Rgba::hex(0x9aa0a9);
constexpr Rgba kTextHover = Rgba::hex(0xd9dce1);
constexpr float kLabelMargin = 1.0f;  // the selected segment's inset

// Centred in `r`, cut with "…" to its width less a margin on each side.
void centred_label(Painter& p, const Rect& r, std::string_view text, float size, Rgba colour) {
  TextRun run;
  run.text = text;
  run.size = size;
  run.colour = colour;
  p.text(r.center(), Align2::centre_centre(), one_row_within(run, r.width() - 2.0f * kLabelMargin));
}

}  // namespace

// Height 18 gives 10.08; 16 would give 8.96 and is raised to 9, 20 would give 11.2 and is held at
// 11.
float choice_label_size(float height) { return std::clamp(0.56f * height, 9.0f, 11.0f); }

// Does not flip `on`; the caller does so when the returned record says `clicked`. While on,
// hovering changes no colour.
Response pill_toggle(Ui& ui, const Rect& rect, WidgetId id, std::string_view label, bool on, Rgba accent) {
  const Response r = ui.interact(rect, id, Sense::clicks());
  Painter& p = ui.painter();
  const Rgba fill = on ? mix_over(accent, kChoicesControl, 0.30f) : r.hovered ? kChoicesControlHover : kChoicesControl;
  p.rect_filled(rect, 3.0f, fill);
  p.rect_stroke(rect, 3.0f, Stroke{1.0f, on ? mix_over(accent, kChoicesBorder, 0.65f) : kChoicesBorder}, StrokeAlign::Inside);
  const Rgba text = on ? lighten_toward_white(accent, 0.35f) : r.hovered ? kTextHover : kTextIdle;
  centred_label(p, rect, label, choice_label_size(rect.height()), text);
  return r;
}

// Returns an index just in the frame a segment other than the selected one is clicked. A
// `selected` beyond the labels highlights nothing, and then a click on whichever segment is
// reported.
std::optional<std::size_t> segmented_row(Ui& ui, const Rect& rect, WidgetId id,
                                         std::span<const std::string_view> labels, std::size_t selected,
                                         Rgba accent) {
  Painter& p = ui.painter();
  p.rect_filled(rect, 3.0f, kChoicesTrack);
  // At least 1, so an empty list does not divide by zero; the track and border are still drawn.
  const std::size_t n = std::max<std::size_t>(labels.size(), 1);
  const float w = rect.width() / static_cast<float>(n);
  const float size = choice_label_size(rect.height());
  std::optional<std::size_t> result;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    // Computed from the index rather than by adding widths up, so rounding does not accumulate.
    // Three labels in 120 points start at 0, 40 and 80 from the left.
    const float x0 = rect.left + static_cast<float>(i) * w;
    const Rect seg{x0, rect.top, x0 + w, rect.bottom};
    // The whole segment senses the click, not just the inset fill, so there is no dead gap between
    // neighbours. Ids follow the index: reordering labels moves focus and press state to another
    // label.
    const Response r = ui.interact(seg, id.with(i), Sense::clicks());
    const Rect inset = seg.shrink(1.0f);
    const bool is_selected = i == selected;
    Rgba text = kTextIdle;
    if (inset.is_empty()) {
      // A segment too narrow for its inset shows no fill.
    } else if (is_selected) {
      p.rect_filled(inset, 2.0f, mix_over(accent, kChoicesControl, 0.30f));
      p.rect_stroke(inset, 2.0f, Stroke{1.0f, mix_over(accent, kChoicesBorder, 0.65f)}, StrokeAlign::Inside);
      text = lighten_toward_white(accent, 0.35f);
    } else if (r.hovered) {
      p.rect_filled(inset, 2.0f, kChoicesControl);
      text = kTextHover;
    }
    centred_label(p, seg, labels[i], size, text);
    if (r.clicked && !is_selected) result = i;
  }
  // Drawn after the segments so that their fills do not cover the frame.
  p.rect_stroke(rect, 3.0f, Stroke{1.0f, kChoicesBorder}, StrokeAlign::Inside);
  return result;
}

// Unlike segmented_row, this also reports the entry already selected when it is chosen again.
std::optional<std::size_t> choice_menu_items(Menu& menu, std::span<const std::string_view> items,
                                             std::size_t selected) {
  std::optional<std::size_t> result;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (menu.item(items[i], i == selected)) result = i;
  }
  return result;
}

std::optional<std::size_t> dropdown_select(Ui& ui, const Rect& rect, WidgetId id,
                                           std::span<const std::string_view> items, std::size_t selected) {
  const Response r = ui.interact(rect, id, Sense::clicks());
  Painter& p = ui.painter();
  p.rect_filled(rect, 3.0f, r.hovered ? kChoicesControlHover : kChoicesControl);
  p.rect_stroke(rect, 3.0f, Stroke{1.0f, kChoicesBorder}, StrokeAlign::Inside);
  // An index outside the list, as with an empty one, shows a dash instead of reading past the end.
  const std::string_view text = selected < items.size() ? items[selected] : std::string_view("\u2014");
  // The label stops 14 points before the right edge; the arrow takes the space from 12 to 6 points
  // before it.
  label_elided(p, {rect.left + 7.0f, rect.top, rect.right - 14.0f, rect.bottom}, text, 11.0f, kTextHover);
  const float cx = rect.right - 9.0f;
  const float cy = (rect.top + rect.bottom) / 2.0f;
  const Vec2 tri[3] = {{cx - 3.0f, cy - 1.5f}, {cx + 3.0f, cy - 1.5f}, {cx, cy + 2.5f}};
  p.closed_path(tri, kTextIdle, Stroke{});

  const WidgetId popup = dropdown_popup_id(id);
  // A click can also come from Enter or Space while the control has focus, so the check keeps an
  // open menu from being opened again. The menu opened here is already built below in the same
  // frame.
  if (r.clicked && !ui.is_popup_open(popup)) ui.open_popup(popup);
  std::optional<std::size_t> result;
  // The menu's function is made only while the menu is open: a closed one allocates nothing.
  if (ui.is_popup_open(popup)) {
    // Capturing by reference is fine because popup runs the function before it returns and does
    // not keep it.
    ui.popup(popup, {rect.left, rect.bottom}, [&](Menu& menu) { result = choice_menu_items(menu, items, selected); });
  }
  return result;
}

}  // namespace brovane
