// Files dropped on the window through XDND, with a test drag source that speaks the
// protocol from the host's connection.
#include "x_test_host.hpp"
#include "event_print.hpp"
// After gtest (through the host header): Xlib's macros clash with it.
#include <X11/Xatom.h>

#include <optional>
#include <string>

namespace brovane::testing {
namespace {

using platform::InputEvent;
namespace input = platform::input;

class DragSource {
 public:
  DragSource(Display* display, std::vector<std::string> types, std::string data, long version)
      : display_(display), types_(std::move(types)), data_(std::move(data)), version_(version) {
    source_ = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    selection_ = atom("XdndSelection");
    XSetSelectionOwner(display, selection_, source_, CurrentTime);
    if (types_.size() > 3) {
      std::vector<long> list;
      for (const auto& t : types_) list.push_back(static_cast<long>(atom(t.c_str())));
      XChangeProperty(display, source_, atom("XdndTypeList"), XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(list.data()), static_cast<int>(list.size()));
    }
    XSync(display, False);
  }
  ~DragSource() { XDestroyWindow(display_, source_); }

  void enter(Window target) {
    long l[5] = {static_cast<long>(source_), (version_ << 24) | (types_.size() > 3 ? 1 : 0), 0,
                 0, 0};
    for (std::size_t i = 0; i < types_.size() && i < 3; ++i) {
      l[2 + i] = static_cast<long>(atom(types_[i].c_str()));
    }
    send(target, "XdndEnter", l);
  }
  void position(Window target, int root_x, int root_y) {
    long l[5] = {static_cast<long>(source_), 0, (root_x << 16) | root_y, CurrentTime,
                 static_cast<long>(atom("XdndActionCopy"))};
    send(target, "XdndPosition", l);
  }
  void drop(Window target) {
    long l[5] = {static_cast<long>(source_), 0, CurrentTime, 0, 0};
    send(target, "XdndDrop", l);
  }

  // Answers data requests and collects the target's replies.
  void process() {
    while (XPending(display_) > 0) {
      XEvent e;
      XNextEvent(display_, &e);
      if (e.type == SelectionRequest && e.xselectionrequest.owner == source_) {
        const XSelectionRequestEvent& r = e.xselectionrequest;
        XEvent reply{};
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
    e.xclient.format = 32;
    for (int i = 0; i < 5; ++i) e.xclient.data.l[i] = l[i];
    XSendEvent(display_, target, False, NoEventMask, &e);
    XFlush(display_);
  }

  Display* display_;
  Window source_ = 0;
  Atom selection_ = 0;
  std::vector<std::string> types_;
  std::string data_;
  long version_;
};

TEST(EditorWindowDrop, OnlyLocalFileUrisAreAcceptedAndDelivered) {
  const std::string local_and_remote =
      "file:///tmp/a%20b.wav\r\n"
      "file://localhost/tmp/c.wav\r\n"
      "http://example.com/d.wav\r\n"
      "file://elsewhere/tmp/e.wav\r\n";
  struct Case {
    const char* name;
    std::vector<std::string> types;
    std::string data;
    double scale;
    bool status_accepts;
    bool finished_accepts;
    std::vector<InputEvent> events;
  };
  const std::vector<std::string> uri_types = {"text/uri-list", "text/plain"};
  const Case cases[] = {
      {"local files among refused ones", uri_types, local_and_remote, 1.0, true, true,
       {input::PointerMoved{50, 40}, input::FilesDropped{{"/tmp/a b.wav", "/tmp/c.wav"}}}},
      {"drop point in points at scale 2", uri_types, "file:///x.wav\r\n", 2.0, true, true,
       {input::PointerMoved{25, 20}, input::FilesDropped{{"/x.wav"}}}},
      {"uri list named in the type list property",
       {"text/plain", "UTF8_STRING", "STRING", "text/uri-list"}, "file:///y.wav\r\n", 1.0, true,
       true, {input::PointerMoved{50, 40}, input::FilesDropped{{"/y.wav"}}}},
      {"no uri list offered", {"text/plain", "UTF8_STRING"}, "file:///z.wav\r\n", 1.0, false,
       false, {}},
      {"nothing local in the list", uri_types,
       "http://example.com/a.wav\r\nfile://elsewhere/b.wav\r\n", 1.0, true, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XTestHost host;
    ASSERT_TRUE(host.ok());
    auto window = host.make_window(200, 100, c.scale);
    ASSERT_TRUE(window);
    DragSource source(host.display(), c.types, c.data, 5);
    std::vector<InputEvent> events;
    auto step = [&] {
      window->pump(events);
      source.process();
    };

    source.enter(window->xid());
    source.position(window->xid(), host.parent_x() + 50, host.parent_y() + 40);
    ASSERT_TRUE(wait_until([&] { return source.status.has_value(); }, step));
    EXPECT_EQ(static_cast<Window>(source.status->data.l[0]), window->xid());
    EXPECT_EQ((source.status->data.l[1] & 1) != 0, c.status_accepts);
    EXPECT_EQ(static_cast<Atom>(source.status->data.l[4]),
              c.status_accepts ? source.atom("XdndActionCopy") : None);

    source.drop(window->xid());
    ASSERT_TRUE(wait_until([&] { return source.finished.has_value(); }, step));
    EXPECT_EQ(source.finished->data.l[1] & 1, c.finished_accepts ? 1 : 0);
    EXPECT_EQ(static_cast<Atom>(source.finished->data.l[2]),
              c.finished_accepts ? source.atom("XdndActionCopy") : None);
    EXPECT_EQ(source.data_requests, c.status_accepts ? 1 : 0);
    step();
    std::erase_if(events, [](const InputEvent& e) {
      return std::holds_alternative<input::PointerGone>(e);
    });
    EXPECT_EQ(events, c.events);
  }
}

TEST(EditorWindowDrop, SourcesBeforeVersionThreeAreIgnored) {
  XTestHost host;
  ASSERT_TRUE(host.ok());
  auto window = host.make_window();
  ASSERT_TRUE(window);
  DragSource source(host.display(), {"text/uri-list"}, "file:///a.wav\r\n", 2);
  std::vector<InputEvent> events;
  source.enter(window->xid());
  source.position(window->xid(), host.parent_x() + 5, host.parent_y() + 5);
  source.drop(window->xid());
  XSync(host.display(), False);
  window->sync();
  window->pump(events);
  XSync(host.display(), False);
  source.process();
  EXPECT_FALSE(source.status.has_value());
  EXPECT_FALSE(source.finished.has_value());
  EXPECT_EQ(source.data_requests, 0);
  EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace brovane::testing
