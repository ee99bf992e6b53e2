#pragma once
// A bench for Glorn's panel: a FakeEditor of "glorn", the state the editor keeps, a
// snapshot refreshed from the editor's values before every frame and an optional tap
// whose value slots a test sets.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/dsp/tap.hpp"
#include "engine/panel_snapshot.hpp"
#include "panels/devices/glorn/glorn_look.hpp"
#include "tests/widgets/bench.hpp"

namespace brovane::testing {

struct GlornBench : Bench {
  using Section = std::function<void(EditorSurface&, Ui&, const PanelSnapshot&, GlornPanelState&, const GlornLive&)>;
  explicit GlornBench(Vec2 size = {1280.0f, 778.0f}) : Bench("glorn", size) {
    snapshot.plugin_id = "glorn";
    snapshot.device_id = "glorn";
    draw = [this](EditorSurface& e, Ui& ui) {
      for (const FakeParam& p : editor.params()) snapshot.params[p.id] = editor.value(*editor.index_of(p.id));
      if (section) section(e, ui, snapshot, state, GlornLive{editor.meter_tap()});
    };
  }
  // A tap with value slots set (the others 0).
  MeterTap& slots(std::initializer_list<std::pair<std::size_t, float>> values = {}) { return set_slots(values); }
  const PaintRecorder& rec() const { return h.painted(); }
  void double_click(Vec2 p) {
    click(p);
    click(p);
  }

  Section section;
  PanelSnapshot snapshot;
  GlornPanelState state;
};

}  // namespace brovane::testing
