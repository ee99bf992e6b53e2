#pragma once
// A host for editor tests, acting as a real one: a parent window on a private Xvfb
// server, the timer and fd support the editor registers with, a params extension that
// counts flush requests (and flushes like a host that is not processing), and the state
// extension's dirty marks. Also headless editors (a painter without a window) for the
// frame logic, and a test panel installed for one scope.
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "clap-plugins/gui/editor.hpp"
#include "clap-plugins/gui/frame.hpp"
#include "clap-plugins/gui/surface.hpp"
#include "clap-plugins/instance.hpp"
#include "panels/ui/offscreen.hpp"
#include "platform/window/editor_window.hpp"
#include "tests/support/plugin_harness.hpp"
// Xlib last: its macros (CursorShape, None, Bool) clash with the headers above.
#include "tests/support/x_test_host.hpp"
#include <X11/Xutil.h>
// The toolkit's cursor enum shares a name with an Xlib constant the tests never use.
#undef CursorShape

namespace brovane::testing {

class GuiHost {
 public:
  explicit GuiHost(bool timers = true, bool fds = true) : with_timers_(timers), with_fds_(fds) {
    host_ = clap_host_t{CLAP_VERSION_INIT, this, "editor test host", "brovane", "", "1",
                        &GuiHost::get_extension, [](const clap_host_t*) {},
                        [](const clap_host_t* h) { self(h).process_requests++; },
                        [](const clap_host_t* h) { self(h).callback_requests++; }};
    params_ = {[](const clap_host_t*, clap_param_rescan_flags) {},
               [](const clap_host_t*, clap_id, clap_param_clear_flags) {},
               [](const clap_host_t* h) { self(h).flush_requests++; }};
    state_.mark_dirty = [](const clap_host_t* h) { self(h).dirty_marks++; };
    timer_support_.register_timer = [](const clap_host_t* h, std::uint32_t period, clap_id* id) {
      GuiHost& g = self(h);
      *id = g.next_timer_++;
      g.timers.push_back({*id, period});
      return true;
    };
    timer_support_.unregister_timer = [](const clap_host_t* h, clap_id id) {
      auto& t = self(h).timers;
      for (auto it = t.begin(); it != t.end(); ++it) {
        if (it->id == id) {
          t.erase(it);
          return true;
        }
      }
      return false;
    };
    fd_support_.register_fd = [](const clap_host_t* h, int fd, clap_posix_fd_flags_t) {
      self(h).fds.push_back(fd);
      return true;
    };
    fd_support_.modify_fd = [](const clap_host_t*, int, clap_posix_fd_flags_t) { return true; };
    fd_support_.unregister_fd = [](const clap_host_t* h, int fd) {
      auto& f = self(h).fds;
      for (auto it = f.begin(); it != f.end(); ++it) {
        if (*it == fd) {
          f.erase(it);
          return true;
        }
      }
      return false;
    };
    // The editor opens its own connection on $DISPLAY.
    if (!test_display().empty()) setenv("DISPLAY", test_display().c_str(), 1);
  }
  GuiHost(const GuiHost&) = delete;
  GuiHost& operator=(const GuiHost&) = delete;

  const clap_host_t* clap() const { return &host_; }

  struct Timer {
    clap_id id;
    std::uint32_t period;
  };
  std::vector<Timer> timers;
  std::vector<int> fds;
  std::atomic<int> flush_requests{0};
  std::atomic<int> dirty_marks{0};
  std::atomic<int> process_requests{0};
  std::atomic<int> callback_requests{0};
  std::uint64_t ticks = 0;  // timer calls made by run()

  // Runs for at least `duration` and until the editor has painted `frames` more frames
  // (a loaded machine paints fewer per second).
  void run_frames(const clap_plugin_t* plugin, const EditorState& state, std::uint64_t frames,
                  std::chrono::milliseconds duration = std::chrono::milliseconds(0)) {
    const std::uint64_t goal = state.frames + frames;
    run(plugin, duration);
    // A minute at most: a loaded machine with software GL may take seconds per frame.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (state.frames < goal && std::chrono::steady_clock::now() < give_up) {
      run(plugin, std::chrono::milliseconds(16));
    }
  }

  // Runs for at least `duration` and at least `count` more timer ticks, each of which
  // paints one frame (a loaded machine fits fewer ticks in the same time).
  void run_ticks(const clap_plugin_t* plugin, std::uint64_t count, std::chrono::milliseconds duration) {
    const std::uint64_t goal = ticks + count;
    run(plugin, duration);
    while (!timers.empty() && ticks < goal) run(plugin, std::chrono::milliseconds(1));
  }

  // Runs the host's main loop for `duration`: the fds are watched and each timer fires
  // at its period. After every tick a flush the plug-in asked for is made, its output
  // events collected into `flushed` (as a host that is not processing does).
  void run(const clap_plugin_t* plugin, std::chrono::milliseconds duration) {
    const auto* timer_ext = static_cast<const clap_plugin_timer_support_t*>(
        plugin->get_extension(plugin, CLAP_EXT_TIMER_SUPPORT));
    const auto* fd_ext = static_cast<const clap_plugin_posix_fd_support_t*>(
        plugin->get_extension(plugin, CLAP_EXT_POSIX_FD_SUPPORT));
    const auto start = std::chrono::steady_clock::now();
    auto next_tick = start;
    while (std::chrono::steady_clock::now() - start < duration) {
      for (int fd : std::vector<int>(fds)) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 0) > 0 && fd_ext) fd_ext->on_fd(plugin, fd, CLAP_POSIX_FD_READ);
      }
      if (std::chrono::steady_clock::now() >= next_tick) {
        for (const Timer& t : std::vector<Timer>(timers)) {
          timer_ext->on_timer(plugin, t.id);
          ++ticks;
        }
        flush_if_asked(plugin);
        serve_callback(plugin);
        next_tick += std::chrono::milliseconds(timers.empty() ? 16 : timers.front().period);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // Runs the main-thread callback the plug-in asked for since the last one, as a host's
  // main loop does.
  void serve_callback(const clap_plugin_t* plugin) {
    if (callback_requests.exchange(0) > 0) plugin->on_main_thread(plugin);
  }

  // Makes the flush the plug-in asked for since the last one.
  void flush_if_asked(const clap_plugin_t* plugin) {
    const int asked = flush_requests.load();
    if (asked == flushes_made_) return;
    flushes_made_ = asked;
    const auto* params = static_cast<const clap_plugin_params_t*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
    flushed_batches.emplace_back();
    const std::size_t before = flushed.size();
    params->flush(plugin, nullptr, flushed.clap());
    flushed_batches.back() = flushed.size() - before;
  }

  OutputEvents flushed;
  std::vector<std::size_t> flushed_batches;  // events per flush

 private:
  static GuiHost& self(const clap_host_t* h) { return *static_cast<GuiHost*>(h->host_data); }
  static const void* CLAP_ABI get_extension(const clap_host_t* h, const char* id) {
    GuiHost& g = self(h);
    if (!id) return nullptr;
    if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &g.params_;
    if (std::strcmp(id, CLAP_EXT_STATE) == 0) return &g.state_;
    if (g.with_timers_ && std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &g.timer_support_;
    if (g.with_fds_ && std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT) == 0) return &g.fd_support_;
    return nullptr;
  }

  bool with_timers_;
  bool with_fds_;
  clap_host_t host_{};
  clap_host_params_t params_{};
  clap_host_state_t state_{};
  clap_host_timer_support_t timer_support_{};
  clap_host_posix_fd_support_t fd_support_{};
  clap_id next_timer_ = 7;
  int flushes_made_ = 0;
};

inline const clap_plugin_gui_t* gui_of(const Instance& inst) {
  return inst.extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
}

inline clap_window_t x11_window(unsigned long xid) {
  clap_window_t w{};
  w.api = CLAP_WINDOW_API_X11;
  w.x11 = xid;
  return w;
}

// Activates the instance at 48 kHz and shows its editor in the parent window `xid`.
inline const clap_plugin_gui_t* show_editor_in(Instance& inst, unsigned long xid) {
  EXPECT_TRUE(inst->activate(inst.get(), 48000.0, 1, 1024));
  const clap_plugin_gui_t* gui = gui_of(inst);
  EXPECT_TRUE(gui->create(inst.get(), "x11", false));
  const clap_window_t parent = x11_window(xid);
  EXPECT_TRUE(gui->set_parent(inst.get(), &parent));
  EXPECT_TRUE(gui->show(inst.get()));
  return gui;
}

// A window's pixels as the X server holds them.
inline RgbaImage grab(Display* display, unsigned long xid, int width, int height) {
  RgbaImage out;
  XImage* image = XGetImage(display, xid, 0, 0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) return out;
  out.width = width;
  out.height = height;
  out.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned long v = XGetPixel(image, x, y);
      const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
      out.pixels[i] = static_cast<std::uint8_t>(v >> 16);
      out.pixels[i + 1] = static_cast<std::uint8_t>(v >> 8);
      out.pixels[i + 2] = static_cast<std::uint8_t>(v);
      out.pixels[i + 3] = 255;
    }
  }
  XDestroyImage(image);
  return out;
}

inline EditorHost& editor_host(const Instance& inst) { return *inst.state().editor; }
inline EditorState& editor_state(const Instance& inst) { return *inst.state().editor->state; }

// An editor made through the gui extension, with a painter that has no window: frames
// run the whole UI pass and paint nothing.
inline EditorState& headless_editor(const Instance& inst) {
  const auto* gui = gui_of(inst);
  EXPECT_TRUE(gui->create(inst.get(), CLAP_WINDOW_API_X11, false));
  EditorState& s = editor_state(inst);
  s.painter = EditorPainter{nullptr, false};
  return s;
}

inline void headless_frame(EditorState& s, float width = 1040.0f, float height = 640.0f) {
  editor_frame(s, width, height, 1.0f);
}

// A test panel for the life of the object.
class ScopedTestPanel {
 public:
  explicit ScopedTestPanel(EditorTestPanel panel) { set_editor_test_panel(std::move(panel)); }
  ~ScopedTestPanel() { set_editor_test_panel(nullptr); }
  ScopedTestPanel(const ScopedTestPanel&) = delete;
  ScopedTestPanel& operator=(const ScopedTestPanel&) = delete;
};

// Runs `blocks` process calls of `frames` with no notes, serving the instance's main-
// thread callbacks between them, and returns the last value of each parameter event the
// instance sent the host.
inline std::map<clap_id, double> param_events_sent(Instance& inst, GuiHost& host, PortBuffers& io,
                                                   std::uint32_t input_ports, int blocks,
                                                   std::uint32_t frames = 1024) {
  OutputEvents events;
  for (int block = 0; block < blocks; ++block) {
    const clap_process_t p = io.process(frames, input_ports, nullptr, events.clap());
    EXPECT_EQ(inst->process(inst.get(), &p), CLAP_PROCESS_CONTINUE);
    if (host.callback_requests.exchange(0) > 0) inst->on_main_thread(inst.get());
  }
  std::map<clap_id, double> values;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (events.header(i).type != CLAP_EVENT_PARAM_VALUE) continue;
    const auto& v = events.as<clap_event_param_value_t>(i);
    values[v.param_id] = v.value;
  }
  return values;
}

}  // namespace brovane::testing
