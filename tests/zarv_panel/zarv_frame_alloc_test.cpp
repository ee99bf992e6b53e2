// A steady frame of Zarv's editor allocates nothing: the whole panel over a sounding tap
// in the SYNTH, MOD and FX views, 24 modulated knobs with their rings, live dots and drop
// rings, and the wavetable picker with the pointer over an entry, counted after a few
// frames have sized the toolkit's buffers.
#include <gtest/gtest.h>

#include "panels/ui/harness.hpp"
#include "tests/support/alloc_counter.hpp"
#include "tests/widgets/bench.hpp"
#include "tests/zarv_panel/zarv_frame_fixture.hpp"

namespace brovane::zarv_frame_alloc_test {
namespace {

// Five frames size the toolkit's buffers; the next three are counted.
testing::AllocationCounts zarv_steady_allocations(testing::ZarvFrameFixture& f, const UiHarness::Build& build) {
  UiHarness h({1280, 778}, testing::quick_fonts());
  h.context().set_recorder(nullptr);
  h.move_to({640, 700});
  for (std::uint32_t n = 0; n < 5; ++n) {
    f.step(n);
    h.frame(build);
  }
  testing::AllocationScope scope;
  for (std::uint32_t n = 5; n < 8; ++n) {
    f.step(n);
    h.frame(build);
  }
  return scope.counts();
}

TEST(ZarvFrame, SteadyFramesAllocateNothing) {
  testing::ZarvFrameFixture f;
  const Rect rect{0, 0, 1280, 778};
  const UiHarness::Build panel = [&](Ui& ui) { f.draw_panel(ui, rect); };
  const UiHarness::Build knobs = [&](Ui& ui) { f.draw_knobs(ui); };
  const UiHarness::Build picker = [&](Ui& ui) {
    f.state.picker_target = 1;
    f.draw_panel(ui, rect);
  };
  for (const UiHarness::Build* build : {&panel, &knobs, &picker}) {
    EXPECT_EQ(zarv_steady_allocations(f, *build).allocations, 0u)
        << (build == &panel ? "panel" : build == &knobs ? "knobs" : "picker");
  }
}

// The MOD view with 12 matrix rows, both editors and the source strip, and the FX view
// with an open unit and three more on.
TEST(ZarvFrame, SteadyModAndFxFramesAllocateNothing) {
  for (const bool mod : {true, false}) {
    testing::ZarvFrameFixture f;
    if (mod) {
      f.show_mod();
    } else {
      f.show_fx();
    }
    const Rect rect{0, 0, 1280, 778};
    const UiHarness::Build panel = [&](Ui& ui) { f.draw_panel(ui, rect); };
    EXPECT_EQ(zarv_steady_allocations(f, panel).allocations, 0u) << (mod ? "MOD" : "FX");
  }
}

}  // namespace
}  // namespace brovane::zarv_frame_alloc_test
