#pragma once
// The panel toolkit on Dear ImGui: one UI context per editor, one frame per tick, and
// the drawing areas (Ui) panels build with. Panels use only this vocabulary, never
// ImGui itself.
//
// Interaction rules (the same for every panel):
// - The area registered last in a frame is on top and gets the pointer (hover and press
//   are resolved against the previous frame's areas, so a panel's first frame hovers
//   nothing).
// - In an area that senses clicks and drags, a drag starts only when the pointer has
//   moved more than 6 points while held, and a release after a drag is not a click. An
//   area that senses only drags starts its drag on the press.
// - A double-click is a second press on the same area within 0.3 s of the first; it is
//   reported at that press's release, together with the click.
// - One wheel notch scrolls 50 points.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "panels/ui/fonts.hpp"
#include "panels/ui/geometry.hpp"
#include "panels/ui/id.hpp"
#include "panels/ui/memory.hpp"
#include "panels/ui/painter.hpp"

struct ImDrawData;
struct ImGuiContext;

namespace brovane {

inline constexpr float kDragThreshold = 6.0f;
inline constexpr double kDoubleClickTime = 0.3;
inline constexpr float kWheelNotchPoints = 50.0f;

enum class Key : std::uint8_t {
  Tab, Left, Right, Up, Down, PageUp, PageDown, Home, End, Insert, Delete, Backspace,
  Space, Enter, Escape, KeypadEnter, A, C, V, X, Y, Z,
};
inline constexpr int kKeyCount = static_cast<int>(Key::Z) + 1;

enum class PointerButton : std::uint8_t { Primary = 0, Secondary = 1, Middle = 2 };

enum class CursorShape : std::uint8_t {
  Default, PointingHand, ResizeHorizontal, ResizeVertical, Grab, Grabbing, Text,
};

struct Modifiers {
  bool shift = false;
  bool alt = false;
  bool command = false;  // Ctrl on Linux
};

// What the window layer (or a test) hands the toolkit for one frame.
struct FrameInput {
  float width = 0.0f;   // logical points
  float height = 0.0f;
  float scale = 1.0f;   // pixels per point (fonts are baked for the context's scale)
  double time = 0.0;    // seconds, never decreasing
  std::optional<Vec2> pointer;  // absent when the pointer is outside the window
  bool buttons[3] = {false, false, false};  // held: primary, secondary, middle
  float wheel_notches = 0.0f;   // positive: away from the user (scroll up)
  float wheel_x_notches = 0.0f; // horizontal wheel, positive: toward the left
  Modifiers modifiers;
  std::vector<Key> keys_down;   // keys held in this frame
  std::string text;             // characters typed in this frame (UTF-8)
  bool focused = true;
};

struct FrameOutput {
  CursorShape cursor = CursorShape::Default;
  bool wants_keyboard = false;  // a text field has the keyboard
  bool repaint = false;         // something animates: run another frame soon
  std::optional<std::string_view> tooltip;  // valid until the next frame
  bool failed = false;          // the panel code threw; the frame was closed cleanly
  ImDrawData* draw_data = nullptr;  // valid until the next frame
};

struct Sense {
  bool click = false;
  bool drag = false;
  static constexpr Sense hover() { return {false, false}; }
  static constexpr Sense clicks() { return {true, false}; }
  static constexpr Sense drags() { return {false, true}; }
  static constexpr Sense click_and_drag() { return {true, true}; }
};

// The interaction record of one area in one frame.
struct Response {
  WidgetId id;
  Rect rect;  // as registered, clipped
  bool hovered = false;
  bool pressed = false;            // the primary button is held on this area
  bool clicked = false;            // primary click, or Enter/Space while focused
  bool secondary_clicked = false;
  bool middle_clicked = false;
  bool double_clicked = false;
  bool drag_started = false;
  bool dragged = false;            // being dragged this frame
  bool drag_stopped = false;
  bool has_focus = false;
  std::optional<Vec2> press_origin;  // while this area holds the press
  std::optional<Vec2> pointer;
};

class UiContext;
class Menu;

// A drawing area: an id, a rectangle and a painter clipped to it. Children get ids
// hashed from the parent's id and their key parts.
class Ui {
 public:
  Ui(UiContext& ctx, WidgetId id, Rect rect, Painter painter);

  WidgetId id() const { return id_; }
  const Rect& rect() const { return rect_; }
  Painter& painter() { return painter_; }
  // A painter over the whole window drawn above every area (drag ghosts); it records
  // into the same recorder.
  Painter foreground() const;
  UiContext& context() { return *ctx_; }

  template <typename... Parts>
  WidgetId make_id(const Parts&... parts) const {
    return id_.with(parts...);
  }
  // A child area with its own id and a painter clipped to `rect`.
  template <typename... Parts>
  Ui child(const Rect& rect, const Parts&... parts) {
    return Ui(*ctx_, id_.with(parts...), rect, painter_.with_clip(rect));
  }

  // Registers `rect` (clipped to the painter's clip) under `id` for this frame and
  // returns its interaction record.
  Response interact(const Rect& rect, WidgetId id, Sense sense);

  // Input of this frame.
  double time() const;        // input time in seconds
  float delta_time() const;   // seconds since the previous frame
  std::optional<Vec2> pointer() const;
  bool button_down(PointerButton b) const;
  const Modifiers& modifiers() const;
  float scroll_delta() const;  // vertical, points (+50 per notch away from the user)
  float scroll_delta_x() const;  // horizontal, points (+50 per notch toward the left)
  bool key_pressed(Key k) const;
  // A press of `k` in this frame, taken out of the frame's input: key_pressed and the
  // text fields (focused or not) no longer see it, nor the key while it stays held.
  bool take_key(Key k);
  // The text field `id` takes the keyboard as if clicked, once (when it is next drawn).
  void request_text_focus(WidgetId id);
  // Takes a pending focus request for `id` (text fields call it).
  bool take_text_focus(WidgetId id);
  bool any_button_down() const;
  // A pointer button went up this frame.
  bool any_button_released() const;

  void request_repaint();
  void set_cursor(CursorShape shape);
  // A tooltip at the pointer for this frame (the first request of a frame wins).
  void tooltip(std::string_view text);
  // 0..1 moving toward the target over `duration` seconds; the first value is the
  // target itself.
  float animate_bool(WidgetId id, bool target, float duration);

  WidgetMemory& memory();
  const Fonts& fonts() const;

  // Popups and context menus. `body` runs while the popup is open.
  void open_popup(WidgetId id);
  bool is_popup_open(WidgetId id) const;
  bool popup(WidgetId id, Vec2 position, const std::function<void(Menu&)>& body);
  // Opens on a secondary click of `response`; the popup id is the response's id.
  bool context_menu(const Response& response, const std::function<void(Menu&)>& body);

 private:
  UiContext* ctx_;
  WidgetId id_;
  Rect rect_;
  Painter painter_;
};

// Entries of an open popup.
class Menu {
 public:
  // A selectable entry; true when chosen this frame (the popup then closes).
  bool item(std::string_view label, bool selected = false, bool enabled = true);
  // A submenu entry; `body` runs while it is open.
  bool submenu(std::string_view label, const std::function<void(Menu&)>& body,
               bool enabled = true);
  void separator();
  void label(std::string_view text);
  void close();

 private:
  friend class Ui;
  explicit Menu(UiContext& ctx) : ctx_(&ctx) {}
  UiContext* ctx_;
};

// One editor's toolkit state: the ImGui context, fonts, memory and interaction state.
// The fonts and the ImGui context are made when first needed (a frame, imgui() or
// fonts()), so a context replaced before its first frame bakes nothing.
class UiContext {
 public:
  explicit UiContext(const FontOptions& fonts = {});
  ~UiContext();
  UiContext(const UiContext&) = delete;
  UiContext& operator=(const UiContext&) = delete;

  // Runs one frame: makes this context current (restoring the previous one after),
  // feeds the input, calls `build` with the root area (id from `salt`, the whole
  // screen) and ends the frame. Exceptions from `build` are caught: the frame closes
  // cleanly and reports `failed`.
  FrameOutput run_frame(const FrameInput& input, const std::function<void(Ui&)>& build,
                        std::string_view salt = "root");

  WidgetMemory& memory();
  const Fonts& fonts() const;
  // The scale the fonts are (or will be) baked for.
  float font_scale() const;
  // Records every painter call of the following frames (nullptr stops).
  void set_recorder(PaintRecorder* recorder);
  ImGuiContext* imgui() const;
  std::uint64_t frame_count() const;

  // The OpenGL renderer of this context, with the caller's GL context current. Its set-up
  // needs no fonts; new_renderer_frame() takes them (waiting for a bake elsewhere) and
  // uploads this context's texture of the shared atlas the first time, then puts that
  // texture back into the atlas before every frame.
  // `gl_context` names the caller's GL context (0: unnamed); a renderer kept in it by
  // keep_renderer() is taken back rather than made again.
  bool init_renderer(const char* glsl_version, std::uint64_t gl_context = 0);
  // One small draw so the driver's first-draw work is done before the first frame.
  void warm_up_renderer();
  void new_renderer_frame();
  // An RGBA image (straight alpha, top row first, linear filtering, clamped edges, no
  // mipmaps) as a texture of this context's renderer, for Painter::image; 0 when no
  // renderer runs here. Freed with the renderer.
  std::uint64_t make_image_texture(int width, int height, const std::uint8_t* rgba);
  // How many image textures were asked for (with a renderer or not).
  std::uint64_t image_textures_made() const;
  void render(ImDrawData* draw_data);
  void shutdown_renderer();
  // Leaves the renderer's objects and font texture in the GL context `gl_context` (which
  // lives on) for the next init_renderer() there, instead of freeing them; needs no
  // context current. One renderer is kept at a time: an older one is forgotten (its
  // objects go with their context).
  void keep_renderer(std::uint64_t gl_context);

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace brovane
