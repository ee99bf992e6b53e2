// Opening editors while their fonts bake on a worker thread: editors opened together
// share one bake and draw their first frame as always, and an editor closed before its
// bake ends waits for it, leaving no thread behind.
#include "panels/ui/fonts.hpp"
#include "tests/editor/editor_fixture.hpp"
#include "tests/support/process_counts.hpp"

namespace brovane::testing {
namespace {

FontOptions options_at(double scale) {
  FontOptions o;
  o.scale = static_cast<float>(scale);
  return o;
}

// Each test uses scales no other test of this program opens, so its atlas is new.
TEST(EditorOpen, EditorsOpenedTogetherShareOneBakeAndDrawTheirFirstFrame) {
  constexpr double kScale = 1.75;
  XTestHost x_a(1100, 700, 0, 0), x_b(1100, 700, 1120, 0);
  ASSERT_TRUE(x_a.ok() && x_b.ok());
  GuiHost host_a, host_b;
  Instance a("compressor", host_a.clap());
  Instance b("compressor", host_b.clap());
  const std::size_t before = baked_atlas_count();
  const clap_window_t parent_a = x11_window(x_a.parent());
  const clap_window_t parent_b = x11_window(x_b.parent());
  // As a host opens two at once: both are parented before either draws.
  for (auto [inst, parent] : {std::pair{&a, &parent_a}, std::pair{&b, &parent_b}}) {
    ASSERT_TRUE(gui_of(*inst)->create(inst->get(), "x11", false));
    ASSERT_TRUE(gui_of(*inst)->set_scale(inst->get(), kScale));
    ASSERT_TRUE(gui_of(*inst)->set_parent(inst->get(), parent));
    ASSERT_TRUE(gui_of(*inst)->show(inst->get()));
  }
  host_a.run_frames(a.get(), editor_state(a), 1);
  host_b.run_frames(b.get(), editor_state(b), 1);
  ASSERT_GT(editor_state(a).frames, 0u);
  ASSERT_GT(editor_state(b).frames, 0u);
  EXPECT_EQ(baked_atlas_count(), before + 1);
  const Fonts& fonts_a = editor_state(a).ctx->fonts();
  EXPECT_EQ(fonts_a.atlas(), editor_state(b).ctx->fonts().atlas());
  EXPECT_FLOAT_EQ(fonts_a.scale(), static_cast<float>(kScale));

  // The set-up's draw never shows: the first frame covers it with the panel.
  for (auto [inst, x] : {std::pair{&a, &x_a}, std::pair{&b, &x_b}}) {
    editor_host(*inst).window->sync();
    XSync(x->display(), False);
    const RgbaImage shot = grab(x->display(), editor_host(*inst).window->xid(), 10, 10);
    ASSERT_EQ(shot.pixels.size(), 10u * 10u * 4u);
    for (std::size_t i = 0; i < shot.pixels.size(); i += 4) {
      ASSERT_EQ(shot.pixels[i], 0x19) << i / 4;
      ASSERT_EQ(shot.pixels[i + 1], 0x1B) << i / 4;
      ASSERT_EQ(shot.pixels[i + 2], 0x1E) << i / 4;
    }
  }
  for (Instance* inst : {&a, &b}) gui_of(*inst)->destroy(inst->get());
}

TEST(EditorOpen, AnEditorClosedWhileItsFontsBakeLeavesNoThread) {
  XTestHost x(1100, 700);
  ASSERT_TRUE(x.ok());
  GuiHost host;
  Instance inst("compressor", host.clap());
  const auto* gui = gui_of(inst);
  const clap_window_t parent = x11_window(x.parent());
  // One editor first: what the GL driver keeps once loaded is not the editor's.
  ASSERT_TRUE(gui->create(inst.get(), "x11", false));
  ASSERT_TRUE(gui->set_parent(inst.get(), &parent));
  host.run_frames(inst.get(), editor_state(inst), 1);
  gui->destroy(inst.get());

  struct Case {
    const char* what;
    double scale;
    bool with_window;
  };
  const Case cases[] = {
      {"closed right after the scale", 2.25, false},
      {"closed with its window made", 2.5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(atlas_baked(options_at(c.scale)));
    const int threads = thread_count();
    const std::size_t before = baked_atlas_count();
    ASSERT_TRUE(gui->create(inst.get(), "x11", false));
    ASSERT_TRUE(gui->set_scale(inst.get(), c.scale));
    if (c.with_window) {
      ASSERT_TRUE(gui->set_parent(inst.get(), &parent));
    }
    gui->destroy(inst.get());
    // Finished, not abandoned: the bake is done and kept, and its thread is gone.
    EXPECT_EQ(baked_atlas_count(), before + 1);
    EXPECT_TRUE(atlas_baked(options_at(c.scale)));
    EXPECT_EQ(settled_thread_count(threads), threads);
  }
}

}  // namespace
}  // namespace brovane::testing
