// Files dropped on the window through XDND, with a test drag source that speaks the
// protocol from the host's connection.
#include "tests/support/x_test_host.hpp"
#include "tests/support/x_drag_source.hpp"
#include "event_print.hpp"
// After gtest (through the host header): Xlib's macros clash with it.
#include <X11/Xatom.h>

#include <optional>
#include <string>

namespace brovane::testing {
namespace {

using platform::InputEvent;
namespace input = platform::input;

// Each case plays a whole drag, from enter through position to drop, and checks both what the
// source is told and which events the toolkit gets.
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
    // The source speaks in pixels and the events are in points: at scale 2 the pixel position 50,
    // 40 arrives as 25, 20.
    double scale;
    // The answer to a position depends on the offered types alone, as the data has not been
    // fetched yet. A list with nothing local in it is therefore accepted here and turned down only
    // in finished_accepts.
    bool status_accepts;
    bool finished_accepts;
    std::vector<InputEvent> events;
  };
  const std::vector<std::string> uri_types = {"text/uri-list", "text/plain"};
  const InputEvent over = input::FilesHovering{true}, done = input::FilesHovering{false};
  const Case cases[] = {
      {"local files among refused ones", uri_types, local_and_remote, 1.0, true, true,
       {input::PointerMoved{50, 40}, over, done, input::PointerMoved{50, 40},
        input::FilesDropped{{"/tmp/a b.wav", "/tmp/c.wav"}}}},
      {"drop point in points at scale 2", uri_types, "file:///x.wav\r\n", 2.0, true, true,
       {input::PointerMoved{25, 20}, over, done, input::PointerMoved{25, 20},
        input::FilesDropped{{"/x.wav"}}}},
      {"uri list named in the type list property",
       {"text/plain", "UTF8_STRING", "STRING", "text/uri-list"}, "file:///y.wav\r\n", 1.0, true,
       true,
       {input::PointerMoved{50, 40}, over, done, input::PointerMoved{50, 40},
        input::FilesDropped{{"/y.wav"}}}},
      {"no uri list offered: never over", {"text/plain", "UTF8_STRING"}, "file:///z.wav\r\n", 1.0,
       false, false, {}},
      {"nothing local in the list", uri_types,
       "http://example.com/a.wav\r\nfile://elsewhere/b.wav\r\n", 1.0, true, false,
       {input::PointerMoved{50, 40}, over, done}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh host and window for each case, so no half-finished drag or pointer position reaches
    // the next one.
    XTestHost host;
    ASSERT_TRUE(host.ok());
    auto window = host.make_window(200, 100, c.scale);
    ASSERT_TRUE(window);
    DragSource source(host.display(), c.types, c.data, 5);
    std::vector<InputEvent> events;
    // Both ends of the protocol run in this one thread. Each wait has to turn both of them, or one
    // side would wait for a reply that the other never gets to send.
    auto step = [&] {
      window->pump(events);
      source.process();
    };

    source.enter(window->xid());
    // XDND positions are in root window coordinates, hence the parent's origin. The window has to
    // turn them back into its own 50, 40.
    source.position(window->xid(), host.parent_x() + 50, host.parent_y() + 40);
    ASSERT_TRUE(wait_until([&] { return source.status.has_value(); }, step));
    EXPECT_EQ(static_cast<Window>(source.status->data.l[0]), window->xid());
    // Bit 0 of the second word in XdndStatus says whether a drop would be taken, and the fifth
    // word names the action, None when refused.
    EXPECT_EQ((source.status->data.l[1] & 1) != 0, c.status_accepts);
    EXPECT_EQ(static_cast<Atom>(source.status->data.l[4]),
              c.status_accepts ? source.atom("XdndActionCopy") : None);

    source.drop(window->xid());
    ASSERT_TRUE(wait_until([&] { return source.finished.has_value(); }, step));
    // XdndFinished has its own layout: bit 0 of the second word is success, and the action is in
    // the third word.
    EXPECT_EQ(source.finished->data.l[1] & 1, c.finished_accepts ? 1 : 0);
    EXPECT_EQ(static_cast<Atom>(source.finished->data.l[2]),
              c.finished_accepts ? source.atom("XdndActionCopy") : None);
    // The data is requested once for an accepted drag and not at all for a refused one.
    EXPECT_EQ(source.data_requests, c.status_accepts ? 1 : 0);
    // One more turn collects events that were queued along with the finished message.
    step();
    // PointerGone is left out of the comparison, so the expected lists above make no claim about
    // it.
    std::erase_if(events, [](const InputEvent& e) {
      return std::holds_alternative<input::PointerGone>(e);
    });
    EXPECT_EQ(events, c.events);
  }
}

TEST(EditorWindowDrop, FilesOverTheWindowFollowTheDragUntilItLeaves) {
  XTestHost host;
  ASSERT_TRUE(host.ok());
  auto window = host.make_window(200, 100, 1.0);
  ASSERT_TRUE(window);
  DragSource source(host.display(), {"text/uri-list"}, "file:///a.wav\r\n", 5);
  std::vector<InputEvent> events;
  auto step = [&] {
    window->pump(events);
    source.process();
  };
  source.enter(window->xid());
  for (int i = 0; i < 3; ++i) {
    // Without the reset, the reply to the previous position would satisfy the wait at once and the
    // new position might go unanswered unnoticed.
    source.status.reset();
    source.position(window->xid(), host.parent_x() + 20 + 30 * i, host.parent_y() + 30);
    ASSERT_TRUE(wait_until([&] { return source.status.has_value(); }, step));
  }
  source.leave(window->xid());
  // The source and the window use separate connections. The leave has to reach the server first,
  // or the window's sync could finish before it arrives.
  XSync(host.display(), False);
  window->sync();
  step();
  // Over once, every position as a pointer move, then gone with the drag.
  const std::vector<InputEvent> expected = {input::PointerMoved{20, 30}, input::FilesHovering{true},
                                            input::PointerMoved{50, 30}, input::PointerMoved{80, 30},
                                            input::FilesHovering{false}, input::PointerGone{}};
  EXPECT_EQ(events, expected);
  // Hovering alone must not fetch the data, since no drop ever came.
  EXPECT_EQ(source.data_requests, 0);
}

TEST(EditorWindowDrop, SourcesBeforeVersionThreeAreIgnored) {
  XTestHost host;
  ASSERT_TRUE(host.ok());
  auto window = host.make_window();
  ASSERT_TRUE(window);
  // The last argument is the protocol version the source announces, here one below the lowest
  // accepted.
  DragSource source(host.display(), {"text/uri-list"}, "file:///a.wav\r\n", 2);
  std::vector<InputEvent> events;
  source.enter(window->xid());
  source.position(window->xid(), host.parent_x() + 5, host.parent_y() + 5);
  source.drop(window->xid());
  XSync(host.display(), False);
  window->sync();
  window->pump(events);
  // A second round trip after the pump brings any reply the window sent over to the source.
  // Without it, the empty status and finished below could just mean too early a look.
  XSync(host.display(), False);
  source.process();
  EXPECT_FALSE(source.status.has_value());
  EXPECT_FALSE(source.finished.has_value());
  EXPECT_EQ(source.data_requests, 0);
  EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace brovane::testing
