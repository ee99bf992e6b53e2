#pragma once
// A bench for the wavetable synthesizer's panel: a FakeEditor of "zarv", the panel state
// the editor keeps, the snapshot it lends (its parameters refreshed before every frame),
// the state generation, and a meter tap the tests fill like the processor does.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/devices/zarv/zarv_params.hpp"
#include "engine/dsp/tap.hpp"
#include "panels/devices/zarv/zarv_kit.hpp"
#include "panels/devices/zarv/zarv_panel.hpp"
#include "tests/widgets/bench.hpp"

namespace brovane::testing {

struct ZarvBench : Bench {
  explicit ZarvBench(Vec2 size = {1280.0f, 778.0f}) : Bench("zarv", size) {
    resize(size);
    snapshot.plugin_id = "zarv";
    snapshot.device_id = "zarv";
    draw = [this](EditorSurface& e, Ui& ui) {
      for (const FakeParam& p : editor.params()) snapshot.params[p.id] = editor.value(*editor.index_of(p.id));
      zarv_panel(e, ui, panel, "plugin", snapshot, state, generation);
    };
  }
  void resize(Vec2 size) {
    panel = {0.0f, 0.0f, size.x, size.y};
    h.set_size({std::max(size.x, 1.0f), std::max(size.y, 1.0f)});
  }
  void set_text(std::optional<std::string> text) {
    snapshot.state_text = std::move(text);
    ++generation;
  }
  // A tap as the processor leaves it: voices, CPU, the two peaks.
  MeterTap& tap(float voices = 0.0f, float cpu = 0.0f, float left = 0.0f, float right = 0.0f) {
    if (!shared_tap) {
      shared_tap = std::make_shared<MeterTap>(0, 0);
      editor.set_meter_tap(shared_tap);
    }
    shared_tap->set_level(0, voices);
    shared_tap->set_level(1, cpu);
    shared_tap->set_level(2, left);
    shared_tap->set_level(3, right);
    return *shared_tap;
  }
  Vec2 at_text(std::string_view t) const {
    const DrawOp* op = text(t);
    EXPECT_NE(op, nullptr) << t;
    return op ? op->rect.center() : Vec2{};
  }
  std::vector<const DrawOp*> circles(Rgba fill) const {
    std::vector<const DrawOp*> out;
    for (const DrawOp* op : rec().of_kind(DrawKind::Circle)) {
      if (op->fill == fill) out.push_back(op);
    }
    return out;
  }

  // Every vertex drawn is finite and every non-text shape lies inside the panel.
  void expect_finite_inside() const {
    const Rect bounds = panel.expand(0.51f);
    for (const DrawOp& op : rec().ops()) {
      for (const Vec2 p : op.points) ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
      for (const MeshVertex& v : op.vertices) ASSERT_TRUE(std::isfinite(v.pos.x) && std::isfinite(v.pos.y));
      const Rect shown = op.rect.intersect(op.clip);
      if (op.kind == DrawKind::Text || shown.is_empty()) continue;
      EXPECT_TRUE(bounds.contains(shown.min()) && bounds.contains(shown.max()));
    }
  }

  Rect panel;
  PanelSnapshot snapshot;
  ZarvPanelState state;
  std::uint64_t generation = 1;
  std::shared_ptr<MeterTap> shared_tap;
};

// The vertices of `colour` in the recorded meshes, in drawing order (a shaded area's top
// edge is its curve's points).
inline std::vector<Vec2> mesh_points_of(const PaintRecorder& rec, Rgba colour) {
  std::vector<Vec2> out;
  for (const DrawOp* op : rec.of_kind(DrawKind::Mesh)) {
    for (const MeshVertex& v : op->vertices) {
      if (v.colour == colour) out.push_back(v.pos);
    }
  }
  return out;
}

// The destination choice (1 up) that names parameter `id`.
inline std::size_t zarv_dest_index(std::string_view id) {
  const auto dsts = zarv::mod_destinations();
  for (std::size_t k = 0; k < dsts.size(); ++k) {
    if (zarv::param_rows()[dsts[k]].id == id) return k + 1;
  }
  ADD_FAILURE() << id;
  return 0;
}

// One card of the MOD view drawn alone in `card`; the snapshot follows the editor's
// values and the live record is read before each frame.
struct ZarvCardBench : ZarvBench {
  using Card = void (*)(EditorSurface&, Ui&, ZarvPanelState&, const ZarvLive&, const Rect&, std::string_view,
                        const PanelSnapshot&);
  ZarvCardBench(Card draw_card, Rect r) : ZarvBench({1000, 800}), card(r) {
    draw = [this, draw_card](EditorSurface& e, Ui& ui) {
      for (const FakeParam& p : editor.params()) snapshot.params[p.id] = editor.value(*editor.index_of(p.id));
      read_zarv_live(e, snapshot, state, live);
      draw_card(e, ui, state, live, card, "plugin", snapshot);
    };
  }
  // Slot `slot` from `source` to parameter `dst` at depth 0.3.
  void route(std::size_t slot, double source, std::string_view dst) {
    const std::string s = "mod" + std::to_string(slot + 1);
    editor.set_value(s + "_src", source);
    editor.set_value(s + "_dst", static_cast<double>(zarv_dest_index(dst)));
    editor.set_value(s + "_amt", 0.3);
  }
  Rect card;
  ZarvLive live;
};

}  // namespace brovane::testing
