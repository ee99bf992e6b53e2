/*
 * Drives a UiContext through scripted frames. The setters edit input_, frame() passes it to
 * run_frame, and afterwards the wheel and text are cleared and the clock steps on, while pointer,
 * buttons and keys stay as set. The gestures are sequences of frame() calls, so the build function
 * runs once per step.
 */
#include "panels/ui/harness.hpp"

#include <algorithm>

namespace brovane {

UiHarness::UiHarness(Vec2 size, const FontOptions& fonts) : ctx_(fonts) {
  input_.width = size.x;
  input_.height = size.y;
  input_.scale = fonts.scale;
  input_.time = 1.0;
  ctx_.set_recorder(&recorder_);
}

void UiHarness::key_down(Key k) {
  if (std::find(input_.keys_down.begin(), input_.keys_down.end(), k) == input_.keys_down.end()) {
    input_.keys_down.push_back(k);
  }
}

void UiHarness::key_up(Key k) {
  input_.keys_down.erase(std::remove(input_.keys_down.begin(), input_.keys_down.end(), k),
                         input_.keys_down.end());
}

const FrameOutput& UiHarness::frame(const Build& build) {
  output_ = ctx_.run_frame(input_, build);
  input_.wheel_notches = 0.0f;
  input_.wheel_x_notches = 0.0f;
  input_.text.clear();
  input_.time += step_;
  return output_;
}

void UiHarness::frames(int n, const Build& build) {
  for (int i = 0; i < n; ++i) frame(build);
}

void UiHarness::click_at(Vec2 p, const Build& build) {
  move_to(p);
  frame(build);
  press();
  frame(build);
  release();
  frame(build);
}

void UiHarness::drag(Vec2 from, Vec2 to, int steps, const Build& build) {
  move_to(from);
  frame(build);
  press();
  frame(build);
  // Zero or negative steps still give one move, so the pointer reaches `to`; with 4 steps t is
  // 0.25, 0.5, 0.75, 1.
  const int n = std::max(steps, 1);
  for (int i = 1; i <= n; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(n);
    move_to({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
    frame(build);
  }
  release();
  frame(build);
}

}  // namespace brovane
