#pragma once
// A bench for Snib's panel: a FakeEditor of "snib", the panel state the editor keeps, a
// snapshot whose state text the test writes, and an overview handed to the state so
// that no file is read (the cache keeps an overview whose source matches).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/devices/snib/state/snib_state.hpp"
#include "panels/devices/snib/snib_panel.hpp"
#include "tests/widgets/bench.hpp"

namespace brovane::testing {

struct SnibBench : Bench {
  explicit SnibBench(Vec2 size = {1280.0f, 778.0f}) : SnibBench(size, {0.0f, 0.0f, size.x, size.y}) {}
  SnibBench(Vec2 window, Rect panel_rect) : Bench("snib", {std::max(window.x, 1.0f), std::max(window.y, 1.0f)}), panel(panel_rect) {
    snapshot.plugin_id = "snib";
    snapshot.device_id = "snib";
    draw = [this](EditorSurface& e, Ui& ui) {
      Ui area = ui.child(panel, "panel");
      snib_panel(e, area, panel, "plugin", snapshot, state);
    };
  }

  void use(const snib::State& s) { snapshot.state_text = snib::write_snib_state(s); }
  // A recording of `seconds` at "take.wav" cut into `n` equal slices (from "vocal").
  snib::State cut(std::size_t n, double seconds = 10.0, std::string how = "notes") {
    snib::State s;
    s.source = "take.wav";
    s.from = "vocal";
    s.how = std::move(how);
    for (std::size_t i = 0; i < n; ++i) {
      snib::Slice sl;
      sl.s = seconds * static_cast<double>(i) / static_cast<double>(n);
      sl.e = seconds * static_cast<double>(i + 1) / static_cast<double>(n);
      s.slices.push_back(sl);
    }
    use(s);
    return s;
  }
  // The overview of the state's source: a sine of 1200 points, peak 0.5.
  void overview(double seconds, std::size_t points = kSnibOverviewPoints) {
    state.scope = snapshot.scope;
    SnibOverview o;
    o.source = "take.wav";
    o.data.duration_s = seconds;
    for (std::size_t i = 0; i < points; ++i) {
      const float v = 0.5f * static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
      o.data.points.emplace_back(std::min(v, 0.0f) - 0.01f, std::max(v, 0.0f) + 0.01f);
    }
    state.overview = std::move(o);
  }
  snib_ui::SnibLayout layout() const { return snib_ui::snib_layout(panel); }

  Rect panel;
  PanelSnapshot snapshot;
  SnibPanelState state;
};

}  // namespace brovane::testing
