/*
 * Keeps one editor's state between frames and turns raw pointer and key input into the record of
 * each area. A frame must run begin_input, then the interact calls of the panel code, then
 * end_input. begin_input compares the input with the previous frame's buttons and keys, finds the
 * area under the pointer in the previous frame's list and updates the press. interact adds to the
 * current list and reads that press without changing it; end_input swaps the lists and drops
 * finished presses.
 */
#pragma once
// The editor context's frame state, shared by the context and the area queries.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "panels/ui/gl_renderer.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

// The one window every frame draws into.
inline constexpr const char* kUiRootWindow = "##brovane_root";

// ImGui's key slot of one of our keys.
inline int key_slot(Key k) { return static_cast<int>(k) + 1; }

// The per-widget memory of Ui::animate_bool.
struct BoolAnimation {
  float value = 0.0f;
};

struct UiContext::Impl {
  struct Area {
    WidgetId id;
    Rect rect;
    Sense sense;
  };
  // The primary button from press to release. `target` is empty when the press landed on nothing
  // that takes it; the press is still active then, but no area holds it. The fields ending in
  // `_now` are true for one frame.
  struct Press {
    bool active = false;
    std::optional<WidgetId> target;
    Sense sense;
    Vec2 origin;
    bool dragging = false;
    bool drag_started_now = false;
    bool released_now = false;
    bool was_drag = false;
    bool double_press = false;
  };
  // The same for the secondary button (index 0 in `other`) and the middle one (index 1), without
  // drags.
  struct OtherPress {
    bool active = false;
    std::optional<WidgetId> target;
    bool released_now = false;
  };

  FontOptions font_options;
  std::unique_ptr<Fonts> fonts;
  ImGuiContext* imgui = nullptr;
  GlRenderer gl;
  ImTextureID font_texture = nullptr;  // this context's upload of the shared atlas
  const ImFontAtlas* font_texture_atlas = nullptr;  // the atlas it was uploaded from
  std::vector<ImTextureID> image_textures;  // made by make_image_texture, freed with the renderer
  std::uint64_t image_textures_asked = 0;
  WidgetMemory memory;
  PaintRecorder* recorder = nullptr;
  PaintTarget target;
  PaintTarget foreground;
  Rect screen;

  // Hit testing reads prev_areas, since this frame's stacking order is unknown until the panel has
  // registered its areas.
  std::vector<Area> prev_areas;
  std::vector<Area> cur_areas;
  FrameInput input;
  bool prev_buttons[3] = {false, false, false};
  std::vector<Key> prev_keys;
  bool keys_pressed[kKeyCount] = {};
  bool keys_taken[kKeyCount] = {};  // taken while pressed, hidden from ImGui until released
  std::optional<WidgetId> text_focus_request;
  bool has_prev_time = false;
  double prev_time = 0.0;
  float dt = 1.0f / 60.0f;

  std::optional<WidgetId> hover_top;
  bool over_popup = false;
  Press press;
  OtherPress other[2];
  std::optional<WidgetId> last_press_target;
  double last_press_time = 0.0;
  std::optional<WidgetId> focus;

  CursorShape cursor = CursorShape::Default;
  bool repaint = false;
  // This frame's tooltip; the text keeps its capacity from frame to frame.
  bool has_tooltip = false;
  std::string tooltip;
  std::uint64_t frames = 0;
  bool in_frame = false;

  // Bakes (or takes) the fonts and makes the ImGui context.
  void make();

  // Walks backwards because the area registered last is on top. The pointer refers into prev_areas
  // and must not be kept past end_input, which swaps the vectors.
  const Area* top_area_at(Vec2 p) const {
    for (auto it = prev_areas.rbegin(); it != prev_areas.rend(); ++it) {
      if (it->rect.contains(p)) return &*it;
    }
    return nullptr;
  }

  void begin_input(bool popup_open_before) {
    const std::optional<Vec2> p = input.pointer;
    ImGuiContext& g = *imgui;
    ImGuiWindow* root = ImGui::FindWindowByName(kUiRootWindow);
    // A hovered ImGui window other than the root is a popup or menu, and it hides the areas
    // beneath it from the pointer.
    over_popup = g.HoveredWindow != nullptr && g.HoveredWindow != root;
    const Area* top = (p && !over_popup) ? top_area_at(*p) : nullptr;
    hover_top = top ? std::optional<WidgetId>(top->id) : std::nullopt;

    for (int k = 0; k < kKeyCount; ++k) keys_pressed[k] = false;
    for (Key k : input.keys_down) {
      // A press is a key absent from the previous frame's list, so a held key counts once and does
      // not repeat.
      if (std::find(prev_keys.begin(), prev_keys.end(), k) == prev_keys.end()) {
        keys_pressed[static_cast<int>(k)] = true;
      }
    }

    // Primary button.
    press.drag_started_now = false;
    press.released_now = false;
    const bool down = input.buttons[0];
    if (down && !prev_buttons[0]) {
      press = Press();
      press.active = true;
      press.origin = p.value_or(Vec2{});
      // A press made while a popup was open takes no area, so the click that dismisses a menu does
      // not also trigger what lies below. A top area sensing hover alone also blocks the press; it
      // does not fall through to the area beneath.
      const bool takes = top != nullptr && !popup_open_before && (top->sense.click || top->sense.drag);
      if (takes) {
        press.target = top->id;
        press.sense = top->sense;
        // The tiny allowance keeps a gap of exactly 0.3 s from failing by rounding.
        if (last_press_target == top->id && input.time - last_press_time <= kDoubleClickTime + 1e-9) {
          press.double_press = true;
          // Forgetting the target makes a third quick press a first one again: presses at 0.0, 0.2
          // and 0.4 s give one double-click, not two.
          last_press_target.reset();
        } else {
          last_press_target = top->id;
          last_press_time = input.time;
        }
        if (top->sense.drag && !top->sense.click) {
          press.dragging = true;
          press.drag_started_now = true;
        }
        // Pressing a drag-only area clears the focus instead of taking it.
        focus = top->sense.click ? std::optional<WidgetId>(top->id) : std::nullopt;
      } else {
        last_press_target.reset();
        // A press inside a popup keeps the focus of the area behind it.
        if (!over_popup) focus.reset();
      }
    } else if (down && press.active && press.target && press.sense.drag && !press.dragging) {
      // The distance is measured from the press point, not from the last frame, so slow movement
      // adds up. Exactly 6 points is not yet a drag.
      if (p && (*p - press.origin).length() > kDragThreshold) {
        press.dragging = true;
        press.drag_started_now = true;
      }
    }
    if (!down && prev_buttons[0] && press.active) {
      press.released_now = true;
      // The press stays active through this frame so that interact can report the release;
      // was_drag remembers the drag because `dragging` is already false when drag_stopped is
      // reported.
      press.was_drag = press.dragging;
      press.dragging = false;
    }

    // Secondary and middle buttons: clicks only.
    for (int b = 1; b <= 2; ++b) {
      OtherPress& o = other[b - 1];
      o.released_now = false;
      if (input.buttons[b] && !prev_buttons[b]) {
        o = OtherPress();
        o.active = true;
        if (top != nullptr && !popup_open_before && top->sense.click) o.target = top->id;
      }
      if (!input.buttons[b] && prev_buttons[b] && o.active) o.released_now = true;
    }
    if (keys_pressed[static_cast<int>(Key::Escape)]) focus.reset();
  }

  // Must follow the last interact call: it replaces the previous-frame values and clears released
  // presses. An area not registered in the release frame therefore never hears of that release.
  void end_input() {
    prev_areas.swap(cur_areas);
    cur_areas.clear();
    for (int b = 0; b < 3; ++b) prev_buttons[b] = input.buttons[b];
    prev_keys = input.keys_down;
    prev_time = input.time;
    has_prev_time = true;
    if (press.released_now) press = Press();
    for (OtherPress& o : other) {
      if (o.released_now) o = OtherPress();
    }
  }

  Response interact(const Rect& clipped, WidgetId id, Sense sense) {
    cur_areas.push_back({id, clipped, sense});
    if (recorder != nullptr) recorder->add_area(clipped);
    Response r;
    r.id = id;
    r.rect = clipped;
    r.pointer = input.pointer;
    const bool inside = input.pointer && clipped.contains(*input.pointer) && !over_popup;
    const bool holds = press.active && press.target == id;
    const bool other_holds = press.active && press.target && !holds;
    // While one area holds the press no other area hovers, even under the pointer. The holder
    // itself hovers just while the pointer is inside it, so a button looks released when the
    // pointer slides off.
    r.hovered = inside && (holds || (!other_holds && hover_top == id));
    if (holds) {
      r.press_origin = press.origin;
      r.pressed = !press.released_now;
      r.drag_started = press.drag_started_now;
      r.dragged = press.dragging;
      if (press.released_now) {
        if (press.was_drag) {
          // Releasing outside the area, or over a popup, cancels the click.
          r.drag_stopped = true;
        } else if (sense.click && inside) {
          r.clicked = true;
          r.double_clicked = press.double_press;
        }
      }
    }
    if (other[0].released_now && other[0].target == id && inside) r.secondary_clicked = true;
    if (other[1].released_now && other[1].target == id && inside) r.middle_clicked = true;
    r.has_focus = focus == id;
    // Keyboard activation needs no pointer. A key removed by take_key earlier in the frame no
    // longer clicks here.
    if (r.has_focus && sense.click &&
        (keys_pressed[static_cast<int>(Key::Enter)] || keys_pressed[static_cast<int>(Key::Space)] ||
         keys_pressed[static_cast<int>(Key::KeypadEnter)])) {
      r.clicked = true;
    }
    return r;
  }
};

}  // namespace brovane
