#pragma once
// The editor window's OpenGL 3.3 core context through GLX: the framebuffer config and
// its visual, the context with swap interval 0, and making it current while keeping
// the caller's current context to put back.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// GL/glx.h pulls in GL/gl.h.
#include <GL/glx.h>

#include <string>

namespace brovane::platform {

struct SavedGlxContext {
  Display* display = nullptr;
  GLXDrawable draw = 0;
  GLXDrawable read = 0;
  GLXContext context = nullptr;
};

enum class SwapControl { none, ext, mesa };

class GlxContext {
 public:
  // Empty when the X server offers GLX 1.3 or later, else what is missing.
  static std::string check_server(Display* display);
  // Picks a framebuffer config with 8-bit RGB and double buffering, preferring one
  // whose visual has `depth` bits. Sets `visual` (the
  // caller XFrees it) or returns what failed.
  std::string choose_config(Display* display, int screen, int depth, XVisualInfo*& visual);
  // Makes the context for `window` and sets swap interval 0; the text says what failed.
  std::string create(Display* display, int screen, Window window);
  // Frees the context (made current nowhere first when it is current).
  void destroy();

  GLXContext context() const { return context_; }
  bool is_current() const { return glXGetCurrentContext() == context_; }
  SwapControl swap_control() const { return swap_control_; }

  // Remembers the caller's current context and drawables, then makes ours current on
  // `window`.
  void make_current_saving(Window window);
  // Remembers the caller's current context without changing it.
  void save_current();
  // Puts the remembered context back, or makes none current when there was none.
  void restore_saved();
  void release_current();

 private:
  Display* display_ = nullptr;
  GLXFBConfig fbconfig_ = nullptr;
  GLXContext context_ = nullptr;
  SwapControl swap_control_ = SwapControl::none;
  SavedGlxContext saved_;
};

}  // namespace brovane::platform
