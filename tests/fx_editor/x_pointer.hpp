#pragma once
// X pointer events sent to an editor window from the host's connection. Each send waits
// until the server has taken it, so the editor's next tick can see it.
#include <X11/Xlib.h>

namespace brovane::testing {

class Pointer {
 public:
  Pointer(Display* d, Window w) : d_(d), w_(w) {}
  void motion(int x, int y, unsigned state) {
    XEvent e{};
    e.xmotion = XMotionEvent{MotionNotify, 0, True, d_, w_, DefaultRootWindow(d_), 0, CurrentTime,
                             x, y, x, y, state, NotifyNormal, True};
    send(e, PointerMotionMask);
  }
  void button(bool press, int x, int y) {
    XEvent e{};
    e.xbutton = XButtonEvent{press ? ButtonPress : ButtonRelease, 0, True, d_, w_, DefaultRootWindow(d_), 0,
                             CurrentTime, x, y, x, y, press ? 0u : static_cast<unsigned>(Button1Mask), Button1, True};
    send(e, press ? ButtonPressMask : ButtonReleaseMask);
  }

 private:
  void send(XEvent& e, long mask) {
    XSendEvent(d_, w_, True, mask, &e);
    XSync(d_, False);
  }
  Display* d_;
  Window w_;
};

}  // namespace brovane::testing
