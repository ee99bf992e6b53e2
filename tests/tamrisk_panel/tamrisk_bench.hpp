#pragma once
// A bench for the chord tool's panel: a FakeEditor of "tamrisk", the panel state the
// editor keeps, a snapshot refreshed from the editor's values before every frame (as the
// editor does), the default state text and an optional status board.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/builtin_spec.hpp"
#include "engine/devices/tamrisk/library/tamrisk_state.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/panel_snapshot.hpp"
#include "panels/devices/tamrisk/tamrisk_panel.hpp"
#include "tests/widgets/bench.hpp"

namespace brovane::testing {

inline constexpr float kPopupRoom = 420.0f;

struct TamriskBench : Bench {
  explicit TamriskBench(Vec2 size = {1280.0f, 778.0f}) : Bench("tamrisk", {size.x, size.y + kPopupRoom}) {
    resize(size);
    snapshot.plugin_id = "tamrisk";
    snapshot.device_id = "tamrisk";
    snapshot.state_text = tamrisk::tamrisk_default_state_text();
    draw = [this](EditorSurface& e, Ui& ui) {
      for (const FakeParam& p : editor.params()) snapshot.params[p.id] = editor.value(*editor.index_of(p.id));
      tamrisk_panel(e, ui, panel, "plugin", snapshot, state);
    };
  }
  void resize(Vec2 size) {
    panel = {0.0f, 0.0f, size.x, size.y};
    h.set_size({std::max(size.x, 1.0f), std::max(size.y, 1.0f) + kPopupRoom});
  }
  // The panel's rectangle for an inner area of w x h.
  static Vec2 outer(float w, float h) { return {w + 16.0f, h + 16.0f}; }
  // A status board with values set (the others 0).
  MeterTap& board(std::initializer_list<std::pair<std::size_t, float>> values = {}) { return set_slots(values); }
  TamriskLayout layout() const { return tamrisk_layout(panel); }
  // Opens a dropdown over `button`, then clicks item i of its popup.
  void pick(const Rect& button, std::size_t item) {
    click(button.center());
    frame();
    click({button.left + 30.0f, button.bottom + 13.0f + 15.0f * static_cast<float>(item)});
  }

  Rect panel;
  PanelSnapshot snapshot;
  TamriskPanelState state;
};

}  // namespace brovane::testing
