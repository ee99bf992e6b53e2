#pragma once
// Catches the X errors of one connection for the lifetime of a scope, around requests
// that may fail (a host window that is gone, a drag source that quit). The process's
// error handler (the host's) is saved at the start and put back at the end; errors of
// other connections that arrive meanwhile are passed on to it.
#include <X11/Xlib.h>

#include <string>

namespace brovane::platform {

class XErrorTrap {
 public:
  explicit XErrorTrap(Display* display);
  // Waits for the server's answers (XSync) before the host's handler is put back.
  ~XErrorTrap();
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;

  // Waits for the answers to everything sent so far; true when no error came.
  bool ok();
  // The first error caught, as Xlib names it ("BadWindow (invalid Window parameter)");
  // empty when none came.
  std::string error_text() const;
  int error_code() const { return error_code_; }

 private:
  static int handle(Display* display, XErrorEvent* event);

  Display* display_;
  XErrorHandler previous_;
  XErrorTrap* outer_;
  int error_code_ = 0;
};

}  // namespace brovane::platform
