// X input on the child window, sent by the test host with XSendEvent, as the toolkit
// receives it from pump(): pointer, buttons, wheel, keys, text, modifiers and focus,
// frame by frame.
#include "tests/support/x_test_host.hpp"
#include "event_print.hpp"
// After gtest (through the host header): Xlib's macros clash with it.
#include <X11/keysym.h>

#include <poll.h>

#include <sstream>
#include <variant>

namespace brovane::testing {
namespace {

using namespace platform::input;
using platform::InputEvent;
using platform::Key;
using platform::Modifiers;
using platform::PointerButton;
using Frames = std::vector<std::vector<InputEvent>>;

const Modifiers none{};
// Two fields are set, because a held control key counts as both ctrl and command in the expected
// events. ctrl_shift repeats this pair.
const Modifiers ctrl{false, true, false, true, false};
const Modifiers shift{false, false, true, false, false};
const Modifiers ctrl_shift{false, true, true, true, false};
const Modifiers alt{true, false, false, false, false};

// What the host sends: one X event each.
struct Send {
  // Press and release, key down and up, enter and leave, and the two focus kinds are handled in
  // pairs by send(), which picks the X event type from the kind.
  enum Kind { motion, press, release, key_down, key_up, enter, leave, focus_in, focus_out };
  Kind kind;
  int x = 0, y = 0;       // pointer position (pixels)
  unsigned detail = 0;    // button number or keysym
  unsigned state = 0;     // X modifier and button mask before the event
  // The default stands for a real focus change. One case sets NotifyPointer, which has to be
  // ignored.
  int focus_detail = NotifyNonlinear;
  // NotifyGrab here marks a leave caused by another client's grab, which ends a held press. A
  // normal leave during a drag does not.
  int crossing_mode = NotifyNormal;
};
Send motion(int x, int y, unsigned state = 0) { return {Send::motion, x, y, 0, state}; }
Send press(unsigned button, int x, int y, unsigned state = 0) {
  return {Send::press, x, y, button, state};
}
Send release(unsigned button, int x, int y, unsigned state = 0) {
  return {Send::release, x, y, button, state};
}
// Takes a keysym, not a keycode: send() looks the keycode up in the server's current keyboard map.
// The level comes from the state, so a capital A is XK_a with ShiftMask.
Send key_down(KeySym sym, unsigned state = 0) {
  return {Send::key_down, 0, 0, static_cast<unsigned>(sym), state};
}
Send key_up(KeySym sym, unsigned state = 0) {
  return {Send::key_up, 0, 0, static_cast<unsigned>(sym), state};
}

class InputTest : public ::testing::Test {
 protected:
  // Called by the tests themselves instead of from SetUp, because the scale is chosen per test.
  void make(double scale = 1.0) {
    ASSERT_TRUE(host_.ok());
    window_ = host_.make_window(200, 100, scale);
    ASSERT_TRUE(window_);
    pump_all();  // expose, configure and the like
  }

  // Only queues the event on the host's connection. Nothing is sure to have reached the window
  // until the host's connection has been synced and then the window's, as run() does.
  void send(const Send& s) {
    XEvent e{};
    Display* d = host_.display();
    const Window w = window_->xid();
    switch (s.kind) {
      case Send::motion:
        // The same x and y fill both the window and the root coordinates, so these events do not
        // tell where the window lies on the screen.
        e.xmotion = XMotionEvent{MotionNotify, 0, True, d, w, host_.root(), None, CurrentTime,
                                 s.x, s.y, s.x, s.y, s.state, NotifyNormal, True};
        break;
      case Send::press:
      case Send::release:
        e.xbutton = XButtonEvent{s.kind == Send::press ? ButtonPress : ButtonRelease,
                                 0, True, d, w, host_.root(), None, CurrentTime, s.x, s.y, s.x,
                                 s.y, s.state, s.detail, True};
        break;
      case Send::key_down:
      case Send::key_up:
        // Key events carry a fixed pointer position of 1, 1, and the expected lists show no
        // pointer move coming from it.
        e.xkey = XKeyEvent{s.kind == Send::key_down ? KeyPress : KeyRelease,
                           0, True, d, w, host_.root(), None, CurrentTime, 1, 1, 1, 1, s.state,
                           XKeysymToKeycode(d, s.detail), True};
        break;
      case Send::enter:
      case Send::leave:
        e.xcrossing = XCrossingEvent{s.kind == Send::enter ? EnterNotify : LeaveNotify,
                                     0, True, d, w, host_.root(), None, CurrentTime, s.x, s.y, s.x,
                                     s.y, s.crossing_mode, NotifyAncestor, True, True, s.state};
        break;
      case Send::focus_in:
      case Send::focus_out:
        e.xfocus = XFocusChangeEvent{s.kind == Send::focus_in ? FocusIn : FocusOut, 0, True, d, w,
                                     NotifyNormal, s.focus_detail};
        break;
    }
    // With an empty event mask, X delivers the event to the client that created the window,
    // whatever events it selected. That is how it gets from the host's connection to the window's.
    XSendEvent(d, w, False, 0, &e);
  }

  // Sends everything within one tick, then pumps once per frame until nothing is left.
  Frames run(const std::vector<Send>& sends) {
    for (const Send& s : sends) send(s);
    // The order matters: this round trip makes the server handle all the sends, and only then can
    // the window's own sync be sure to find them.
    XSync(host_.display(), False);
    window_->sync();
    return pump_all();
  }

  // Each pump() is one frame, and the first empty one ends the list. The cap of 16 keeps a window
  // that never runs dry from hanging the test.
  Frames pump_all() {
    Frames frames;
    for (int i = 0; i < 16; ++i) {
      std::vector<InputEvent> events;
      window_->pump(events);
      if (events.empty()) break;
      frames.push_back(std::move(events));
    }
    return frames;
  }

  // Declared before window_, so it is destroyed after it: the window goes while its parent and the
  // host's connection still exist.
  XTestHost host_;
  std::unique_ptr<platform::EditorWindow> window_;
};

// All cases run in order on one window, so whatever a case leaves held would change the next one.
TEST_F(InputTest, XEventsBecomeToolkitEventsFrameByFrame) {
  make();
  struct Case {
    const char* name;
    std::vector<Send> sends;
    // One inner list per pump(). A button or key that went down in a frame is not let go in the
    // same frame; the release and all that follows it wait for the next. In the double click,
    // press, release, press, release of one button make four frames, while the pointer move
    // belonging to a delayed button event still goes out in the frame before it.
    Frames frames;
  };
  // Some patterns hold throughout the table. A button event comes after a PointerMoved to its
  // place, while a wheel step comes alone. A key event comes after a ModifierState, even when
  // nothing changed, and that state is not held back: in "letter a" it ends the first frame
  // although the release itself waits for the second. Only keys in the toolkit's key table give a
  // KeyEvent, so b, space and digits give text alone.
  const Case cases[] = {
      {"motion", {motion(10, 20)}, {{PointerMoved{10, 20}}}},
      {"enter and leave",
       {{Send::enter, 3, 4}, {Send::leave, 0, 0}},
       {{PointerMoved{3, 4}, PointerGone{}}}},
      {"left, middle and right buttons with their positions",
       {press(1, 5, 6), press(2, 7, 8), press(3, 9, 10)},
       {{PointerMoved{5, 6}, Button{PointerButton::primary, true, 5, 6, none}, PointerMoved{7, 8},
         Button{PointerButton::middle, true, 7, 8, none}, PointerMoved{9, 10},
         Button{PointerButton::secondary, true, 9, 10, none}}}},
      {"a press and release in one tick become a click over two frames",
       {press(1, 5, 6), release(1, 5, 6, Button1Mask)},
       {{PointerMoved{5, 6}, Button{PointerButton::primary, true, 5, 6, none}, PointerMoved{5, 6}},
        {Button{PointerButton::primary, false, 5, 6, none}}}},
      {"a double click in one tick takes four frames, in order",
       {press(1, 1, 1), release(1, 1, 1), motion(2, 2), press(1, 2, 2), release(1, 2, 2)},
       {{PointerMoved{1, 1}, Button{PointerButton::primary, true, 1, 1, none}, PointerMoved{1, 1}},
        {Button{PointerButton::primary, false, 1, 1, none}, PointerMoved{2, 2},
         PointerMoved{2, 2}},
        {Button{PointerButton::primary, true, 2, 2, none}, PointerMoved{2, 2}},
        {Button{PointerButton::primary, false, 2, 2, none}}}},
      {"different buttons in one tick stay in one frame",
       {press(1, 0, 0), press(3, 0, 0)},
       {{PointerMoved{0, 0}, Button{PointerButton::primary, true, 0, 0, none}, PointerMoved{0, 0},
         Button{PointerButton::secondary, true, 0, 0, none}}}},
      {"wheel buttons 4 to 7 are steps; their releases and buttons 8, 9 are nothing",
       {press(4, 1, 1), release(4, 1, 1), press(5, 1, 1), press(6, 1, 1), press(7, 1, 1),
        press(8, 1, 1), release(8, 1, 1), press(9, 1, 1)},
       {{Wheel{0, 1, none}, Wheel{0, -1, none}, Wheel{1, 0, none}, Wheel{-1, 0, none}}}},
      {"buttons and wheel carry ctrl and shift",
       {press(1, 2, 3, ControlMask | ShiftMask), press(5, 2, 3, ControlMask)},
       {{PointerMoved{2, 3}, Button{PointerButton::primary, true, 2, 3, ctrl_shift},
         Wheel{0, -1, ctrl}}}},
      {"a drag goes on outside: no leave while held, gone after the release outside",
       {press(1, 10, 10), {Send::leave, 0, 0, 0, Button1Mask}, motion(-20, 30, Button1Mask),
        release(1, -20, 30, Button1Mask)},
       {{PointerMoved{10, 10}, Button{PointerButton::primary, true, 10, 10, none},
         PointerMoved{-20, 30}, PointerMoved{-20, 30}},
        {Button{PointerButton::primary, false, -20, 30, none}, PointerGone{}}}},
      {"letter a: key and text; its release a frame later",
       {key_down(XK_a), key_up(XK_a)},
       {{ModifierState{none}, KeyEvent{Key::a, true, false, none}, Text{"a"}, ModifierState{none}},
        {KeyEvent{Key::a, false, false, none}}}},
      {"letter b is text alone",
       {key_down(XK_b), key_up(XK_b)},
       {{ModifierState{none}, Text{"b"}, ModifierState{none}}}},
      {"shift a gives A",
       {key_down(XK_a, ShiftMask)},
       {{ModifierState{shift}, KeyEvent{Key::a, true, false, shift}, Text{"A"}}}},
      {"ctrl c is a shortcut: key with ctrl and command, no text",
       {key_down(XK_c, ControlMask)},
       {{ModifierState{ctrl}, KeyEvent{Key::c, true, false, ctrl}}}},
      {"alt x gives no text",
       {key_down(XK_x, Mod1Mask)},
       {{ModifierState{alt}, KeyEvent{Key::x, true, false, alt}}}},
      {"a modifier key counts on its own press and release",
       {key_down(XK_Control_L), key_up(XK_Control_L, ControlMask), key_down(XK_Shift_L)},
       {{ModifierState{ctrl}, ModifierState{none}, ModifierState{shift}}}},
      {"editing keys map to the key table without control-character text",
       {key_down(XK_BackSpace), key_down(XK_Tab), key_down(XK_Return), key_down(XK_KP_Enter),
        key_down(XK_Escape), key_down(XK_Delete)},
       {{ModifierState{none}, KeyEvent{Key::backspace, true, false, none}, ModifierState{none},
         KeyEvent{Key::tab, true, false, none}, ModifierState{none},
         KeyEvent{Key::enter, true, false, none}, ModifierState{none},
         KeyEvent{Key::enter, true, false, none}, ModifierState{none},
         KeyEvent{Key::escape, true, false, none}, ModifierState{none},
         KeyEvent{Key::del, true, false, none}}}},
      {"navigation keys",
       {key_down(XK_Home), key_down(XK_End), key_down(XK_Left), key_down(XK_Up),
        key_down(XK_Right), key_down(XK_Down)},
       {{ModifierState{none}, KeyEvent{Key::home, true, false, none}, ModifierState{none},
         KeyEvent{Key::end, true, false, none}, ModifierState{none},
         KeyEvent{Key::arrow_left, true, false, none}, ModifierState{none},
         KeyEvent{Key::arrow_up, true, false, none}, ModifierState{none},
         KeyEvent{Key::arrow_right, true, false, none}, ModifierState{none},
         KeyEvent{Key::arrow_down, true, false, none}}}},
      {"shift tab is tab with shift",
       {key_down(XK_Tab, ShiftMask)},
       {{ModifierState{shift}, KeyEvent{Key::tab, true, false, shift}}}},
      {"a key held down repeats without a release",
       {key_down(XK_z), key_down(XK_z), key_up(XK_z)},
       {{ModifierState{none}, KeyEvent{Key::z, true, false, none}, Text{"z"}, ModifierState{none},
         KeyEvent{Key::z, true, true, none}, Text{"z"}, ModifierState{none}},
        {KeyEvent{Key::z, false, false, none}}}},
      {"space and digits are text only",
       {key_down(XK_space), key_down(XK_7)},
       {{ModifierState{none}, Text{" "}, ModifierState{none}, Text{"7"}}}},
      {"focus in and out; pointer-focus notices are not focus",
       {{Send::focus_in}, {Send::focus_out}, {Send::focus_in, 0, 0, 0, 0, NotifyPointer}},
       {{Focus{true}, ModifierState{none}, Focus{false}}}},
      {"losing the focus lets go of held keys and modifiers",
       {key_down(XK_Left), key_down(XK_Control_L), {Send::focus_out}},
       {{ModifierState{none}, KeyEvent{Key::arrow_left, true, false, none}, ModifierState{ctrl}},
        {KeyEvent{Key::arrow_left, false, false, none}, ModifierState{none}, Focus{false}}}},
      {"another client grabbing the pointer lets go of held buttons",
       {press(1, 4, 4), motion(6, 5, Button1Mask),
        {Send::leave, 6, 5, 0, Button1Mask, NotifyNonlinear, NotifyGrab}},
       {{PointerMoved{4, 4}, Button{PointerButton::primary, true, 4, 4, none}, PointerMoved{6, 5}},
        {Button{PointerButton::primary, false, 6, 5, none}, PointerGone{}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Compares the frames as well as the events, so the right events split at the wrong place fail
    // too.
    EXPECT_EQ(run(c.sends), c.frames);
    // Leave no key or button down for the next case.
    run({release(1, 0, 0), release(3, 0, 0), release(2, 0, 0), key_up(XK_a), key_up(XK_z),
         key_up(XK_Return), key_up(XK_KP_Enter), key_up(XK_BackSpace), key_up(XK_Tab),
         key_up(XK_Escape), key_up(XK_Delete), key_up(XK_Home), key_up(XK_End), key_up(XK_Left),
         key_up(XK_Up), key_up(XK_Right), key_up(XK_Down), key_up(XK_c), key_up(XK_x),
         key_up(XK_b), key_up(XK_space), key_up(XK_7), key_up(XK_Shift_L),
         key_up(XK_Control_L)});
  }
}

TEST_F(InputTest, PositionsAreInPointsAtTheWindowsScale) {
  make(2.0);
  // At scale 2 the pixel 10, 21 becomes 5, 10.5: halves are kept, not rounded.
  EXPECT_EQ(run({motion(10, 21)}), (Frames{{PointerMoved{5, 10.5f}}}));
  window_->set_scale(4.0);
  // The new scale applies from the next event: 10 / 4 is 2.5 and 20 / 4 is 5.
  EXPECT_EQ(run({press(3, 10, 20)}),
            (Frames{{PointerMoved{2.5f, 5}, Button{PointerButton::secondary, true, 2.5f, 5, none}}}));
  window_->set_scale(0.0);  // ignored
  window_->set_scale(-1.0);
  // 8 / 4 is 2, so the scale is still 4 after the zero and the negative one.
  EXPECT_EQ(run({motion(8, 8)}), (Frames{{PointerMoved{2, 2}}}));
}

TEST_F(InputTest, EventsArrivingThroughDispatchWaitForTheNextPump) {
  make();
  // The host's fd callback reads the connection between frames; the click is still
  // spread over two frames.
  send(press(1, 4, 4));
  XSync(host_.display(), False);
  window_->sync();
  // Reads the connection but hands nothing out. The press stays queued in the window while the
  // release arrives through a second dispatch().
  window_->dispatch();
  send(release(1, 4, 4));
  XSync(host_.display(), False);
  window_->sync();
  window_->dispatch();
  // Both events were waiting before the first pump, so the split into two frames is made while
  // pumping and does not depend on when they were read.
  EXPECT_EQ(pump_all(),
            (Frames{{PointerMoved{4, 4}, Button{PointerButton::primary, true, 4, 4, none},
                     PointerMoved{4, 4}},
                    {Button{PointerButton::primary, false, 4, 4, none}}}));
}

TEST_F(InputTest, TheConnectionFdTurnsReadableWhenInputArrives) {
  make();
  pollfd idle{window_->connection_fd(), POLLIN, 0};
  // A zero timeout only looks. Leftover input from opening the window would make the descriptor
  // readable already and the check after the motion meaningless.
  EXPECT_EQ(poll(&idle, 1, 0), 0);
  send(motion(6, 7));
  // Only the host's side is synced. A round trip on the window's connection could move the event
  // into Xlib's own queue and leave nothing on the descriptor for poll() to see.
  XSync(host_.display(), False);
  pollfd ready{window_->connection_fd(), POLLIN, 0};
  // Waits up to two seconds, as the server passes the event on in its own time.
  ASSERT_EQ(poll(&ready, 1, 2000), 1);
  window_->dispatch();
  EXPECT_EQ(pump_all(), (Frames{{PointerMoved{6, 7}}}));
}

TEST_F(InputTest, AFloodOfMovesWhileNobodyPumpsKeepsTheButtons) {
  make();
  // A hidden editor takes no frames while the fd callback keeps reading.
  for (int i = 0; i < 6000; ++i) send(motion(i % 100, 1));
  // Sent last, when the moves have already piled up, so it is the event most at risk if a full
  // queue turned new arrivals away.
  send(press(1, 3, 3));
  XSync(host_.display(), False);
  window_->sync();
  std::size_t moves = 0, buttons = 0;
  for (const auto& frame : pump_all()) {
    for (const auto& e : frame) {
      // The bool adds 0 or 1, which makes this a count.
      moves += std::holds_alternative<PointerMoved>(e);
      buttons += std::holds_alternative<Button>(e);
    }
  }
  // With nothing dropped there would be 6001 moves: the 6000 sent and one that comes with the
  // press. The upper bound shows that the waiting queue is limited, the lower one that it is not
  // simply emptied, and the single button that only moves are given up.
  EXPECT_LE(moves, 4097u);
  EXPECT_GE(moves, 4000u);
  EXPECT_EQ(buttons, 1u);
}

// Points a spare keycode at other keysyms (groups 1 and 2), as a layout switch would.
class Remap {
 public:
  // Saves the key's present mapping before changing it. The display must outlive this object,
  // because the destructor uses it again.
  Remap(Display* display, std::vector<KeySym> syms) : display_(display) {
    int min = 0, max = 0;
    XDisplayKeycodes(display, &min, &max);
    // The second highest keycode of the server's range is taken as the spare one.
    keycode_ = max - 1;
    int per = 0;
    KeySym* old = XGetKeyboardMapping(display, static_cast<KeyCode>(keycode_), 1, &per);
    // Copied because Xlib owns the returned array until XFree. The length is the server's own
    // number of keysyms per key, which need not be four.
    saved_.assign(old, old + per);
    XFree(old);
    // The call below reads exactly four keysyms: two groups of plain and shifted. Shorter lists
    // are filled up, so the euro sign alone becomes the euro sign and three times NoSymbol.
    syms.resize(4, NoSymbol);
    XChangeKeyboardMapping(display, keycode_, 4, syms.data(), 1);
    // The server must know the new mapping before the test goes on to sync the window and send the
    // key.
    XSync(display, False);
  }
  ~Remap() {
    // Puts the old keysyms back in their old number. It runs at the end of every loop round, so
    // the cases do not see each other's mapping.
    XChangeKeyboardMapping(display_, keycode_, static_cast<int>(saved_.size()), saved_.data(), 1);
    XSync(display_, False);
  }
  int keycode() const { return keycode_; }

 private:
  Display* display_;
  int keycode_ = 0;
  std::vector<KeySym> saved_;
};

TEST_F(InputTest, TextBeyondAsciiAndShortcutsOnAnotherLayout) {
  make();
  struct Case {
    const char* name;
    std::vector<KeySym> syms;  // group 1 (plain, shifted), group 2 (plain, shifted)
    unsigned state;
    Frames frames;
  };
  // X keeps the keyboard group in bits 13 and 14 of the event state. A one in bit 13 selects the
  // second group, here the Cyrillic one.
  const unsigned group2 = 1u << 13;
  const Case cases[] = {
      {"e acute", {XK_eacute, XK_Eacute}, 0, {{ModifierState{none}, Text{"\xc3\xa9"}}}},
      {"capital e acute", {XK_eacute, XK_Eacute}, ShiftMask, {{ModifierState{shift}, Text{"\xc3\x89"}}}},
      {"Cyrillic zhe", {XK_Cyrillic_zhe, XK_Cyrillic_ZHE}, 0,
       {{ModifierState{none}, Text{"\xd0\xb6"}}}},
      {"euro sign", {XK_EuroSign}, 0, {{ModifierState{none}, Text{"\xe2\x82\xac"}}}},
      {"the C key on a Cyrillic group gives es and still the key C",
       {XK_c, XK_C, XK_Cyrillic_es, XK_Cyrillic_ES}, group2,
       {{ModifierState{none}, KeyEvent{Key::c, true, false, none}, Text{"\xd1\x81"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Remap remap(host_.display(), c.syms);
    window_->sync();  // the mapping change reaches the window
    // Drops whatever the mapping change itself may have caused, so that it cannot end up in the
    // compared frames.
    pump_all();
    XEvent e{};
    // Built by hand because send() starts from a keysym and looks up its keycode. For XK_c that
    // could find the ordinary C key, and this test needs the remapped one.
    e.xkey = XKeyEvent{KeyPress, 0, True, host_.display(), window_->xid(), host_.root(), None,
                       CurrentTime, 1, 1, 1, 1, c.state, static_cast<unsigned>(remap.keycode()),
                       True};
    XSendEvent(host_.display(), window_->xid(), False, 0, &e);
    // The press has already been written out by XSendEvent, so the same structure can be turned
    // into the matching release.
    e.xkey.type = KeyRelease;
    XSync(host_.display(), False);
    window_->sync();
    EXPECT_EQ(pump_all(), c.frames);
    // Lets the key go after the comparison, while the mapping is still in place. Otherwise the
    // next case, which uses the same keycode, could be taken for a repeat. The frames are dropped,
    // since the expected lists cover the press only.
    XSendEvent(host_.display(), window_->xid(), False, 0, &e);
    XSync(host_.display(), False);
    window_->sync();
    pump_all();
  }
}

}  // namespace
}  // namespace brovane::testing
