/*
 * Sets up an OpenGL 3.3 core context through GLX and switches between it and the caller's.
 * choose_config() must come before create(), which builds the context from the framebuffer config
 * stored there, and the window has to use the visual it returned. After that,
 * make_current_saving() or save_current() fills a single saved slot and restore_saved() empties
 * it, so each save needs its restore before the next save.
 */
#include "platform/window/glx_context.hpp"

// glext for the core-profile query constants.
#include <GL/glxext.h>

#include <string_view>

#include "platform/window/x_error_trap.hpp"

namespace brovane::platform {
namespace {

using CreateContextAttribs = GLXContext (*)(Display*, GLXFBConfig, GLXContext, Bool, const int*);
using SwapIntervalExt = void (*)(Display*, GLXDrawable, int);
using SwapIntervalMesa = int (*)(unsigned int);

// Compares whole names between spaces, because a plain substring search would find
// GLX_EXT_swap_control inside GLX_EXT_swap_control_tear. A null list has no extensions.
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

}  // namespace

std::string GlxContext::check_server(Display* display) {
  int glx_error_base = 0, glx_event_base = 0;
  if (!glXQueryExtension(display, &glx_error_base, &glx_event_base)) {
    return "surface: the X server has no GLX extension";
  }
  int glx_major = 0, glx_minor = 0;
  // Version 1.2 gives 102 and is refused; 1.3 gives 103 and passes.
  if (!glXQueryVersion(display, &glx_major, &glx_minor) ||
      glx_major * 100 + glx_minor < 103) {
    return "surface: GLX 1.3 or later is needed";
  }
  return {};
}

std::string GlxContext::choose_config(Display* display, int screen, int depth,
                                      XVisualInfo*& visual) {
  display_ = display;
  visual = nullptr;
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
  for (int i = 0; i < count && !visual; ++i) {
    // Each visual is a separate allocation: the one that matches goes to the caller, the others
    // are freed here.
    XVisualInfo* candidate = glXGetVisualFromFBConfig(display, configs[i]);
    if (candidate && candidate->depth == depth) {
      visual = candidate;
      fbconfig_ = configs[i];
    } else if (candidate) {
      XFree(candidate);
    }
  }
  // No visual had the wanted depth, so the first config with any visual is taken. If the parent
  // has 24 bits and only 32-bit visuals exist, a 32-bit one is used.
  for (int i = 0; i < count && !visual; ++i) {
    visual = glXGetVisualFromFBConfig(display, configs[i]);
    if (visual) fbconfig_ = configs[i];
  }
  // Frees only the array; the config handle copied to fbconfig_ stays usable for create().
  XFree(configs);
  if (!visual) return "format: no GLX framebuffer config has an X visual";
  return {};
}

std::string GlxContext::create(Display* display, int screen, Window window) {
  display_ = display;
  const char* extensions = glXQueryExtensionsString(display, screen);
  // Checked before the lookup below, since glXGetProcAddressARB may return a pointer even for a
  // function the driver does not support.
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
    // The null share context keeps our GL objects apart from the host's. A refused version or
    // profile can arrive as an X error as well as a null result, so both are checked.
    context_ = create(display, fbconfig_, nullptr, True, attributes);
    if (!trap.ok() || !context_) {
      const std::string why = trap.error_text();
      if (context_) glXDestroyContext(display, context_);
      context_ = nullptr;
      return "device: no OpenGL 3.3 core context" + (why.empty() ? std::string() : ": " + why);
    }
  }

  // Swap interval 0, so that a swap never waits for the display.
  if (has_extension(extensions, "GLX_EXT_swap_control")) {
    swap_control_ = SwapControl::ext;
  } else if (has_extension(extensions, "GLX_MESA_swap_control")) {
    swap_control_ = SwapControl::mesa;
  }
  XErrorTrap trap(display);
  // The MESA call sets the interval of the current context, so ours has to be current here; the
  // EXT call names the window itself.
  make_current_saving(window);
  if (!is_current()) {
    restore_saved();
    return "surface: glXMakeCurrent failed";
  }
  if (swap_control_ == SwapControl::ext) {
    if (auto set = reinterpret_cast<SwapIntervalExt>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalEXT")))) {
      set(display, window, 0);
    }
  } else if (swap_control_ == SwapControl::mesa) {
    if (auto set = reinterpret_cast<SwapIntervalMesa>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalMESA")))) {
      set(0);
    }
  }
  restore_saved();
  // Read after the restore, so an X error from any step since the trap was set fails the set-up.
  // The context stays in context_ until destroy() frees it.
  if (!trap.ok()) return "surface: " + trap.error_text();
  return {};
}

void GlxContext::destroy() {
  if (!context_) return;
  // GLX puts off destroying a context while it is current, so it is released first.
  if (glXGetCurrentContext() == context_) glXMakeCurrent(display_, None, nullptr);
  glXDestroyContext(display_, context_);
  context_ = nullptr;
}

void GlxContext::make_current_saving(Window window) {
  save_current();
  // The result is not passed on; callers find out through is_current().
  glXMakeCurrent(display_, window, context_);
}

void GlxContext::save_current() {
  saved_.display = glXGetCurrentDisplay();
  saved_.draw = glXGetCurrentDrawable();
  saved_.read = glXGetCurrentReadDrawable();
  saved_.context = glXGetCurrentContext();
}

void GlxContext::restore_saved() {
  if (saved_.context && saved_.display) {
    // Uses the saved display, since the caller's context may belong to another connection, and
    // restores the draw and read drawables separately because they can differ.
    glXMakeContextCurrent(saved_.display, saved_.draw, saved_.read, saved_.context);
  } else {
    glXMakeCurrent(display_, None, nullptr);
  }
  // With the slot empty, another restore without a new save would leave no context current.
  saved_ = SavedGlxContext{};
}

// Leaves the saved slot alone, so restore_saved() still works afterwards.
void GlxContext::release_current() { glXMakeCurrent(display_, None, nullptr); }

}  // namespace brovane::platform
