#pragma once
// A bench for the effect panels drawn through their rows of the panel table, as the
// editor draws them: the default 1040 x 618 panel area, the editor's view state, a
// meter tap built by the test, and lookups into what the recording painter saw.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/builtin_spec.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/param_map.hpp"
#include "engine/processor.hpp"
#include "engine/panel_snapshot.hpp"
#include "panels/fx/dynamics/fx_shared.hpp"
#include "panels/fx/fx_panel.hpp"
#include "panels/panel_table.hpp"
#include "tests/fx_panels/panel_checks.hpp"
#include "tests/widgets/bench.hpp"

namespace brovane::testing {

inline constexpr Rect kDefaultPanel{0.0f, 0.0f, 1040.0f, 618.0f};

struct EffectBench : Bench {
  explicit EffectBench(std::string_view id, Rect rect = kDefaultPanel)
      : Bench(id, {std::max(rect.right, 1.0f), std::max(rect.bottom, 1.0f)}), panel(rect), state(fx_view_state_new()) {
    snapshot.plugin_id = std::string(id);
    snapshot.device_id = std::string(id);
    draw = [this](EditorSurface& e, Ui& ui) {
      state->view.meter_tap = tap;
      EffectPanelCall call{e, ui, panel, snapshot, tap.get(), *state, 0.0, live,
                           make_fx_context("plugin", sample_rate)};
      device_panel(snapshot.plugin_id).draw(call);
    };
  }
  // A tap of `lanes` long lanes (the sample lanes of these devices), readouts set in order.
  MeterTap& new_tap(std::size_t lanes, std::initializer_list<float> readouts = {}) {
    tap = meter_tap_new(0, lanes).tap;
    std::size_t i = 0;
    for (float v : readouts) tap->set_level(i++, v);
    return *tap;
  }
  void fill_lane(std::size_t lane, const std::vector<float>& values) {
    for (float v : values) tap->lane(lane).push(v);
  }
  const PaintRecorder& rec() const { return h.painted(); }
  float display(std::size_t slot) const { return state->view.display[slot]; }

  // Open paths of n points in a stroke width (any n when 0).
  std::vector<const DrawOp*> paths(std::size_t n, float width) const {
    std::vector<const DrawOp*> out;
    for (const DrawOp* op : rec().of_kind(DrawKind::Path)) {
      if ((n == 0 || op->points.size() == n) && op->stroke.width == width && !op->closed) out.push_back(op);
    }
    return out;
  }
  std::vector<const DrawOp*> rects_filled(Rgba fill) const {
    std::vector<const DrawOp*> out;
    for (const DrawOp* op : rec().of_kind(DrawKind::Rect)) {
      if (op->fill == fill) out.push_back(op);
    }
    return out;
  }
  const DrawOp* text(std::string_view t) const {
    const auto found = rec().texts(t);
    return found.size() == 1 ? found[0] : nullptr;
  }

  Rect panel;
  PanelSnapshot snapshot;
  std::unique_ptr<FxViewState> state;
  std::shared_ptr<MeterTap> tap;
  double sample_rate = 48000.0;
  bool live = true;
};

// Runs a device's processor at its default parameters over `blocks` blocks of 512 frames
// of signal(n) -> {left, right}; its meter tap then holds what the panel reads.
template <typename Processor, typename Signal>
void render_at_defaults(Processor& proc, std::string_view id, std::size_t blocks, Signal signal) {
  proc.prepare(48000.0f, 512);
  ParamMap map;
  for (const ParamSpec& row : find_builtin_spec(id)->params) map[std::string(row.id)] = row.default_value;
  proc.set_params(map);
  std::vector<float> l(512), r(512);
  for (std::size_t b = 0, n = 0; b < blocks; ++b) {
    for (std::size_t i = 0; i < 512; ++i, ++n) std::tie(l[i], r[i]) = signal(n);
    proc.process(l.data(), r.data(), 512, ProcessContext{});
  }
}

inline float sine(double hz, std::size_t n, float amplitude) {
  return amplitude * static_cast<float>(std::sin(2.0 * M_PI * hz * static_cast<double>(n) / 48000.0));
}

}  // namespace brovane::testing
