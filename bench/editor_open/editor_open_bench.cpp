// How long the compressor's editor takes to open and what an idle or metering tick
// costs, on a private Xvfb server with Mesa's software OpenGL. A timing program, not a
// test: it prints figures and never fails on them.
//
// Totals go through the built compressor.clap as a host drives it: gui create,
// set_parent, show and the first timer tick (which draws the first frame), a second
// editor in the same process, idle ticks, and ticks with audio running. Each scale runs
// in a fresh process, so "first editor" is the first of its process. Each open also
// shows the CPU its host's thread and the whole process spent, and how the rest splits
// between the GL driver's rasteriser threads, the font bake's threads and the X server
// (wall time in which the host's thread does not run is waiting: for those, or a core).
//
// The breakdown runs the same building blocks in another fresh process, one step after
// the other: fontconfig, the atlas (font files mapped, glyphs rasterised on every core
// the process may use), X window and GLX context, the renderer's shaders and texture
// upload, the first UI pass, the first render. A third process takes them in the
// editor's order, with the atlas baking on its own thread from the start, and shows what
// is left to wait for it.
//
// BROVANE_BENCH_CLAP names another compressor.clap to drive (to compare builds).
#include <GL/gl.h>
#include <sys/resource.h>
#include <dirent.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <imgui.h>

#include "engine/panel_snapshot.hpp"
#include "panels/devices/dynamics/compressor_panel.hpp"
#include "panels/fx/fx_scenes.hpp"
#include "panels/testing/fake_editor.hpp"
#include "panels/ui/fonts.hpp"
#include "panels/ui/ui.hpp"
#include "platform/clap/clap.h"
#include "platform/window/editor_window.hpp"
#include "tests/support/clap_file.hpp"
#include "tests/support/x_test_host.hpp"

#ifndef BROVANE_COMPRESSOR_CLAP
#error "BROVANE_COMPRESSOR_CLAP names the built compressor.clap"
#endif

namespace {

using Clock = std::chrono::steady_clock;

const char* clap_path() {
  const char* other = std::getenv("BROVANE_BENCH_CLAP");
  return other != nullptr && *other != '\0' ? other : BROVANE_COMPRESSOR_CLAP;
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

long process_faults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

double cpu_ms(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}
double thread_cpu_ms() { return cpu_ms(CLOCK_THREAD_CPUTIME_ID); }
double process_cpu_ms() { return cpu_ms(CLOCK_PROCESS_CPUTIME_ID); }

// The run time of each thread of a process (from the scheduler's statistics, in ns), and
// whether it is one of the GL driver's rasteriser threads.
struct TaskTimes {
  struct Task {
    double ms = 0;
    bool rasteriser = false;
  };
  std::map<long, Task> tasks;

  static TaskTimes of(long pid) {
    TaskTimes t;
    const std::string folder = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return t;
    while (const dirent* e = readdir(dir)) {
      if (e->d_name[0] == '.') continue;
      const std::string task = folder + "/" + e->d_name;
      std::ifstream stat(task + "/schedstat");
      double ns = 0;
      if (!(stat >> ns)) continue;
      std::string comm;
      std::getline(std::ifstream(task + "/comm"), comm);
      t.tasks[std::atol(e->d_name)] = {ns / 1e6, comm.rfind("llvmpipe-", 0) == 0};
    }
    closedir(dir);
    return t;
  }
  // Run time since `before`, of the rasteriser threads or of every thread.
  double since(const TaskTimes& before, bool rasterisers_only) const {
    double ms = 0;
    for (const auto& [tid, task] : tasks) {
      if (rasterisers_only && !task.rasteriser) continue;
      const auto was = before.tasks.find(tid);
      ms += task.ms - (was != before.tasks.end() ? was->second.ms : 0.0);
    }
    return ms;
  }
};

// ---- the plug-in file as a host drives it ----

struct BenchHost {
  clap_host_t host{};
  clap_host_timer_support_t timers{};
  clap_host_posix_fd_support_t fds{};
  clap_host_params_t params{};
  clap_id timer = CLAP_INVALID_ID;
  int fd = -1;

  BenchHost() {
    host = clap_host_t{CLAP_VERSION_INIT, this, "editor open bench", "brovane", "", "1",
                       &BenchHost::get_extension, [](const clap_host_t*) {},
                       [](const clap_host_t*) {}, [](const clap_host_t*) {}};
    timers.register_timer = [](const clap_host_t* h, std::uint32_t, clap_id* id) {
      *id = 1;
      self(h).timer = 1;
      return true;
    };
    timers.unregister_timer = [](const clap_host_t* h, clap_id) {
      self(h).timer = CLAP_INVALID_ID;
      return true;
    };
    fds.register_fd = [](const clap_host_t* h, int fd, clap_posix_fd_flags_t) {
      self(h).fd = fd;
      return true;
    };
    fds.modify_fd = [](const clap_host_t*, int, clap_posix_fd_flags_t) { return true; };
    fds.unregister_fd = [](const clap_host_t* h, int) {
      self(h).fd = -1;
      return true;
    };
    params.rescan = [](const clap_host_t*, clap_param_rescan_flags) {};
    params.clear = [](const clap_host_t*, clap_id, clap_param_clear_flags) {};
    params.request_flush = [](const clap_host_t*) {};
  }
  static BenchHost& self(const clap_host_t* h) { return *static_cast<BenchHost*>(h->host_data); }
  static const void* CLAP_ABI get_extension(const clap_host_t* h, const char* id) {
    BenchHost& b = self(h);
    if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &b.timers;
    if (std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT) == 0) return &b.fds;
    if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &b.params;
    return nullptr;
  }
};

struct Plugin {
  const clap_plugin_t* plugin = nullptr;
  const clap_plugin_gui_t* gui = nullptr;
  const clap_plugin_timer_support_t* timer = nullptr;
  const clap_plugin_posix_fd_support_t* fd = nullptr;
};

Plugin make_plugin(BenchHost& host) {
  Plugin p;
  p.plugin = brovane::testing::ClapFile::get(clap_path()).create(&host.host);
  if (p.plugin == nullptr) return p;
  p.gui = static_cast<const clap_plugin_gui_t*>(p.plugin->get_extension(p.plugin, CLAP_EXT_GUI));
  p.timer = static_cast<const clap_plugin_timer_support_t*>(
      p.plugin->get_extension(p.plugin, CLAP_EXT_TIMER_SUPPORT));
  p.fd = static_cast<const clap_plugin_posix_fd_support_t*>(
      p.plugin->get_extension(p.plugin, CLAP_EXT_POSIX_FD_SUPPORT));
  return p;
}

void tick(const Plugin& p, const BenchHost& host) {
  if (host.fd >= 0) p.fd->on_fd(p.plugin, host.fd, CLAP_POSIX_FD_READ);
  p.timer->on_timer(p.plugin, host.timer);
}

// From gui create to the end of the first tick (the first drawn frame).
struct OpenTimes {
  double create = 0, set_parent = 0, show = 0, first_tick = 0;
  // CPU of the host's thread and of the whole process (Xvfb not counted) over the open,
  // of the GL driver's rasteriser threads among them, and of the X server.
  double thread_cpu = 0, process_cpu = 0, rasteriser_cpu = 0, server_cpu = 0;
  long faults = 0;
  double total() const { return create + set_parent + show + first_tick; }
};

OpenTimes open_editor(const Plugin& p, BenchHost& host, unsigned long parent, double scale) {
  OpenTimes t;
  const double thread_cpu = thread_cpu_ms();
  const double process_cpu = process_cpu_ms();
  const TaskTimes ours = TaskTimes::of(getpid());
  const TaskTimes server = TaskTimes::of(brovane::testing::xvfb_pid());
  const long faults = process_faults();
  auto start = Clock::now();
  p.gui->create(p.plugin, CLAP_WINDOW_API_X11, false);
  p.gui->set_scale(p.plugin, scale);
  t.create = ms_since(start);
  start = Clock::now();
  clap_window_t window{};
  window.api = CLAP_WINDOW_API_X11;
  window.x11 = parent;
  if (!p.gui->set_parent(p.plugin, &window)) std::fprintf(stderr, "set_parent failed\n");
  t.set_parent = ms_since(start);
  start = Clock::now();
  p.gui->show(p.plugin);
  t.show = ms_since(start);
  start = Clock::now();
  tick(p, host);
  glFinish();
  t.first_tick = ms_since(start);
  t.thread_cpu = thread_cpu_ms() - thread_cpu;
  t.process_cpu = process_cpu_ms() - process_cpu;
  t.faults = process_faults() - faults;
  t.rasteriser_cpu = TaskTimes::of(getpid()).since(ours, true);
  t.server_cpu = TaskTimes::of(brovane::testing::xvfb_pid()).since(server, false);
  return t;
}

// A block of a 1 kHz sine whose level moves, so the meters move.
void process_block(const clap_plugin_t* plugin, std::uint64_t& n) {
  constexpr std::uint32_t kBlock = 512;
  static std::vector<float> l(kBlock), r(kBlock), ol(kBlock), or_(kBlock), zero(kBlock, 0.0f);
  for (std::uint32_t i = 0; i < kBlock; ++i, ++n) {
    const double t = static_cast<double>(n) / 48000.0;
    const double level = 0.3 + 0.25 * std::sin(2.0 * M_PI * 1.5 * t);
    l[i] = r[i] = static_cast<float>(level * std::sin(2.0 * M_PI * 1000.0 * t));
  }
  float* ins[2][2] = {{l.data(), r.data()}, {zero.data(), zero.data()}};
  float* outs[2] = {ol.data(), or_.data()};
  clap_audio_buffer_t inputs[2] = {{ins[0], nullptr, 2, 0, 0}, {ins[1], nullptr, 2, 0, 0}};
  clap_audio_buffer_t output{outs, nullptr, 2, 0, 0};
  static const clap_input_events_t no_in{
      nullptr, [](const clap_input_events_t*) -> std::uint32_t { return 0; },
      [](const clap_input_events_t*, std::uint32_t) -> const clap_event_header_t* { return nullptr; }};
  static const clap_output_events_t no_out{
      nullptr, [](const clap_output_events_t*, const clap_event_header_t*) { return true; }};
  clap_process_t p{};
  p.steady_time = -1;
  p.frames_count = kBlock;
  p.audio_inputs = inputs;
  p.audio_inputs_count = 2;
  p.audio_outputs = &output;
  p.audio_outputs_count = 1;
  p.in_events = &no_in;
  p.out_events = &no_out;
  plugin->process(plugin, &p);
}

struct TickCost {
  double wall_ms = 0, cpu_ms = 0;
  double faults = 0;  // the process's minor page faults per tick
};

// Mean wall and main-thread CPU time of `count` ticks, 16 ms apart; `between` runs
// before each tick (outside the measurement).
TickCost tick_cost(const Plugin& p, const BenchHost& host, int count,
                   const std::function<void()>& between) {
  TickCost c;
  for (int i = 0; i < count; ++i) {
    if (between) between();
    const auto start = Clock::now();
    const double cpu = thread_cpu_ms();
    const long faults = process_faults();
    tick(p, host);
    c.cpu_ms += thread_cpu_ms() - cpu;
    c.wall_ms += ms_since(start);
    c.faults += static_cast<double>(process_faults() - faults);
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
  c.wall_ms /= count;
  c.cpu_ms /= count;
  c.faults /= count;
  return c;
}

void print_open(const char* what, const OpenTimes& t) {
  std::printf("  %-34s %8.1f ms  (create %.1f, set_parent %.1f, show %.1f, first tick %.1f)\n",
              what, t.total(), t.create, t.set_parent, t.show, t.first_tick);
  std::printf("  %-34s %8.1f ms CPU on the host's thread, %.1f in the process, %ld faults\n", "",
              t.thread_cpu, t.process_cpu, t.faults);
  // What neither the host's thread nor the rasterisers ran is the font bake's threads.
  std::printf("  %-34s %8.1f ms CPU in the rasteriser threads, %.1f in the font bake's, %.1f in the X server\n",
              "", t.rasteriser_cpu, std::max(0.0, t.process_cpu - t.thread_cpu - t.rasteriser_cpu),
              t.server_cpu);
}

int run_totals(double scale) {
  brovane::testing::XTestHost x(2200, 1400);
  if (!x.ok()) return 1;
  BenchHost host;
  Plugin a = make_plugin(host);
  if (a.plugin == nullptr) {
    std::fprintf(stderr, "%s\n", brovane::testing::ClapFile::get(clap_path()).error().c_str());
    return 1;
  }
  std::printf("scale %.0f, through compressor.clap:\n", scale);
  print_open("first editor of the process", open_editor(a, host, x.parent(), scale));

  // Let the first frames settle (the panel's first frame hovers nothing).
  for (int i = 0; i < 10; ++i) tick(a, host);
  const TickCost idle = tick_cost(a, host, 60, {});
  std::printf("  %-34s %8.3f ms wall, %.3f ms CPU, %.0f faults\n", "idle tick", idle.wall_ms, idle.cpu_ms,
              idle.faults);

  a.plugin->activate(a.plugin, 48000.0, 1, 512);
  a.plugin->start_processing(a.plugin);
  std::uint64_t n = 0;
  const TickCost metering = tick_cost(a, host, 60, [&] {
    for (int b = 0; b < 2; ++b) process_block(a.plugin, n);
  });
  std::printf("  %-34s %8.3f ms wall, %.3f ms CPU, %.0f faults\n", "tick with meters moving",
              metering.wall_ms, metering.cpu_ms, metering.faults);
  a.plugin->stop_processing(a.plugin);
  a.plugin->deactivate(a.plugin);

  a.gui->destroy(a.plugin);
  print_open("same instance reopened", open_editor(a, host, x.parent(), scale));
  a.gui->destroy(a.plugin);

  BenchHost host_b;
  Plugin b = make_plugin(host_b);
  print_open("second instance", open_editor(b, host_b, x.parent(), scale));
  // Both open at once.
  print_open("third, beside the second", open_editor(a, host, x.parent(), scale));
  b.gui->destroy(b.plugin);
  a.gui->destroy(a.plugin);
  b.plugin->destroy(b.plugin);
  a.plugin->destroy(a.plugin);
  return 0;
}

// ---- the building blocks, step by step ----

// Minor page faults of the whole process since the last call (the GL driver's threads
// and the bake thread included): fresh memory is much of what a first frame costs.
long faults_since_last() {
  static long last = 0;
  const long now = process_faults();
  return now - std::exchange(last, now);
}

void step(const char* what, double ms) {
  std::printf("  %-34s %8.1f ms  %6ld faults\n", what, ms, faults_since_last());
}

int first_frame(brovane::platform::EditorWindow& window, brovane::UiContext& ctx, double scale);

// The editor's window at its default size, timed; null when it cannot be made.
std::unique_ptr<brovane::platform::EditorWindow> timed_window(const brovane::testing::XTestHost& x, double scale) {
  using brovane::platform::EditorWindow;
  const int w = static_cast<int>(std::lround(1040 * scale)), h = static_cast<int>(std::lround(640 * scale));
  const auto start = Clock::now();
  auto made = EditorWindow::create(x.options(w, h, scale));
  step("X window + GLX context", ms_since(start));
  if (!std::holds_alternative<std::unique_ptr<EditorWindow>>(made)) return nullptr;
  return std::move(std::get<std::unique_ptr<EditorWindow>>(made));
}

int run_breakdown(double scale) {
  using namespace brovane;
  brovane::testing::XTestHost x(2200, 1400);
  if (!x.ok()) return 1;
  std::printf("scale %.0f, step by step:\n", scale);

  auto start = Clock::now();
  (void)find_system_fonts();
  step("fontconfig matching", ms_since(start));

  start = Clock::now();
  FontOptions options;
  options.scale = static_cast<float>(scale);
  auto ctx = std::make_unique<UiContext>(options);
  ctx->imgui();
  const double context_ms = ms_since(start);
  int atlas_w = 0, atlas_h = 0;
  unsigned char* pixels = nullptr;
  ctx->fonts().atlas()->GetTexDataAsAlpha8(&pixels, &atlas_w, &atlas_h);
  std::printf("  %-34s %8.1f ms  (atlas %dx%d)\n", "atlas rasterising + UI context", context_ms,
              atlas_w, atlas_h);

  auto window = timed_window(x, scale);
  if (!window) return 1;

  window->begin_frame();
  start = Clock::now();
  ctx->init_renderer(platform::EditorWindow::glsl_version());
  glFinish();
  step("renderer set-up (shaders)", ms_since(start));
  start = Clock::now();
  ctx->new_renderer_frame();
  glFinish();
  step("font upload", ms_since(start));
  return first_frame(*window, *ctx, scale);
}

// The compressor's panel drawn once, swapped, and the renderer freed.
int first_frame(brovane::platform::EditorWindow& window, brovane::UiContext& ctx, double scale) {
  using namespace brovane;
  FakeEditor editor("compressor");
  const std::shared_ptr<MeterTap> tap = offline_compressor_tap(editor);
  PanelSnapshot snapshot;
  snapshot.plugin_id = "compressor";
  FrameInput input;
  input.width = 1040.0f;
  input.height = 640.0f;
  input.scale = static_cast<float>(scale);
  const Rect panel{0.0f, 0.0f, 1040.0f, 618.0f};
  const auto draw_panel = [&](Ui& ui) { compressor_panel(editor, nullptr, ui, panel, snapshot, tap.get()); };
  auto start = Clock::now();
  const FrameOutput out = ctx.run_frame(input, draw_panel);
  step("first UI pass", ms_since(start));
  const auto render_and_swap = [&](const char* render_step, const char* swap_step) {
    start = Clock::now();
    window.clear(0.1f, 0.1f, 0.1f);
    ctx.render(out.draw_data);
    glFinish();
    step(render_step, ms_since(start));
    start = Clock::now();
    window.end_frame();
    window.sync();
    step(swap_step, ms_since(start));
  };
  render_and_swap("first render", "swap + X round trip");
  // The same frame again: what is left once the buffers are not new.
  window.begin_frame();
  render_and_swap("second render", "second swap + X round trip");

  // Steady frames: this thread's CPU in the panel's UI pass, and in the GL calls and
  // swap (the driver's vertex work, binning and copy).
  constexpr int kSteady = 30;
  double ui_cpu = 0, gl_cpu = 0;
  long ui_faults = 0, gl_faults = 0;
  for (int i = 0; i < kSteady; ++i) {
    const double before = thread_cpu_ms();
    const long faults_before = process_faults();
    const FrameOutput frame = ctx.run_frame(input, draw_panel);
    const double between = thread_cpu_ms();
    const long faults_between = process_faults();
    window.begin_frame();
    window.clear(0.1f, 0.1f, 0.1f);
    ctx.render(frame.draw_data);
    window.end_frame();
    window.sync();
    gl_cpu += thread_cpu_ms() - between;
    ui_cpu += between - before;
    gl_faults += process_faults() - faults_between;
    ui_faults += faults_between - faults_before;
  }
  std::printf("  %-34s %8.2f ms CPU, %ld faults; GL calls + swap %.2f ms CPU, %ld faults\n",
              "steady frame: UI pass", ui_cpu / kSteady, ui_faults / kSteady, gl_cpu / kSteady,
              gl_faults / kSteady);
  start = Clock::now();
  for (int i = 0; i < 100; ++i) window.sync();
  std::printf("  %-34s %8.3f ms\n", "one X round trip", ms_since(start) / 100);

  window.begin_release();
  ctx.shutdown_renderer();
  window.end_release();
  return 0;
}

// As the editor opens now: the bake starts first and runs beside the window, the
// renderer set-up and the warm-up draw; then the wait for it.
int run_overlapped(double scale) {
  using namespace brovane;
  brovane::testing::XTestHost x(2200, 1400);
  if (!x.ok()) return 1;
  std::printf("scale %.0f, in the editor's order (atlas on its own thread):\n", scale);
  const auto opened = Clock::now();
  FontOptions options;
  options.scale = static_cast<float>(scale);
  auto start = Clock::now();
  FontPreload preload(options);
  step("bake thread start", ms_since(start));

  auto window = timed_window(x, scale);
  if (!window) return 1;

  auto ctx = std::make_unique<UiContext>(options);
  window->begin_setup();
  start = Clock::now();
  ctx->init_renderer(platform::EditorWindow::glsl_version());
  glFinish();
  step("renderer set-up (shaders)", ms_since(start));
  start = Clock::now();
  window->clear(0.1f, 0.1f, 0.1f);
  ctx->warm_up_renderer();
  step("clear + warm-up draw (queued)", ms_since(start));
  window->end_setup();

  start = Clock::now();
  ctx->imgui();
  const double waited = ms_since(start);
  std::printf("  %-34s %8.1f ms  (ends %.1f ms after the start)\n", "wait for the atlas + UI context",
              waited, ms_since(opened));

  window->begin_frame();
  start = Clock::now();
  ctx->new_renderer_frame();
  glFinish();
  step("font upload", ms_since(start));
  return first_frame(*window, *ctx, scale);
}

int in_child(const std::function<int()>& body) {
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    const int code = body();
    std::fflush(stdout);
    _exit(code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main() {
  // Xvfb starts once, before any child: each child then opens its own connections.
  if (brovane::testing::test_display().empty()) {
    std::fprintf(stderr, "no Xvfb: %s\n", brovane::testing::xvfb_failure().c_str());
    return 1;
  }
  setenv("DISPLAY", brovane::testing::test_display().c_str(), 1);
  int failed = 0;
  // BROVANE_BENCH_SCALE=2 runs one scale only.
  std::vector<double> scales{1.0, 2.0};
  if (const char* only = std::getenv("BROVANE_BENCH_SCALE"); only != nullptr && *only != '\0') {
    scales = {std::atof(only)};
  }
  for (double scale : scales) {
    failed |= in_child([scale] { return run_totals(scale); });
    failed |= in_child([scale] { return run_breakdown(scale); });
    failed |= in_child([scale] { return run_overlapped(scale); });
  }
  return failed;
}
