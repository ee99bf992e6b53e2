// The areas, keys, tooltips, animations, popups and menus a panel asks of its area.
#include "panels/ui/ui.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "panels/ui/ui_impl.hpp"

namespace brovane {


Ui::Ui(UiContext& ctx, WidgetId id, Rect rect, Painter painter)
    : ctx_(&ctx), id_(id), rect_(rect), painter_(painter) {}

// The record's `rect` is the clipped one, so a widget scrolled partly out of its parent reacts
// just where it shows.
Response Ui::interact(const Rect& rect, WidgetId id, Sense sense) {
  return ctx_->impl().interact(rect.intersect(painter_.clip_rect()), id, sense);
}

double Ui::time() const { return ctx_->impl().input.time; }
float Ui::delta_time() const { return ctx_->impl().dt; }
std::optional<Vec2> Ui::pointer() const { return ctx_->impl().input.pointer; }
bool Ui::button_down(PointerButton b) const {
  return ctx_->impl().input.buttons[static_cast<int>(b)];
}
bool Ui::any_button_down() const {
  const auto& in = ctx_->impl().input;
  return in.buttons[0] || in.buttons[1] || in.buttons[2];
}
// prev_buttons is replaced in Impl::end_input, at the frame's close, so the answer is the same for
// each caller within one frame.
bool Ui::any_button_released() const {
  const auto& m = ctx_->impl();
  for (int b = 0; b < 3; ++b) {
    if (m.prev_buttons[b] && !m.input.buttons[b]) return true;
  }
  return false;
}
// The clip is the whole screen rather than this area's rectangle, which lets a drag ghost leave
// the panel part that started it.
Painter Ui::foreground() const {
  auto& m = ctx_->impl();
  return Painter(&m.foreground, m.screen);
}
const Modifiers& Ui::modifiers() const { return ctx_->impl().input.modifiers; }
float Ui::scroll_delta() const { return ctx_->impl().input.wheel_notches * kWheelNotchPoints; }
float Ui::scroll_delta_x() const { return ctx_->impl().input.wheel_x_notches * kWheelNotchPoints; }
bool Ui::key_pressed(Key k) const { return ctx_->impl().keys_pressed[static_cast<int>(k)]; }
// Order of callers matters: code that ran earlier in the frame has already seen the press, later
// code has not, and a second take_key for the same key returns false. It writes to ImGui's current
// context, so call it inside run_frame.
bool Ui::take_key(Key k) {
  auto& m = ctx_->impl();
  const int i = static_cast<int>(k);
  if (!m.keys_pressed[i]) return false;
  m.keys_pressed[i] = false;
  m.keys_taken[i] = true;
  // ImGui read the press at the frame's start: its text input sees the key as up.
  ImGuiIO& io = ImGui::GetIO();
  io.KeysDown[key_slot(k)] = false;
  // A negative duration is ImGui's mark for a key that is up; with 0 it would still count as newly
  // pressed.
  io.KeysDownDuration[key_slot(k)] = -1.0f;
  return true;
}
void Ui::request_text_focus(WidgetId id) { ctx_->impl().text_focus_request = id; }
// A request for another id stays pending, so text fields may ask in whatever order they are drawn.
bool Ui::take_text_focus(WidgetId id) {
  auto& request = ctx_->impl().text_focus_request;
  if (request != id) return false;
  request.reset();
  return true;
}
void Ui::request_repaint() { ctx_->impl().repaint = true; }
void Ui::set_cursor(CursorShape shape) { ctx_->impl().cursor = shape; }
void Ui::tooltip(std::string_view text) {
  auto& m = ctx_->impl();
  if (m.has_tooltip) return;
  m.tooltip.assign(text);
  m.has_tooltip = true;
}
WidgetMemory& Ui::memory() { return ctx_->impl().memory; }
const Fonts& Ui::fonts() const { return ctx_->fonts(); }

// Steps linearly from the stored value, so a reversed target turns back from where it stands. With
// a 1/60 s frame and a duration of 0.08 s the step is about 0.208, and 0 reaches 1 on the fifth
// call. The step is taken per call, so asking twice for one id in a frame doubles the speed.
float Ui::animate_bool(WidgetId id, bool target, float duration) {
  const float goal = target ? 1.0f : 0.0f;
  BoolAnimation* a = memory().get<BoolAnimation>(id);
  if (a == nullptr) {
    memory().put(id, BoolAnimation{goal});
    return goal;
  }
  if (a->value != goal) {
    const float step = duration > 0.0f ? delta_time() / duration : 1.0f;
    // Clamping lands exactly on the goal, which makes the exact float comparisons here valid and
    // ends the repaint requests. A duration of zero or less jumps there in one step.
    a->value = goal > a->value ? std::min(goal, a->value + step) : std::max(goal, a->value - step);
    if (a->value != goal) request_repaint();
  }
  return a->value;
}

void Ui::open_popup(WidgetId id) { ImGui::OpenPopupEx(id.folded()); }

// ImGui looks for the id at the current popup nesting level, so ask from the same level that
// opened it.
bool Ui::is_popup_open(WidgetId id) const { return ImGui::IsPopupOpen(id.folded(), 0); }

bool Ui::popup(WidgetId id, Vec2 position, const std::function<void(Menu&)>& body) {
  // Leaving before SetNextWindowPos matters: the position would otherwise stay queued and move the
  // next window that begins.
  if (!ImGui::IsPopupOpen(id.folded(), 0)) return false;
  // The position counts just when the popup appears; a different one passed in later frames does
  // not move it.
  ImGui::SetNextWindowPos(ImVec2(position.x, position.y), ImGuiCond_Appearing);
  constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                     ImGuiWindowFlags_NoSavedSettings;
  if (!ImGui::BeginPopupEx(id.folded(), flags)) return false;
  // ImGui wants EndPopup exactly when BeginPopupEx returned true. The destructor also runs when
  // `body` throws, so the window stack stays balanced for run_frame, which catches the exception.
  struct EndPopup {
    ~EndPopup() { ImGui::EndPopup(); }
  } end;
  Menu menu(*ctx_);
  body(menu);
  return true;
}

// The click is reported for a single frame, so its position is stored under a key derived from the
// response's id and read back while the menu is open. Call this in each frame, not just on the
// click, or the menu is not drawn.
bool Ui::context_menu(const Response& response, const std::function<void(Menu&)>& body) {
  const WidgetId pos_key = response.id.with("ctx_menu_at");
  if (response.secondary_clicked) {
    memory().put(pos_key, response.pointer.value_or(response.rect.center()));
    open_popup(response.id);
  }
  const Vec2* at = memory().get<Vec2>(pos_key);
  const bool open = popup(response.id, at ? *at : response.rect.center(), body);
  if (!open) memory().remove(pos_key);
  return open;
}

bool Menu::item(std::string_view label, bool selected, bool enabled) {
  // ImGui needs a terminated string, which a string_view does not promise.
  const std::string text(label);
  return ImGui::MenuItem(text.c_str(), nullptr, selected, enabled);
}

bool Menu::submenu(std::string_view label, const std::function<void(Menu&)>& body, bool enabled) {
  const std::string text(label);
  if (!ImGui::BeginMenu(text.c_str(), enabled)) return false;
  struct EndMenu {
    ~EndMenu() { ImGui::EndMenu(); }
  } end;
  Menu inner(*ctx_);
  body(inner);
  return true;
}

void Menu::separator() { ImGui::Separator(); }
// Passing both ends avoids a copy, and a percent sign in the text is not read as a format.
void Menu::label(std::string_view text) { ImGui::TextUnformatted(text.data(), text.data() + text.size()); }
void Menu::close() { ImGui::CloseCurrentPopup(); }

}  // namespace brovane
