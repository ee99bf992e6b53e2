/*
 * Declares stream operators that let gtest print input events as text. They sit in the same
 * namespaces as the event types, because gtest finds them by argument-dependent lookup; a test
 * that compares events must include this header, or gtest falls back on its own default printing.
 */
#pragma once
// Readable input events in gtest messages.
#include <ostream>

#include "platform/window/input_event.hpp"

namespace brovane::platform {
std::ostream& operator<<(std::ostream& os, const Modifiers& m);
namespace input {
std::ostream& operator<<(std::ostream& os, const PointerMoved& e);
std::ostream& operator<<(std::ostream& os, const PointerGone& e);
std::ostream& operator<<(std::ostream& os, const Button& e);
std::ostream& operator<<(std::ostream& os, const Wheel& e);
std::ostream& operator<<(std::ostream& os, const KeyEvent& e);
std::ostream& operator<<(std::ostream& os, const Text& e);
std::ostream& operator<<(std::ostream& os, const ModifierState& e);
std::ostream& operator<<(std::ostream& os, const Focus& e);
std::ostream& operator<<(std::ostream& os, const FilesDropped& e);
std::ostream& operator<<(std::ostream& os, const FilesHovering& e);
}  // namespace input
}  // namespace brovane::platform
