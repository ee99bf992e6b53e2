#pragma once
// A bench for the classic compressor panels: one device's panel drawn through the
// panel table's draw entry (as the editor's dispatcher calls it) in a panel rectangle,
// with a meter tap built by the test, the live flag and the view state the clipper
// keeps its held level in.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/dsp/tap.hpp"
#include "engine/panel_snapshot.hpp"
#include "panels/fx/fx_panel.hpp"
#include "panels/panel_table.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "tests/fx_panels/panel_checks.hpp"
#include "tests/widgets/bench.hpp"

namespace brovane::testing {

struct ClassicBench : Bench {
  explicit ClassicBench(std::string_view device, Rect panel_rect = kEditorPanel, double rate = 48000.0)
      : Bench(device, {std::max(panel_rect.right, 1.0f), std::max(panel_rect.bottom, 1.0f)}),
        panel(panel_rect),
        state(fx_view_state_new()),
        sample_rate(rate) {
    snapshot.plugin_id = std::string(device);
    snapshot.device_id = snapshot.plugin_id;
    draw = [this](EditorSurface& e, Ui& ui) {
      const DevicePanel* entry = find_device_panel(snapshot.plugin_id);
      ASSERT_NE(entry, nullptr);
      ASSERT_NE(entry->draw, nullptr);
      state->view.meter_tap = tap;
      EffectPanelCall call{e,    ui,        panel, snapshot, tap.get(), *state, 0.0, live,
                           make_fx_context("plugin", sample_rate)};
      entry->draw(call);
    };
  }
  // A tap of `lanes` lanes, each filled with `lane_values`, with readouts from slot 0 on.
  void fill_tap(std::vector<float> readouts, std::size_t lanes = 3, std::vector<float> lane_values = {0.5f, 0.25f}) {
    MeterTapWriter w = meter_tap_new(lanes, 0);
    for (std::size_t l = 0; l < lanes; ++l) {
      for (float v : lane_values) w.tap->lane(l).push(v);
    }
    for (std::size_t i = 0; i < readouts.size(); ++i) w.tap->set_level(i, readouts[i]);
    tap = w.tap;
  }
  void set_readout(std::size_t slot, float v) { tap->set_level(slot, v); }
  const PaintRecorder& painted() const { return h.painted(); }
  std::size_t count(std::string_view text) const { return h.painted().texts(text).size(); }
  const DrawOp* text(std::string_view t) const {
    const auto all = h.painted().texts(t);
    return all.size() == 1 ? all[0] : nullptr;
  }
  // The meter's readout text (monospace at 15 or 17 points), empty when there is none.
  std::string meter_readout() const {
    for (const DrawOp* op : h.painted().of_kind(DrawKind::Text)) {
      if (op->family == FontFamily::Monospace && (op->font_size == 15.0f || op->font_size == 17.0f)) return op->text;
    }
    return {};
  }
  float held() const { return state->view.display[0]; }

  Rect panel;
  PanelSnapshot snapshot;
  std::shared_ptr<MeterTap> tap;
  std::unique_ptr<FxViewState> state;
  double sample_rate;
  bool live = true;
};

// The labels of the selected choice cells (drawn in the accent lightened toward white).
inline std::vector<std::string> selected_labels(const ClassicBench& b, Rgba accent) {
  std::vector<std::string> out;
  const Rgba lit = lighten_toward_white(accent, 0.35f);
  for (const DrawOp* op : b.painted().of_kind(DrawKind::Text)) {
    if (op->fill == lit) out.push_back(op->text);
  }
  return out;
}

// The events are one gesture of parameter k with values between its begin and end.
inline void expect_one_gesture(const std::vector<UiEventRecord>& ev, std::size_t k) {
  ASSERT_GE(ev.size(), 3u);
  EXPECT_EQ(ev.front(), begin_of(k));
  EXPECT_EQ(ev.back(), end_of(k));
  for (std::size_t i = 1; i + 1 < ev.size(); ++i) {
    EXPECT_EQ(ev[i].kind, UiEventKind::Value);
    EXPECT_EQ(ev[i].param_index, k);
  }
}

// Every point and vertex the painter saw is finite.
inline bool all_finite(const PaintRecorder& rec) {
  for (const DrawOp& op : rec.ops()) {
    for (const Vec2& p : op.points) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    }
    for (const MeshVertex& v : op.vertices) {
      if (!std::isfinite(v.pos.x) || !std::isfinite(v.pos.y)) return false;
    }
    if (op.kind == DrawKind::Rect && !(std::isfinite(op.rect.left) && std::isfinite(op.rect.right) &&
                                       std::isfinite(op.rect.top) && std::isfinite(op.rect.bottom))) {
      return false;
    }
  }
  return true;
}

// The meter's reduction bar (a #e06a4a fill 10 points high), or none.
inline const DrawOp* meter_bar(const PaintRecorder& rec) {
  for (const DrawOp* op : rec.of_kind(DrawKind::Rect)) {
    if (op->fill == Rgba::hex(0xe06a4a) && !op->stroke.visible() && op->rect.height() == 10.0f) return op;
  }
  return nullptr;
}

// Filled rectangles of one colour, without an outline.
inline std::vector<const DrawOp*> unstroked_rects(const PaintRecorder& rec, Rgba fill) {
  std::vector<const DrawOp*> out;
  for (const DrawOp* op : rec.of_kind(DrawKind::Rect)) {
    if (op->fill == fill && !op->stroke.visible()) out.push_back(op);
  }
  return out;
}

}  // namespace brovane::testing
