#pragma once
// A panel bench for widget tests: a FakeEditor of one device, a headless UI with
// scripted pointer and clock, and the editor's end-of-frame rule after every frame
// (gestures still open when no button is held are closed, as the real editor does).
#include <gtest/gtest.h>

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
