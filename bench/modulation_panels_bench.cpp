// The phaser, flanger and tremolo panels at the editor's 1040 x 618: one whole frame
// through the panel table with the LFO picture cached (the tap's phase moves every
// frame, so the markers move), and one rebuild of the picture alone (both curves of
// half a point per plot point, the fill and the tessellation). "time_per_frame" reads
// the time of one frame or one rebuild.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/panel_frame_bench.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/panel_snapshot.hpp"
#include "panels/devices/modulation/flanger_panel.hpp"
#include "panels/devices/modulation/modulation_panel.hpp"
#include "panels/devices/modulation/phaser_panel.hpp"
#include "panels/devices/modulation/tremolo_panel.hpp"
#include "panels/fx/fx_panel.hpp"
#include "panels/panel_table.hpp"
#include "panels/testing/fake_editor.hpp"
#include "panels/ui/harness.hpp"

namespace {

using namespace brovane;

constexpr Vec2 kSize{1040.0f, 618.0f};

void modulation_panel_frame(benchmark::State& state, const char* id) {
  FakeEditor editor(id);
  const std::shared_ptr<MeterTap> tap = meter_tap_new(0, 0).tap;
  float phase = 0.0f;
  bench::time_panel_frames(state, editor, bench::panel_bench_snapshot(id), tap, kSize, [&] {
    phase += 0.013f;
    tap->set_level(0, phase);
  });
}

template <ModGraph (*Graph)(EditorSurface&)>
void modulation_picture_rebuild(benchmark::State& state, const char* id) {
  FakeEditor editor(id);
  const PanelSnapshot snapshot;
  const ModGraph graph = Graph(editor);
  const Rect view_rect{12.0f, 12.0f, 1028.0f, 429.0f};
  LfoWaveInputs in = lfo_view_wave(view_rect, mod_view_inputs(graph, snapshot, nullptr, Rgba::hex(0x57b894), 1.0f));
  Painter none;
  for (auto _ : state) {
    ++in.input_hash;
    benchmark::DoNotOptimize(lfo_wave_mesh(none, in));
  }
  bench::report_per_frame(state);
}

void BM_ModulationPanelFrame_Phaser(benchmark::State& s) { modulation_panel_frame(s, "phaser"); }
void BM_ModulationPanelFrame_Flanger(benchmark::State& s) { modulation_panel_frame(s, "flanger"); }
void BM_ModulationPanelFrame_Tremolo(benchmark::State& s) { modulation_panel_frame(s, "tremolo"); }
void BM_ModulationPictureRebuild_Phaser(benchmark::State& s) { modulation_picture_rebuild<phaser_graph>(s, "phaser"); }
void BM_ModulationPictureRebuild_Flanger(benchmark::State& s) {
  modulation_picture_rebuild<flanger_graph>(s, "flanger");
}
void BM_ModulationPictureRebuild_Tremolo(benchmark::State& s) {
  modulation_picture_rebuild<tremolo_graph>(s, "tremolo");
}

BENCHMARK(BM_ModulationPanelFrame_Phaser);
BENCHMARK(BM_ModulationPanelFrame_Flanger);
BENCHMARK(BM_ModulationPanelFrame_Tremolo);
BENCHMARK(BM_ModulationPictureRebuild_Phaser);
BENCHMARK(BM_ModulationPictureRebuild_Flanger);
BENCHMARK(BM_ModulationPictureRebuild_Tremolo);

}  // namespace
