#pragma once
// X input sent to the editor's window from the host's connection: pointer motion,
// buttons, clicks and keys. Include after the editor fixture (Xlib's macros).
#include <X11/Xlib.h>

namespace brovane::testing {

// Sends X input to the editor's window from the host's connection.
class XInput {
 public:
  XInput(Display* display, Window window) : d_(display), w_(window) {}

  void motion(int x, int y, unsigned state = 0) {
    XEvent e{};
    e.xmotion = XMotionEvent{MotionNotify, 0, True, d_, w_, DefaultRootWindow(d_), 0, CurrentTime,
                             x, y, x, y, state, NotifyNormal, True};
    send(e, PointerMotionMask);
  }
  void button(bool press, unsigned button, int x, int y, unsigned state = 0) {
    XEvent e{};
    e.xbutton = XButtonEvent{press ? ButtonPress : ButtonRelease, 0, True, d_, w_, DefaultRootWindow(d_),
                             0, CurrentTime, x, y, x, y, state, button, True};
    send(e, press ? ButtonPressMask : ButtonReleaseMask);
  }
  void click(int x, int y, unsigned state = 0) {
    motion(x, y, state);
    button(true, 1, x, y, state);
    button(false, 1, x, y, state | Button1Mask);
  }
  void key(bool down, KeySym sym, unsigned state = 0) {
    XEvent e{};
    e.xkey = XKeyEvent{down ? KeyPress : KeyRelease, 0, True, d_, w_, DefaultRootWindow(d_), 0, CurrentTime,
                       0, 0, 0, 0, state, XKeysymToKeycode(d_, sym), True};
    send(e, down ? KeyPressMask : KeyReleaseMask);
  }
  void tap(KeySym sym, unsigned state = 0) {
    key(true, sym, state);
    key(false, sym, state);
  }

 private:
  void send(XEvent& e, long mask) {
    XSendEvent(d_, w_, True, mask, &e);
    XFlush(d_);
  }
  Display* d_;
  Window w_;
};

}  // namespace brovane::testing
