#pragma once
// The editor's child window inside a host window, on X11 with an OpenGL 3.3 core
// context through GLX. Everything here runs on the thread that created the window
// (the host's main thread). The window owns its own Xlib connection, so the host's
// connection and its X error handler are never disturbed: our handler is installed
// only around requests that may fail and the host's is put back right after.
//
// Use: create() in set_parent; dispatch() when the connection's fd is readable; every
// tick, when visible(): pump() the frame's input, begin_frame(), clear(), render, and
// end_frame(). The renderer's GL objects are made between begin_frame() and end_frame()
// and freed between begin_release() and end_release(); whatever is left goes with the
// context when the window is freed.
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/window/input_event.hpp"

namespace brovane::platform {

struct EditorWindowOptions {
  unsigned long parent = 0;  // the host window's XID
  int width = 1;             // pixels; values below 1 count as 1
  int height = 1;
  double scale = 1.0;        // pixels per point for event positions; 1 unless finite and > 0
  std::string display;       // X display name; empty: $DISPLAY
};

struct PixelSize {
  int width = 0;
  int height = 0;
  bool operator==(const PixelSize&) const = default;
};

class EditorWindow {
 public:
  // Opens a connection, creates the child window of `options.parent` with a GLX
  // framebuffer config's visual, maps it, and makes the OpenGL context. On failure no
  // window or connection is left behind and the text says what failed (the caller
  // prints it after "brovane: plugin window: ").
  static std::variant<std::unique_ptr<EditorWindow>, std::string> create(
      const EditorWindowOptions& options);

  EditorWindow(const EditorWindow&) = delete;
  EditorWindow& operator=(const EditorWindow&) = delete;
  // Frees the context, cursors, input method, window and connection. When the window
  // has the keyboard focus, the focus goes back to the parent first. A window kept for
  // the next editor (keep_for_next()) is unmapped and moved under the root instead, with
  // its context and whatever GL objects are left in it; create() takes it back.
  ~EditorWindow();

  // Asks for the window to be kept when freed, for the next create() on the same
  // display; one window is kept at a time. True when it will be: the renderer may then
  // leave its GL objects in the context, named by context_id(), for the next user.
  bool keep_for_next();
  // Names this window's GL context for as long as it lives (never 0, never reused).
  std::uint64_t context_id() const;

  // Resizes the window (pixels; values below 1 count as 1), keeping its position.
  void set_size(int width, int height);
  // The size the window has now (as the X server last reported it, or as set).
  PixelSize size() const;
  // Pixels per point for the positions in input events (ignored unless > 0).
  void set_scale(double scale);
  double scale() const;

  void show();
  void hide();
  bool visible() const;

  unsigned long xid() const;
  unsigned long parent_xid() const;
  // The connection's file descriptor, for the host's posix-fd-support (readable).
  int connection_fd() const;

  // Reads the X events waiting on the connection and translates them into the queue;
  // call it when the fd is readable. Hands nothing out.
  void dispatch();
  // dispatch(), then appends one frame's worth of queued events to `out`. A button or
  // key that changes state twice since the last pump() (a press and its release in one
  // tick) ends the frame's share: the second change and everything after it wait for
  // the next pump(), so the toolkit sees the press in one frame and the release in the
  // next. Call once per frame.
  void pump(std::vector<InputEvent>& out);
  // Waits until the X server has handled everything sent so far and queues the events
  // it produced meanwhile.
  void sync();
  // True once after the window was exposed, mapped or resized (its picture must be
  // drawn again).
  bool take_damage();

  // Shows `kind` while the pointer is over the window (X font cursors).
  void set_cursor(CursorKind kind);
  // Keyboard focus as the toolkit wants it: takes the focus when `wanted` and the window
  // has not got it; gives it back to the parent when not wanted and the window has it.
  void update_keyboard_focus(bool wanted);
  bool has_keyboard_focus();

  // Makes the window's context current (remembering the caller's current context and
  // drawables) and sets the viewport to the window's size. False when that fails; then
  // the caller's context is current again and end_frame() must not be called.
  bool begin_frame();
  // Clears the whole window to an opaque colour (components 0..1).
  void clear(float red, float green, float blue);
  // Swaps the buffers (never waits for a vertical blank) and makes the caller's context
  // current again.
  void end_frame();

  // For making the renderer's objects before the first frame: makes the window's context
  // current like begin_frame(); end_setup() makes the caller's context current again
  // without swapping, so nothing drawn meanwhile is shown.
  bool begin_setup();
  void end_setup();

  // For freeing the renderer's objects: makes the window's context current when the
  // window still takes it, else makes no context current at all, so that no deletion
  // can reach the caller's context (the objects then go with our context). Pair with
  // end_release(), which makes the caller's context current again.
  void begin_release();
  void end_release();

  // "#version 330 core": the GLSL version line for the renderer's shaders.
  static const char* glsl_version();
  // The swap interval the driver reports for the window (0 when ours took), or -1 when
  // the driver offers no way to ask.
  int swap_interval();

  struct Impl;

 private:
  explicit EditorWindow(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  bool kept_ = false;
};

// Frees the window kept for the next editor and the idle connection (when the plug-in
// is unloaded).
void release_spare_window();

}  // namespace brovane::platform
