#pragma once
// Benches for the effect panels: the compressor panel in a 700 x 390 panel, where the
// transfer graph is the square (8, 8)..(272, 272) at 4 points per dB on both axes, and
// helpers to find what the recording painter saw.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/dsp/tap.hpp"
#include "engine/panel_snapshot.hpp"
#include "panels/devices/dynamics/compressor_panel.hpp"
#include "tests/widgets/bench.hpp"

namespace brovane::testing {

inline constexpr Rect kCompPanel{0.0f, 0.0f, 700.0f, 390.0f};

// Screen position of a dB pair on the bench's transfer graph.
inline Vec2 on_transfer(float in_db, float out_db) {
  return {8.0f + (in_db + 60.0f) * 4.0f, 272.0f - (out_db + 60.0f) * 4.0f};
}

struct CompBench : Bench {
  explicit CompBench(Rect panel_rect = kCompPanel)
      : Bench("compressor", {panel_rect.right, panel_rect.bottom}), panel(panel_rect) {
    snapshot.plugin_id = "compressor";
    snapshot.device_id = "compressor";
    draw = [this](EditorSurface& e, Ui& ui) { compressor_panel(e, nullptr, ui, panel, snapshot, tap.get()); };
  }
  // A compressor-shaped tap: every lane filled with `lane_values`, readout 0 = `gr`.
  void fill_tap(std::vector<float> lane_values, float gr, std::size_t lanes = 4) {
    MeterTapWriter w = meter_tap_new(lanes, 0);
    for (std::size_t l = 0; l < lanes; ++l) {
      for (float v : lane_values) w.tap->lane(l).push(v);
    }
    w.tap->set_level(0, gr);
    tap = w.tap;
  }
  const std::vector<DrawOp>& ops() const { return h.painted().ops(); }

  Rect panel;
  PanelSnapshot snapshot;
  std::shared_ptr<MeterTap> tap;
};

inline bool near(Vec2 a, Vec2 b, float tol = 0.01f) { return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol; }

// Filled circles of a radius and colour.
inline std::vector<const DrawOp*> circles(const PaintRecorder& rec, float radius, Rgba fill) {
  std::vector<const DrawOp*> out;
  for (const DrawOp* op : rec.of_kind(DrawKind::Circle)) {
    if (op->radius == radius && op->fill == fill) out.push_back(op);
  }
  return out;
}

}  // namespace brovane::testing
