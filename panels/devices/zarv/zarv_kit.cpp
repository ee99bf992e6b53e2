/*
 * Paints Zarv's small controls and reports what was clicked, keeping no state of its own. The
 * caller passes in the current selection or on state, and gets back either the raw response or the
 * index of a new pick, which it must store itself for the next frame to show it. The choice
 * controls derive one id per cell from the id they are given, so that id has to be unique in the
 * view. Letter-spaced text goes through one painter that returns the text's rect, and the tab
 * strip and the section card place their dots, underline and note from it.
 */
#include "panels/devices/zarv/zarv_kit.hpp"

#include <algorithm>
#include <cmath>

#include "panels/kit/text.hpp"
#include "panels/widgets/choices.hpp"
#include "panels/widgets/colour_mix.hpp"

namespace brovane {

namespace {

bool zkit_held(const Response& r) { return r.hovered || r.pressed; }

void zkit_centred_label(Painter& p, const Rect& r, std::string_view text, float size, Rgba colour) {
  TextRun run;
  run.text = text;
  run.size = size;
  run.colour = colour;
  p.text(r.center(), Align2::centre_centre(), run);
}

}  // namespace

// The selected flag only changes the colours: a click on a selected button is still reported,
// unlike in the segmented choice and the tab strip.
Response zarv_button(Ui& ui, const Rect& rect, WidgetId id, std::string_view label, bool selected) {
  const Response r = ui.interact(rect, id, Sense::clicks());
  Painter& p = ui.painter();
  const bool hot = zkit_held(r);
  const Rgba fill = selected ? at_alpha(zv::kAccent, hot ? 45 : 25) : (hot ? zv::kBoxHovered : zv::kBox);
  const Rgba border = selected ? at_alpha(zv::kAccent, hot ? 229 : 153) : (hot ? zv::kStrokeHovered : zv::kStroke);
  p.rect_filled(rect, 4.0f, fill);
  p.rect_stroke(rect, 4.0f, Stroke{1.0f, border}, StrokeAlign::Inside);
  zkit_centred_label(p, rect, label, 11.0f, selected ? Rgba::hex(0x77e4dc) : (hot ? zv::kText : zv::kSecondary));
  return r;
}

Response zarv_toggle_button(Ui& ui, const Rect& rect, WidgetId id, std::string_view label, bool on, Rgba accent) {
  const Response r = ui.interact(rect, id, Sense::clicks());
  Painter& p = ui.painter();
  p.rect_filled(rect, 4.0f, on ? at_alpha(accent, 40) : (r.hovered ? zv::kBoxHovered : zv::kBox));
  p.rect_stroke(rect, 4.0f, Stroke{1.0f, on ? at_alpha(accent, 153) : zv::kStroke}, StrokeAlign::Inside);
  const Rgba text = on ? move_toward(accent, zv::kLit, 0.4f) : (r.hovered ? zv::kText : zv::kSecondary);
  paint_spaced_text(p, rect.center(), Align2::centre_centre(), label, 8.8f, 1.2f, text);
  return r;
}

// Cells share the width equally and are inset by 2 on each side, which leaves 4 points between
// neighbours. In a rect from 0 to 120 with n = 3, cell 1 spans 42 to 78. An n of 0 counts as 1, so
// the width is never divided by zero.
Rect zarv_segment_cell(const Rect& rect, std::size_t n, std::size_t i) {
  const float w = rect.width() / static_cast<float>(std::max<std::size_t>(n, 1));
  const float fi = static_cast<float>(i);
  return {rect.left + fi * w + 2.0f, rect.top + 2.0f, rect.left + (fi + 1.0f) * w - 2.0f, rect.bottom - 2.0f};
}

// A selected index past the last label highlights no cell, and a click on any cell is then a new
// pick.
std::optional<std::size_t> zarv_segmented(Ui& ui, const Rect& rect, WidgetId id,
                                          std::span<const std::string_view> labels, std::size_t selected,
                                          Rgba accent) {
  Painter& p = ui.painter();
  p.rect_filled(rect, 4.0f, zv::kWell);
  p.rect_stroke(rect, 4.0f, Stroke{1.0f, zv::kStroke}, StrokeAlign::Inside);
  // The text is half the control's height, held between 9 and 11: a height of 20 gives 10, and 30
  // still gives 11.
  const float size = std::clamp(rect.height() / 2.0f, 9.0f, 11.0f);
  std::optional<std::size_t> picked;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const Rect cell = zarv_segment_cell(rect, labels.size(), i);
    const Response r = ui.interact(cell, id.with(i), Sense::clicks());
    Rgba text = zv::kSecondary;
    if (i == selected) {
      p.rect_filled(cell, 3.0f, at_alpha(accent, 40));
      p.rect_stroke(cell, 3.0f, Stroke{1.0f, at_alpha(accent, 140)}, StrokeAlign::Inside);
      text = move_toward(accent, zv::kLit, 0.45f);
    } else if (r.hovered) {
      p.rect_filled(cell, 3.0f, zv::kBox);
      text = zv::kText;
    }
    zkit_centred_label(p, {cell.left, rect.top, cell.right, rect.bottom}, labels[i], size, text);
    if (r.clicked && i != selected) picked = i;
  }
  return picked;
}

// The visible range starts well above transparent, so a faint level can still be seen: 0.5 gives
// (0.325 + 0.35) x 255, cut to 172, and 1 or more gives 255. The negated comparison also sends NaN
// to the no-dot case.
std::optional<std::uint8_t> zarv_activity_alpha(float level) {
  if (!(level > 0.01f)) return std::nullopt;
  const float a = (std::min(level, 1.0f) * 0.65f + 0.35f) * 255.0f;
  return static_cast<std::uint8_t>(std::clamp(a, 0.0f, 255.0f));
}

std::optional<std::size_t> zarv_tab_strip(Ui& ui, const Rect& rect, WidgetId id,
                                          std::span<const std::string_view> labels, std::size_t selected,
                                          std::span<const float> levels) {
  Painter& p = ui.painter();
  const float w = rect.width() / static_cast<float>(std::max<std::size_t>(labels.size(), 1));
  std::optional<std::size_t> picked;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    // Both edges are computed from the strip's left edge, so a tab ends exactly where the next
    // begins and no gap swallows a click.
    const Rect tab{rect.left + static_cast<float>(i) * w, rect.top, rect.left + static_cast<float>(i + 1) * w,
                   rect.bottom};
    const Response r = ui.interact(tab, id.with(i), Sense::clicks());
    const Rgba colour = i == selected ? zv::kText : (r.hovered ? zv::kSecondary : zv::kDim);
    const float cx = tab.center().x;
    const Rect label = paint_spaced_text(p, {cx, rect.center().y - 1.0f}, Align2::centre_centre(), labels[i], 9.5f,
                                         1.4f, colour);
    // A levels span shorter than the labels gives dots to the leading tabs only.
    if (i < levels.size()) {
      if (const std::optional<std::uint8_t> a = zarv_activity_alpha(levels[i])) {
        p.circle_filled({label.right + 6.0f, label.center().y}, 2.5f, at_alpha(zv::kLit, *a));
      }
    }
    if (i == selected) {
      // The underline follows the measured width of the label, not the tab, and reaches 2 points
      // past it on each side.
      const float half = label.width() / 2.0f + 2.0f;
      p.line_segment({cx - half, rect.bottom - 1.0f}, {cx + half, rect.bottom - 1.0f}, Stroke{1.5f, zv::kAccent});
    }
    if (r.clicked && i != selected) picked = i;
  }
  return picked;
}

// The whole rect takes the click, while the lamp keeps its fixed radius at the centre, so a larger
// rect only makes it easier to hit.
Response paint_zarv_lamp(Ui& ui, const Rect& rect, WidgetId id, bool on, Rgba colour) {
  const Response r = ui.interact(rect, id, Sense::clicks());
  Painter& p = ui.painter();
  const Vec2 c = rect.center();
  if (on) {
    p.circle_filled(c, 6.5f, at_alpha(colour, 35));
    p.circle_filled(c, 3.6f, colour);
  } else {
    p.circle_stroke(c, 3.6f, Stroke{1.2f, r.hovered ? zv::kSecondary : zv::kDim});
  }
  return r;
}

std::optional<std::size_t> dropdown_box(Ui& ui, const Rect& rect, WidgetId id,
                                        std::span<const std::string_view> items, std::size_t selected,
                                        Rgba text_colour) {
  const Response r = ui.interact(rect, id, Sense::clicks());
  Painter& p = ui.painter();
  p.rect_filled(rect, 4.0f, r.hovered ? zv::kBoxHovered : zv::kBox);
  p.rect_stroke(rect, 4.0f, Stroke{1.0f, r.hovered ? zv::kStrokeHovered : zv::kStroke}, StrokeAlign::Inside);
  // An index outside the list is allowed and shows a dash; the popup can still be used to pick an
  // item.
  const std::string_view text = selected < items.size() ? items[selected] : std::string_view("\u2014");
  // A tinted text is softened by moving it 35% towards the plain text colour; the plain colour
  // itself needs no mixing.
  const Rgba colour = text_colour == zv::kText ? text_colour : move_toward(text_colour, zv::kText, 0.35f);
  label_elided(p, {rect.left + 7.0f, rect.top, rect.right - 15.0f, rect.bottom}, text, 11.0f, colour);
  const float cy = rect.center().y;
  const Vec2 chevron[3] = {{rect.right - 11.0f, cy - 1.5f}, {rect.right - 8.0f, cy + 1.5f}, {rect.right - 5.0f, cy - 1.5f}};
  p.polyline(chevron, Stroke{1.0f, r.hovered ? zv::kText : zv::kDim});

  const WidgetId popup = dropdown_popup_id(id);
  // The popup has an id of its own, derived from the box's, and a click opens it only if it isn't
  // open yet.
  if (r.clicked && !ui.is_popup_open(popup)) ui.open_popup(popup);
  std::optional<std::size_t> picked;
  // The body is a function object too large to keep in place: a closed popup costs no allocation.
  if (ui.is_popup_open(popup)) {
    // The body captures locals by reference and its result is read right after, so it has to run
    // inside this call.
    ui.popup(popup, {rect.left, rect.bottom}, [&](Menu& menu) { picked = choice_menu_items(menu, items, selected); });
  }
  return picked;
}

Rect paint_spaced_text(Painter& p, Vec2 at, Align2 align, std::string_view text, float size, float spacing,
                       Rgba colour) {
  TextRun run;
  run.text = text;
  run.size = size;
  run.colour = colour;
  run.letter_spacing = spacing;
  return p.text(at, align, run);
}

// The title and note share a line centred 14 points down. The note starts 8 points after the
// painted title, or in the title's place when there is none. The hairline stops 6 points short of
// each side, matching the corner radius, so it stays off the rounded corners.
Rect paint_section_card(Painter& p, const Rect& rect, std::string_view title, std::string_view note, Rgba accent) {
  p.rect_filled(rect, 6.0f, zv::kCard);
  p.rect_stroke(rect, 6.0f, Stroke{1.0f, Rgba::from_straight(0x2a, 0x58, 0x6a, 127)}, StrokeAlign::Inside);
  p.line_segment({rect.left + 6.0f, rect.top + 0.5f}, {rect.right - 6.0f, rect.top + 0.5f},
                 Stroke{1.0f, at_alpha(accent, 25)});
  float note_x = rect.left + 12.0f;
  if (!title.empty()) {
    const Rect t = paint_spaced_text(p, {rect.left + 12.0f, rect.top + 14.0f}, Align2::left_centre(), title, 8.8f, 1.0f,
                                     at_alpha(accent, 216));
    note_x = t.right + 8.0f;
  }
  if (!note.empty()) paint_spaced_text(p, {note_x, rect.top + 14.0f}, Align2::left_centre(), note, 8.8f, 1.6f, zv::kDim);
  return zarv_section_content(rect);
}

// The top margin of 28 clears the title line whether or not there is a title. A 200 by 100 card at
// the origin gives 10, 28, 190, 92; a card needs more than 36 points of height and 20 of width to
// leave any content area.
Rect zarv_section_content(const Rect& rect) {
  return {rect.left + 10.0f, rect.top + 28.0f, rect.right - 10.0f, rect.bottom - 8.0f};
}

}  // namespace brovane
