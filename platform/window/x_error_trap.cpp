#include "platform/window/x_error_trap.hpp"

namespace brovane::platform {
namespace {

// The innermost open trap. Xlib's error handler is process-wide; traps are opened and
// closed on the editor's thread only.
XErrorTrap* g_innermost = nullptr;

}  // namespace

XErrorTrap::XErrorTrap(Display* display)
    : display_(display), previous_(XSetErrorHandler(&XErrorTrap::handle)), outer_(g_innermost) {
  g_innermost = this;
}

XErrorTrap::~XErrorTrap() {
  XSync(display_, False);
  g_innermost = outer_;
  XSetErrorHandler(previous_);
}

bool XErrorTrap::ok() {
  XSync(display_, False);
  return error_code_ == 0;
}

std::string XErrorTrap::error_text() const {
  if (error_code_ == 0) return {};
  char text[256] = {};
  XGetErrorText(display_, error_code_, text, sizeof text);
  return text;
}

int XErrorTrap::handle(Display* display, XErrorEvent* event) {
  XErrorTrap* outermost = nullptr;
  for (XErrorTrap* trap = g_innermost; trap; trap = trap->outer_) {
    if (trap->display_ == display) {
      if (trap->error_code_ == 0) trap->error_code_ = event->error_code;
      return 0;
    }
    outermost = trap;
  }
  // Not ours: the handler that was installed before the first trap decides.
  if (outermost && outermost->previous_) return outermost->previous_(display, event);
  return 0;
}

}  // namespace brovane::platform
