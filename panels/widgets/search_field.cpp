/*
 * Draws a search box around a text field and edits the caller's string directly. The box and icon
 * come first, then the field, then the focus outline and the clear button, since those two depend
 * on what the field did in this frame.
 */
#include "panels/widgets/search_field.hpp"

#include "panels/icons/icons.hpp"

namespace brovane {

SearchFieldResult search_field(Ui& ui, const Rect& r, WidgetId id, std::string& text, std::string_view hint) {
  SearchFieldResult out;
  // Written as negated comparisons so that a NaN size is refused along with an empty one.
  if (!(r.width() > 0.0f) || !(r.height() > 0.0f)) return out;
  Painter& p = ui.painter();
  const float cy = (r.top + r.bottom) * 0.5f;
  p.rect_filled(r, 3.0f, Rgba::hex(0x121315));
  p.rect_stroke(r, 3.0f, Stroke{1.0f, Rgba::hex(0x0a0b0c)}, StrokeAlign::Inside);
  paint_icon(p, {r.left + 5.0f, cy - 8.0f, r.left + 21.0f, cy + 8.0f}, Icon::search, Rgba::hex(0x6e757f));

  // The margins keep the text clear of the icon and the clear button; a box no wider than 46
  // points gets no field.
  const Rect edit{r.left + 24.0f, r.top, r.right - 22.0f, r.bottom};
  if (edit.width() > 0.0f) {
    TextFieldStyle style;
    style.font_size = 12.0f;
    style.margin_x = 0.0f;
    style.radius = 0.0f;
    style.fill = Rgba::transparent();
    style.hover_fill = Rgba::transparent();
    style.outline = Rgba::transparent();
    style.focus_outline = Rgba::transparent();
    style.hint = Rgba::hex(0x6e757f);
    Ui child = ui.child(edit, "search_edit");
    out.edit = text_field(child, edit, id, text, hint, style);
    out.changed = out.edit.changed;
  }
  if (out.edit.editing) p.rect_stroke(r, 3.0f, Stroke{1.0f, kSearchFocusOutline}, StrokeAlign::Inside);

  // Tested after editing, so the button appears in the same frame as the first character.
  if (!text.empty()) {
    const Rect button{r.right - 19.0f, cy - 8.0f, r.right - 3.0f, cy + 8.0f};
    const Response clear = ui.interact(button, id.with("clear"), Sense::clicks());
    paint_icon(p, button.shrink(2.0f), Icon::cross, clear.hovered ? Rgba::hex(0xd9dce1) : Rgba::hex(0x6e757f));
    if (clear.clicked) {
      text.clear();
      out.changed = true;
    }
  }
  return out;
}

}  // namespace brovane
