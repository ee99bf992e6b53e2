#include "platform/window/editor_window.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <sys/socket.h>

#include <cerrno>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/os/heap_thresholds.hpp"
#include "platform/window/editor_window_impl.hpp"
#include "platform/window/x_error_trap.hpp"

// The editor window's set-up: the X connection and the window kept for the next editor,
// the child window with its GL context, size, visibility, cursor and focus.
namespace brovane::platform {

bool connection_alive(Display* display) {
  char byte = 0;
  const ssize_t n = recv(ConnectionNumber(display), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR));
}

namespace {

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
  files_over = false;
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

}  // namespace brovane::platform
