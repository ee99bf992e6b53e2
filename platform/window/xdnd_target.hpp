#pragma once
// XDND (version 5) on the editor window: accepts drags that offer text/uri-list and
// turns a drop into the local paths it names.
#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <vector>

namespace brovane::platform {

struct DroppedFiles {
  int x = 0, y = 0;  // where the drop ended, window pixels
  std::vector<std::string> paths;
};

// A drag of files over the window: where it is (window pixels) while over, or that it
// left (the pointer with it) or was dropped.
struct DragHover {
  bool over = false;
  bool left = false;
  int x = 0, y = 0;
  bool operator==(const DragHover&) const = default;
};

class XdndTarget {
 public:
  // Interns the protocol's atoms and marks `window` as XDND-aware. Call inside an X
  // error trap; the caller checks it.
  void install(Display* display, Window window, Window root);

  // A position of a drag that offers files answers where it is; a leave or a drop of
  // such a drag answers that it is no longer over the window.
  std::optional<DragHover> handle_client_message(const XClientMessageEvent& message);
  // The files of a finished drop, when this selection answer brings some.
  std::optional<DroppedFiles> handle_selection(const XSelectionEvent& selection);

 private:
  struct Atoms {
    Atom xdnd_aware, xdnd_enter, xdnd_position, xdnd_status, xdnd_leave, xdnd_drop,
        xdnd_finished, xdnd_selection, xdnd_type_list, xdnd_action_copy, uri_list, drop_property,
        incr;
  };
  struct DragState {
    Window source = 0;
    long version = 0;
    bool offers_uri_list = false;
    bool awaiting_data = false;
    int x = 0, y = 0;  // last position in window pixels
    void reset() { *this = DragState{}; }
  };

  void send_to_source(Atom type, long l1, long l2, long l3, long l4);
  void finish_drop(bool accepted);

  Display* display_ = nullptr;
  Window window_ = 0;
  Window root_ = 0;
  Atoms atoms_{};
  DragState drag_;
};

}  // namespace brovane::platform
