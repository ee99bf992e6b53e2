/*
 * Turns window input events into short one-line text, so that a failed comparison in a test shows
 * what was received. Each event prints as a name with its fields in brackets, and events that
 * carry modifiers pass them on to the Modifiers printer. The operators only write to the stream
 * and return it, so they can be chained.
 */
#include "event_print.hpp"

namespace brovane::platform {

// Readable events in gtest messages.
std::ostream& operator<<(std::ostream& os, const Modifiers& m) {
  // One letter per held key in a fixed order: ctrl with shift prints "CS", and no modifiers print
  // nothing.
  return os << (m.ctrl ? "C" : "") << (m.shift ? "S" : "") << (m.alt ? "A" : "")
            << (m.command ? "M" : "");
}

namespace input {
std::ostream& operator<<(std::ostream& os, const PointerMoved& e) {
  return os << "moved(" << e.x << "," << e.y << ")";
}
std::ostream& operator<<(std::ostream& os, const PointerGone&) { return os << "gone"; }
std::ostream& operator<<(std::ostream& os, const Button& e) {
  return os << "button(" << static_cast<int>(e.button) << (e.pressed ? " down " : " up ") << e.x
            << "," << e.y << " " << e.mods << ")";
}
std::ostream& operator<<(std::ostream& os, const Wheel& e) {
  return os << "wheel(" << e.dx << "," << e.dy << " " << e.mods << ")";
}
std::ostream& operator<<(std::ostream& os, const KeyEvent& e) {
  return os << "key(" << static_cast<int>(e.key) << (e.pressed ? " down" : " up")
            << (e.repeat ? " repeat " : " ") << e.mods << ")";
}
std::ostream& operator<<(std::ostream& os, const Text& e) { return os << "text(\"" << e.utf8 << "\")"; }
std::ostream& operator<<(std::ostream& os, const ModifierState& e) {
  return os << "mods(" << e.mods << ")";
}
std::ostream& operator<<(std::ostream& os, const Focus& e) { return os << "focus(" << e.focused << ")"; }
std::ostream& operator<<(std::ostream& os, const FilesHovering& e) {
  return os << "hovering(" << e.over << ")";
}
std::ostream& operator<<(std::ostream& os, const FilesDropped& e) {
  os << "dropped(";
  // Every path is followed by a semicolon, the last one too; an empty drop prints "dropped()".
  for (const auto& p : e.paths) os << p << ";";
  return os << ")";
}
}  // namespace input

}  // namespace brovane::platform
