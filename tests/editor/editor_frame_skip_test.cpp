// A window editor paints only when what it shows may have changed: once it has come to
// rest, idle ticks paint nothing, and a change without any input (a parameter value set
// by the host, meters moving, the window exposed) is painted on the very next tick.
#include "tests/editor/editor_fixture.hpp"

#include <imgui.h>

#include "clap-plugins/gui/frame_skip.hpp"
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

  // Ticks with nothing changing until a tick paints nothing.
  void settle() {
    editor_host(inst).window->sync();
    for (int i = 0; i < 100 && frames_of_ticks(1) != 0; ++i) {
    }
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
    editor_state(inst).clock_offset += 1.5;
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

// The rule itself, over a picture that keeps moving on its own after a change (a meter
// falling back) and then comes to rest.
TEST(FrameSkipRule, PaintsWhileThePictureMovesThenRests) {
  FrameSkip skip;
  std::uint64_t picture = 100;
  // Frames 0..10 each draw a new picture, later frames frame 10's again.
  auto paint_if_needed = [&](int frame, bool input) {
    if (!frame_needed(skip, input, false, 7)) return false;
    frame_painted(skip, frame < 10 ? picture + static_cast<std::uint64_t>(frame) : picture + 10);
    return true;
  };
  std::vector<bool> painted;
  for (int frame = 0; frame < 16; ++frame) painted.push_back(paint_if_needed(frame, frame == 0));
  // Painted through frame 11, the first to repeat its predecessor.
  const std::vector<bool> expected = {true, true, true, true, true, true, true, true,
                                      true, true, true, true, false, false, false, false};
  EXPECT_EQ(painted, expected);

  // A picture that stops moving before the settle frames end still gets them all.
  FrameSkip still;
  int count = 0;
  for (int tick = 0; tick < 12; ++tick) {
    if (frame_needed(still, tick == 0, false, 7)) {
      frame_painted(still, 5);
      ++count;
    }
  }
  EXPECT_EQ(count, static_cast<int>(kSettleFrames));
}

TEST(FrameSkipRule, PictureSignatureSeesOneMovedVertex) {
  ImDrawList list(nullptr);
  list.CmdBuffer.push_back(ImDrawCmd());
  list.VtxBuffer.resize(5);
  for (int i = 0; i < 5; ++i) list.VtxBuffer[i] = ImDrawVert{ImVec2(1.0f * i, 2.0f), ImVec2(0, 0), 0xffffffffu};
  list.IdxBuffer.resize(3);
  for (int i = 0; i < 3; ++i) list.IdxBuffer[i] = static_cast<ImDrawIdx>(i);
  ImDrawList* lists[] = {&list};
  ImDrawData data;
  data.Valid = true;
  data.CmdLists = lists;
  data.CmdListsCount = 1;
  data.DisplaySize = ImVec2(100, 100);
  data.FramebufferScale = ImVec2(1, 1);
  const std::uint64_t before = picture_signature(&data);
  EXPECT_EQ(picture_signature(&data), before);
  list.VtxBuffer[4].pos.x += 0.001f;
  EXPECT_NE(picture_signature(&data), before);
  list.VtxBuffer[4].pos.x -= 0.001f;
  list.VtxBuffer[4].col = 0xfffffffeu;
  EXPECT_NE(picture_signature(&data), before);
  list.VtxBuffer[4].col = 0xffffffffu;
  list.CmdBuffer[0].ClipRect.z = 1.0f;
  EXPECT_NE(picture_signature(&data), before);
}

}  // namespace
}  // namespace brovane::testing
