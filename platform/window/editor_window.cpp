#include "platform/window/editor_window.hpp"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
// GL/glx.h pulls in GL/gl.h; glext for the core-profile query constants.
#include <GL/glx.h>
#include <GL/glxext.h>

#include <array>
#include <bitset>
#include <cmath>
#include <cstring>
#include <deque>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/window/uri_list.hpp"
#include "platform/window/x_error_trap.hpp"

namespace brovane::platform {
namespace {

constexpr long xdnd_version = 5;
// A drop's uri-list larger than this is refused whole.
constexpr long max_drop_bytes = 1 << 20;
// Pointer moves, wheel steps and text beyond this many queued events are dropped;
// buttons, keys, focus and drops are always kept.
constexpr std::size_t max_queued_events = 4096;

int clamp_pixels(int value) { return value < 1 ? 1 : value; }

bool has_extension(const char* list, std::string_view name) {
  if (!list) return false;
  std::string_view rest = list;
  while (!rest.empty()) {
    const std::size_t space = rest.find(' ');
    if (rest.substr(0, space) == name) return true;
    if (space == std::string_view::npos) break;
    rest.remove_prefix(space + 1);
  }
  return false;
}

std::optional<Key> key_for_keysym(KeySym sym) {
  switch (sym) {
    case XK_BackSpace: return Key::backspace;
    case XK_Tab:
    case XK_ISO_Left_Tab:
    case XK_KP_Tab: return Key::tab;
    case XK_Return:
    case XK_KP_Enter: return Key::enter;
    case XK_Escape: return Key::escape;
    case XK_End:
    case XK_KP_End: return Key::end;
    case XK_Home:
    case XK_KP_Home: return Key::home;
    case XK_Left:
    case XK_KP_Left: return Key::arrow_left;
    case XK_Up:
    case XK_KP_Up: return Key::arrow_up;
    case XK_Right:
    case XK_KP_Right: return Key::arrow_right;
    case XK_Down:
    case XK_KP_Down: return Key::arrow_down;
    case XK_Delete:
    case XK_KP_Delete: return Key::del;
    default: return std::nullopt;
  }
}

// Letters go by the key's first-group keysym, so shortcuts keep working with a
// non-Latin layout active.
std::optional<Key> letter_key(KeySym sym) {
  switch (sym) {
    case XK_a:
    case XK_A: return Key::a;
    case XK_c:
    case XK_C: return Key::c;
    case XK_v:
    case XK_V: return Key::v;
    case XK_x:
    case XK_X: return Key::x;
    case XK_z:
    case XK_Z: return Key::z;
    default: return std::nullopt;
  }
}

Modifiers modifiers_from_state(unsigned int state) {
  Modifiers m;
  m.shift = (state & ShiftMask) != 0;
  m.ctrl = (state & ControlMask) != 0;
  m.alt = (state & Mod1Mask) != 0;
  m.command = m.ctrl;
  return m;
}

// The state field of a key event is the state before the key; a modifier key counts
// as held on its own press and as let go on its release.
Modifiers modifiers_for_key(unsigned int state, KeySym sym, bool pressed) {
  Modifiers m = modifiers_from_state(state);
  switch (sym) {
    case XK_Shift_L:
    case XK_Shift_R: m.shift = pressed; break;
    case XK_Control_L:
    case XK_Control_R: m.ctrl = pressed; break;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R: m.alt = pressed; break;
    default: break;
  }
  m.command = m.ctrl;
  return m;
}

// Removes C0 and C1 control characters and DEL from UTF-8 text.
std::string without_control_characters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7f) continue;
    if (byte == 0xc2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9f) {
        ++i;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string latin1_to_utf8(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out.push_back(c);
    } else {
      out.push_back(static_cast<char>(0xc0 | (byte >> 6)));
      out.push_back(static_cast<char>(0x80 | (byte & 0x3f)));
    }
  }
  return out;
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

struct Atoms {
  Atom xdnd_aware, xdnd_enter, xdnd_position, xdnd_status, xdnd_leave, xdnd_drop, xdnd_finished,
      xdnd_selection, xdnd_type_list, xdnd_action_copy, uri_list, drop_property, incr;
};

struct DragState {
  Window source = 0;
  long version = 0;
  bool offers_uri_list = false;
  bool awaiting_data = false;
  int x = 0, y = 0;  // last position in window pixels
  void reset() { *this = DragState{}; }
};

struct SavedContext {
  Display* display = nullptr;
  GLXDrawable draw = 0;
  GLXDrawable read = 0;
  GLXContext context = nullptr;
};

using CreateContextAttribs = GLXContext (*)(Display*, GLXFBConfig, GLXContext, Bool, const int*);
using SwapIntervalExt = void (*)(Display*, GLXDrawable, int);
using SwapIntervalMesa = int (*)(unsigned int);
using GetSwapIntervalMesa = int (*)();

enum class SwapControl { none, ext, mesa };

}  // namespace

struct EditorWindow::Impl {
  Display* display = nullptr;
  Window window = 0;
  Window parent = 0;
  Window root = 0;
  int screen = 0;
  Colormap colormap = 0;
  GLXFBConfig fbconfig = nullptr;
  GLXContext context = nullptr;
  SwapControl swap_control = SwapControl::none;
  XIM im = nullptr;
  XIC ic = nullptr;
  std::array<Cursor, cursor_kind_count> cursors{};
  std::optional<CursorKind> cursor;
  Atoms atoms{};

  int width = 1, height = 1;
  double scale = 1.0;
  bool visible = false;
  bool window_gone = false;  // destroyed with its parent
  bool in_frame = false;
  bool in_release = false;
  SavedContext saved;

  std::deque<InputEvent> queue;
  // What the X events say is held now (the toolkit's view is in pump()).
  std::bitset<256> keycodes_down;  // for auto-repeat
  std::array<bool, 3> buttons_held{};
  std::array<bool, key_count> keys_held{};
  int pointer_x = 0, pointer_y = 0;  // last pointer position, pixels
  std::array<bool, 3> toolkit_buttons{};
  std::array<bool, key_count> toolkit_keys{};
  DragState drag;

  ~Impl();
  std::string make_window();
  std::string make_context();
  void open_input_method();
  void close_input_method();
  void make_current_saving();
  void restore_saved();

  void push(InputEvent event);
  float to_points(int pixels) const { return static_cast<float>(pixels / scale); }
  void handle(XEvent& event);
  void handle_key(XKeyEvent& key);
  void handle_button(const XButtonEvent& button);
  bool any_button_held() const { return buttons_held[0] || buttons_held[1] || buttons_held[2]; }
  void release_everything_held(bool buttons, bool keys);
  void handle_client_message(const XClientMessageEvent& message);
  void handle_selection(const XSelectionEvent& selection);
  void send_to_source(Atom type, long l1, long l2, long l3, long l4);
  void finish_drop(bool accepted);
};

EditorWindow::Impl::~Impl() {
  if (!display) return;
  {
    XErrorTrap trap(display);
    if (window && !window_gone) {
      Window focus = 0;
      int revert = 0;
      XGetInputFocus(display, &focus, &revert);
      if (focus == window) XSetInputFocus(display, parent, RevertToParent, CurrentTime);
    }
    if (context) {
      if (glXGetCurrentContext() == context) glXMakeCurrent(display, None, nullptr);
      glXDestroyContext(display, context);
    }
    close_input_method();
    for (Cursor& c : cursors) {
      if (c) XFreeCursor(display, c);
      c = 0;
    }
    if (window && !window_gone) XDestroyWindow(display, window);
    if (colormap) XFreeColormap(display, colormap);
  }
  XCloseDisplay(display);
}

std::string EditorWindow::Impl::make_window() {
  int glx_error_base = 0, glx_event_base = 0;
  if (!glXQueryExtension(display, &glx_error_base, &glx_event_base)) {
    return "surface: the X server has no GLX extension";
  }
  int glx_major = 0, glx_minor = 0;
  if (!glXQueryVersion(display, &glx_major, &glx_minor) ||
      glx_major * 100 + glx_minor < 103) {
    return "surface: GLX 1.3 or later is needed";
  }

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

  const int wanted[] = {GLX_X_RENDERABLE, True, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE,
                        GLX_RGBA_BIT, GLX_X_VISUAL_TYPE, GLX_TRUE_COLOR, GLX_RED_SIZE, 8,
                        GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_DOUBLEBUFFER, True, None};
  int count = 0;
  GLXFBConfig* configs = glXChooseFBConfig(display, screen, wanted, &count);
  if (!configs || count <= 0) {
    if (configs) XFree(configs);
    return "format: no GLX framebuffer config with 8-bit RGB and double buffering";
  }
  // Prefer the parent's depth: a 32-bit visual would let the compositor see through us.
  XVisualInfo* visual = nullptr;
  for (int i = 0; i < count && !visual; ++i) {
    XVisualInfo* candidate = glXGetVisualFromFBConfig(display, configs[i]);
    if (candidate && candidate->depth == parent_attributes.depth) {
      visual = candidate;
      fbconfig = configs[i];
    } else if (candidate) {
      XFree(candidate);
    }
  }
  for (int i = 0; i < count && !visual; ++i) {
    visual = glXGetVisualFromFBConfig(display, configs[i]);
    if (visual) fbconfig = configs[i];
  }
  XFree(configs);
  if (!visual) return "format: no GLX framebuffer config has an X visual";

  XErrorTrap trap(display);
  colormap = XCreateColormap(display, root, visual->visual, AllocNone);
  XSetWindowAttributes attributes{};
  attributes.colormap = colormap;
  attributes.border_pixel = 0;
  attributes.background_pixmap = None;
  attributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                          PointerMotionMask | EnterWindowMask | LeaveWindowMask | FocusChangeMask |
                          StructureNotifyMask | ExposureMask;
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

  const char* names[] = {"XdndAware",     "XdndEnter",      "XdndPosition",    "XdndStatus",
                         "XdndLeave",     "XdndDrop",       "XdndFinished",    "XdndSelection",
                         "XdndTypeList",  "XdndActionCopy", "text/uri-list",   "BROVANE_DROP",
                         "INCR"};
  Atom values[13] = {};
  XInternAtoms(display, const_cast<char**>(names), 13, False, values);
  atoms = Atoms{values[0], values[1], values[2], values[3], values[4],  values[5], values[6],
                values[7], values[8], values[9], values[10], values[11], values[12]};
  const long version = xdnd_version;
  XChangeProperty(display, window, atoms.xdnd_aware, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&version), 1);
  Bool detectable = False;
  XkbSetDetectableAutoRepeat(display, True, &detectable);
  if (!trap.ok()) return "XCreateWindow failed: " + trap.error_text();
  return {};
}

std::string EditorWindow::Impl::make_context() {
  const char* extensions = glXQueryExtensionsString(display, screen);
  if (!has_extension(extensions, "GLX_ARB_create_context") ||
      !has_extension(extensions, "GLX_ARB_create_context_profile")) {
    return "device: OpenGL 3.3 core needs GLX_ARB_create_context_profile";
  }
  auto create = reinterpret_cast<CreateContextAttribs>(
      glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
  if (!create) return "device: glXCreateContextAttribsARB is missing";
  const int attributes[] = {GLX_CONTEXT_MAJOR_VERSION_ARB, 3, GLX_CONTEXT_MINOR_VERSION_ARB, 3,
                            GLX_CONTEXT_PROFILE_MASK_ARB, GLX_CONTEXT_CORE_PROFILE_BIT_ARB, None};
  {
    XErrorTrap trap(display);
    context = create(display, fbconfig, nullptr, True, attributes);
    if (!trap.ok() || !context) {
      const std::string why = trap.error_text();
      if (context) glXDestroyContext(display, context);
      context = nullptr;
      return "device: no OpenGL 3.3 core context" + (why.empty() ? std::string() : ": " + why);
    }
  }

  // Swap interval 0, so that a swap never waits for the display.
  if (has_extension(extensions, "GLX_EXT_swap_control")) {
    swap_control = SwapControl::ext;
  } else if (has_extension(extensions, "GLX_MESA_swap_control")) {
    swap_control = SwapControl::mesa;
  }
  XErrorTrap trap(display);
  make_current_saving();
  if (glXGetCurrentContext() != context) {
    restore_saved();
    return "surface: glXMakeCurrent failed";
  }
  if (swap_control == SwapControl::ext) {
    if (auto set = reinterpret_cast<SwapIntervalExt>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalEXT")))) {
      set(display, window, 0);
    }
  } else if (swap_control == SwapControl::mesa) {
    if (auto set = reinterpret_cast<SwapIntervalMesa>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalMESA")))) {
      set(0);
    }
  }
  restore_saved();
  if (!trap.ok()) return "surface: " + trap.error_text();
  return {};
}

void EditorWindow::Impl::make_current_saving() {
  saved.display = glXGetCurrentDisplay();
  saved.draw = glXGetCurrentDrawable();
  saved.read = glXGetCurrentReadDrawable();
  saved.context = glXGetCurrentContext();
  glXMakeCurrent(display, window, context);
}

void EditorWindow::Impl::restore_saved() {
  if (saved.context && saved.display) {
    glXMakeContextCurrent(saved.display, saved.draw, saved.read, saved.context);
  } else {
    glXMakeCurrent(display, None, nullptr);
  }
  saved = SavedContext{};
}

void EditorWindow::Impl::open_input_method() {
  // Honour XMODIFIERS unless the process chose its modifiers already; the process's
  // choice is put back afterwards.
  const char* current = XSetLocaleModifiers(nullptr);
  const std::string before = current ? current : "";
  if (before.empty()) XSetLocaleModifiers("");
  im = XOpenIM(display, nullptr, nullptr, nullptr);
  if (!im) {
    // An input method server named in XMODIFIERS may be gone: use the built-in one.
    XSetLocaleModifiers("@im=none");
    im = XOpenIM(display, nullptr, nullptr, nullptr);
  }
  XSetLocaleModifiers(before.c_str());
  if (!im) return;
  XIMCallback on_destroy{};
  on_destroy.client_data = reinterpret_cast<XPointer>(this);
  on_destroy.callback = [](XIM, XPointer data, XPointer) {
    auto* self = reinterpret_cast<Impl*>(data);
    self->im = nullptr;
    self->ic = nullptr;
  };
  XSetIMValues(im, XNDestroyCallback, &on_destroy, nullptr);
  ic = XCreateIC(im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, window,
                 XNFocusWindow, window, nullptr);
  if (!ic) {
    XCloseIM(im);
    im = nullptr;
    return;
  }
  long filter_mask = 0;
  if (!XGetICValues(ic, XNFilterEvents, &filter_mask, nullptr) && filter_mask) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    XSelectInput(display, window, attributes.your_event_mask | filter_mask);
  }
}

void EditorWindow::Impl::close_input_method() {
  if (ic) XDestroyIC(ic);
  ic = nullptr;
  if (im) XCloseIM(im);
  im = nullptr;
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
      if (ic) {
        if (event.type == FocusIn) {
          XSetICFocus(ic);
        } else {
          XUnsetICFocus(ic);
        }
      }
      // Key releases after the focus has gone go elsewhere: no key stays held.
      if (event.type == FocusOut) release_everything_held(false, true);
      push(input::Focus{event.type == FocusIn});
      break;
    case ConfigureNotify:
      if (event.xconfigure.window == window) {
        width = clamp_pixels(event.xconfigure.width);
        height = clamp_pixels(event.xconfigure.height);
      }
      break;
    case DestroyNotify:
      if (event.xdestroywindow.window == window) window_gone = true;
      break;
    case MappingNotify:
      if (event.xmapping.request != MappingPointer) XRefreshKeyboardMapping(&event.xmapping);
      break;
    case ClientMessage: handle_client_message(event.xclient); break;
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
  if (ic) {
    std::string buffer(64, '\0');
    Status status = 0;
    KeySym ignored = NoSymbol;
    int length = Xutf8LookupString(ic, &key, buffer.data(), static_cast<int>(buffer.size()),
                                   &ignored, &status);
    if (status == XBufferOverflow) {
      buffer.resize(static_cast<std::size_t>(length) + 1);
      length = Xutf8LookupString(ic, &key, buffer.data(), static_cast<int>(buffer.size()),
                                 &ignored, &status);
    }
    if ((status == XLookupChars || status == XLookupBoth) && length > 0) {
      text.assign(buffer.data(), static_cast<std::size_t>(length));
    }
  } else if (latin1_length > 0) {
    text = latin1_to_utf8(std::string_view(latin1, static_cast<std::size_t>(latin1_length)));
  }
  text = without_control_characters(text);
  if (!text.empty()) push(input::Text{std::move(text)});
}

void EditorWindow::Impl::send_to_source(Atom type, long l1, long l2, long l3, long l4) {
  if (!drag.source) return;
  XEvent reply{};
  reply.xclient.type = ClientMessage;
  reply.xclient.display = display;
  reply.xclient.window = drag.source;
  reply.xclient.message_type = type;
  reply.xclient.format = 32;
  reply.xclient.data.l[0] = static_cast<long>(window);
  reply.xclient.data.l[1] = l1;
  reply.xclient.data.l[2] = l2;
  reply.xclient.data.l[3] = l3;
  reply.xclient.data.l[4] = l4;
  XErrorTrap trap(display);  // the source may have quit
  XSendEvent(display, drag.source, False, NoEventMask, &reply);
}

void EditorWindow::Impl::finish_drop(bool accepted) {
  send_to_source(atoms.xdnd_finished, accepted ? 1 : 0,
                 accepted ? static_cast<long>(atoms.xdnd_action_copy) : 0, 0, 0);
  drag.reset();
}

void EditorWindow::Impl::handle_client_message(const XClientMessageEvent& message) {
  if (message.format != 32) return;
  const Window source = static_cast<Window>(message.data.l[0]);
  if (message.message_type == atoms.xdnd_enter) {
    drag.reset();
    drag.version = (message.data.l[1] >> 24) & 0xff;
    if (drag.version < 3) return;
    drag.source = source;
    std::vector<Atom> types;
    if (message.data.l[1] & 1) {
      XErrorTrap trap(display);
      Atom type = None;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(display, source, atoms.xdnd_type_list, 0, 1024, False, XA_ATOM,
                             &type, &format, &count, &after, &data) == Success &&
          data && format == 32) {
        const auto* list = reinterpret_cast<const long*>(data);
        for (unsigned long i = 0; i < count; ++i) types.push_back(static_cast<Atom>(list[i]));
      }
      if (data) XFree(data);
    } else {
      for (int i = 2; i <= 4; ++i) {
        if (message.data.l[i]) types.push_back(static_cast<Atom>(message.data.l[i]));
      }
    }
    for (const Atom type : types) {
      if (type == atoms.uri_list) drag.offers_uri_list = true;
    }
  } else if (message.message_type == atoms.xdnd_position) {
    if (!drag.source || source != drag.source) return;
    const int root_x = static_cast<int>((message.data.l[2] >> 16) & 0xffff);
    const int root_y = static_cast<int>(message.data.l[2] & 0xffff);
    {
      XErrorTrap trap(display);
      Window child = 0;
      int x = 0, y = 0;
      if (XTranslateCoordinates(display, root, window, root_x, root_y, &x, &y, &child)) {
        drag.x = x;
        drag.y = y;
      }
    }
    const bool accept = drag.offers_uri_list && !drag.awaiting_data;
    // Bit 1: keep sending positions; the rectangle is empty.
    send_to_source(atoms.xdnd_status, (accept ? 1 : 0) | 2, 0, 0,
                   accept ? static_cast<long>(atoms.xdnd_action_copy) : 0);
  } else if (message.message_type == atoms.xdnd_leave) {
    if (source == drag.source) drag.reset();
  } else if (message.message_type == atoms.xdnd_drop) {
    if (!drag.source || source != drag.source || drag.awaiting_data) return;
    if (!drag.offers_uri_list) {
      finish_drop(false);
      return;
    }
    const Time time = message.data.l[2] ? static_cast<Time>(message.data.l[2]) : CurrentTime;
    XErrorTrap trap(display);
    XDeleteProperty(display, window, atoms.drop_property);
    XConvertSelection(display, atoms.xdnd_selection, atoms.uri_list, atoms.drop_property, window,
                      time);
    drag.awaiting_data = trap.ok();
    if (!drag.awaiting_data) finish_drop(false);
  }
}

void EditorWindow::Impl::handle_selection(const XSelectionEvent& selection) {
  if (!drag.awaiting_data || selection.selection != atoms.xdnd_selection) return;
  if (selection.property == None) {
    finish_drop(false);
    return;
  }
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<std::string> paths;
  {
    XErrorTrap trap(display);
    const int got = XGetWindowProperty(display, window, selection.property, 0, max_drop_bytes / 4,
                                       True, AnyPropertyType, &type, &format, &count, &after,
                                       &data);
    if (got == Success && data && format == 8 && type != atoms.incr && after == 0) {
      paths = local_paths_from_uri_list(
          std::string_view(reinterpret_cast<const char*>(data), count));
    }
    if (data) XFree(data);
    if (after != 0) XDeleteProperty(display, window, selection.property);
  }
  if (!paths.empty()) {
    push(input::PointerMoved{to_points(drag.x), to_points(drag.y)});
    push(input::FilesDropped{std::move(paths)});
    finish_drop(true);
  } else {
    finish_drop(false);
  }
}

// --- EditorWindow ---------------------------------------------------------------------

EditorWindow::EditorWindow(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
EditorWindow::~EditorWindow() = default;

std::variant<std::unique_ptr<EditorWindow>, std::string> EditorWindow::create(
    const EditorWindowOptions& options) {
  if (options.parent == 0) return std::string("XCreateWindow failed: no parent window");
  auto impl = std::make_unique<Impl>();
  impl->parent = options.parent;
  impl->width = clamp_pixels(options.width);
  impl->height = clamp_pixels(options.height);
  impl->scale = options.scale > 0 && std::isfinite(options.scale) ? options.scale : 1.0;
  impl->display = XOpenDisplay(options.display.empty() ? nullptr : options.display.c_str());
  if (!impl->display) {
    const char* name = options.display.empty() ? XDisplayName(nullptr) : options.display.c_str();
    return "XOpenDisplay failed: cannot open display \"" + std::string(name ? name : "") + "\"";
  }
  std::string error = impl->make_window();
  if (error.empty()) error = impl->make_context();
  if (!error.empty()) return error;  // the Impl frees what was made
  impl->open_input_method();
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
  w.make_current_saving();
  if (glXGetCurrentContext() != w.context || !trap.ok()) {
    w.restore_saved();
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
  w.restore_saved();
  w.in_frame = false;
}

void EditorWindow::begin_release() {
  Impl& w = *impl_;
  if (w.in_frame || w.in_release) return;
  XErrorTrap trap(w.display);
  if (w.window_gone) {
    w.saved = SavedContext{glXGetCurrentDisplay(), glXGetCurrentDrawable(), glXGetCurrentReadDrawable(),
                           glXGetCurrentContext()};
  } else {
    w.make_current_saving();
  }
  if (w.window_gone || glXGetCurrentContext() != w.context || !trap.ok()) {
    glXMakeCurrent(w.display, None, nullptr);
  }
  w.in_release = true;
}

void EditorWindow::end_release() {
  Impl& w = *impl_;
  if (!w.in_release) return;
  XErrorTrap trap(w.display);
  w.restore_saved();
  w.in_release = false;
}

const char* EditorWindow::glsl_version() { return "#version 330 core"; }

int EditorWindow::swap_interval() {
  Impl& w = *impl_;
  if (w.window_gone) return -1;
  if (w.swap_control == SwapControl::ext) {
    unsigned int value = 0;
    XErrorTrap trap(w.display);
    glXQueryDrawable(w.display, w.window, GLX_SWAP_INTERVAL_EXT, &value);
    return trap.ok() ? static_cast<int>(value) : -1;
  }
  if (w.swap_control == SwapControl::mesa) {
    auto get = reinterpret_cast<GetSwapIntervalMesa>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXGetSwapIntervalMESA")));
    if (!get || !begin_frame()) return -1;
    const int value = get();
    w.restore_saved();
    w.in_frame = false;
    return value;
  }
  return -1;
}

}  // namespace brovane::platform
