// One frame of the transient shaper, gate, limiter and multiband panels' UI pass (layout,
// interaction, ImGui draw lists; no GPU) at the editor's panel size, through the
// dispatcher, over the tap of an offline drum run of the device's processor, with the
// pointer on the graph. The multiband's two signal lanes get new samples every frame, so
// both spectra are analysed each time. "time_per_frame" reads the time of one frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/dsp/tap.hpp"
#include "engine/panel_snapshot.hpp"
#include "panels/devices/dynamics/dynamics_scenes.hpp"
#include "panels/fx/fx_panel.hpp"
#include "panels/testing/fake_editor.hpp"
#include "panels/ui/harness.hpp"

namespace {

void dynamics_panel_frame(benchmark::State& state, const char* device) {
  using namespace brovane;
  const Vec2 size{1040.0f, 618.0f};
  FakeEditor editor(device);
  const std::shared_ptr<MeterTap> tap = offline_dynamics_tap(editor, OfflineRun{});
  if (!tap) {
    state.SkipWithError("no processor");
    return;
  }
  PanelSnapshot snapshot;
  snapshot.plugin_id = device;
  snapshot.device_id = device;
  std::unique_ptr<FxViewState> view = fx_view_state_new();
  UiHarness h(size);
  h.context().set_recorder(nullptr);  // the editor paints; nothing records
  h.set_time_step(1.0 / 60.0);
  h.move_to({size.x * 0.3f, size.y * 0.4f});
  const Rect panel{0.0f, 0.0f, size.x, size.y};
  const bool signal_lanes = tap->lane_count() > 7;
  std::uint64_t n = 0;
  auto draw = [&](Ui& ui) {
    std::shared_ptr<const FxContext> musical = fx_view_refresh(*view, 48000.0, 120.0, tap);
    fx_panel(editor, ui, panel, "plugin", snapshot, view->view, *view, 0.0, true, std::move(musical));
    view->view.meter_tap.reset();
  };
  h.frames(3, draw);
  for (auto _ : state) {
    if (signal_lanes) {
      for (int i = 0; i < 800; ++i, ++n) {
        const float v = static_cast<float>((n * 2654435761u) >> 16 & 0xffff) / 65536.0f - 0.5f;
        tap->lane(6).push(v);
        tap->lane(7).push(0.7f * v);
      }
    }
    h.frame(draw);
    benchmark::DoNotOptimize(h.output().draw_data);
  }
  state.counters["time_per_frame"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK_CAPTURE(dynamics_panel_frame, transient_1040x618, "transient")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(dynamics_panel_frame, gate_1040x618, "gate")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(dynamics_panel_frame, limiter_1040x618, "limiter")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(dynamics_panel_frame, multiband_1040x618, "multiband")->Unit(benchmark::kMicrosecond);
