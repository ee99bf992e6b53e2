// The child window's life in a host window: creation, size, show/hide, failures as
// values, the host's error handler, focus hand-back and freeing everything it made.
#include <X11/Xatom.h>
#include <malloc.h>

#include <string>
#include <vector>

#include "tests/support/process_counts.hpp"
#include "tests/support/x_test_host.hpp"

namespace brovane::testing {
namespace {

using platform::EditorWindow;
using platform::PixelSize;

XWindowAttributes attributes_of(Display* display, Window window) {
  XWindowAttributes a{};
  XGetWindowAttributes(display, window, &a);
  return a;
}

TEST(EditorWindowLife, IsAMappedChildAtTheOriginWithTheGivenSize) {
  XTestHost host;
  ASSERT_TRUE(host.ok());
  auto window = host.make_window(240, 130);
  ASSERT_TRUE(window);

  EXPECT_EQ(host.children(), std::vector<Window>{window->xid()});
  EXPECT_EQ(window->parent_xid(), host.parent());
  const XWindowAttributes a = attributes_of(host.display(), window->xid());
  EXPECT_EQ(a.x, 0);
  EXPECT_EQ(a.y, 0);
  EXPECT_EQ(a.width, 240);
  EXPECT_EQ(a.height, 130);
  EXPECT_EQ(a.border_width, 0);
  EXPECT_EQ(a.map_state, IsViewable);
  EXPECT_NE(a.colormap, static_cast<Colormap>(None));
  EXPECT_TRUE(window->visible());
  EXPECT_GE(window->connection_fd(), 0);

  // Drops are offered XDND version 5.
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  ASSERT_EQ(XGetWindowProperty(host.display(), window->xid(),
                               XInternAtom(host.display(), "XdndAware", False), 0, 1, False,
                               XA_ATOM, &type, &format, &count, &after, &data),
            Success);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(*reinterpret_cast<long*>(data), 5);
  XFree(data);
}

TEST(EditorWindowLife, SizeShowAndHideReachTheServer) {
  XTestHost host;
  ASSERT_TRUE(host.ok());
  auto window = host.make_window(200, 100);
  ASSERT_TRUE(window);

  window->set_size(321, 123);
  window->sync();
  XWindowAttributes a = attributes_of(host.display(), window->xid());
  EXPECT_EQ(a.width, 321);
  EXPECT_EQ(a.height, 123);
  EXPECT_EQ(window->size(), (PixelSize{321, 123}));

  window->set_size(0, -7);  // degenerate sizes become one pixel
  window->sync();
  a = attributes_of(host.display(), window->xid());
  EXPECT_EQ(a.width, 1);
  EXPECT_EQ(a.height, 1);

  window->hide();
  window->sync();
  EXPECT_EQ(attributes_of(host.display(), window->xid()).map_state, IsUnmapped);
  EXPECT_FALSE(window->visible());
  window->show();
  window->sync();
  EXPECT_EQ(attributes_of(host.display(), window->xid()).map_state, IsViewable);
  EXPECT_TRUE(window->visible());

  // The host resizing our window is noticed too.
  XResizeWindow(host.display(), window->xid(), 77, 55);
  XSync(host.display(), False);
  window->sync();
  EXPECT_EQ(window->size(), (PixelSize{77, 55}));
}

int g_host_handler_calls = 0;
int host_handler(Display*, XErrorEvent*) {
  ++g_host_handler_calls;
  return 0;
}

TEST(EditorWindowLife, BadParentsAndDisplaysFailWithAMessageAndKeepTheHostsHandler) {
  XTestHost host;
  ASSERT_TRUE(host.ok());
  XSetErrorHandler(&host_handler);
  g_host_handler_calls = 0;

  struct Case {
    const char* name;
    unsigned long parent;
    std::string display;
    std::string message_start;
  };
  const Case cases[] = {
      {"no parent", 0, test_display(), "XCreateWindow failed: "},
      {"bogus XID", 0x3fffff0, test_display(), "XCreateWindow failed: BadWindow"},
      {"parent is a pixmap", 0, test_display(), "XCreateWindow failed: "},
      {"no such display", host.parent(), ":987", "XOpenDisplay failed: "},
  };
  const Pixmap pixmap = XCreatePixmap(host.display(), host.parent(), 4, 4,
                                      static_cast<unsigned>(DefaultDepth(host.display(), 0)));
  XSync(host.display(), False);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::EditorWindowOptions options = host.options(100, 100);
    options.parent = std::string_view(c.name) == "parent is a pixmap" ? pixmap : c.parent;
    options.display = c.display;
    auto made = EditorWindow::create(options);
    ASSERT_TRUE(std::holds_alternative<std::string>(made));
    const std::string& message = std::get<std::string>(made);
    EXPECT_EQ(message.rfind(c.message_start, 0), 0u) << message;
    EXPECT_TRUE(host.children().empty());
  }
  XFreePixmap(host.display(), pixmap);

  // Our errors never reached the host's handler, and it is installed again.
  EXPECT_EQ(g_host_handler_calls, 0);
  EXPECT_EQ(XSetErrorHandler(nullptr), &host_handler);
}

TEST(EditorWindowLife, KeyboardFocusIsTakenAndGivenBackToTheParent) {
  XTestHost host;
  ASSERT_TRUE(host.ok());
  auto window = host.make_window();
  ASSERT_TRUE(window);
  auto focus = [&] {
    Window w = 0;
    int revert = 0;
    XGetInputFocus(host.display(), &w, &revert);
    return w;
  };

  auto focus_events = [&] {
    std::vector<platform::InputEvent> events;
    window->pump(events);
    std::vector<bool> changes;
    for (const auto& e : events) {
      if (const auto* f = std::get_if<platform::input::Focus>(&e)) changes.push_back(f->focused);
    }
    return changes;
  };

  window->update_keyboard_focus(true);
  window->sync();
  EXPECT_EQ(focus(), window->xid());
  EXPECT_TRUE(window->has_keyboard_focus());
  EXPECT_EQ(focus_events(), std::vector<bool>{true});
  window->update_keyboard_focus(true);  // held already: nothing happens
  window->sync();
  EXPECT_TRUE(focus_events().empty());
  window->update_keyboard_focus(false);
  window->sync();
  EXPECT_EQ(focus(), host.parent());
  EXPECT_EQ(focus_events(), std::vector<bool>{false});

  // Not wanted and not held: the host's focus elsewhere is left alone.
  XSetInputFocus(host.display(), PointerRoot, RevertToPointerRoot, CurrentTime);
  XSync(host.display(), False);
  window->update_keyboard_focus(false);
  window->sync();
  EXPECT_EQ(focus(), static_cast<Window>(PointerRoot));

  // A hidden window does not take the focus (and raises no X error).
  window->hide();
  window->update_keyboard_focus(true);
  window->sync();
  EXPECT_NE(focus(), window->xid());
  window->show();

  // Destroying the window while it has the focus gives the focus to the parent.
  window->update_keyboard_focus(true);
  window->sync();
  ASSERT_EQ(focus(), window->xid());
  window.reset();
  EXPECT_EQ(focus(), host.parent());
}

// The mapped children of `window` on the server now.
std::vector<Window> mapped_children(Display* display, Window window) {
  std::vector<Window> out;
  Window root = 0, parent = 0;
  Window* kids = nullptr;
  unsigned n = 0;
  if (XQueryTree(display, window, &root, &parent, &kids, &n)) {
    for (unsigned i = 0; i < n; ++i) {
      if (attributes_of(display, kids[i]).map_state != IsUnmapped) out.push_back(kids[i]);
    }
    if (kids) XFree(kids);
  }
  return out;
}

TEST(EditorWindowLife, AParentDestroyedUnderTheWindowRaisesNoXError) {
  XTestHost host;
  ASSERT_TRUE(host.ok());
  // The host's own handler counts what reaches it: the window's calls must keep their
  // errors to themselves.
  XSetErrorHandler(&host_handler);
  g_host_handler_calls = 0;
  std::vector<Window> mapped_before = mapped_children(host.display(), host.root());
  std::erase(mapped_before, host.parent());
  auto window = host.make_window();
  ASSERT_TRUE(window);
  host.destroy_parent();

  // sync() after each call reads the server's answers outside any handler of ours, as a
  // later pump would: an error left unhandled by the call would surface there.
  auto use = [&] {
    window->set_size(50, 50);
    window->sync();
    window->show();
    window->sync();
    window->hide();
    window->sync();
    window->set_cursor(platform::CursorKind::text);
    window->sync();
    window->update_keyboard_focus(true);
    window->sync();
    if (window->begin_frame()) window->end_frame();
    window->sync();
    (void)window->swap_interval();
    window->sync();
  };
  use();  // before the window has heard of its end
  std::vector<platform::InputEvent> events;
  window->pump(events);
  EXPECT_FALSE(window->visible());
  EXPECT_FALSE(window->begin_frame());
  use();
  EXPECT_FALSE(window->begin_frame());
  window.reset();

  XSync(host.display(), False);
  EXPECT_EQ(g_host_handler_calls, 0);
  EXPECT_EQ(XSetErrorHandler(nullptr), &host_handler);  // and it is still the one installed
  EXPECT_EQ(mapped_children(host.display(), host.root()), mapped_before);  // nothing left behind
}

TEST(EditorWindowLife, TwentyCreateDestroyCyclesLeaveNothingBehind) {
  XTestHost host;
  ASSERT_TRUE(host.ok());
  auto cycle = [&] {
    auto window = host.make_window(64, 48);
    ASSERT_TRUE(window);
    window->set_cursor(platform::CursorKind::pointing_hand);
    ASSERT_TRUE(window->begin_frame());
    window->clear(0.1f, 0.1f, 0.1f);
    window->end_frame();
    std::vector<platform::InputEvent> events;
    window->pump(events);
  };
  for (int i = 0; i < 3; ++i) cycle();  // libraries load and fill their caches once

  const int fds = open_fds();
  const int threads = thread_count();
  const std::size_t heap = mallinfo2().uordblks;
  for (int i = 0; i < 20; ++i) {
    cycle();
    ASSERT_TRUE(host.children().empty()) << "cycle " << i;
  }
  EXPECT_EQ(open_fds(), fds);
  EXPECT_EQ(thread_count(), threads);
#if !defined(__SANITIZE_ADDRESS__)
  // A leaked GL context costs megabytes a cycle and a leaked input method tens of
  // kilobytes; caches inside the libraries settle well below this.
  const std::size_t grown = mallinfo2().uordblks - std::min(heap, mallinfo2().uordblks);
  EXPECT_LT(grown, std::size_t{480} * 1024);
#else
  (void)heap;  // the sanitizer owns the heap; its leak check runs at exit
#endif
}

// The next window may take over the connection of the one closed before it: nothing
// the server sent the closed window reaches the new one.
TEST(EditorWindowLife, AWindowOpenedAfterAnotherClosedSeesNoneOfItsInput) {
  XTestHost host;
  ASSERT_TRUE(host.ok());
  for (int round = 0; round < 2; ++round) {
    auto first = host.make_window(120, 80);
    ASSERT_TRUE(first);
    first->sync();
    XEvent motion{};
    motion.xmotion = XMotionEvent{MotionNotify, 0, True, host.display(), first->xid(),
                                  DefaultRootWindow(host.display()), 0, CurrentTime, 30, 20, 30, 20,
                                  0, NotifyNormal, True};
    XSendEvent(host.display(), first->xid(), True, PointerMotionMask, &motion);
    XSync(host.display(), False);
    first.reset();  // closed with the motion unread

    auto next = host.make_window(120, 80);
    ASSERT_TRUE(next);
    next->sync();
    std::vector<platform::InputEvent> events;
    next->pump(events);
    EXPECT_TRUE(events.empty()) << "round " << round;
  }
}

}  // namespace
}  // namespace brovane::testing
