/*
 * Owns one X input method and one input context, and uses them to turn key events into UTF-8 text.
 * Opening sets both handles or neither, and the context handle is what the other calls test:
 * without it, focus changes do nothing and lookups give empty text.
 */
#include "platform/window/x_input_method.hpp"

#include <X11/Xutil.h>

namespace brovane::platform {

void XInputMethod::open(Display* display, Window window) {
  // Honour XMODIFIERS unless the process chose its modifiers already; the process's
  // choice is put back afterwards.
  const char* current = XSetLocaleModifiers(nullptr);
  // Copied because Xlib owns the returned string and the later calls may replace it.
  const std::string before = current ? current : "";
  if (before.empty()) XSetLocaleModifiers("");
  im_ = XOpenIM(display, nullptr, nullptr, nullptr);
  if (!im_) {
    // An input method server named in XMODIFIERS may be gone: use the built-in one.
    XSetLocaleModifiers("@im=none");
    im_ = XOpenIM(display, nullptr, nullptr, nullptr);
  }
  XSetLocaleModifiers(before.c_str());
  if (!im_) return;
  XIMCallback on_destroy{};
  on_destroy.client_data = reinterpret_cast<XPointer>(this);
  // Runs when the input method goes away by itself. Its handles are already invalid then, so they
  // are only cleared, and a later close() does not free them again.
  on_destroy.callback = [](XIM, XPointer data, XPointer) {
    auto* self = reinterpret_cast<XInputMethod*>(data);
    self->im_ = nullptr;
    self->ic_ = nullptr;
  };
  XSetIMValues(im_, XNDestroyCallback, &on_destroy, nullptr);
  ic_ = XCreateIC(im_, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, window,
                  XNFocusWindow, window, nullptr);
  if (!ic_) {
    XCloseIM(im_);
    im_ = nullptr;
    return;
  }
  long filter_mask = 0;
  // XGetICValues returns null on success. XSelectInput replaces this client's whole mask, so the
  // events already selected are merged in.
  if (!XGetICValues(ic_, XNFilterEvents, &filter_mask, nullptr) && filter_mask) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    XSelectInput(display, window, attributes.your_event_mask | filter_mask);
  }
}

void XInputMethod::close() {
  // The context belongs to the input method and must go first.
  if (ic_) XDestroyIC(ic_);
  ic_ = nullptr;
  if (im_) XCloseIM(im_);
  im_ = nullptr;
}

void XInputMethod::set_focus(bool focused) {
  if (!ic_) return;
  if (focused) {
    XSetICFocus(ic_);
  } else {
    XUnsetICFocus(ic_);
  }
}

std::string XInputMethod::lookup_text(XKeyEvent& key) {
  std::string text;
  if (!ic_) return text;
  std::string buffer(64, '\0');
  Status status = 0;
  KeySym ignored = NoSymbol;
  int length = Xutf8LookupString(ic_, &key, buffer.data(), static_cast<int>(buffer.size()),
                                 &ignored, &status);
  // On overflow nothing was written and length is the size needed, so the same event is looked up
  // again in a larger buffer.
  if (status == XBufferOverflow) {
    buffer.resize(static_cast<std::size_t>(length) + 1);
    length = Xutf8LookupString(ic_, &key, buffer.data(), static_cast<int>(buffer.size()),
                               &ignored, &status);
  }
  // Other statuses mean no text, for example a key that gives only a keysym.
  if ((status == XLookupChars || status == XLookupBoth) && length > 0) {
    text.assign(buffer.data(), static_cast<std::size_t>(length));
  }
  return text;
}

}  // namespace brovane::platform
