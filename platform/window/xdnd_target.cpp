/*
 * Runs the receiving side of a drag and drop between X clients. Client messages move one shared
 * drag record along: an enter stores the source and whether it offers a uri-list, positions are
 * answered with a status, and a drop asks for the data. The data arrives later as a selection
 * event, which is read, parsed and reported back to the source. install() has to come first, since
 * the handlers compare against its atoms.
 */
#include "platform/window/xdnd_target.hpp"

#include <X11/Xatom.h>

#include <string_view>

#include "platform/window/uri_list.hpp"
#include "platform/window/x_error_trap.hpp"

namespace brovane::platform {
namespace {

constexpr long xdnd_version = 5;
// A drop's uri-list larger than this is refused whole.
constexpr long max_drop_bytes = 1 << 20;

}  // namespace

void XdndTarget::install(Display* display, Window window, Window root) {
  display_ = display;
  window_ = window;
  root_ = root;
  // The order must match the members of Atoms, which are filled by position below.
  const char* names[] = {"XdndAware",     "XdndEnter",      "XdndPosition",    "XdndStatus",
                         "XdndLeave",     "XdndDrop",       "XdndFinished",    "XdndSelection",
                         "XdndTypeList",  "XdndActionCopy", "text/uri-list",   "BROVANE_DROP",
                         "INCR"};
  Atom values[13] = {};
  XInternAtoms(display, const_cast<char**>(names), 13, False, values);
  atoms_ = Atoms{values[0], values[1], values[2], values[3], values[4],  values[5], values[6],
                 values[7], values[8], values[9], values[10], values[11], values[12]};
  // Xlib takes format 32 property data as an array of long, even where long has 64 bits.
  const long version = xdnd_version;
  XChangeProperty(display, window, atoms_.xdnd_aware, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&version), 1);
}

void XdndTarget::send_to_source(Atom type, long l1, long l2, long l3, long l4) {
  // After a reset there is no source, and so nobody to answer.
  if (!drag_.source) return;
  XEvent reply{};
  reply.xclient.type = ClientMessage;
  reply.xclient.display = display_;
  reply.xclient.window = drag_.source;
  reply.xclient.message_type = type;
  reply.xclient.format = 32;
  reply.xclient.data.l[0] = static_cast<long>(window_);
  reply.xclient.data.l[1] = l1;
  reply.xclient.data.l[2] = l2;
  reply.xclient.data.l[3] = l3;
  reply.xclient.data.l[4] = l4;
  XErrorTrap trap(display_);  // the source may have quit
  XSendEvent(display_, drag_.source, False, NoEventMask, &reply);
}

// Ends the drag on both sides. The message goes out before the reset, which clears the source it
// is addressed to.
void XdndTarget::finish_drop(bool accepted) {
  send_to_source(atoms_.xdnd_finished, accepted ? 1 : 0,
                 accepted ? static_cast<long>(atoms_.xdnd_action_copy) : 0, 0, 0);
  drag_.reset();
}

std::optional<DragHover> XdndTarget::handle_client_message(const XClientMessageEvent& message) {
  if (message.format != 32) return std::nullopt;
  const Window source = static_cast<Window>(message.data.l[0]);
  if (message.message_type == atoms_.xdnd_enter) {
    // A new enter replaces whatever drag was recorded, even one that never sent a leave.
    drag_.reset();
    // The top byte holds the source's version and bit 0 says that there are more than three types:
    // 0x05000001 is version 5 with a type list. A version below 3 leaves the source unset, so the
    // later messages of that drag are ignored.
    drag_.version = (message.data.l[1] >> 24) & 0xff;
    if (drag_.version < 3) return std::nullopt;
    drag_.source = source;
    std::vector<Atom> types;
    if (message.data.l[1] & 1) {
      XErrorTrap trap(display_);
      Atom type = None;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      // The length counts 32-bit units, so at most 1024 types are looked at.
      if (XGetWindowProperty(display_, source, atoms_.xdnd_type_list, 0, 1024, False, XA_ATOM,
                             &type, &format, &count, &after, &data) == Success &&
          data && format == 32) {
        const auto* list = reinterpret_cast<const long*>(data);
        for (unsigned long i = 0; i < count; ++i) types.push_back(static_cast<Atom>(list[i]));
      }
      if (data) XFree(data);
    } else {
      // Up to three types travel in the message itself; unused slots are 0.
      for (int i = 2; i <= 4; ++i) {
        if (message.data.l[i]) types.push_back(static_cast<Atom>(message.data.l[i]));
      }
    }
    for (const Atom type : types) {
      if (type == atoms_.uri_list) drag_.offers_uri_list = true;
    }
  } else if (message.message_type == atoms_.xdnd_position) {
    if (!drag_.source || source != drag_.source) return std::nullopt;
    // Both root coordinates share one value: 0x012c00c8 is x = 300, y = 200.
    const int root_x = static_cast<int>((message.data.l[2] >> 16) & 0xffff);
    const int root_y = static_cast<int>(message.data.l[2] & 0xffff);
    {
      XErrorTrap trap(display_);
      Window child = 0;
      int x = 0, y = 0;
      // When the translation fails, the last known position stays.
      if (XTranslateCoordinates(display_, root_, window_, root_x, root_y, &x, &y, &child)) {
        drag_.x = x;
        drag_.y = y;
      }
    }
    // While a drop's data is awaited, positions are still answered, but with a refusal.
    const bool accept = drag_.offers_uri_list && !drag_.awaiting_data;
    // Bit 1: keep sending positions; the rectangle is empty.
    send_to_source(atoms_.xdnd_status, (accept ? 1 : 0) | 2, 0, 0,
                   accept ? static_cast<long>(atoms_.xdnd_action_copy) : 0);
    if (accept) return DragHover{true, false, drag_.x, drag_.y};
  } else if (message.message_type == atoms_.xdnd_leave) {
    if (!drag_.source || source != drag_.source) return std::nullopt;
    // Read before the reset clears it; only a drag that offered files reports a leave.
    const bool offered = drag_.offers_uri_list;
    drag_.reset();
    if (offered) return DragHover{false, true, 0, 0};
  } else if (message.message_type == atoms_.xdnd_drop) {
    if (!drag_.source || source != drag_.source || drag_.awaiting_data) return std::nullopt;
    if (!drag_.offers_uri_list) {
      finish_drop(false);
      return std::nullopt;
    }
    // The conversion uses the drop's own timestamp; CurrentTime stands in when the source sent
    // none.
    const Time time = message.data.l[2] ? static_cast<Time>(message.data.l[2]) : CurrentTime;
    XErrorTrap trap(display_);
    // Removes old data, so that what is read later can only come from this request.
    XDeleteProperty(display_, window_, atoms_.drop_property);
    XConvertSelection(display_, atoms_.xdnd_selection, atoms_.uri_list, atoms_.drop_property,
                      window_, time);
    // ok() waits for the server, so a failed request ends the drop here instead of leaving it
    // waiting for an answer.
    drag_.awaiting_data = trap.ok();
    if (!drag_.awaiting_data) finish_drop(false);
    // Neither over nor left, which tells a drop apart from a leave.
    return DragHover{};
  }
  return std::nullopt;
}

std::optional<DroppedFiles> XdndTarget::handle_selection(const XSelectionEvent& selection) {
  if (!drag_.awaiting_data || selection.selection != atoms_.xdnd_selection) return std::nullopt;
  // The source could not deliver the requested type.
  if (selection.property == None) {
    finish_drop(false);
    return std::nullopt;
  }
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<std::string> paths;
  {
    XErrorTrap trap(display_);
    // The length is in 4-byte units: 1048576 / 4 = 262144 units, or 1 MiB. The server deletes the
    // property on reading only when nothing remains after it, hence the separate delete below. An
    // INCR answer announces a transfer in pieces and is refused.
    const int got = XGetWindowProperty(display_, window_, selection.property, 0,
                                       max_drop_bytes / 4, True, AnyPropertyType, &type, &format,
                                       &count, &after, &data);
    if (got == Success && data && format == 8 && type != atoms_.incr && after == 0) {
      paths = local_paths_from_uri_list(
          std::string_view(reinterpret_cast<const char*>(data), count));
    }
    if (data) XFree(data);
    if (after != 0) XDeleteProperty(display_, window_, selection.property);
  }
  // A list without one usable local path counts as a refused drop.
  if (paths.empty()) {
    finish_drop(false);
    return std::nullopt;
  }
  // Built before finish_drop(), which resets the position. The drop message carries no
  // coordinates, so the last position is used.
  DroppedFiles dropped{drag_.x, drag_.y, std::move(paths)};
  finish_drop(true);
  return dropped;
}

}  // namespace brovane::platform
