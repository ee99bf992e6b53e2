#pragma once
// A panel bench for widget tests: a FakeEditor of one device, a headless UI with
// scripted pointer and clock, and the editor's end-of-frame rule after every frame
// (gestures still open when no button is held are closed, as the real editor does).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string_view>
#include <vector>

#include "engine/dsp/tap.hpp"
#include "panels/testing/fake_editor.hpp"
#include "panels/ui/harness.hpp"

namespace brovane::testing {

inline FontOptions quick_fonts() { return FontOptions{.scale = 1.0f, .system_fonts = false, .sizes = {9.5f, 11.0f}}; }

struct Bench {
  explicit Bench(std::string_view device, Vec2 size = {400.0f, 300.0f}) : editor(device), h(size, quick_fonts()) {}

  FakeEditor editor;
  UiHarness h;
  std::function<void(EditorSurface&, Ui&)> draw;

  void frame() {
    h.frame([this](Ui& ui) { draw(editor, ui); });
    editor.end_frame(h.input().buttons[0] || h.input().buttons[1] || h.input().buttons[2]);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  void hover(Vec2 p) {
    h.move_to(p);
    frame();
  }
  void press() {
    h.press();
    frame();
  }
  void release() {
    h.release();
    frame();
  }
  void move(Vec2 p) {
    h.move_to(p);
    frame();
  }
  void click(Vec2 p) {
    hover(p);
    press();
    release();
  }
  // Hover, press, `steps` moves to `to`, release: steps + 3 frames.
  void drag(Vec2 from, Vec2 to, int steps) {
    hover(from);
    press();
    for (int i = 1; i <= steps; ++i) {
      const float t = static_cast<float>(i) / static_cast<float>(steps);
      move({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
    }
    release();
  }
  std::size_t index(std::string_view id) const { return *editor.index_of(id); }
  void right_click(Vec2 p) {
    hover(p);
    h.press(PointerButton::Secondary);
    frame();
    h.release(PointerButton::Secondary);
    frame();
  }
  // The values written to a parameter, in order.
  std::vector<double> written(std::string_view id) const {
    std::vector<double> out;
    const std::size_t i = *editor.index_of(id);
    for (const UiEventRecord& e : editor.events()) {
      if (e.kind == UiEventKind::Value && e.param_index == i) out.push_back(e.value);
    }
    return out;
  }

  // The editor's tap (made on first use) with these value slots set and the others 0.
  MeterTap& set_slots(std::initializer_list<std::pair<std::size_t, float>> values) {
    if (!tap) {
      tap = meter_tap_new(0, 0).tap;
      editor.set_meter_tap(tap);
    }
    for (std::size_t i = 0; i < kLevelSlots; ++i) tap->set_level(i, 0.0f);
    for (const auto& [i, v] : values) tap->set_level(i, v);
    return *tap;
  }
  std::shared_ptr<MeterTap> tap;
  // Queries of the last frame's drawing and of the commands sent so far.
  const PaintRecorder& rec() const { return h.painted(); }
  std::vector<const DrawOp*> texts(std::string_view t) const { return rec().texts(t); }
  const DrawOp* text(std::string_view t) const {
    const auto found = rec().texts(t);
    return found.empty() ? nullptr : found[0];
  }
  std::vector<const DrawOp*> texts_starting(std::string_view prefix) const {
    std::vector<const DrawOp*> out;
    for (const DrawOp* op : rec().of_kind(DrawKind::Text)) {
      if (op->text.starts_with(prefix)) out.push_back(op);
    }
    return out;
  }
  std::vector<const DrawOp*> rects_filled(Rgba fill) const {
    std::vector<const DrawOp*> out;
    for (const DrawOp* op : rec().of_kind(DrawKind::Rect)) {
      if (op->fill == fill && op->stroke.width == 0.0f) out.push_back(op);
    }
    return out;
  }
  std::vector<FakeEditor::CommandCall> commands_named(std::string_view name) const {
    std::vector<FakeEditor::CommandCall> out;
    for (const auto& c : editor.commands()) {
      if (c.command == name) out.push_back(c);
    }
    return out;
  }
};

inline UiEventRecord begin_of(std::size_t i) { return {UiEventKind::GestureBegin, i, 0.0}; }
inline UiEventRecord value_of(std::size_t i, double v) { return {UiEventKind::Value, i, v}; }
inline UiEventRecord end_of(std::size_t i) { return {UiEventKind::GestureEnd, i, 0.0}; }

// Every point and rectangle drawn is finite, and every clip lies within w x h.
inline void expect_finite_inside(const PaintRecorder& rec, float w, float h) {
  const Rect bounds{-0.01f, -0.01f, w + 0.01f, h + 0.01f};
  for (const DrawOp& op : rec.ops()) {
    for (const Vec2& pt : op.points) ASSERT_TRUE(std::isfinite(pt.x) && std::isfinite(pt.y)) << w << "x" << h;
    for (const MeshVertex& v : op.vertices) ASSERT_TRUE(std::isfinite(v.pos.x) && std::isfinite(v.pos.y));
    const Rect clip = op.clip;
    ASSERT_TRUE(clip.is_empty() || (clip.left >= bounds.left && clip.top >= bounds.top &&
                                    clip.right <= bounds.right && clip.bottom <= bounds.bottom))
        << w << "x" << h;
    ASSERT_TRUE(std::isfinite(op.rect.left) && std::isfinite(op.rect.right) && std::isfinite(op.radius));
  }
}

// Kinds and indices exactly, values within 1e-9.
inline void expect_events(const std::vector<UiEventRecord>& got, const std::vector<UiEventRecord>& want) {
  ASSERT_EQ(got.size(), want.size()) << "event count";
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].kind, want[i].kind) << "event " << i;
    EXPECT_EQ(got[i].param_index, want[i].param_index) << "event " << i;
    EXPECT_NEAR(got[i].value, want[i].value, 1e-9) << "event " << i;
  }
}

}  // namespace brovane::testing
