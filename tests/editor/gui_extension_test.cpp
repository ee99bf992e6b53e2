// The gui extension as a host drives it: API support, sizes and the sizes remembered per
// device, the child window in the host's window, the frame timer while shown and
// hidden, a bogus parent, repeated create/destroy, and what the window shows.
#include <malloc.h>
#include <unistd.h>

#include <fstream>

#include "panels/ui/offscreen.hpp"
#include "tests/editor/editor_fixture.hpp"
#include "tests/support/process_counts.hpp"
// After Xlib (through the fixture): glx.h needs its types.
#include <GL/glx.h>
#include "tests/support/test_file.hpp"

namespace brovane::testing {
namespace {

long resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

std::string beside_test_program(const std::string& name) { return brovane_test_file(name.c_str()); }

struct WindowGeometry {
  int x = 0, y = 0;
  unsigned width = 0, height = 0;
  Window parent = 0;
};

WindowGeometry geometry(Display* d, Window w) {
  WindowGeometry g;
  Window root = 0;
  unsigned border = 0, depth = 0;
  XGetGeometry(d, w, &root, &g.x, &g.y, &g.width, &g.height, &border, &depth);
  Window* children = nullptr;
  unsigned count = 0;
  XQueryTree(d, w, &root, &g.parent, &children, &count);
  if (children) XFree(children);
  return g;
}

TEST(GuiExtension, OnlyTheEmbeddedX11WindowIsSupported) {
  GuiHost host;
  Instance inst("compressor", host.clap());
  const auto* gui = gui_of(inst);
  ASSERT_NE(gui, nullptr);
  struct Case {
    const char* api;
    bool floating;
    bool supported;
  };
  const Case cases[] = {
      {"x11", false, true}, {"x11", true, false}, {"win32", false, false},
      {"X11", false, false}, {"x11 ", false, false}, {nullptr, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.api ? c.api : "(null)");
    EXPECT_EQ(gui->is_api_supported(inst.get(), c.api, c.floating), c.supported);
    EXPECT_EQ(gui->create(inst.get(), c.api, c.floating), c.supported);
    if (c.supported) gui->destroy(inst.get());
  }
  const char* api = nullptr;
  bool floating = true;
  ASSERT_TRUE(gui->get_preferred_api(inst.get(), &api, &floating));
  EXPECT_STREQ(api, "x11");
  EXPECT_FALSE(floating);
  EXPECT_FALSE(gui->get_preferred_api(inst.get(), &api, nullptr));
  EXPECT_FALSE(gui->set_transient(inst.get(), nullptr));

  // A second create keeps the first editor.
  ASSERT_TRUE(gui->create(inst.get(), "x11", false));
  EditorState* first = &editor_state(inst);
  EXPECT_TRUE(gui->create(inst.get(), "x11", false));
  EXPECT_EQ(&editor_state(inst), first);
  gui->destroy(inst.get());
  EXPECT_FALSE(inst.state().editor);
  gui->destroy(inst.get());  // nothing to destroy
}

TEST(GuiExtension, SizesKeepTheLimitsAndAreRememberedPerDevice) {
  GuiHost host;
  {
    Instance inst("opto", host.clap());
    const auto* gui = gui_of(inst);
    std::uint32_t w = 100, h = 100;
    // Without an editor the numbers are logical sizes, no scale.
    ASSERT_TRUE(gui->adjust_size(inst.get(), &w, &h));
    EXPECT_EQ(w, 720u);
    EXPECT_EQ(h, 480u);
    EXPECT_FALSE(gui->set_size(inst.get(), 800, 600));
    EXPECT_FALSE(gui->get_size(inst.get(), &w, &h));
    EXPECT_FALSE(gui->set_scale(inst.get(), 2.0));

    ASSERT_TRUE(gui->create(inst.get(), "x11", false));
    ASSERT_TRUE(gui->get_size(inst.get(), &w, &h));
    EXPECT_EQ(w, 1040u);  // the default of a device with an effect panel
    EXPECT_EQ(h, 640u);
    for (double bad : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
      EXPECT_FALSE(gui->set_scale(inst.get(), bad)) << bad;
    }
    ASSERT_TRUE(gui->set_scale(inst.get(), 2.0));
    struct Case {
      std::uint32_t w, h;        // physical, asked for
      std::uint32_t aw, ah;      // physical, adjusted
    };
    const Case cases[] = {
        {100, 100, 1440, 960},        // below the minimum
        {1601, 1201, 1602, 1202},     // halves round away from zero
        {99999, 99999, 4800, 3000},   // above the maximum
    };
    for (const Case& c : cases) {
      w = c.w;
      h = c.h;
      ASSERT_TRUE(gui->adjust_size(inst.get(), &w, &h));
      EXPECT_EQ(w, c.aw);
      EXPECT_EQ(h, c.ah);
    }
    ASSERT_TRUE(gui->set_size(inst.get(), 100, 100));
    ASSERT_TRUE(gui->get_size(inst.get(), &w, &h));
    EXPECT_EQ(w, 1440u);
    EXPECT_EQ(h, 960u);
    ASSERT_TRUE(gui->set_size(inst.get(), 1800, 1300));
    gui->destroy(inst.get());
  }
  // The next editor of the same device starts at the size set last; another device not.
  Instance again("opto", host.clap());
  ASSERT_TRUE(gui_of(again)->create(again.get(), "x11", false));
  EXPECT_EQ(editor_host(again).width, 900u);
  EXPECT_EQ(editor_host(again).height, 650u);
  Instance other("vocoder", host.clap());
  ASSERT_TRUE(gui_of(other)->create(other.get(), "x11", false));
  EXPECT_EQ(editor_host(other).width, 1040u);
  EXPECT_EQ(editor_host(other).height, 640u);

  clap_gui_resize_hints_t hints{};
  ASSERT_TRUE(gui_of(other)->get_resize_hints(other.get(), &hints));
  EXPECT_TRUE(hints.can_resize_horizontally && hints.can_resize_vertically);
  EXPECT_FALSE(hints.preserve_aspect_ratio);
  EXPECT_TRUE(gui_of(other)->can_resize(other.get()));
}

TEST(GuiExtension, TheChildWindowSitsInTheParentAtTheScaledSize) {
  XTestHost x(2400, 1400, 0, 0);
  ASSERT_TRUE(x.ok());
  GuiHost host;
  Instance inst("compressor", host.clap());
  const auto* gui = gui_of(inst);
  ASSERT_TRUE(gui->create(inst.get(), "x11", false));
  EXPECT_FALSE(gui->show(inst.get()));  // no window yet
  ASSERT_TRUE(gui->set_scale(inst.get(), 2.0));
  const clap_window_t parent = x11_window(x.parent());
  ASSERT_TRUE(gui->set_parent(inst.get(), &parent));
  ASSERT_TRUE(gui->show(inst.get()));
  const unsigned long child = editor_host(inst).window->xid();
  XSync(x.display(), False);
  const WindowGeometry g = geometry(x.display(), child);
  EXPECT_EQ(g.parent, x.parent());
  EXPECT_EQ(g.x, 0);
  EXPECT_EQ(g.y, 0);
  EXPECT_EQ(g.width, 2080u);
  EXPECT_EQ(g.height, 1280u);
  EXPECT_EQ(host.timers.size(), 1u);
  EXPECT_EQ(host.timers[0].period, 16u);
  EXPECT_EQ(host.fds.size(), 1u);

  // The picture fills the window at the scale: the footer's separator (1 point at
  // 618.5 points) is centred between pixel rows 1236 and 1237 (smoothed at its edges),
  // inset by 32 pixels, and the credit line ends 32 pixels from the right edge.
  host.run_frames(inst.get(), editor_state(inst), 3, std::chrono::milliseconds(60));
  editor_host(inst).window->sync();
  XSync(x.display(), False);
  const RgbaImage shot = grab(x.display(), child, 2080, 1280);
  ASSERT_EQ(shot.width, 2080);
  EXPECT_EQ(shot.at(10, 10), Rgba::hex(0x191B1E));
  EXPECT_NE(shot.at(1040, 1236), Rgba::hex(0x191B1E));
  EXPECT_EQ(shot.at(1040, 1236), shot.at(1040, 1237));
  EXPECT_EQ(shot.at(1040, 1234), Rgba::hex(0x191B1E));
  EXPECT_EQ(shot.at(1040, 1239), Rgba::hex(0x191B1E));
  EXPECT_NE(shot.at(40, 1237), Rgba::hex(0x191B1E));
  EXPECT_EQ(shot.at(20, 1237), Rgba::hex(0x191B1E));
  int lit = 0, right_of_credit = 0;
  for (int py = 1240; py < 1280; ++py) {
    for (int px = 1600; px < 2048; ++px) lit += shot.at(px, py) != Rgba::hex(0x191B1E) ? 1 : 0;
    for (int px = 2052; px < 2080; ++px) right_of_credit += shot.at(px, py) != Rgba::hex(0x191B1E) ? 1 : 0;
  }
  EXPECT_GT(lit, 400);
  EXPECT_EQ(right_of_credit, 0);

  // A new size reaches the window at the scale.
  ASSERT_TRUE(gui->set_size(inst.get(), 1600, 1000));
  editor_host(inst).window->sync();
  XSync(x.display(), False);
  EXPECT_TRUE(wait_until([&] { return geometry(x.display(), child).width == 1600u; },
                         [&] { editor_host(inst).window->sync(); }));
  EXPECT_EQ(geometry(x.display(), child).height, 1000u);

  gui->destroy(inst.get());
  XSync(x.display(), False);
  EXPECT_TRUE(x.children().empty());
  EXPECT_TRUE(host.timers.empty());
  EXPECT_TRUE(host.fds.empty());
}

TEST(GuiExtension, TheTimerDrivesAboutSixtyFramesASecondOnlyWhileShown) {
  XTestHost x(1100, 700);
  ASSERT_TRUE(x.ok());
  GuiHost host;
  Instance inst("compressor", host.clap());
  const auto* gui = gui_of(inst);
  ASSERT_TRUE(gui->create(inst.get(), "x11", false));
  const clap_window_t parent = x11_window(x.parent());
  ASSERT_TRUE(gui->set_parent(inst.get(), &parent));
  ASSERT_TRUE(gui->show(inst.get()));
  EditorState& state = editor_state(inst);
  host.run_frames(inst.get(), state, 2);  // fonts and back end settle
  const std::uint64_t before = state.frames;
  const std::uint64_t ticks_before = host.ticks;
  // A value the host moves between ticks: every tick has something new to show.
  SharedState& shared = *inst.state().shared;
  // At least a second and at least ten ticks: a loaded machine fits fewer ticks in a second.
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1000) ||
                  host.ticks - ticks_before < 10;
       ++i) {
    shared.set_value(0, shared.value(0) + (i % 2 == 0 ? 0.25 : -0.25));
    host.run(inst.get(), std::chrono::milliseconds(16));
    ASSERT_FALSE(host.timers.empty());
  }
  const auto elapsed_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  const std::uint64_t shown = state.frames - before;
  // Every tick of the 16 ms timer paints one frame: at most about 60 a second.
  EXPECT_EQ(shown, host.ticks - ticks_before);
  EXPECT_GE(shown, 10u);
  EXPECT_LE(shown, static_cast<std::uint64_t>(elapsed_ms) / 16u + 2u);

  ASSERT_TRUE(gui->hide(inst.get()));
  const std::uint64_t hidden_from = state.frames;
  const std::uint64_t hidden_ticks = host.ticks;
  host.run(inst.get(), std::chrono::milliseconds(300));
  EXPECT_GT(host.ticks, hidden_ticks);
  EXPECT_EQ(state.frames, hidden_from);
  ASSERT_TRUE(gui->show(inst.get()));
  host.run_frames(inst.get(), state, 1, std::chrono::milliseconds(50));
  EXPECT_GT(state.frames, hidden_from);
}

TEST(GuiExtension, TheWindowShowsThePanelColourAndTheFooter) {
  XTestHost x(1100, 700);
  ASSERT_TRUE(x.ok());
  GuiHost host;
  Instance inst("compressor", host.clap());
  const auto* gui = gui_of(inst);
  ASSERT_TRUE(gui->create(inst.get(), "x11", false));
  ASSERT_TRUE(gui->set_size(inst.get(), 1040, 640));
  const clap_window_t parent = x11_window(x.parent());
  ASSERT_TRUE(gui->set_parent(inst.get(), &parent));
  ASSERT_TRUE(gui->show(inst.get()));
  host.run_frames(inst.get(), editor_state(inst), 3, std::chrono::milliseconds(100));
  editor_host(inst).window->sync();
  XSync(x.display(), False);

  const RgbaImage shot = grab(x.display(), editor_host(inst).window->xid(), 1040, 640);
  ASSERT_EQ(shot.width, 1040);
  std::string error;
  EXPECT_TRUE(write_png(beside_test_program("editor_compressor.png"), shot, error)) << error;

  EXPECT_EQ(shot.at(5, 5), Rgba::hex(0x191B1E));      // the panel's margin
  EXPECT_NE(shot.at(500, 300), Rgba::hex(0x191B1E));  // the compressor panel's graphs
  EXPECT_EQ(shot.at(5, 630), Rgba::hex(0x191B1E));    // the footer's background
  // The separator along the footer's top, inset by 16 points.
  EXPECT_EQ(shot.at(520, 618), Rgba::hex(0x2C3035));
  EXPECT_EQ(shot.at(8, 618), Rgba::hex(0x191B1E));
  // The credit line ends 16 points from the right edge, centred in the footer.
  int lit = 0;
  for (int px = 800; px < 1024; ++px) {
    for (int py = 620; py < 640; ++py) lit += shot.at(px, py) != Rgba::hex(0x191B1E) ? 1 : 0;
  }
  EXPECT_GT(lit, 100);
  int right_of_text = 0;
  for (int px = 1026; px < 1040; ++px) {
    for (int py = 620; py < 640; ++py) right_of_text += shot.at(px, py) != Rgba::hex(0x191B1E) ? 1 : 0;
  }
  EXPECT_EQ(right_of_text, 0);
}

TEST(GuiExtension, ABogusParentFailsWithTheWindowLineAndLaterParentingWorks) {
  XTestHost x(1100, 700);
  ASSERT_TRUE(x.ok());
  GuiHost host;
  Instance inst("compressor", host.clap());
  const auto* gui = gui_of(inst);
  ASSERT_TRUE(gui->create(inst.get(), "x11", false));
  const clap_window_t bogus = x11_window(0x7ffffff0ul);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(gui->set_parent(inst.get(), &bogus));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("brovane: plugin window: ", 0), 0u) << err;
  EXPECT_EQ(err.back(), '\n');
  EXPECT_FALSE(editor_host(inst).window);
  EXPECT_TRUE(host.timers.empty());
  EXPECT_FALSE(gui->show(inst.get()));
  const clap_window_t none = x11_window(0);
  EXPECT_FALSE(gui->set_parent(inst.get(), &none));
  EXPECT_FALSE(gui->set_parent(inst.get(), nullptr));

  const clap_window_t parent = x11_window(x.parent());
  ASSERT_TRUE(gui->set_parent(inst.get(), &parent));
  ASSERT_TRUE(gui->show(inst.get()));
  host.run_frames(inst.get(), editor_state(inst), 1);
  EXPECT_GT(editor_state(inst).frames, 0u);
  // Parenting again replaces the window.
  ASSERT_TRUE(gui->set_parent(inst.get(), &parent));
  XSync(x.display(), False);
  EXPECT_EQ(x.children().size(), 1u);
  EXPECT_EQ(host.timers.size(), 1u);
}

TEST(GuiExtension, TwentyCreateAndDestroyCyclesLeaveNothingBehind) {
  XTestHost x(1100, 700);
  ASSERT_TRUE(x.ok());
  GuiHost host;
  Instance inst("compressor", host.clap());
  const auto* gui = gui_of(inst);
  const clap_window_t parent = x11_window(x.parent());
  auto cycle = [&] {
    ASSERT_TRUE(gui->create(inst.get(), "x11", false));
    ASSERT_TRUE(gui->set_parent(inst.get(), &parent));
    ASSERT_TRUE(gui->show(inst.get()));
    host.run_frames(inst.get(), editor_state(inst), 1, std::chrono::milliseconds(20));
    ASSERT_GT(editor_state(inst).frames, 0u);
    gui->destroy(inst.get());
  };
  for (int i = 0; i < 3; ++i) cycle();  // caches fill on the first rounds
  const int fds = open_fds();
  malloc_trim(0);
  const long rss = resident_kib();
  for (int i = 0; i < 20; ++i) cycle();
  XSync(x.display(), False);
  EXPECT_EQ(open_fds(), fds);
  // A font atlas or a context kept per cycle would add megabytes each time; what is
  // left is allocator and driver noise. Under the address sanitizer freed memory sits in
  // its quarantine (up to 256 MiB) instead of being reused, so the resident size grows
  // with whatever a cycle frees; the leak checker stands in for this bound there.
#if !defined(__SANITIZE_ADDRESS__)
  malloc_trim(0);
  EXPECT_LT(resident_kib() - rss, 32 * 1024) << "KiB grown";
#else
  (void)rss;
#endif
  EXPECT_TRUE(x.children().empty());
  EXPECT_TRUE(host.timers.empty());
  EXPECT_TRUE(host.fds.empty());
}

TEST(GuiExtension, ClosingAfterTheHostDestroyedItsWindowLeavesTheHostsGlObjectsAlone) {
  XTestHost x(1100, 700);
  ASSERT_TRUE(x.ok());
  GuiHost host;
  Instance inst("compressor", host.clap());
  const auto* gui = gui_of(inst);
  ASSERT_TRUE(gui->create(inst.get(), "x11", false));
  const clap_window_t parent = x11_window(x.parent());
  ASSERT_TRUE(gui->set_parent(inst.get(), &parent));
  ASSERT_TRUE(gui->show(inst.get()));
  host.run_frames(inst.get(), editor_state(inst), 2);  // the renderer has its objects

  // The host draws with GL of its own: textures, buffers and a program, current on its
  // thread while it closes the editor, after its window (and ours in it) has gone.
  int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, None};
  XVisualInfo* visual = glXChooseVisual(x.display(), DefaultScreen(x.display()), attributes);
  ASSERT_NE(visual, nullptr);
  XSetWindowAttributes swa{};
  swa.colormap = XCreateColormap(x.display(), x.root(), visual->visual, AllocNone);
  const Window own = XCreateWindow(x.display(), x.root(), 1200, 10, 40, 40, 0, visual->depth, InputOutput,
                                   visual->visual, CWColormap, &swa);
  XMapWindow(x.display(), own);
  GLXContext context = glXCreateContext(x.display(), visual, nullptr, True);
  XFree(visual);
  ASSERT_NE(context, nullptr);
  ASSERT_TRUE(glXMakeCurrent(x.display(), own, context));
  GLuint textures[16] = {};
  glGenTextures(16, textures);
  for (GLuint t : textures) glBindTexture(GL_TEXTURE_2D, t);
  glBindTexture(GL_TEXTURE_2D, 0);

  x.destroy_parent();
  XSync(x.display(), False);
  gui->destroy(inst.get());
  EXPECT_EQ(glXGetCurrentContext(), context);
  int alive = 0;
  for (GLuint t : textures) alive += glIsTexture(t) ? 1 : 0;
  EXPECT_EQ(alive, 16);

  glXMakeCurrent(x.display(), None, nullptr);
  glXDestroyContext(x.display(), context);
  XDestroyWindow(x.display(), own);
  XFreeColormap(x.display(), swa.colormap);
}

TEST(GuiExtension, TwoEditorsOfTwoInstancesDrawIndependently) {
  XTestHost x_a(1100, 700, 0, 0), x_b(1100, 700, 1120, 0);
  ASSERT_TRUE(x_a.ok() && x_b.ok());
  GuiHost host_a, host_b;
  Instance a("compressor", host_a.clap());
  Instance b("vocoder", host_b.clap());
  const clap_window_t parent_a = x11_window(x_a.parent());
  const clap_window_t parent_b = x11_window(x_b.parent());
  for (auto [inst, parent] : {std::pair{&a, &parent_a}, std::pair{&b, &parent_b}}) {
    ASSERT_TRUE(gui_of(*inst)->create(inst->get(), "x11", false));
    ASSERT_TRUE(gui_of(*inst)->set_parent(inst->get(), parent));
    ASSERT_TRUE(gui_of(*inst)->show(inst->get()));
  }
  EXPECT_NE(editor_state(a).ctx->imgui(), editor_state(b).ctx->imgui());
  // Until both have drawn a few frames (a minute at most: a loaded machine with software
  // GL may take seconds per frame).
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (int i = 0; i < 10 || editor_state(a).frames < 6 || editor_state(b).frames < 6; ++i) {
    if (std::chrono::steady_clock::now() > give_up) break;
    host_a.run(a.get(), std::chrono::milliseconds(17));
    host_b.run(b.get(), std::chrono::milliseconds(17));
  }
  EXPECT_GT(editor_state(a).frames, 5u);
  EXPECT_GT(editor_state(b).frames, 5u);
  for (const Instance* inst : {&a, &b}) editor_host(*inst).window->sync();
  XSync(x_a.display(), False);
  // Each window in its own colours: the compressor's panel margin, the vocoder's night blue.
  const RgbaImage shot_a = grab(x_a.display(), editor_host(a).window->xid(), 64, 64);
  const RgbaImage shot_b = grab(x_b.display(), editor_host(b).window->xid(), 64, 64);
  EXPECT_EQ(shot_a.at(5, 5), Rgba::hex(0x191B1E));
  EXPECT_EQ(shot_b.at(32, 32), Rgba::hex(0x070A12));
}

}  // namespace
}  // namespace brovane::testing
