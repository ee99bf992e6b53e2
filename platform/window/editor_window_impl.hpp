#pragma once
// The editor window's state, shared by its set-up, its event translation and its frames.
// Only the window's own files include it.
#include <X11/Xlib.h>

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "platform/window/editor_window.hpp"
#include "platform/window/glx_context.hpp"
#include "platform/window/x_input_method.hpp"
#include "platform/window/xdnd_target.hpp"

namespace brovane::platform {

// The server has not hung up (Xlib would end the process on the next request if it had).
bool connection_alive(Display* display);

inline int clamp_pixels(int value) { return value < 1 ? 1 : value; }

struct EditorWindow::Impl {
  Display* display = nullptr;
  std::string display_name;  // as opened
  Window window = 0;
  Window parent = 0;
  Window root = 0;
  int screen = 0;
  Colormap colormap = 0;
  GlxContext gl;
  XInputMethod input_method;
  std::array<Cursor, cursor_kind_count> cursors{};
  std::optional<CursorKind> cursor;
  XdndTarget drop_target;

  int width = 1, height = 1;
  int depth = 0;              // the window's visual's
  std::uint64_t context_id = 0;
  double scale = 1.0;
  bool visible = false;
  bool window_gone = false;  // destroyed with its parent
  bool in_frame = false;
  bool in_release = false;
  bool damaged = true;

  std::deque<InputEvent> queue;
  // What the X events say is held now (the toolkit's view is in pump()).
  std::bitset<256> keycodes_down;  // for auto-repeat
  std::array<bool, 3> buttons_held{};
  std::array<bool, key_count> keys_held{};
  int pointer_x = 0, pointer_y = 0;  // last pointer position, pixels
  bool files_over = false;           // a drag of files is over the window
  std::array<bool, 3> toolkit_buttons{};
  std::array<bool, key_count> toolkit_keys{};

  ~Impl();
  std::string make_window();
  bool park();
  bool adopt(unsigned long new_parent, int new_width, int new_height, double new_scale);
  void forget_input();
  void give_focus_back();

  void push(InputEvent event);
  float to_points(int pixels) const { return static_cast<float>(pixels / scale); }
  void handle(XEvent& event);
  void handle_key(XKeyEvent& key);
  void handle_button(const XButtonEvent& button);
  bool any_button_held() const { return buttons_held[0] || buttons_held[1] || buttons_held[2]; }
  void release_everything_held(bool buttons, bool keys);
  void handle_selection(const XSelectionEvent& selection);
  void handle_drag(const XClientMessageEvent& message);
};

}  // namespace brovane::platform
