/*
 * Draws a text field's frame and hint with the toolkit's painter and leaves the editing to an
 * ImGui input laid invisibly over the same rectangle. Each call copies the caller's string into a
 * fixed buffer, lets ImGui edit that, and writes it back only after a real change. The field keeps
 * no state of its own: whether it is active is asked of ImGui by item id.
 */
#include "panels/ui/text_field.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace brovane {

namespace {

ImVec4 text_field_colour(Rgba c) {
  return ImVec4(static_cast<float>(c.r) / 255.0f, static_cast<float>(c.g) / 255.0f,
                static_cast<float>(c.b) / 255.0f, static_cast<float>(c.a) / 255.0f);
}

// Holds the font, style and colour pushes for one input; the pop counts in the destructor must
// match the pushes in the constructor.
class TextFieldLook {
 public:
  TextFieldLook(ImFont* font, const TextFieldStyle& s, float height) {
    if (font != nullptr) ImGui::PushFont(font);
    pushed_font_ = font != nullptr;
    // Read after the font push, since it centres the text by the height of that font: 12 in a
    // field of 20 leaves 4 above and below.
    const float pad_y = std::max(0.0f, (height - ImGui::GetFontSize()) / 2.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(s.margin_x, pad_y));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, s.radius);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    // The frame colours are fully transparent so that the fill painted beforehand shows through in
    // each state.
    ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_Text, text_field_colour(s.text));
    ImGui::PushStyleColor(ImGuiCol_TextSelectedBg, text_field_colour(s.selection));
  }
  ~TextFieldLook() {
    ImGui::PopStyleColor(5);
    ImGui::PopStyleVar(3);
    if (pushed_font_) ImGui::PopFont();
  }
  TextFieldLook(const TextFieldLook&) = delete;
  TextFieldLook& operator=(const TextFieldLook&) = delete;

 private:
  bool pushed_font_ = false;
};

}  // namespace

std::string_view utf8_prefix(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  // Reading text[n] is in range because the text is longer than the limit here. Cutting the three
  // bytes of "aé" at 2 lands on a continuation byte, steps back to 1 and returns "a".
  std::size_t n = bytes;
  // Back off continuation bytes so the cut never splits a character.
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0u) == 0x80u) --n;
  return text.substr(0, n);
}

TextFieldResult text_field(Ui& ui, const Rect& r, WidgetId id, std::string& text, std::string_view hint,
                           const TextFieldStyle& style) {
  TextFieldResult out;
  // Our own record of the area (hover, cursor, the recorder's areas); the editing itself
  // is ImGui's text input over the same rectangle.
  out.response = ui.interact(r, id, Sense::clicks());
  Painter& p = ui.painter();
  // An empty rectangle still registers its interaction above, but draws and edits nothing.
  if (r.width() <= 0.0f || r.height() <= 0.0f) return out;

  // One byte more than the limit, zero-filled, so the copied text is always terminated.
  std::array<char, kTextFieldLimit + 1> buffer{};
  const std::string_view shown = utf8_prefix(text, kTextFieldLimit);
  std::memcpy(buffer.data(), shown.data(), shown.size());

  // The frame and the hint are painted by the toolkit's painter (recorded) before ImGui
  // draws text, caret and selection over them.
  ImGui::PushID(static_cast<int>(id.folded()));
  // The id depends on the pushed scope and the label, so both must match the InputText call below.
  // It tells whether the field is active before the input runs, in time to choose the frame
  // colours.
  const ImGuiID item = ImGui::GetID("##text");
  bool active = ImGui::GetActiveID() == item;
  const Rgba fill = active || out.response.hovered ? style.hover_fill : style.fill;
  p.rect_filled(r, style.radius, fill);
  p.rect_stroke(r, style.radius, Stroke{1.0f, active ? style.focus_outline : style.outline}, StrokeAlign::Inside);
  if (shown.empty() && !hint.empty()) {
    TextRun run;
    run.text = hint;
    run.size = style.font_size;
    run.colour = style.hint;
    run.max_rows = 1;
    run.wrap_width = std::max(r.width() - 2.0f * style.margin_x, 1.0f);
    p.with_clip(r).text({r.left + style.margin_x, r.center().y}, Align2::left_centre(), run);
  }
  bool edited = false;
  {
    ImFont* font = ui.fonts().pick(FontFamily::Proportional, style.font_size, false);
    TextFieldLook look(font, style, r.height());
    // The input is cut to the visible part of the field, so it cannot draw outside a scrolled or
    // clipped parent.
    const Rect clip = p.clip_rect().intersect(r);
    ImGui::PushClipRect(ImVec2(clip.left, clip.top), ImVec2(clip.right, clip.bottom), true);
    ImGui::SetCursorScreenPos(ImVec2(r.left, r.top));
    ImGui::SetNextItemWidth(std::max(r.width(), 1.0f));
    // The focus request applies to the next item, so it has to come directly before the input.
    if (ui.take_text_focus(id)) ImGui::SetKeyboardFocusHere();
    edited = ImGui::InputText("##text", buffer.data(), buffer.size(), ImGuiInputTextFlags_AutoSelectAll);
    active = ImGui::IsItemActive();
    ImGui::PopClipRect();
  }
  ImGui::PopID();
  const std::string_view now(buffer.data());
  if (out.response.hovered || active) ui.set_cursor(CursorShape::Text);
  // A text over the limit is merely shown cut; the caller's string is shortened only once an edit
  // is made.
  if (edited && now != text) {
    text.assign(now);
    out.changed = true;
  }
  out.editing = active;
  if (active) ui.request_repaint();  // the caret blinks
  return out;
}

}  // namespace brovane
