#pragma once
// A headless UI for tests: a real ImGui context without a renderer (the font atlas is
// built on the CPU), scripted pointer, keys and time per frame, and a recording painter.
//
//   UiHarness h;
//   h.move_to({50, 50});
//   h.frame(draw);          // the pointer hovers
//   h.press();  h.frame(draw);
//   h.release(); h.frame(draw);   // clicked
#include <functional>
#include <string>
#include <string_view>

#include "panels/ui/ui.hpp"

namespace brovane {

class UiHarness {
 public:
  using Build = std::function<void(Ui&)>;

  explicit UiHarness(Vec2 size = {600.0f, 400.0f}, const FontOptions& fonts = {});

  // Input of the following frames (held state stays until changed).
  void move_to(Vec2 p) { input_.pointer = p; }
  void leave() { input_.pointer.reset(); }
  void press(PointerButton b = PointerButton::Primary) { input_.buttons[static_cast<int>(b)] = true; }
  void release(PointerButton b = PointerButton::Primary) { input_.buttons[static_cast<int>(b)] = false; }
  void set_modifiers(Modifiers m) { input_.modifiers = m; }
  void set_shift(bool on) { input_.modifiers.shift = on; }
  void key_down(Key k);
  void key_up(Key k);
  void set_size(Vec2 size) { input_.width = size.x; input_.height = size.y; }
  // One-frame input: consumed by the next frame.
  void scroll(float notches) { input_.wheel_notches += notches; }
  void type(std::string_view text) { input_.text += text; }

  // Seconds between frames (1/60 unless changed) and a jump of the clock.
  void set_time_step(double dt) { step_ = dt; }
  void advance_time(double seconds) { input_.time += seconds; }
  double time() const { return input_.time; }

  // Runs one frame at the current time, then moves the clock by one step.
  const FrameOutput& frame(const Build& build);
  void frames(int n, const Build& build);

  // Common gestures, one frame per step: move + frame, press + frame, release + frame.
  void click_at(Vec2 p, const Build& build);
  // Press at `from`, move to `to` in `steps` frames, release (one more frame).
  void drag(Vec2 from, Vec2 to, int steps, const Build& build);

  const PaintRecorder& painted() const { return recorder_; }
  const FrameOutput& output() const { return output_; }
  UiContext& context() { return ctx_; }
  const FrameInput& input() const { return input_; }

 private:
  UiContext ctx_;
  PaintRecorder recorder_;
  FrameInput input_;
  FrameOutput output_;
  double step_ = 1.0 / 60.0;
};

}  // namespace brovane
