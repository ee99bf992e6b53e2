/*
 * Brackets GL work on the window's context so that the caller's context is current again
 * afterwards. The frame and setup pairs share in_frame, and the release pair uses in_release.
 * GlxContext remembers just one caller context, so the flags keep brackets from nesting and
 * overwriting it.
 */
#include <GL/gl.h>
#include <GL/glx.h>
#include <GL/glxext.h>

#include "platform/window/editor_window_impl.hpp"
#include "platform/window/x_error_trap.hpp"

// A frame of the editor: its GL context current around the drawing, the host's own
// context saved and restored.
namespace brovane::platform {
namespace {

using GetSwapIntervalMesa = int (*)();

}  // namespace

bool EditorWindow::begin_frame() {
  Impl& w = *impl_;
  if (w.in_frame || w.in_release || w.window_gone) return false;
  XErrorTrap trap(w.display);
  w.gl.make_current_saving(w.window);
  // Either sign of failure counts, and in_frame stays false, so a stray end_frame() does nothing.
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
  // Swap while our context is still current, because the swap then flushes its pending drawing
  // first.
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
  // A destroyed window can't be made current, so the caller's context is only remembered here.
  if (w.window_gone) {
    w.gl.save_current();
  } else {
    w.gl.make_current_saving(w.window);
  }
  if (w.window_gone || !w.gl.is_current() || !trap.ok()) w.gl.release_current();
  // Set even when our context could not be made current, since end_release() must still restore
  // the caller's.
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
    // The MESA query reads the current context, so it borrows a frame; called inside a frame it
    // returns -1.
    if (!get || !begin_frame()) return -1;
    const int value = get();
    // Closed by hand, because end_frame() would swap and show an undrawn buffer.
    w.gl.restore_saved();
    w.in_frame = false;
    return value;
  }
  return -1;
}

}  // namespace brovane::platform
