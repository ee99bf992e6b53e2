#pragma once
// X keyboard events in the toolkit's terms: keysyms to keys, modifier masks, and the
// text a key press types.
#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/window/input_event.hpp"

namespace brovane::platform {

// The editing and navigation keys (keypad twins included); none for anything else.
std::optional<Key> key_for_keysym(KeySym sym);
// Letters go by the key's first-group keysym, so shortcuts keep working with a
// non-Latin layout active.
std::optional<Key> letter_key(KeySym sym);

Modifiers modifiers_from_state(unsigned int state);
// The state field of a key event is the state before the key; a modifier key counts
// as held on its own press and as let go on its release.
Modifiers modifiers_for_key(unsigned int state, KeySym sym, bool pressed);

// Removes C0 and C1 control characters and DEL from UTF-8 text.
std::string without_control_characters(std::string_view text);
std::string latin1_to_utf8(std::string_view text);

}  // namespace brovane::platform
