#pragma once
// The window's X input method and input context, for the text a key press types
// (Xutf8LookupString). Without one, key text falls back to XLookupString's Latin-1.
#include <X11/Xlib.h>

#include <string>

namespace brovane::platform {

class XInputMethod {
 public:
  XInputMethod() = default;
  XInputMethod(const XInputMethod&) = delete;
  XInputMethod& operator=(const XInputMethod&) = delete;

  // Opens the input method named by XMODIFIERS (else the built-in one) and an input
  // context on `window`; adds the events it filters to the window's event mask.
  // Leaves none open when that fails. The object must not move while open.
  void open(Display* display, Window window);
  void close();
  bool is_open() const { return ic_ != nullptr; }

  void set_focus(bool focused);
  // The UTF-8 text of a key press through the input context; empty when it types none.
  std::string lookup_text(XKeyEvent& key);

 private:
  XIM im_ = nullptr;
  XIC ic_ = nullptr;
};

}  // namespace brovane::platform
