#pragma once
// A private Xvfb server for the window tests and a small test host on it: its own
// connection and a parent window in which the editor window is created.
// gtest comes before Xlib: Xlib defines macros (None, Bool) that clash with it.
#include <gtest/gtest.h>
#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/window/editor_window.hpp"

namespace brovane::testing {

// The display name of an Xvfb server started for this test process on a free display
// number (found by Xvfb itself through -displayfd); stopped when the process ends.
// Empty when Xvfb could not be started (the reason is in xvfb_failure()).
const std::string& test_display();
const std::string& xvfb_failure();
// The server's process id (for reading its CPU time); -1 when it did not start.
int xvfb_pid();

class XTestHost {
 public:
  // Opens a connection to the test display and maps a parent window of the given size
  // at (parent_x, parent_y) on the root window.
  explicit XTestHost(int width = 400, int height = 300, int parent_x = 30, int parent_y = 40);
  ~XTestHost();
  XTestHost(const XTestHost&) = delete;
  XTestHost& operator=(const XTestHost&) = delete;

  bool ok() const { return display_ != nullptr; }
  Display* display() const { return display_; }
  Window parent() const { return parent_; }
  Window root() const;
  int parent_x() const { return parent_x_; }
  int parent_y() const { return parent_y_; }

  platform::EditorWindowOptions options(int width, int height, double scale = 1.0) const;
  // Creates the editor window in the parent; fails the test on error.
  std::unique_ptr<platform::EditorWindow> make_window(int width = 200, int height = 100,
                                                      double scale = 1.0);

  // Destroys the parent window (and with it the editor window in it).
  void destroy_parent();

  // Children of the parent window as the server has them now.
  std::vector<Window> children() const;

 private:
  Display* display_ = nullptr;
  Window parent_ = 0;
  int parent_x_, parent_y_;
};

// Repeats `step` until `done` answers true or the time is up; true when done.
bool wait_until(const std::function<bool()>& done, const std::function<void()>& step = {},
                std::chrono::milliseconds limit = std::chrono::milliseconds(3000));

}  // namespace brovane::testing
