// The window's OpenGL context: a core 3.3 (or later) context on the child window,
// drawing that reaches the window, and the caller's current context kept intact.
#include "tests/support/x_test_host.hpp"
// After Xlib (through the host header): glx.h needs its types.
#include <GL/glx.h>
#include <GL/glext.h>

#include <cstdio>

namespace brovane::testing {
namespace {

constexpr unsigned char panel_r = 0x19, panel_g = 0x1B, panel_b = 0x1E;

TEST(EditorWindowGl, ClearColourReachesTheBackBufferAndTheWindow) {
  XTestHost host;
  ASSERT_TRUE(host.ok());
  auto window = host.make_window(90, 60);
  ASSERT_TRUE(window);

  ASSERT_TRUE(window->begin_frame());
  window->clear(panel_r / 255.0f, panel_g / 255.0f, panel_b / 255.0f);
  unsigned char pixel[4] = {};
  glReadPixels(89, 59, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  EXPECT_EQ(pixel[0], panel_r);
  EXPECT_EQ(pixel[1], panel_g);
  EXPECT_EQ(pixel[2], panel_b);
  window->end_frame();
  window->sync();

  // What the swap put on the screen, read back through the host's own connection.
  XImage* image = XGetImage(host.display(), window->xid(), 0, 0, 90, 60, AllPlanes, ZPixmap);
  ASSERT_NE(image, nullptr);
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{45, 30}, std::pair{89, 59}}) {
    const unsigned long value = XGetPixel(image, x, y) & 0xffffff;
    EXPECT_EQ(value, 0x191B1Eul) << "at " << x << "," << y;
  }
  XDestroyImage(image);
}

TEST(EditorWindowGl, ContextIsCoreProfileAtLeast33AndSwapsNeverWait) {
  XTestHost host;
  ASSERT_TRUE(host.ok());
  auto window = host.make_window();
  ASSERT_TRUE(window);
  ASSERT_TRUE(window->begin_frame());
  GLint major = 0, minor = 0, profile = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
  window->end_frame();
  EXPECT_GE(major * 10 + minor, 33);
  EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);
  EXPECT_STREQ(platform::EditorWindow::glsl_version(), "#version 330 core");
  // 0 where the driver lets us set it; Mesa's software path on Xvfb has no swap
  // control at all (and never waits).
  EXPECT_LE(window->swap_interval(), 0);
}

TEST(EditorWindowGl, ViewportFollowsTheWindowSize) {
  XTestHost host;
  ASSERT_TRUE(host.ok());
  auto window = host.make_window(200, 100);
  ASSERT_TRUE(window);
  window->set_size(130, 70);
  window->sync();
  ASSERT_TRUE(window->begin_frame());
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  window->end_frame();
  EXPECT_EQ(viewport[2], 130);
  EXPECT_EQ(viewport[3], 70);
}

// The host's own GL context on its own connection and window.
struct HostContext {
  explicit HostContext(XTestHost& host) : display(host.display()) {
    int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, None};
    XVisualInfo* visual = glXChooseVisual(display, DefaultScreen(display), attributes);
    if (!visual) return;
    XSetWindowAttributes swa{};
    swa.colormap = XCreateColormap(display, host.root(), visual->visual, AllocNone);
    colormap = swa.colormap;
    window = XCreateWindow(display, host.root(), 500, 10, 40, 40, 0, visual->depth, InputOutput,
                           visual->visual, CWColormap, &swa);
    XMapWindow(display, window);
    context = glXCreateContext(display, visual, nullptr, True);
    XFree(visual);
    XSync(display, False);
  }
  ~HostContext() {
    glXMakeCurrent(display, None, nullptr);
    if (context) glXDestroyContext(display, context);
    if (window) XDestroyWindow(display, window);
    if (colormap) XFreeColormap(display, colormap);
  }
  Display* display;
  Window window = 0;
  Colormap colormap = 0;
  GLXContext context = nullptr;
};

TEST(EditorWindowGl, FramesPutTheCallersContextBack) {
  XTestHost host;
  ASSERT_TRUE(host.ok());
  auto window = host.make_window();
  ASSERT_TRUE(window);
  HostContext mine(host);
  ASSERT_NE(mine.context, nullptr);

  struct Case {
    const char* name;
    bool host_current;
  };
  for (const Case c : {Case{"host context current", true}, Case{"nothing current", false}}) {
    SCOPED_TRACE(c.name);
    if (c.host_current) {
      ASSERT_TRUE(glXMakeCurrent(mine.display, mine.window, mine.context));
    } else {
      glXMakeCurrent(mine.display, None, nullptr);
    }
    ASSERT_TRUE(window->begin_frame());
    EXPECT_NE(glXGetCurrentContext(), mine.context);
    EXPECT_EQ(glXGetCurrentDrawable(), window->xid());
    window->clear(0, 0, 0);
    window->end_frame();
    if (c.host_current) {
      EXPECT_EQ(glXGetCurrentContext(), mine.context);
      EXPECT_EQ(glXGetCurrentDrawable(), mine.window);
      EXPECT_EQ(glXGetCurrentReadDrawable(), mine.window);
      EXPECT_EQ(glXGetCurrentDisplay(), mine.display);
    } else {
      EXPECT_EQ(glXGetCurrentContext(), nullptr);
    }
  }

  // Releasing the renderer while the window lives: ours current, then the caller's back.
  ASSERT_TRUE(glXMakeCurrent(mine.display, mine.window, mine.context));
  window->begin_release();
  EXPECT_NE(glXGetCurrentContext(), mine.context);
  EXPECT_NE(glXGetCurrentContext(), nullptr);
  EXPECT_FALSE(window->begin_frame());  // not inside a release
  window->end_release();
  EXPECT_EQ(glXGetCurrentContext(), mine.context);

  // A frame that cannot begin leaves the caller's context current too.
  ASSERT_TRUE(glXMakeCurrent(mine.display, mine.window, mine.context));
  ASSERT_TRUE(window->begin_frame());
  EXPECT_FALSE(window->begin_frame());  // already inside a frame
  window->end_frame();
  EXPECT_EQ(glXGetCurrentContext(), mine.context);
  host.destroy_parent();
  EXPECT_FALSE(window->begin_frame());
  EXPECT_EQ(glXGetCurrentContext(), mine.context);
  // Releasing the renderer with the window gone: no context at all is current, so no
  // deletion reaches the caller's; then the caller's is back.
  window->sync();
  window->begin_release();
  EXPECT_EQ(glXGetCurrentContext(), nullptr);
  window->end_release();
  EXPECT_EQ(glXGetCurrentContext(), mine.context);
}

}  // namespace
}  // namespace brovane::testing
