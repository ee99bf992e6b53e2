// The compressor's editor through its VST3 bundle on a private Xvfb server: a child of
// the host's window at the size getSize gives, resized by onSize, its frame timer on the
// frame's run loop at the period it asks, and nothing left registered after removed().
#include "tests/support/x_test_host.hpp"

#include <cstdlib>
#include <memory>

#include "tools/plughost/vst3_session.hpp"

namespace {

using brovane::plughost::Vst3Session;

class TestFrame : public vst3::host::Held<vst3::IPlugFrame> {
 public:
  vst3::tresult queryInterface(const char* iid, void** obj) override {
    if (obj && vst3::same_id(iid, vst3::IRunLoop::iid)) {
      *obj = static_cast<vst3::IRunLoop*>(&loop);
      loop.addRef();
      return vst3::kResultOk;
    }
    return answer(iid, obj, {&vst3::IPlugFrame::iid}, static_cast<vst3::IPlugFrame*>(this));
  }
  vst3::tresult resizeView(vst3::IPlugView* view, vst3::ViewRect* r) override {
    ++resizes;
    return view->onSize(r);
  }
  vst3::host::ManualRunLoop loop;
  int resizes = 0;
};

struct Geometry {
  Window parent = 0;
  unsigned width = 0, height = 0;
};

Geometry geometry(Display* d, Window w) {
  Geometry g;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  if (XQueryTree(d, w, &root, &parent, &children, &n) && children) XFree(children);
  g.parent = parent;
  int x = 0, y = 0;
  unsigned border = 0, depth = 0;
  XGetGeometry(d, w, &root, &x, &y, &g.width, &g.height, &border, &depth);
  return g;
}

TEST(EditorView, EmbedsResizesAndLeavesNothingRegistered) {
  brovane::testing::XTestHost x(1600, 1000, 0, 0);
  ASSERT_TRUE(x.ok());
  ::setenv("DISPLAY", brovane::testing::test_display().c_str(), 1);
  auto opened = Vst3Session::open(BROVANE_COMPRESSOR_VST3);
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<Vst3Session>>(opened));
  auto& s = *std::get<std::unique_ptr<Vst3Session>>(opened);
  ASSERT_TRUE(s.create());
  EXPECT_EQ(s.controller->createView("something else"), nullptr);
  vst3::IPlugView* view = s.controller->createView("editor");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->isPlatformTypeSupported("X11EmbedWindowID"), vst3::kResultTrue);
  EXPECT_EQ(view->isPlatformTypeSupported("HWND"), vst3::kResultFalse);
  auto* scale = vst3::host::query<vst3::IPlugViewContentScaleSupport>(view);
  ASSERT_NE(scale, nullptr);
  EXPECT_EQ(scale->setContentScaleFactor(1.0f), vst3::kResultOk);
  scale->release();

  TestFrame frame;
  ASSERT_EQ(view->setFrame(&frame), vst3::kResultOk);
  vst3::ViewRect size{};
  ASSERT_EQ(view->getSize(&size), vst3::kResultOk);
  ASSERT_GT(size.right, 0);
  ASSERT_EQ(view->attached(reinterpret_cast<void*>(x.parent()), "X11EmbedWindowID"), vst3::kResultOk);
  XSync(x.display(), False);
  const auto children = x.children();
  ASSERT_EQ(children.size(), 1u);
  Geometry g = geometry(x.display(), children[0]);
  EXPECT_EQ(g.parent, x.parent());
  EXPECT_EQ(g.width, static_cast<unsigned>(size.right - size.left));
  EXPECT_EQ(g.height, static_cast<unsigned>(size.bottom - size.top));

  // The editor's frame timer and its X connection's fd are on the frame's run loop, the
  // timer at the period the editor asks (16 ms: 60 frames a second, not fewer).
  ASSERT_EQ(frame.loop.timers.size(), 1u);
  EXPECT_EQ(frame.loop.timers[0].ms, 16u);
  EXPECT_EQ(s.run_loop.timers.size(), 1u) << "the idle timer stays on the host context's loop";
  EXPECT_EQ(frame.loop.watches.size(), 1u);

  vst3::ViewRect bigger{0, 0, size.right + 200, size.bottom + 100};
  ASSERT_EQ(view->checkSizeConstraint(&bigger), vst3::kResultTrue);
  ASSERT_EQ(view->onSize(&bigger), vst3::kResultOk);
  EXPECT_TRUE(brovane::testing::wait_until(
      [&] { return geometry(x.display(), children[0]).width == static_cast<unsigned>(bigger.right); },
      [&] { XSync(x.display(), False); }));
  vst3::ViewRect now{};
  view->getSize(&now);
  EXPECT_EQ(now.right, bigger.right);

  ASSERT_EQ(view->removed(), vst3::kResultOk);
  XSync(x.display(), False);
  EXPECT_TRUE(x.children().empty());
  EXPECT_TRUE(frame.loop.timers.empty());
  EXPECT_TRUE(frame.loop.watches.empty());
  view->setFrame(nullptr);
  EXPECT_EQ(view->release(), 0u);
  EXPECT_EQ(frame.references(), 1u) << "the view let go of the frame";
}

}  // namespace
