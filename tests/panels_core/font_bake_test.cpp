// Atlas bakes on worker threads: one bake per atlas however many ask at once, a preload
// that is dropped at once still leaves no thread, frames run while a bake does, and a
// context never used does not wait for one.
#include <imgui.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "panels/ui/fonts.hpp"
#include "panels/ui/harness.hpp"
#include "tests/support/process_counts.hpp"

namespace brovane {
namespace {

using testing::settled_thread_count;
using testing::thread_count;

// Sizes no other test bakes, so every case starts with an atlas this process lacks.
FontOptions unique_options(float first_size, bool system_fonts = true) {
  return FontOptions{.scale = 1.0f, .system_fonts = system_fonts, .sizes = {first_size, 13.25f}};
}

TEST(FontBake, EveryoneAskingAtOnceGetsTheOneBake) {
  // Preloads and direct askers, all released together: a waiter must take the bake
  // in progress, never start its own.
  struct Case {
    const char* what;
    int preloads;
    int askers;
    float size;
  };
  const Case cases[] = {
      {"editors only", 0, 4, 7.25f},
      {"preloads racing editors", 2, 4, 7.75f},
      {"preloads only, then an editor", 3, 1, 8.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FontOptions options = unique_options(c.size);
    const std::size_t before = baked_atlas_count();
    std::atomic<bool> go{false};
    std::vector<const ImFontAtlas*> seen(static_cast<std::size_t>(c.askers), nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < c.preloads; ++i) {
      threads.emplace_back([&] {
        while (!go.load()) std::this_thread::yield();
        FontPreload preload(options);
      });
    }
    for (int i = 0; i < c.askers; ++i) {
      threads.emplace_back([&, i] {
        while (!go.load()) std::this_thread::yield();
        seen[static_cast<std::size_t>(i)] = Fonts(options).atlas();
      });
    }
    go = true;
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(baked_atlas_count(), before + 1);
    for (const ImFontAtlas* atlas : seen) EXPECT_EQ(atlas, seen.front());
    ASSERT_NE(seen.front(), nullptr);
    EXPECT_GT(seen.front()->Fonts.Size, 0);
  }
}

TEST(FontBake, ADroppedPreloadLeavesNoThreadAndItsAtlas) {
  const FontOptions options = unique_options(8.75f);
  const int threads_before = thread_count();
  const std::size_t before = baked_atlas_count();
  {
    FontPreload preload(options);
    EXPECT_TRUE(preload.started());
    // A second preload of the same atlas starts nothing.
    FontPreload again(options);
    EXPECT_FALSE(again.started());
  }  // dropped while the bake still runs: it is waited for, not left running
  EXPECT_EQ(baked_atlas_count(), before + 1);
  EXPECT_EQ(settled_thread_count(threads_before), threads_before);
  // The bake is kept: an editor takes it without baking.
  const Fonts fonts(options);
  EXPECT_EQ(baked_atlas_count(), before + 1);
  EXPECT_NE(fonts.atlas(), nullptr);

  // Workers a preload still owns are joined by the file's deinit as well.
  auto kept = std::make_unique<FontPreload>(unique_options(9.25f));
  join_font_workers();
  EXPECT_EQ(baked_atlas_count(), before + 2);
  EXPECT_EQ(settled_thread_count(threads_before), threads_before);
  kept.reset();  // nothing left to wait for
}

TEST(FontBake, FramesRunWhileAnotherAtlasBakes) {
  // ImGui's globals are shared: a frame on this thread and a bake on the worker take
  // turns (a thread sanitizer build sees any overlap).
  UiHarness h({200.0f, 100.0f}, unique_options(11.25f, false));
  const auto draw = [](Ui& ui) {
    TextRun run;
    run.text = "gain";
    run.size = 11.25f;
    ui.painter().text({10.0f, 10.0f}, Align2::left_centre(), run);
  };
  h.frame(draw);
  const std::size_t before = baked_atlas_count();
  {
    FontPreload preload(unique_options(9.75f));
    for (int i = 0; i < 20; ++i) h.frame(draw);
  }
  EXPECT_EQ(baked_atlas_count(), before + 1);
  EXPECT_FALSE(h.painted().of_kind(DrawKind::Text).empty());
}

TEST(FontBake, AnUnusedContextIsDroppedWhileABakeHoldsImGui) {
  // An editor whose scale changes before its first frame drops a context that never
  // reached ImGui: that must not wait for a bake on another thread.
  std::atomic<bool> holding{false}, release{false};
  std::thread baker([&] {
    ImGuiLock lock;
    holding = true;
    while (!release) std::this_thread::yield();
  });
  while (!holding) std::this_thread::yield();
  std::atomic<bool> dropped{false};
  std::thread dropper([&] {
    auto ctx = std::make_unique<UiContext>(unique_options(10.75f));
    ctx.reset();
    dropped = true;
  });
  for (int i = 0; i < 500 && !dropped; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const bool dropped_while_held = dropped;
  release = true;
  baker.join();
  dropper.join();
  EXPECT_TRUE(dropped_while_held);
}

}  // namespace
}  // namespace brovane
