/*
 * Plays the source's side of an XDND drag. The constructor takes the drag selection; a test then
 * calls enter, position and finally drop or leave, with process() in between to read replies and
 * serve the data. process() does not wait: it returns once the queue is empty, so a test repeats
 * it until status, finished or data_requests shows what it expects.
 */
#pragma once
// A test drag source that speaks XDND from the test host's connection: it offers its
// types, moves over a target, drops, answers the data request with its text and keeps
// the target's status and finished replies.
// After gtest (through the host header): Xlib's macros clash with it.
#include "tests/support/x_test_host.hpp"
#include <X11/Xatom.h>

#include <optional>
#include <string>
#include <vector>

namespace brovane::testing {

class DragSource {
 public:
  DragSource(Display* display, std::vector<std::string> types, std::string data, long version)
      : display_(display), types_(std::move(types)), data_(std::move(data)), version_(version) {
    source_ = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    selection_ = atom("XdndSelection");
    // A target fetches the data from the selection's owner, so ownership has to be in place before
    // a drop.
    XSetSelectionOwner(display, selection_, source_, CurrentTime);
    // An XdndEnter message has room for three types; a longer list goes in a property on the
    // source window.
    if (types_.size() > 3) {
      // Xlib takes format 32 data as an array of long, even where long has 64 bits.
      std::vector<long> list;
      for (const auto& t : types_) list.push_back(static_cast<long>(atom(t.c_str())));
      XChangeProperty(display, source_, atom("XdndTypeList"), XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(list.data()), static_cast<int>(list.size()));
    }
    XSync(display, False);
  }
  ~DragSource() { XDestroyWindow(display_, source_); }

  void enter(Window target) {
    // The protocol version sits in the top byte and bit 0 announces the type list: version 5 with
    // four types gives 0x05000001.
    long l[5] = {static_cast<long>(source_), (version_ << 24) | (types_.size() > 3 ? 1 : 0), 0,
                 0, 0};
    for (std::size_t i = 0; i < types_.size() && i < 3; ++i) {
      l[2 + i] = static_cast<long>(atom(types_[i].c_str()));
    }
    send(target, "XdndEnter", l);
  }
  void position(Window target, int root_x, int root_y) {
    // Root coordinates share one value, x in the high 16 bits: (300, 200) gives 0x012C00C8. Both
    // must lie within 0 to 65535.
    long l[5] = {static_cast<long>(source_), 0, (root_x << 16) | root_y, CurrentTime,
                 static_cast<long>(atom("XdndActionCopy"))};
    send(target, "XdndPosition", l);
  }
  void leave(Window target) {
    long l[5] = {static_cast<long>(source_), 0, 0, 0, 0};
    send(target, "XdndLeave", l);
  }
  void drop(Window target) {
    long l[5] = {static_cast<long>(source_), 0, CurrentTime, 0, 0};
    send(target, "XdndDrop", l);
  }

  // Answers data requests and collects the target's replies.
  void process() {
    // Takes every queued event on the connection and drops those not meant for the source window.
    while (XPending(display_) > 0) {
      XEvent e;
      XNextEvent(display_, &e);
      if (e.type == SelectionRequest && e.xselectionrequest.owner == source_) {
        const XSelectionRequestEvent& r = e.xselectionrequest;
        XEvent reply{};
        // The property starts as None, which tells the requestor it was refused. Only a request
        // for text/uri-list changes that, whatever types were offered.
        reply.xselection = XSelectionEvent{SelectionNotify, 0, True, display_, r.requestor,
                                           r.selection, r.target, None, r.time};
        if (r.target == atom("text/uri-list")) {
          XChangeProperty(display_, r.requestor, r.property, r.target, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(data_.data()),
                          static_cast<int>(data_.size()));
          reply.xselection.property = r.property;
          ++data_requests;
        }
        XSendEvent(display_, r.requestor, False, 0, &reply);
        XFlush(display_);
      } else if (e.type == ClientMessage && e.xclient.window == source_) {
        // Only the latest reply of each kind is kept.
        if (e.xclient.message_type == atom("XdndStatus")) status = e.xclient;
        if (e.xclient.message_type == atom("XdndFinished")) finished = e.xclient;
      }
    }
  }

  Atom atom(const char* name) { return XInternAtom(display_, name, False); }

  std::optional<XClientMessageEvent> status, finished;
  int data_requests = 0;

 private:
  void send(Window target, const char* type, const long (&l)[5]) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.display = display_;
    e.xclient.window = target;
    e.xclient.message_type = atom(type);
    // Format 32 makes the server treat the data as five longs.
    e.xclient.format = 32;
    for (int i = 0; i < 5; ++i) e.xclient.data.l[i] = l[i];
    XSendEvent(display_, target, False, NoEventMask, &e);
    XFlush(display_);
  }

  // Borrowed from the caller, so it must stay open until the destructor has destroyed the window.
  Display* display_;
  Window source_ = 0;
  Atom selection_ = 0;
  std::vector<std::string> types_;
  std::string data_;
  long version_;
};

}  // namespace brovane::testing
