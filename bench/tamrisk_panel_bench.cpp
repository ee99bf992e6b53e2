// The chord tool's panel at the editor's 1280 x 778: a steady frame over a live status
// board (a chord sounding, slots lighting in turn so glows keep fading, the active slot
// kept), a rebuild of the set view, and one suggestion step (the chord map and the ranked
// next chords). "time_per_frame" reads the time of one frame, rebuild or step.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/panel_frame_bench.hpp"
#include "engine/builtin_spec.hpp"
#include "engine/devices/tamrisk/library/chord_map.hpp"
#include "engine/devices/tamrisk/library/suggestions.hpp"
#include "engine/devices/tamrisk/library/tamrisk_state.hpp"
#include "engine/dsp/tap.hpp"
#include "panels/devices/tamrisk/tamrisk_panel.hpp"
#include "panels/testing/fake_editor.hpp"
#include "panels/ui/harness.hpp"

namespace {

using namespace brovane;

constexpr Vec2 kTamriskBenchSize{1280.0f, 778.0f};

PanelSnapshot tamrisk_bench_snapshot() {
  PanelSnapshot s = bench::panel_bench_snapshot("tamrisk");
  s.state_text = tamrisk::tamrisk_default_state_text();
  for (const ParamSpec& row : find_builtin_spec("tamrisk")->params) s.params[std::string(row.id)] = row.default_value;
  return s;
}

void BM_TamriskPanelFrame(benchmark::State& state) {
  FakeEditor editor("tamrisk");
  const std::shared_ptr<MeterTap> tap = meter_tap_new(0, 0).tap;
  editor.set_meter_tap(tap);
  tap->set_level(3, 0x0891);  // notes 48, 52, 55, 59 sounding
  tap->set_level(10, 3.0f);   // main 3 last played
  PanelSnapshot snapshot = tamrisk_bench_snapshot();
  TamriskPanelState panel;
  UiHarness h(kTamriskBenchSize);
  h.context().set_recorder(nullptr);
  h.move_to({kTamriskBenchSize.x * 0.3f, kTamriskBenchSize.y * 0.4f});
  const Rect rect{0.0f, 0.0f, kTamriskBenchSize.x, kTamriskBenchSize.y};
  auto draw = [&](Ui& ui) { tamrisk_panel(editor, ui, rect, "plugin", snapshot, panel); };
  h.frames(3, draw);
  std::uint32_t frame = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A different slot lights every eighth frame: the others fade.
    tap->set_level(8, static_cast<float>(1u << ((frame++ / 8) % 12)));
    state.ResumeTiming();
    h.frame(draw);
    benchmark::DoNotOptimize(h.output().draw_data);
  }
  bench::report_per_frame(state);
}

void BM_TamriskSetViewRebuild(benchmark::State& state) {
  PanelSnapshot snapshot = tamrisk_bench_snapshot();
  SetView view;
  double complexity = 0.0;
  for (auto _ : state) {
    complexity = complexity == 2.0 ? 3.0 : 2.0;
    snapshot.params["complexity"] = complexity;
    benchmark::DoNotOptimize(refresh_set_view(view, snapshot));
  }
  bench::report_per_frame(state);
}

void BM_TamriskSuggestionStep(benchmark::State& state) {
  const PanelSnapshot snapshot = tamrisk_bench_snapshot();
  std::size_t slot = 0;
  for (auto _ : state) {
    const tamrisk::TamriskState saved = tamrisk::read_tamrisk_state(snapshot.state_text);
    const tamrisk::ChordMap map = tamrisk::build_chord_map(snapshot.params, saved);
    auto found = tamrisk::explain_movement(*map.set, map.key, map.entries[slot].chord, 3);
    benchmark::DoNotOptimize(found);
    slot = (slot + 1) % 12;
  }
  bench::report_per_frame(state);
}

BENCHMARK(BM_TamriskPanelFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TamriskSetViewRebuild)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TamriskSuggestionStep)->Unit(benchmark::kMicrosecond);

}  // namespace
