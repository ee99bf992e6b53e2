/*
 * Runs a numeric field that is either a vertical drag control or an open text entry, one call per
 * frame. What must survive between frames lives in the Ui's memory under two keys derived from the
 * widget's id, and the presence of a TextEntry there decides which mode is drawn. A drag writes
 * the value on each frame it moves, whereas typing writes it only when the entry closes with
 * changed text that parses.
 */
#include "panels/ui/drag_number.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace brovane {

namespace {

// The pointer's last height and the unsnapped value of a running drag: callers may snap
// the value each frame, and the drag goes on from the unsnapped one so that small moves
// add up instead of being rounded away.
struct DragAnchor {
  float last_y = 0.0f;
  double precise = 0.0;
};

struct TextEntry {
  std::array<char, 96> buffer{};
  // The text as first shown, compared on closing to tell whether anything was typed.
  std::string initial;
  bool started = false;  // the ImGui field has been shown once
};

class ScopedFieldStyle {
 public:
  ScopedFieldStyle(ImFont* font, const DragNumberStyle& s, float height) {
    ImGui::PushFont(font);
    // Centres the text vertically: a 10-point font in a field 18 high gets 4 above and below. A
    // font taller than the field gets no padding instead of a negative one.
    const float pad_y = std::max(0.0f, (height - ImGui::GetFontSize()) / 2.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(s.margin_x, pad_y));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, s.radius);
  }
  ~ScopedFieldStyle() {
    ImGui::PopStyleVar(2);
    ImGui::PopFont();
  }
  ScopedFieldStyle(const ScopedFieldStyle&) = delete;
  ScopedFieldStyle& operator=(const ScopedFieldStyle&) = delete;
};

class ScopedId {
 public:
  explicit ScopedId(WidgetId id) { ImGui::PushID(static_cast<int>(id.folded())); }
  ~ScopedId() { ImGui::PopID(); }
  ScopedId(const ScopedId&) = delete;
  ScopedId& operator=(const ScopedId&) = delete;
};

}  // namespace

DragNumberResult drag_number(Ui& ui, const Rect& r, WidgetId id, double& value, double min,
                             double max, double speed, const NumberFormatter& format,
                             const NumberParser& parse, const DragNumberStyle& style) {
  DragNumberResult out;
  const WidgetId anchor_key = id.with("drag_number_anchor");
  const WidgetId entry_key = id.with("drag_number_entry");
  const double before = value;
  out.response = ui.interact(r, id, Sense::click_and_drag());
  const Response& resp = out.response;
  TextEntry* entry = ui.memory().get<TextEntry>(entry_key);

  // Open the text entry.
  if (entry == nullptr && (resp.double_clicked || (resp.has_focus && (ui.key_pressed(Key::Enter) ||
                                                                       ui.key_pressed(Key::KeypadEnter))))) {
    TextEntry e;
    e.initial = format ? format(value) : std::string();
    // strncpy adds no terminator when it cuts the text, but the buffer starts zeroed and its last
    // byte is never written.
    std::strncpy(e.buffer.data(), e.initial.c_str(), e.buffer.size() - 1);
    entry = &ui.memory().put(entry_key, std::move(e));
  }

  Painter& p = ui.painter();
  if (entry != nullptr) {
    out.editing = true;
    ImFont* font = ui.fonts().pick(style.family, style.font_size, false);
    // Tested before the other ways of closing, because Escape also deactivates the ImGui field and
    // would otherwise look like losing the focus.
    const bool cancel = ui.key_pressed(Key::Escape);
    bool commit = false;
    bool closed = false;
    {
      ScopedId scope(id);
      ScopedFieldStyle look(font, style, r.height());
      ImGui::SetCursorScreenPos(ImVec2(r.left, r.top));
      ImGui::SetNextItemWidth(std::max(r.width(), 1.0f));
      // Asked for once only; repeating it would pull the keyboard back each frame and the field
      // could not be left.
      if (!entry->started) ImGui::SetKeyboardFocusHere(0);
      const bool entered = ImGui::InputText("##value", entry->buffer.data(), entry->buffer.size(),
                                            ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
      // The first frame is exempt, as the field may not be active yet when it has only just asked
      // for the keyboard.
      const bool left_field = entry->started && !ImGui::IsItemActive();
      entry->started = true;
      if (cancel) {
        closed = true;
      } else if (entered || left_field) {
        closed = true;
        // Untouched text is not parsed, so opening and closing the entry on 0.123456 shown as 0.12
        // does not round the value.
        commit = std::string_view(entry->buffer.data()) != entry->initial;
      }
    }
    if (closed) {
      if (commit && parse) {
        // Text the parser rejects leaves the value as it was, and the entry still closes.
        if (const std::optional<double> v = parse(std::string_view(entry->buffer.data()))) {
          value = std::clamp(*v, min, max);
        }
      }
      ui.memory().remove(entry_key);
      out.editing = false;
      out.edit_ended = true;
    }
    ui.request_repaint();
  } else {
    // Vertical drag: per-frame movement, up increases.
    if (resp.drag_started && resp.pointer) ui.memory().put(anchor_key, DragAnchor{resp.pointer->y, value});
    if (resp.dragged) {
      out.dragging = true;
      DragAnchor* a = ui.memory().get<DragAnchor>(anchor_key);
      if (a != nullptr && resp.pointer) {
        const float dy = resp.pointer->y - a->last_y;
        a->last_y = resp.pointer->y;
        const double k = ui.modifiers().shift ? 0.1 : 1.0;
        // Moving up 4 points at speed 0.5 gives dy = -4 and adds 2, or 0.2 with Shift. The running
        // value itself is clamped, so reversing at a limit takes effect at once.
        a->precise = std::clamp(a->precise - static_cast<double>(dy) * speed * k, min, max);
        value = a->precise;
      }
      ui.request_repaint();
    }
    if (resp.drag_stopped) {
      out.drag_stopped = true;
      // Removed after the drag step, so movement reported in the same frame still finds its
      // anchor.
      ui.memory().remove(anchor_key);
    }
    if (resp.hovered || resp.dragged) ui.set_cursor(CursorShape::ResizeVertical);
    const Rgba fill = resp.dragged ? style.active_fill : resp.hovered ? style.hover_fill : style.idle_fill;
    p.rect_filled(r, style.radius, fill);
    if (!resp.hovered && !resp.dragged) {
      p.rect_stroke(r, style.radius, Stroke{1.0f, style.idle_outline}, StrokeAlign::Inside);
    }
    if (format) {
      const std::string text = format(value);
      TextRun run;
      run.text = text;
      run.family = style.family;
      run.size = style.font_size;
      run.colour = style.text;
      run.max_rows = 1;
      run.break_anywhere = true;
      run.wrap_width = std::max(r.width() - 2.0f * style.margin_x, 1.0f);
      const Galley g = layout_text(ui.fonts(), run);
      p.with_clip(r).galley({r.center().x - g.size.x / 2.0f, r.center().y - g.size.y / 2.0f}, g, style.text);
    }
  }
  // Compares with the value passed in this frame, so a drag pushing against a limit reports no
  // change.
  out.changed = value != before;
  return out;
}

}  // namespace brovane
