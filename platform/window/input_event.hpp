#pragma once
// Input events of the editor window in a form the toolkit layer can feed to its
// context: nothing here depends on X11. Positions are in points (pixels / scale).
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace brovane::platform {

enum class PointerButton : std::uint8_t { primary, secondary, middle };

// The keys the editor reacts to; every other key reaches the toolkit as text only.
enum class Key : std::uint8_t {
  backspace,
  tab,
  enter,
  escape,
  end,
  home,
  arrow_left,
  arrow_up,
  arrow_right,
  arrow_down,
  del,
  a,
  c,
  v,
  x,
  z,
};
inline constexpr int key_count = 16;

struct Modifiers {
  bool alt = false;
  bool ctrl = false;
  bool shift = false;
  bool command = false;  // the platform's shortcut modifier: ctrl here
  bool mac_cmd = false;  // always false on this platform
  bool operator==(const Modifiers&) const = default;
};

namespace input {

struct PointerMoved {
  float x = 0, y = 0;
  bool operator==(const PointerMoved&) const = default;
};
// The pointer left the window (not sent while a button is held: drags go on outside).
struct PointerGone {
  bool operator==(const PointerGone&) const = default;
};
struct Button {
  PointerButton button = PointerButton::primary;
  bool pressed = false;
  float x = 0, y = 0;
  Modifiers mods;
  bool operator==(const Button&) const = default;
};
// Scroll in lines (one wheel notch is one line); positive y scrolls up, positive x left.
struct Wheel {
  float dx = 0, dy = 0;
  Modifiers mods;
  bool operator==(const Wheel&) const = default;
};
struct KeyEvent {
  Key key = Key::a;
  bool pressed = false;
  bool repeat = false;
  Modifiers mods;
  bool operator==(const KeyEvent&) const = default;
};
// Typed text (UTF-8), control characters removed.
struct Text {
  std::string utf8;
  bool operator==(const Text&) const = default;
};
// The modifier keys as they are at a key event; sent before every key event.
struct ModifierState {
  Modifiers mods;
  bool operator==(const ModifierState&) const = default;
};
struct Focus {
  bool focused = false;
  bool operator==(const Focus&) const = default;
};
// Files offered by a drag are over the window (over), or the drag left it or was
// dropped (not over). Sent when that changes; while over, every position of the drag
// comes as a pointer move (the drag's source holds the pointer, so X sends no motion).
struct FilesHovering {
  bool over = false;
  bool operator==(const FilesHovering&) const = default;
};
// Local files dropped on the window, absolute paths in drop order. A pointer move to
// the drop point comes right before it.
struct FilesDropped {
  std::vector<std::string> paths;
  bool operator==(const FilesDropped&) const = default;
};

}  // namespace input

using InputEvent = std::variant<input::PointerMoved, input::PointerGone, input::Button, input::Wheel,
                                input::KeyEvent, input::Text, input::ModifierState, input::Focus,
                                input::FilesDropped, input::FilesHovering>;

// The pointer shapes the toolkit asks for.
enum class CursorKind : std::uint8_t {
  arrow,
  pointing_hand,
  text,
  resize_horizontal,
  resize_vertical,
  resize_all,
  open_hand,
  closed_hand,
  not_allowed,
  hidden,
};
inline constexpr int cursor_kind_count = 10;

}  // namespace brovane::platform
