// One frame of the compressor panel's UI pass (layout, interaction, ImGui draw lists;
// no GPU) at the editor's size, with a filled meter tap and the pointer on the graph.
// "time_per_frame" reads the time of one frame.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/dsp/tap.hpp"
#include "engine/panel_snapshot.hpp"
#include "panels/devices/dynamics/compressor_panel.hpp"
#include "panels/fx/fx_scenes.hpp"
#include "panels/testing/fake_editor.hpp"
#include "panels/ui/harness.hpp"

namespace {

void compressor_panel_frame(benchmark::State& state, brovane::Vec2 size, bool key) {
  using namespace brovane;
  FakeEditor editor("compressor");
  const std::shared_ptr<MeterTap> tap = offline_compressor_tap(editor);
  PanelSnapshot snapshot;
  snapshot.plugin_id = "compressor";
  if (key) snapshot.sidechain_source = "host";
  UiHarness h(size);
  h.context().set_recorder(nullptr);  // the editor paints; nothing records
  h.move_to({size.x * 0.2f, size.y * 0.3f});
  const Rect panel{0.0f, 0.0f, size.x, size.y};
  auto draw = [&](Ui& ui) { compressor_panel(editor, nullptr, ui, panel, snapshot, tap.get()); };
  h.frames(3, draw);
  for (auto _ : state) {
    h.frame(draw);
    benchmark::DoNotOptimize(h.output().draw_data);
  }
  state.counters["time_per_frame"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK_CAPTURE(compressor_panel_frame, editor_1040x618, brovane::Vec2{1040.0f, 618.0f}, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(compressor_panel_frame, panel_600x360, brovane::Vec2{600.0f, 360.0f}, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(compressor_panel_frame, with_key_900x420, brovane::Vec2{900.0f, 420.0f}, true)->Unit(benchmark::kMicrosecond);
