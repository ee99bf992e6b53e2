/*
 * Translates X key events into the toolkit's keys and modifiers and prepares the typed text for
 * use. The functions keep no state, so each result depends on the arguments alone. Keysyms without
 * an entry give no key, which leaves the caller to treat them as something else.
 */
#include "platform/window/x_key_tables.hpp"

#include <X11/keysym.h>

namespace brovane::platform {

std::optional<Key> key_for_keysym(KeySym sym) {
  switch (sym) {
    case XK_BackSpace: return Key::backspace;
    case XK_Tab:
    // Shift+Tab commonly arrives as this keysym, so it has to count as Tab too.
    case XK_ISO_Left_Tab:
    case XK_KP_Tab: return Key::tab;
    case XK_Return:
    case XK_KP_Enter: return Key::enter;
    case XK_Escape: return Key::escape;
    case XK_End:
    case XK_KP_End: return Key::end;
    case XK_Home:
    case XK_KP_Home: return Key::home;
    case XK_Left:
    case XK_KP_Left: return Key::arrow_left;
    case XK_Up:
    case XK_KP_Up: return Key::arrow_up;
    case XK_Right:
    case XK_KP_Right: return Key::arrow_right;
    case XK_Down:
    case XK_KP_Down: return Key::arrow_down;
    case XK_Delete:
    case XK_KP_Delete: return Key::del;
    default: return std::nullopt;
  }
}

std::optional<Key> letter_key(KeySym sym) {
  switch (sym) {
    case XK_a:
    case XK_A: return Key::a;
    case XK_c:
    case XK_C: return Key::c;
    case XK_v:
    case XK_V: return Key::v;
    case XK_x:
    case XK_X: return Key::x;
    case XK_z:
    case XK_Z: return Key::z;
    default: return std::nullopt;
  }
}

Modifiers modifiers_from_state(unsigned int state) {
  Modifiers m;
  m.shift = (state & ShiftMask) != 0;
  m.ctrl = (state & ControlMask) != 0;
  m.alt = (state & Mod1Mask) != 0;
  m.command = m.ctrl;
  return m;
}

// Starts from the state before the event and corrects the one modifier that the key itself
// changes: pressing Shift_L with state 0 gives shift = true, although ShiftMask is not set yet.
Modifiers modifiers_for_key(unsigned int state, KeySym sym, bool pressed) {
  Modifiers m = modifiers_from_state(state);
  switch (sym) {
    case XK_Shift_L:
    case XK_Shift_R: m.shift = pressed; break;
    case XK_Control_L:
    case XK_Control_R: m.ctrl = pressed; break;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R: m.alt = pressed; break;
    default: break;
  }
  // Copied again because the switch may have changed ctrl after the first copy.
  m.command = m.ctrl;
  return m;
}

std::string without_control_characters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7f) continue;
    // C1 controls are U+0080 to U+009F, in UTF-8 the byte 0xc2 followed by 0x80 to 0x9f. Both
    // bytes are dropped together, as a lone one would leave broken UTF-8. 0xc2 0xa0, the no-break
    // space, stays.
    if (byte == 0xc2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9f) {
        ++i;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string latin1_to_utf8(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out.push_back(c);
    } else {
      // Splits the byte into its top two and low six bits: 0xe9 becomes 0xc3 0xa9.
      out.push_back(static_cast<char>(0xc0 | (byte >> 6)));
      out.push_back(static_cast<char>(0x80 | (byte & 0x3f)));
    }
  }
  return out;
}

}  // namespace brovane::platform
