// A window editor paints only when what it shows may have changed: once it has come to
// rest, idle ticks paint nothing, and a change without any input (a parameter value set
// by the host, meters moving, the window exposed) is painted on the very next tick.
#include "tests/editor/editor_fixture.hpp"

#include "engine/dsp/tap.hpp"

namespace brovane::testing {
namespace {

class FrameSkipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x.ok()) << xvfb_failure();
    const auto* gui = gui_of(inst);
    ASSERT_TRUE(gui->create(inst.get(), "x11", false));
    const clap_window_t parent = x11_window(x.parent());
    ASSERT_TRUE(gui->set_parent(inst.get(), &parent));
    ASSERT_TRUE(gui->show(inst.get()));
    host.run_frames(inst.get(), editor_state(inst), 3, std::chrono::milliseconds(50));
    settle();
  }
  void TearDown() override { gui_of(inst)->destroy(inst.get()); }

  // Ticks past the settle frames and time with nothing changing.
  void settle() {
    editor_host(inst).window->sync();
    for (std::uint32_t i = 0; i < kSettleFrames; ++i) tick();
    editor_state(inst).clock_offset += kSettleSeconds + 0.5;
    tick();
  }
  void tick() { editor_tick(inst.state()); }
  std::uint64_t frames() { return editor_state(inst).frames; }
  // Frames painted by `n` ticks.
  std::uint64_t frames_of_ticks(int n) {
    const std::uint64_t before = frames();
    for (int i = 0; i < n; ++i) tick();
    return frames() - before;
  }

  XTestHost x{1100, 700};
  GuiHost host;
  Instance inst{"compressor", host.clap()};
};

TEST_F(FrameSkipTest, IdleTicksPaintNothing) {
  EXPECT_EQ(frames_of_ticks(20), 0u);
}

// A machine so slow that one frame outlasts the settle time still paints the settle
// frames after a change, then rests.
TEST_F(FrameSkipTest, AChangeIsFollowedByTheSettleFramesHoweverSlowTheFrames) {
  SharedState& shared = *inst.state().shared;
  shared.set_value(0, shared.value(0) + 0.25);
  std::uint64_t painted = 0;
  for (std::uint32_t i = 0; i < kSettleFrames + 3; ++i) {
    editor_state(inst).clock_offset += kSettleSeconds + 0.5;
    painted += frames_of_ticks(1);
  }
  EXPECT_EQ(painted, kSettleFrames);
}

TEST_F(FrameSkipTest, AValueChangedWithoutInputIsPaintedOnTheNextTick) {
  ASSERT_EQ(frames_of_ticks(5), 0u);
  SharedState& shared = *inst.state().shared;
  shared.set_value(0, shared.value(0) + 0.25);
  EXPECT_EQ(frames_of_ticks(1), 1u);
  settle();
  EXPECT_EQ(frames_of_ticks(5), 0u);
}

TEST_F(FrameSkipTest, MovingMetersArePaintedOnTheNextTick) {
  // Activation publishes the tap.
  ASSERT_TRUE(inst.get()->activate(inst.get(), 48000.0, 1, 512));
  settle();
  ASSERT_EQ(frames_of_ticks(5), 0u);
  const std::shared_ptr<MeterTap> tap = inst.state().shared->meter_tap.get();
  ASSERT_NE(tap, nullptr);
  ASSERT_GT(tap->lane_count(), 0u);
  tap->lane(0).push(0.5f);
  EXPECT_EQ(frames_of_ticks(1), 1u);
  settle();
  tap->set_level(0, tap->level(0) + 1.0f);
  EXPECT_EQ(frames_of_ticks(1), 1u);
  inst.get()->deactivate(inst.get());
}

TEST_F(FrameSkipTest, InputAndExposeArePaintedOnTheNextTick) {
  ASSERT_EQ(frames_of_ticks(5), 0u);
  const Window child = editor_host(inst).window->xid();
  XEvent motion{};
  motion.xmotion = XMotionEvent{MotionNotify, 0, True, x.display(), child, DefaultRootWindow(x.display()),
                                0, CurrentTime, 40, 40, 40, 40, 0, NotifyNormal, True};
  XSendEvent(x.display(), child, True, PointerMotionMask, &motion);
  XSync(x.display(), False);
  editor_host(inst).window->sync();
  EXPECT_EQ(frames_of_ticks(1), 1u);
  settle();
  // Covered and uncovered: the server asks for the picture again.
  XClearArea(x.display(), child, 0, 0, 0, 0, True);
  XSync(x.display(), False);
  editor_host(inst).window->sync();
  EXPECT_EQ(frames_of_ticks(1), 1u);
}

}  // namespace
}  // namespace brovane::testing
