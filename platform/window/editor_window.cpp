#include "platform/window/editor_window.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <GL/glx.h>
#include <GL/glxext.h>
#include <sys/socket.h>

#include <cerrno>

#include <array>
#include <atomic>
#include <bitset>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/os/heap_thresholds.hpp"
#include "platform/window/glx_context.hpp"
#include "platform/window/x_error_trap.hpp"
#include "platform/window/x_input_method.hpp"
#include "platform/window/x_key_tables.hpp"
#include "platform/window/xdnd_target.hpp"

namespace brovane::platform {
namespace {

// Pointer moves, wheel steps and text beyond this many queued events are dropped;
// buttons, keys, focus and drops are always kept.
constexpr std::size_t max_queued_events = 4096;

using GetSwapIntervalMesa = int (*)();

// The connection of the last editor closed, kept for the next one: a new connection
// would set up the GL driver's screen for it again.
struct IdleConnection {
  std::mutex mutex;
  std::string name;
  Display* display = nullptr;
};

IdleConnection& idle_connection() {
  static IdleConnection& idle = *new IdleConnection;
  return idle;
}

// The server has not hung up (Xlib would end the process on the next request if it had).
bool connection_alive(Display* display) {
  char byte = 0;
  const ssize_t n = recv(ConnectionNumber(display), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR));
}

Display* open_connection(const std::string& name) {
  IdleConnection& idle = idle_connection();
  {
    std::lock_guard lock(idle.mutex);
    if (idle.display != nullptr && idle.name == name) {
      Display* display = std::exchange(idle.display, nullptr);
      if (connection_alive(display)) {
        // Events still queued for the window closed before are dropped.
        XSync(display, True);
        return display;
      }
      // A server that hung up: closing would run into the I/O error.
    }
  }
  return XOpenDisplay(name.c_str());
}

void release_connection(Display* display, std::string name) {
  IdleConnection& idle = idle_connection();
  {
    std::lock_guard lock(idle.mutex);
    if (idle.display == nullptr && connection_alive(display)) {
      XSync(display, True);
      idle.name = std::move(name);
      idle.display = display;
      return;
    }
  }
  XCloseDisplay(display);
}

int clamp_pixels(int value) { return value < 1 ? 1 : value; }

std::uint64_t next_context_id() {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

// The window of the last editor closed, unmapped under the root with its context and
// buffers, for the next editor: to the GL driver and the X server a new window's
// buffers are new memory, which costs more than the rest of a first frame.
struct SpareWindow {
  std::mutex mutex;
  std::unique_ptr<EditorWindow::Impl> impl;
  bool promised = false;  // to a window that is closing
};

namespace {

SpareWindow& spare_window() {
  static SpareWindow& spare = *new SpareWindow;
  return spare;
}

unsigned int font_cursor_shape(CursorKind kind) {
  switch (kind) {
    case CursorKind::arrow: return XC_left_ptr;
    case CursorKind::pointing_hand: return XC_hand2;
    case CursorKind::text: return XC_xterm;
    case CursorKind::resize_horizontal: return XC_sb_h_double_arrow;
    case CursorKind::resize_vertical: return XC_sb_v_double_arrow;
    case CursorKind::resize_all:
    case CursorKind::open_hand:
    case CursorKind::closed_hand: return XC_fleur;
    case CursorKind::not_allowed: return XC_X_cursor;
    case CursorKind::hidden: break;
  }
  return XC_left_ptr;
}

}  // namespace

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
};

EditorWindow::Impl::~Impl() {
  if (!display) return;
  {
    XErrorTrap trap(display);
    if (window && !window_gone) give_focus_back();
    gl.destroy();
    input_method.close();
    for (Cursor& c : cursors) {
      if (c) XFreeCursor(display, c);
      c = 0;
    }
    if (window && !window_gone) XDestroyWindow(display, window);
    if (colormap) XFreeColormap(display, colormap);
  }
  release_connection(display, std::move(display_name));
}

std::string EditorWindow::Impl::make_window() {
  if (std::string error = GlxContext::check_server(display); !error.empty()) return error;

  XWindowAttributes parent_attributes{};
  {
    XErrorTrap trap(display);
    const Status got = XGetWindowAttributes(display, parent, &parent_attributes);
    if (!trap.ok() || !got) {
      const std::string why = trap.error_text();
      return "XCreateWindow failed: " + (why.empty() ? std::string("the parent is not a window") : why);
    }
  }
  screen = XScreenNumberOfScreen(parent_attributes.screen);
  root = parent_attributes.root;

  // Before the GL driver loads: its per-frame scene blocks then stay in the heap.
  raise_heap_thresholds();
  XVisualInfo* visual = nullptr;
  if (std::string error = gl.choose_config(display, screen, parent_attributes.depth, visual);
      !error.empty()) {
    return error;
  }

  XErrorTrap trap(display);
  colormap = XCreateColormap(display, root, visual->visual, AllocNone);
  XSetWindowAttributes attributes{};
  attributes.colormap = colormap;
  attributes.border_pixel = 0;
  attributes.background_pixmap = None;
  attributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                          PointerMotionMask | EnterWindowMask | LeaveWindowMask | FocusChangeMask |
                          StructureNotifyMask | ExposureMask;
  depth = visual->depth;
  window = XCreateWindow(display, parent, 0, 0, static_cast<unsigned>(width),
                         static_cast<unsigned>(height), 0, visual->depth, InputOutput,
                         visual->visual, CWColormap | CWBorderPixel | CWBackPixmap | CWEventMask,
                         &attributes);
  XFree(visual);
  if (!trap.ok() || !window) {
    // A window id may have been handed out even though the server refused it.
    window = 0;
    return "XCreateWindow failed: " + trap.error_text();
  }

  drop_target.install(display, window, root);
  Bool detectable = False;
  XkbSetDetectableAutoRepeat(display, True, &detectable);
  if (!trap.ok()) return "XCreateWindow failed: " + trap.error_text();
  return {};
}

// The keyboard focus goes back to the parent when the window has it.
void EditorWindow::Impl::give_focus_back() {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  if (focus == window) XSetInputFocus(display, parent, RevertToParent, CurrentTime);
}

void EditorWindow::Impl::forget_input() {
  queue.clear();
  keycodes_down.reset();
  buttons_held = {};
  keys_held = {};
  toolkit_buttons = {};
  toolkit_keys = {};
}

// Unmaps the window and moves it under the root, out of the host's window (which the
// host may destroy next). False when the window is gone or the server refused.
bool EditorWindow::Impl::park() {
  if (!display || !window || window_gone || in_frame || in_release || !connection_alive(display)) {
    return false;
  }
  XErrorTrap trap(display);
  give_focus_back();
  XUnmapWindow(display, window);
  XReparentWindow(display, window, root, 0, 0);
  XSync(display, False);
  while (XPending(display) > 0) {
    XEvent event{};
    XNextEvent(display, &event);
    if (event.type == DestroyNotify && event.xdestroywindow.window == window) window_gone = true;
  }
  if (!trap.ok() || window_gone) return false;
  parent = root;
  visible = false;
  forget_input();
  return true;
}

// Moves a parked window into `new_parent` at its size and maps it. False when the
// parent cannot take it (another screen or depth, or gone); the window is then left
// as it was.
bool EditorWindow::Impl::adopt(unsigned long new_parent, int new_width, int new_height,
                               double new_scale) {
  if (!connection_alive(display)) return false;
  XErrorTrap trap(display);
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, new_parent, &attributes) || !trap.ok() ||
      attributes.root != root || attributes.depth != depth) {
    return false;
  }
  // Events of the parked time are stale.
  XSync(display, True);
  XReparentWindow(display, window, new_parent, 0, 0);
  if (new_width != width || new_height != height) {
    XResizeWindow(display, window, static_cast<unsigned>(new_width), static_cast<unsigned>(new_height));
  }
  XMapWindow(display, window);
  XSync(display, False);
  if (!trap.ok()) {
    XUnmapWindow(display, window);
    XReparentWindow(display, window, root, 0, 0);
    XSync(display, True);
    return false;
  }
  parent = new_parent;
  width = new_width;
  height = new_height;
  scale = new_scale;
  visible = true;
  damaged = true;
  forget_input();
  return true;
}

void EditorWindow::Impl::push(InputEvent event) {
  if (queue.size() >= max_queued_events &&
      (std::holds_alternative<input::PointerMoved>(event) ||
       std::holds_alternative<input::Wheel>(event) || std::holds_alternative<input::Text>(event))) {
    return;
  }
  queue.push_back(std::move(event));
}

void EditorWindow::Impl::handle(XEvent& event) {
  if (XFilterEvent(&event, None)) return;
  switch (event.type) {
    case MotionNotify:
      pointer_x = event.xmotion.x;
      pointer_y = event.xmotion.y;
      push(input::PointerMoved{to_points(pointer_x), to_points(pointer_y)});
      break;
    case EnterNotify:
      pointer_x = event.xcrossing.x;
      pointer_y = event.xcrossing.y;
      push(input::PointerMoved{to_points(pointer_x), to_points(pointer_y)});
      break;
    case LeaveNotify:
      // Another client grabbing the pointer takes the releases with it: let go here.
      if (event.xcrossing.mode == NotifyGrab) release_everything_held(true, false);
      // While a button is held the drag goes on outside; the release says where it ended.
      if (!any_button_held() &&
          (queue.empty() || !std::holds_alternative<input::PointerGone>(queue.back()))) {
        push(input::PointerGone{});
      }
      break;
    case ButtonPress:
    case ButtonRelease: handle_button(event.xbutton); break;
    case KeyPress:
    case KeyRelease: handle_key(event.xkey); break;
    case FocusIn:
    case FocusOut:
      if (event.xfocus.mode == NotifyGrab || event.xfocus.mode == NotifyUngrab ||
          event.xfocus.detail == NotifyPointer || event.xfocus.detail == NotifyInferior) {
        break;
      }
      input_method.set_focus(event.type == FocusIn);
      // Key releases after the focus has gone go elsewhere: no key stays held.
      if (event.type == FocusOut) release_everything_held(false, true);
      push(input::Focus{event.type == FocusIn});
      break;
    case ConfigureNotify:
      if (event.xconfigure.window == window) {
        damaged |= width != clamp_pixels(event.xconfigure.width) ||
                   height != clamp_pixels(event.xconfigure.height);
        width = clamp_pixels(event.xconfigure.width);
        height = clamp_pixels(event.xconfigure.height);
      }
      break;
    case Expose:
    case MapNotify: damaged = true; break;
    case DestroyNotify:
      if (event.xdestroywindow.window == window) window_gone = true;
      break;
    case MappingNotify:
      if (event.xmapping.request != MappingPointer) XRefreshKeyboardMapping(&event.xmapping);
      break;
    case ClientMessage: drop_target.handle_client_message(event.xclient); break;
    case SelectionNotify: handle_selection(event.xselection); break;
    default: break;
  }
}

void EditorWindow::Impl::handle_button(const XButtonEvent& button) {
  const bool pressed = button.type == ButtonPress;
  const Modifiers mods = modifiers_from_state(button.state);
  const float x = to_points(button.x), y = to_points(button.y);
  PointerButton which{};
  switch (button.button) {
    case Button1: which = PointerButton::primary; break;
    case Button2: which = PointerButton::middle; break;
    case Button3: which = PointerButton::secondary; break;
    case Button4:
    case Button5:
    case 6:
    case 7:
      if (pressed) {
        input::Wheel wheel{0, 0, mods};
        if (button.button == Button4) wheel.dy = 1;
        if (button.button == Button5) wheel.dy = -1;
        if (button.button == 6) wheel.dx = 1;
        if (button.button == 7) wheel.dx = -1;
        push(wheel);
      }
      return;
    default: return;  // back/forward and beyond
  }
  buttons_held[static_cast<std::size_t>(which)] = pressed;
  pointer_x = button.x;
  pointer_y = button.y;
  push(input::PointerMoved{x, y});
  push(input::Button{which, pressed, x, y, mods});
  if (!pressed && !any_button_held() &&
      (button.x < 0 || button.y < 0 || button.x >= width || button.y >= height)) {
    push(input::PointerGone{});
  }
}

void EditorWindow::Impl::release_everything_held(bool buttons, bool keys) {
  if (buttons) {
    for (std::size_t i = 0; i < buttons_held.size(); ++i) {
      if (!buttons_held[i]) continue;
      buttons_held[i] = false;
      push(input::Button{static_cast<PointerButton>(i), false, to_points(pointer_x),
                         to_points(pointer_y), Modifiers{}});
    }
  }
  if (keys) {
    keycodes_down.reset();
    for (std::size_t i = 0; i < keys_held.size(); ++i) {
      if (!keys_held[i]) continue;
      keys_held[i] = false;
      push(input::KeyEvent{static_cast<Key>(i), false, false, Modifiers{}});
    }
    push(input::ModifierState{Modifiers{}});
  }
}

void EditorWindow::Impl::handle_key(XKeyEvent& key) {
  const bool pressed = key.type == KeyPress;
  char latin1[64] = {};
  KeySym sym = NoSymbol;
  const int latin1_length = XLookupString(&key, latin1, sizeof latin1 - 1, &sym, nullptr);

  const bool repeat = pressed && keycodes_down.test(key.keycode & 0xff);
  keycodes_down.set(key.keycode & 0xff, pressed);

  const Modifiers mods = modifiers_for_key(key.state, sym, pressed);
  push(input::ModifierState{mods});
  std::optional<Key> which = key_for_keysym(sym);
  if (!which) which = letter_key(XLookupKeysym(&key, 0));
  if (which) {
    keys_held[static_cast<std::size_t>(*which)] = pressed;
    push(input::KeyEvent{*which, pressed, repeat, mods});
  }

  if (!pressed || mods.ctrl || mods.alt) return;
  std::string text;
  if (input_method.is_open()) {
    text = input_method.lookup_text(key);
  } else if (latin1_length > 0) {
    text = latin1_to_utf8(std::string_view(latin1, static_cast<std::size_t>(latin1_length)));
  }
  text = without_control_characters(text);
  if (!text.empty()) push(input::Text{std::move(text)});
}

void EditorWindow::Impl::handle_selection(const XSelectionEvent& selection) {
  std::optional<DroppedFiles> dropped = drop_target.handle_selection(selection);
  if (!dropped) return;
  push(input::PointerMoved{to_points(dropped->x), to_points(dropped->y)});
  push(input::FilesDropped{std::move(dropped->paths)});
}

// --- EditorWindow ---------------------------------------------------------------------

EditorWindow::EditorWindow(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

EditorWindow::~EditorWindow() {
  if (!kept_) return;
  SpareWindow& spare = spare_window();
  const bool parked = impl_->park();
  std::lock_guard lock(spare.mutex);
  spare.promised = false;
  if (parked && !spare.impl) spare.impl = std::move(impl_);
}

bool EditorWindow::keep_for_next() {
  if (kept_) return true;
  Impl& w = *impl_;
  if (w.window_gone || w.in_frame || w.in_release) return false;
  SpareWindow& spare = spare_window();
  std::lock_guard lock(spare.mutex);
  if (spare.impl || spare.promised) return false;
  spare.promised = true;
  kept_ = true;
  return true;
}

std::uint64_t EditorWindow::context_id() const { return impl_->context_id; }

void release_spare_window() {
  std::unique_ptr<EditorWindow::Impl> impl;
  {
    SpareWindow& spare = spare_window();
    std::lock_guard lock(spare.mutex);
    impl = std::move(spare.impl);
  }
  impl.reset();
  IdleConnection& idle = idle_connection();
  Display* display = nullptr;
  {
    std::lock_guard lock(idle.mutex);
    display = std::exchange(idle.display, nullptr);
  }
  if (display != nullptr && connection_alive(display)) XCloseDisplay(display);
}

std::variant<std::unique_ptr<EditorWindow>, std::string> EditorWindow::create(
    const EditorWindowOptions& options) {
  if (options.parent == 0) return std::string("XCreateWindow failed: no parent window");
  auto impl = std::make_unique<Impl>();
  impl->parent = options.parent;
  impl->width = clamp_pixels(options.width);
  impl->height = clamp_pixels(options.height);
  impl->scale = options.scale > 0 && std::isfinite(options.scale) ? options.scale : 1.0;
  const char* name = options.display.empty() ? XDisplayName(nullptr) : options.display.c_str();
  impl->display_name = name ? name : "";
  {
    SpareWindow& spare = spare_window();
    std::unique_ptr<Impl> kept;
    {
      std::lock_guard lock(spare.mutex);
      if (spare.impl && spare.impl->display_name == impl->display_name) kept = std::move(spare.impl);
    }
    if (kept) {
      if (kept->adopt(impl->parent, impl->width, impl->height, impl->scale)) {
        return std::unique_ptr<EditorWindow>(new EditorWindow(std::move(kept)));
      }
      kept.reset();  // its connection is kept for the window made below
    }
  }
  impl->display = open_connection(impl->display_name);
  if (!impl->display) {
    return "XOpenDisplay failed: cannot open display \"" + impl->display_name + "\"";
  }
  std::string error = impl->make_window();
  if (error.empty()) error = impl->gl.create(impl->display, impl->screen, impl->window);
  if (!error.empty()) return error;  // the Impl frees what was made
  impl->context_id = next_context_id();
  impl->input_method.open(impl->display, impl->window);
  {
    XErrorTrap trap(impl->display);
    XMapWindow(impl->display, impl->window);
    if (!trap.ok()) return "XMapWindow failed: " + trap.error_text();
  }
  impl->visible = true;
  return std::unique_ptr<EditorWindow>(new EditorWindow(std::move(impl)));
}

void EditorWindow::set_size(int width, int height) {
  Impl& w = *impl_;
  w.width = clamp_pixels(width);
  w.height = clamp_pixels(height);
  if (w.window_gone) return;
  XErrorTrap trap(w.display);
  XResizeWindow(w.display, w.window, static_cast<unsigned>(w.width), static_cast<unsigned>(w.height));
}

PixelSize EditorWindow::size() const { return {impl_->width, impl_->height}; }

void EditorWindow::set_scale(double scale) {
  if (scale > 0 && std::isfinite(scale)) impl_->scale = scale;
}

double EditorWindow::scale() const { return impl_->scale; }

void EditorWindow::show() {
  Impl& w = *impl_;
  w.visible = true;
  if (w.window_gone) return;
  XErrorTrap trap(w.display);
  XMapWindow(w.display, w.window);
}

void EditorWindow::hide() {
  Impl& w = *impl_;
  w.visible = false;
  if (w.window_gone) return;
  XErrorTrap trap(w.display);
  XUnmapWindow(w.display, w.window);
}

bool EditorWindow::visible() const { return impl_->visible && !impl_->window_gone; }
unsigned long EditorWindow::xid() const { return impl_->window; }
unsigned long EditorWindow::parent_xid() const { return impl_->parent; }
int EditorWindow::connection_fd() const { return ConnectionNumber(impl_->display); }

void EditorWindow::dispatch() {
  Impl& w = *impl_;
  while (XPending(w.display) > 0) {
    XEvent event{};
    XNextEvent(w.display, &event);
    w.handle(event);
  }
}

void EditorWindow::pump(std::vector<InputEvent>& out) {
  dispatch();
  Impl& w = *impl_;
  std::array<bool, 3> button_changed{};
  std::array<bool, key_count> key_changed{};
  while (!w.queue.empty()) {
    const InputEvent& event = w.queue.front();
    if (const auto* button = std::get_if<input::Button>(&event)) {
      const auto index = static_cast<std::size_t>(button->button);
      if (button->pressed != w.toolkit_buttons[index]) {
        if (button_changed[index]) break;
        button_changed[index] = true;
        w.toolkit_buttons[index] = button->pressed;
      }
    } else if (const auto* key = std::get_if<input::KeyEvent>(&event)) {
      const auto index = static_cast<std::size_t>(key->key);
      if (key->pressed != w.toolkit_keys[index]) {
        if (key_changed[index]) break;
        key_changed[index] = true;
        w.toolkit_keys[index] = key->pressed;
      }
    }
    out.push_back(std::move(w.queue.front()));
    w.queue.pop_front();
  }
}

void EditorWindow::sync() {
  XSync(impl_->display, False);
  dispatch();
}

bool EditorWindow::take_damage() { return std::exchange(impl_->damaged, false); }

void EditorWindow::set_cursor(CursorKind kind) {
  Impl& w = *impl_;
  if (w.cursor == kind || w.window_gone) return;
  const auto index = static_cast<std::size_t>(kind);
  if (index >= w.cursors.size()) return;
  XErrorTrap trap(w.display);
  if (!w.cursors[index]) {
    if (kind == CursorKind::hidden) {
      static const char empty[8] = {};
      const Pixmap blank = XCreateBitmapFromData(w.display, w.window, empty, 8, 8);
      XColor black{};
      w.cursors[index] = XCreatePixmapCursor(w.display, blank, blank, &black, &black, 0, 0);
      XFreePixmap(w.display, blank);
    } else {
      w.cursors[index] = XCreateFontCursor(w.display, font_cursor_shape(kind));
    }
  }
  XDefineCursor(w.display, w.window, w.cursors[index]);
  if (trap.ok()) w.cursor = kind;
}

bool EditorWindow::has_keyboard_focus() {
  Impl& w = *impl_;
  if (w.window_gone) return false;
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(w.display, &focus, &revert);
  return focus == w.window;
}

void EditorWindow::update_keyboard_focus(bool wanted) {
  Impl& w = *impl_;
  if (w.window_gone) return;
  const bool have = has_keyboard_focus();
  if (wanted == have || (wanted && !w.visible)) return;
  XErrorTrap trap(w.display);  // BadMatch while the window is not viewable
  XSetInputFocus(w.display, wanted ? w.window : w.parent, RevertToParent, CurrentTime);
}

bool EditorWindow::begin_frame() {
  Impl& w = *impl_;
  if (w.in_frame || w.in_release || w.window_gone) return false;
  XErrorTrap trap(w.display);
  w.gl.make_current_saving(w.window);
  if (!w.gl.is_current() || !trap.ok()) {
    w.gl.restore_saved();
    return false;
  }
  glViewport(0, 0, w.width, w.height);
  w.in_frame = true;
  return true;
}

void EditorWindow::clear(float red, float green, float blue) {
  if (!impl_->in_frame) return;
  glClearColor(red, green, blue, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
}

void EditorWindow::end_frame() {
  Impl& w = *impl_;
  if (!w.in_frame) return;
  XErrorTrap trap(w.display);
  glXSwapBuffers(w.display, w.window);
  w.gl.restore_saved();
  w.in_frame = false;
}

bool EditorWindow::begin_setup() { return begin_frame(); }

void EditorWindow::end_setup() {
  Impl& w = *impl_;
  if (!w.in_frame) return;
  XErrorTrap trap(w.display);
  w.gl.restore_saved();
  w.in_frame = false;
}

void EditorWindow::begin_release() {
  Impl& w = *impl_;
  if (w.in_frame || w.in_release) return;
  XErrorTrap trap(w.display);
  if (w.window_gone) {
    w.gl.save_current();
  } else {
    w.gl.make_current_saving(w.window);
  }
  if (w.window_gone || !w.gl.is_current() || !trap.ok()) w.gl.release_current();
  w.in_release = true;
}

void EditorWindow::end_release() {
  Impl& w = *impl_;
  if (!w.in_release) return;
  XErrorTrap trap(w.display);
  w.gl.restore_saved();
  w.in_release = false;
}

const char* EditorWindow::glsl_version() { return "#version 330 core"; }

int EditorWindow::swap_interval() {
  Impl& w = *impl_;
  if (w.window_gone) return -1;
  if (w.gl.swap_control() == SwapControl::ext) {
    unsigned int value = 0;
    XErrorTrap trap(w.display);
    glXQueryDrawable(w.display, w.window, GLX_SWAP_INTERVAL_EXT, &value);
    return trap.ok() ? static_cast<int>(value) : -1;
  }
  if (w.gl.swap_control() == SwapControl::mesa) {
    auto get = reinterpret_cast<GetSwapIntervalMesa>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXGetSwapIntervalMESA")));
    if (!get || !begin_frame()) return -1;
    const int value = get();
    w.gl.restore_saved();
    w.in_frame = false;
    return value;
  }
  return -1;
}

}  // namespace brovane::platform
