#pragma once
// One panel frame as the editor draws it: the device's row of the panel table over a
// meter tap, through the toolkit at a given size with nothing recording (layout,
// interaction, ImGui draw lists; no GPU). "time_per_frame" reads the time of one frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/dsp/tap.hpp"
#include "engine/panel_snapshot.hpp"
#include "panels/fx/fx_panel.hpp"
#include "panels/panel_table.hpp"
#include "panels/testing/fake_editor.hpp"
#include "panels/ui/harness.hpp"

namespace brovane::bench {

inline constexpr std::size_t kPanelFrameSamples = 800;  // 48 kHz at 60 frames a second

// A fixed noise for the lanes, about ±0.4.
struct PanelNoise {
  std::uint32_t s = 1;
  float next() {
    s = s * 1664525u + 1013904223u;
    return 0.4f * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
  }
};

// Pushes n new noise samples into each of the tap's first `lanes` lanes.
inline void push_panel_noise(MeterTap& tap, std::size_t lanes, std::size_t n, PanelNoise& noise) {
  float block[kPanelFrameSamples];
  for (std::size_t lane = 0; lane < lanes; ++lane) {
    for (std::size_t done = 0; done < n; done += kPanelFrameSamples) {
      const std::size_t m = std::min(kPanelFrameSamples, n - done);
      for (std::size_t i = 0; i < m; ++i) block[i] = noise.next();
      tap.lane(lane).push_run(block, m);
    }
  }
}

inline void report_per_frame(benchmark::State& state) {
  state.counters["time_per_frame"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The snapshot of a plug-in showing its own device.
inline PanelSnapshot panel_bench_snapshot(const char* id) {
  PanelSnapshot snapshot;
  snapshot.plugin_id = id;
  snapshot.device_id = id;
  return snapshot;
}

// Times the device's panel frames at `size`; `between()` runs untimed before each frame
// (new tap samples, a moving phase).
template <typename Between>
void time_panel_frames(benchmark::State& state, FakeEditor& editor, PanelSnapshot snapshot,
                       const std::shared_ptr<MeterTap>& tap, Vec2 size, Between between) {
  std::unique_ptr<FxViewState> view = fx_view_state_new();
  view->view.meter_tap = tap;
  UiHarness h(size);
  h.context().set_recorder(nullptr);  // the editor paints; nothing records
  h.move_to({size.x * 0.3f, size.y * 0.4f});
  const Rect panel{0.0f, 0.0f, size.x, size.y};
  const DevicePanel& row = device_panel(snapshot.device_id);
  auto draw = [&](Ui& ui) {
    EffectPanelCall call{editor, ui, panel, snapshot, tap.get(), *view, 1.0, true, make_fx_context("plugin", 48000.0)};
    row.draw(call);
  };
  h.frames(3, draw);
  for (auto _ : state) {
    state.PauseTiming();
    between();
    state.ResumeTiming();
    h.frame(draw);
    benchmark::DoNotOptimize(h.output().draw_data);
  }
  report_per_frame(state);
}

}  // namespace brovane::bench
