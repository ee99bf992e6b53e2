/*
 * Turns raw X events into the toolkit's input events and hands them out one frame at a time.
 * dispatch() drains the connection and passes each event to handle(), which sends the longer cases
 * to their own handlers; what they produce goes through push() into one queue, and pump() empties
 * that queue into the caller's list. Held state is kept twice: buttons_held and keys_held follow
 * the X events as they arrive, while toolkit_buttons and toolkit_keys follow what pump() has
 * already handed out.
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "platform/window/editor_window_impl.hpp"
#include "platform/window/x_key_tables.hpp"

// X events translated into the toolkit's input events, and queued until the next frame.
namespace brovane::platform {
namespace {

// Pointer moves, wheel steps and text beyond this many queued events are dropped;
// buttons, keys, focus and drops are always kept.
constexpr std::size_t max_queued_events = 4096;

}  // namespace

void EditorWindow::Impl::push(InputEvent event) {
  // The limit covers only events whose loss leaves no state wrong. A dropped release would leave a
  // button or key held in the toolkit, so those are queued even past 4096.
  if (queue.size() >= max_queued_events &&
      (std::holds_alternative<input::PointerMoved>(event) ||
       std::holds_alternative<input::Wheel>(event) || std::holds_alternative<input::Text>(event))) {
    return;
  }
  queue.push_back(std::move(event));
}

void EditorWindow::Impl::handle(XEvent& event) {
  // The input method sees each event first; one it consumes, such as a key in the middle of a
  // composition, must not be translated as well.
  if (XFilterEvent(&event, None)) return;
  switch (event.type) {
    case MotionNotify:
      pointer_x = event.xmotion.x;
      pointer_y = event.xmotion.y;
      push(input::PointerMoved{to_points(pointer_x), to_points(pointer_y)});
      break;
    case EnterNotify:
      pointer_x = event.xcrossing.x;
      pointer_y = event.xcrossing.y;
      push(input::PointerMoved{to_points(pointer_x), to_points(pointer_y)});
      break;
    case LeaveNotify:
      // Another client grabbing the pointer takes the releases with it: let go here.
      if (event.xcrossing.mode == NotifyGrab) release_everything_held(true, false);
      // While a button is held the drag goes on outside; the release says where it ended.
      if (!any_button_held() &&
          (queue.empty() || !std::holds_alternative<input::PointerGone>(queue.back()))) {
        // A gone event already at the back of the queue says the same thing, so a second one is
        // not added.
        push(input::PointerGone{});
      }
      break;
    case ButtonPress:
    case ButtonRelease: handle_button(event.xbutton); break;
    case KeyPress:
    case KeyRelease: handle_key(event.xkey); break;
    case FocusIn:
    case FocusOut:
      // Grabs move the focus only for a while, and the pointer and inferior details do not move it
      // away from this window and its children. Treating them as a loss would release keys that
      // are still held.
      if (event.xfocus.mode == NotifyGrab || event.xfocus.mode == NotifyUngrab ||
          event.xfocus.detail == NotifyPointer || event.xfocus.detail == NotifyInferior) {
        break;
      }
      input_method.set_focus(event.type == FocusIn);
      // Key releases after the focus has gone go elsewhere: no key stays held.
      if (event.type == FocusOut) release_everything_held(false, true);
      push(input::Focus{event.type == FocusIn});
      break;
    case ConfigureNotify:
      if (event.xconfigure.window == window) {
        // Compare before the new size is stored below. A pure move reports the same size and adds
        // no damage, and |= keeps damage that has not been taken yet.
        damaged |= width != clamp_pixels(event.xconfigure.width) ||
                   height != clamp_pixels(event.xconfigure.height);
        width = clamp_pixels(event.xconfigure.width);
        height = clamp_pixels(event.xconfigure.height);
      }
      break;
    case Expose:
    case MapNotify: damaged = true; break;
    case DestroyNotify:
      if (event.xdestroywindow.window == window) window_gone = true;
      break;
    case MappingNotify:
      if (event.xmapping.request != MappingPointer) XRefreshKeyboardMapping(&event.xmapping);
      break;
    case ClientMessage: handle_drag(event.xclient); break;
    case SelectionNotify: handle_selection(event.xselection); break;
    default: break;
  }
}

void EditorWindow::Impl::handle_button(const XButtonEvent& button) {
  const bool pressed = button.type == ButtonPress;
  const Modifiers mods = modifiers_from_state(button.state);
  const float x = to_points(button.x), y = to_points(button.y);
  PointerButton which{};
  switch (button.button) {
    case Button1: which = PointerButton::primary; break;
    case Button2: which = PointerButton::middle; break;
    case Button3: which = PointerButton::secondary; break;
    case Button4:
    case Button5:
    case 6:
    case 7:
      // X reports a notch as a press and a release, so only the press scrolls; counting both would
      // double it. Button 5 gives dy = -1, button 7 gives dx = -1.
      if (pressed) {
        input::Wheel wheel{0, 0, mods};
        if (button.button == Button4) wheel.dy = 1;
        if (button.button == Button5) wheel.dy = -1;
        if (button.button == 6) wheel.dx = 1;
        if (button.button == 7) wheel.dx = -1;
        push(wheel);
      }
      return;
    default: return;  // back/forward and beyond
  }
  buttons_held[static_cast<std::size_t>(which)] = pressed;
  pointer_x = button.x;
  pointer_y = button.y;
  push(input::PointerMoved{x, y});
  push(input::Button{which, pressed, x, y, mods});
  // handle() held back the gone event while a button was down, so the last release outside sends
  // it. In a window 800 wide, x = 799 is still inside and x = 800 is outside.
  if (!pressed && !any_button_held() &&
      (button.x < 0 || button.y < 0 || button.x >= width || button.y >= height)) {
    push(input::PointerGone{});
  }
}

// Queues made-up releases, without modifiers and at the last pointer position, for whatever the X
// events say is held. Each flag is cleared too, so a second call adds no further button or key
// releases.
void EditorWindow::Impl::release_everything_held(bool buttons, bool keys) {
  if (buttons) {
    for (std::size_t i = 0; i < buttons_held.size(); ++i) {
      if (!buttons_held[i]) continue;
      buttons_held[i] = false;
      push(input::Button{static_cast<PointerButton>(i), false, to_points(pointer_x),
                         to_points(pointer_y), Modifiers{}});
    }
  }
  if (keys) {
    // Without this, the first press of such a key after the focus returns would count as a repeat.
    keycodes_down.reset();
    for (std::size_t i = 0; i < keys_held.size(); ++i) {
      if (!keys_held[i]) continue;
      keys_held[i] = false;
      push(input::KeyEvent{static_cast<Key>(i), false, false, Modifiers{}});
    }
    push(input::ModifierState{Modifiers{}});
  }
}

void EditorWindow::Impl::handle_key(XKeyEvent& key) {
  const bool pressed = key.type == KeyPress;
  char latin1[64] = {};
  KeySym sym = NoSymbol;
  const int latin1_length = XLookupString(&key, latin1, sizeof latin1 - 1, &sym, nullptr);

  // Read the old bit before the next line overwrites it: a press of a keycode already down is a
  // repeat. The mask keeps the index inside the 256 bits.
  const bool repeat = pressed && keycodes_down.test(key.keycode & 0xff);
  keycodes_down.set(key.keycode & 0xff, pressed);

  const Modifiers mods = modifiers_for_key(key.state, sym, pressed);
  push(input::ModifierState{mods});
  std::optional<Key> which = key_for_keysym(sym);
  // With modifiers applied the keysym may match no Key, so the key's first, unmodified keysym is
  // tried as a letter.
  if (!which) which = letter_key(XLookupKeysym(&key, 0));
  if (which) {
    keys_held[static_cast<std::size_t>(*which)] = pressed;
    push(input::KeyEvent{*which, pressed, repeat, mods});
  }

  // Shortcuts must not type: Ctrl+C queues its key event above but no text. Shift does not stop
  // text.
  if (!pressed || mods.ctrl || mods.alt) return;
  std::string text;
  // An open input method supplies the text, composed characters included; otherwise the Latin-1
  // bytes from XLookupString are converted to UTF-8.
  if (input_method.is_open()) {
    text = input_method.lookup_text(key);
  } else if (latin1_length > 0) {
    text = latin1_to_utf8(std::string_view(latin1, static_cast<std::size_t>(latin1_length)));
  }
  text = without_control_characters(text);
  if (!text.empty()) push(input::Text{std::move(text)});
}

void EditorWindow::Impl::handle_drag(const XClientMessageEvent& message) {
  const std::optional<DragHover> hover = drop_target.handle_client_message(message);
  if (!hover) return;
  if (hover->over) {
    pointer_x = hover->x;
    pointer_y = hover->y;
    push(input::PointerMoved{to_points(pointer_x), to_points(pointer_y)});
  }
  // Position messages repeat during a drag, so hovering is queued only when it flips.
  if (hover->over != files_over) {
    files_over = hover->over;
    push(input::FilesHovering{files_over});
  }
  if (hover->left && !any_button_held()) push(input::PointerGone{});
}

void EditorWindow::Impl::handle_selection(const XSelectionEvent& selection) {
  std::optional<DroppedFiles> dropped = drop_target.handle_selection(selection);
  if (!dropped) return;
  // FilesDropped carries no position, so the move has to come first to tell the toolkit where the
  // files landed.
  push(input::PointerMoved{to_points(dropped->x), to_points(dropped->y)});
  push(input::FilesDropped{std::move(dropped->paths)});
}

void EditorWindow::dispatch() {
  Impl& w = *impl_;
  // XPending also flushes requests not yet sent, and a count above zero means XNextEvent will not
  // block.
  while (XPending(w.display) > 0) {
    XEvent event{};
    XNextEvent(w.display, &event);
    w.handle(event);
  }
}

// Copies events from the front until a button or key would change state a second time in this
// call. With press, move, release queued, the first call hands out the press and the move, the
// next one the release. The changed flags start afresh on each call, while the toolkit's view
// lasts between calls.
void EditorWindow::pump(std::vector<InputEvent>& out) {
  dispatch();
  Impl& w = *impl_;
  std::array<bool, 3> button_changed{};
  std::array<bool, key_count> key_changed{};
  while (!w.queue.empty()) {
    const InputEvent& event = w.queue.front();
    if (const auto* button = std::get_if<input::Button>(&event)) {
      const auto index = static_cast<std::size_t>(button->button);
      if (button->pressed != w.toolkit_buttons[index]) {
        // Leaves the loop with the event still at the front of the queue, since it is popped only
        // after being handed out. Auto-repeat presses do not change the state and so never get
        // here.
        if (button_changed[index]) break;
        button_changed[index] = true;
        w.toolkit_buttons[index] = button->pressed;
      }
    } else if (const auto* key = std::get_if<input::KeyEvent>(&event)) {
      const auto index = static_cast<std::size_t>(key->key);
      if (key->pressed != w.toolkit_keys[index]) {
        if (key_changed[index]) break;
        key_changed[index] = true;
        w.toolkit_keys[index] = key->pressed;
      }
    }
    out.push_back(std::move(w.queue.front()));
    w.queue.pop_front();
  }
}

void EditorWindow::sync() {
  // False keeps the events that arrived during the wait; True would discard them.
  XSync(impl_->display, False);
  dispatch();
}

bool EditorWindow::take_damage() { return std::exchange(impl_->damaged, false); }

}  // namespace brovane::platform
