#pragma once
// A bench for the transient shaper, gate, limiter and multiband panels: the device drawn
// through the dispatcher at the editor's panel size (1040 x 618 unless told), with a
// settable tap, live flag and sample rate, and helpers to find what was painted.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/dsp/tap.hpp"
#include "engine/panel_snapshot.hpp"
#include "panels/fx/fx_panel.hpp"
#include "tests/fx_panels/panel_checks.hpp"
#include "tests/widgets/bench.hpp"

namespace brovane::testing {

struct DynBench : Bench {
  explicit DynBench(std::string_view device, Rect panel_rect = kEditorPanel)
      : Bench(device, {std::max(panel_rect.right, 1.0f), std::max(panel_rect.bottom, 1.0f)}),
        panel(panel_rect),
        state(fx_view_state_new()) {
    snapshot.plugin_id = std::string(device);
    snapshot.device_id = snapshot.plugin_id;
    draw = [this](EditorSurface& e, Ui& ui) {
      std::shared_ptr<const FxContext> musical = fx_view_refresh(*state, sample_rate, 120.0, tap);
      fx_panel(e, ui, panel, "plugin", snapshot, state->view, *state, 0.0, live, std::move(musical));
      state->view.meter_tap.reset();
    };
  }
  // A tap of `short_lanes` + `long_lanes` lanes, every short lane filled with `values`,
  // the readouts as given from slot 0.
  MeterTap& make_tap(std::size_t short_lanes, std::size_t long_lanes, const std::vector<float>& values,
                     const std::vector<float>& readouts = {}) {
    MeterTapWriter w = meter_tap_new(short_lanes, long_lanes);
    for (std::size_t l = 0; l < short_lanes; ++l) {
      for (float v : values) w.tap->lane(l).push(v);
    }
    for (std::size_t i = 0; i < readouts.size(); ++i) w.tap->set_level(i, readouts[i]);
    tap = w.tap;
    return *tap;
  }
  const PaintRecorder& painted() const { return h.painted(); }
  std::size_t count(std::string_view text) const { return h.painted().texts(text).size(); }

  Rect panel;
  PanelSnapshot snapshot;
  std::unique_ptr<FxViewState> state;
  std::shared_ptr<MeterTap> tap;
  bool live = true;
  double sample_rate = 48000.0;
};

// Checks that the events since the last clear are one gesture of `param` (begin,
// values, end) and returns the value the host ended with.
inline double one_gesture(const Bench& b, std::string_view param) {
  const std::size_t k = b.index(param);
  const auto& ev = b.editor.events();
  EXPECT_GE(ev.size(), 3u);
  if (ev.size() < 3) return std::nan("");
  EXPECT_EQ(ev.front(), begin_of(k));
  EXPECT_EQ(ev.back(), end_of(k));
  for (std::size_t i = 1; i + 1 < ev.size(); ++i) {
    EXPECT_EQ(ev[i].kind, UiEventKind::Value);
    EXPECT_EQ(ev[i].param_index, k);
  }
  return b.editor.get_param(param);
}

// Open paths with a stroke width and colour.
inline std::vector<const DrawOp*> strokes(const PaintRecorder& rec, float width, Rgba colour) {
  std::vector<const DrawOp*> out;
  for (const DrawOp* op : rec.of_kind(DrawKind::Path)) {
    if (op->stroke.width == width && op->stroke.colour == colour) out.push_back(op);
  }
  return out;
}

// Filled rectangles of a colour.
inline std::vector<const DrawOp*> filled_rects(const PaintRecorder& rec, Rgba fill) {
  std::vector<const DrawOp*> out;
  for (const DrawOp* op : rec.of_kind(DrawKind::Rect)) {
    if (op->fill == fill) out.push_back(op);
  }
  return out;
}

}  // namespace brovane::testing
