/*
 * Starts an Xvfb server the first time a test asks for its display, and builds hosts that each
 * open their own connection to it and map a parent window there. The server sits in a
 * function-local static, so the tests of one process share it and a normal exit stops it. A failed
 * start leaves the display name empty and a reason beside it; a host then records a test failure
 * and keeps a null display, so a test checks ok() before it uses the connection. wait_until polls
 * for results that arrive later.
 */
#include "tests/support/x_test_host.hpp"

#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

namespace brovane::testing {
namespace {

class XvfbServer {
 public:
  XvfbServer() { start(); }
  ~XvfbServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    if (!log_path_.empty()) unlink(log_path_.c_str());
  }
  const std::string& name() const { return name_; }
  const std::string& failure() const { return failure_; }
  // A child may still be running after a failed start, so the empty name decides the answer, not
  // pid_.
  int pid() const { return name_.empty() ? -1 : pid_; }

 private:
  void start() {
    char log_template[] = "/tmp/brovane-xvfb-XXXXXX";
    const int log_fd = mkstemp(log_template);
    if (log_fd < 0) {
      failure_ = "cannot create the Xvfb log file";
      return;
    }
    log_path_ = log_template;
    int fds[2];
    if (pipe(fds) != 0) {
      close(log_fd);
      failure_ = "pipe failed";
      return;
    }
    // Xvfb must not inherit the read end; the write end stays inheritable because its number is
    // passed on the command line.
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    const std::string fd_text = std::to_string(fds[1]);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      // Xvfb goes when the test process goes, however it ends.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      // If the parent died before prctl took effect, no signal would ever come; a changed parent
      // id is how the child notices.
      if (getppid() != parent) _exit(127);
      dup2(log_fd, 1);
      dup2(log_fd, 2);
      // Large enough for an editor at twice its default size to lie wholly on screen.
      const char* argv[] = {"Xvfb",    "-displayfd", fd_text.c_str(), "-nolisten", "tcp",
                            "-noreset", "-screen",   "0",             "2560x1600x24", nullptr};
      execvp("Xvfb", const_cast<char* const*>(argv));
      _exit(127);
    }
    // With the parent's copy of the write end closed, read returns 0 once Xvfb exits; otherwise
    // the loop below would wait out its 20 seconds.
    close(fds[1]);
    close(log_fd);
    if (pid_ < 0) {
      close(fds[0]);
      failure_ = "fork failed";
      return;
    }
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The number may arrive in pieces, and only the newline shows it is whole. Polling for 100 ms
    // at a time lets the deadline be checked while nothing arrives.
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buffer[32];
      const ssize_t got = read(fds[0], buffer, sizeof buffer);
      if (got <= 0) break;  // Xvfb quit
      number.append(buffer, static_cast<std::size_t>(got));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
      std::ifstream log(log_path_);
      std::stringstream text;
      text << log.rdbuf();
      failure_ = "Xvfb did not start (is the xvfb package installed?): " + text.str();
      return;
    }
    // A reply of 7 and a newline becomes the name :7.
    number.resize(number.find('\n'));
    name_ = ":" + number;
  }

  pid_t pid_ = -1;
  std::string name_;
  std::string failure_;
  std::string log_path_;
};

XvfbServer& server() {
  static XvfbServer instance;
  return instance;
}

}  // namespace

const std::string& test_display() { return server().name(); }
const std::string& xvfb_failure() { return server().failure(); }
int xvfb_pid() { return server().pid(); }

XTestHost::XTestHost(int width, int height, int parent_x, int parent_y)
    : parent_x_(parent_x), parent_y_(parent_y) {
  const std::string& name = test_display();
  if (name.empty()) {
    ADD_FAILURE() << xvfb_failure();
    return;
  }
  display_ = XOpenDisplay(name.c_str());
  if (!display_) {
    ADD_FAILURE() << "cannot open the test display " << name;
    return;
  }
  XSetWindowAttributes attributes{};
  attributes.background_pixel = BlackPixel(display_, DefaultScreen(display_));
  // Events about the parent itself and about its children, such as a child's creation and mapping,
  // arrive on this connection.
  attributes.event_mask = StructureNotifyMask | SubstructureNotifyMask;
  parent_ = XCreateWindow(display_, DefaultRootWindow(display_), parent_x, parent_y,
                          static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                          CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask,
                          &attributes);
  XMapWindow(display_, parent_);
  // The pointer starts away from every window, whatever an earlier test left.
  XWarpPointer(display_, None, DefaultRootWindow(display_), 0, 0, 0, 0,
               DisplayWidth(display_, DefaultScreen(display_)) - 1,
               DisplayHeight(display_, DefaultScreen(display_)) - 1);
  // Waits until the server has handled the requests, so the parent exists before another
  // connection creates a window in it.
  XSync(display_, False);
}

XTestHost::~XTestHost() {
  if (!display_) return;
  if (parent_) XDestroyWindow(display_, parent_);
  XCloseDisplay(display_);
}

Window XTestHost::root() const { return DefaultRootWindow(display_); }

platform::EditorWindowOptions XTestHost::options(int width, int height, double scale) const {
  platform::EditorWindowOptions o;
  o.parent = parent_;
  o.width = width;
  o.height = height;
  o.scale = scale;
  o.display = test_display();
  return o;
}

std::unique_ptr<platform::EditorWindow> XTestHost::make_window(int width, int height,
                                                                double scale) {
  auto made = platform::EditorWindow::create(options(width, height, scale));
  if (auto* error = std::get_if<std::string>(&made)) {
    ADD_FAILURE() << "create failed: " << *error;
    return nullptr;
  }
  return std::move(std::get<std::unique_ptr<platform::EditorWindow>>(made));
}

void XTestHost::destroy_parent() {
  XDestroyWindow(display_, parent_);
  XSync(display_, False);
  // Zero tells the destructor that the window is already gone.
  parent_ = 0;
}

std::vector<Window> XTestHost::children() const {
  Window root_return = 0, parent_return = 0;
  Window* list = nullptr;
  unsigned int count = 0;
  std::vector<Window> out;
  // A parent without children gives a null list and a count of 0, hence an empty vector.
  if (XQueryTree(display_, parent_, &root_return, &parent_return, &list, &count)) {
    out.assign(list, list + count);
  }
  if (list) XFree(list);
  return out;
}

bool wait_until(const std::function<bool()>& done, const std::function<void()>& step,
                std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the clock, so even a limit of 0 gives it one try.
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (step) step();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace brovane::testing
