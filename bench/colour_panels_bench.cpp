// The colour panels: one frame of the saturator, retro, tube EQ and bass enhancer panels
// at the editor's 1040 x 618 through the panel table, with cached curves and a full
// meter tap whose lanes take a frame's worth of new noise before every frame; and the
// curve rebuilds alone (the saturator's transfer curve, sines and 10 x 512 harmonic
// evaluations; the tube EQ's four responses). "time_per_frame" and "time_per_build"
// read the time of one.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/devices/colour/saturator/saturator_transfer.hpp"
#include "engine/devices/colour/tubeeq/tubeeq_response.hpp"
#include "bench/panel_frame_bench.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/panel_snapshot.hpp"
#include "panels/devices/colour/colour_curves.hpp"
#include "panels/fx/fx_panel.hpp"
#include "panels/panel_table.hpp"
#include "panels/testing/fake_editor.hpp"
#include "panels/ui/harness.hpp"

namespace {

using namespace brovane;

void colour_panel_frame(benchmark::State& state, const char* id, std::size_t lanes) {
  FakeEditor editor(id);
  const std::shared_ptr<MeterTap> tap = meter_tap_new(0, lanes).tap;
  for (std::size_t i = 0; i < 5; ++i) tap->set_level(i, 0.4f);
  bench::PanelNoise noise;
  bench::push_panel_noise(*tap, lanes, kLongLaneLength, noise);
  PanelSnapshot snapshot = bench::panel_bench_snapshot(id);
  for (const FakeParam& p : editor.params()) snapshot.params[p.id] = p.default_value;
  bench::time_panel_frames(state, editor, snapshot, tap, {1040.0f, 618.0f},
                           [&] { bench::push_panel_noise(*tap, lanes, bench::kPanelFrameSamples, noise); });
}

void BM_SaturatorPanelFrame(benchmark::State& s) { colour_panel_frame(s, "saturator", 1); }
void BM_RetroPanelFrame(benchmark::State& s) { colour_panel_frame(s, "retro", 4); }
void BM_TubeEqPanelFrame(benchmark::State& s) { colour_panel_frame(s, "tubeeq", 2); }
void BM_BassEnhancerPanelFrame(benchmark::State& s) { colour_panel_frame(s, "bassenh", 3); }

// The saturator's drawings at the 1040 x 618 panel's sizes: the transfer curve, the two
// sines and the harmonic levels.
void BM_SaturatorCurveBuild(benchmark::State& state) {
  const SaturatorAxes axes{225.36f, 279.0f, 201.36f, 219.0f};
  const Rect sine{504.72f, 46.0f, 1028.0f, 275.0f};
  float drive = 6.0f;
  for (auto _ : state) {
    drive = drive == 6.0f ? 6.5f : 6.0f;
    const SaturatorTransfer t = saturator_transfer(4.0f, drive, false, true, 1.0f, 0.0f);
    benchmark::DoNotOptimize(saturator_transfer_curve(t, axes));
    benchmark::DoNotOptimize(saturator_waves(t, sine, 261, 0.5f));
    benchmark::DoNotOptimize(saturator_harmonic_levels(t, 0.5f));
  }
  state.counters["time_per_build"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The tube EQ's four curves over the 1040 x 618 panel's plot (509 points each).
void BM_TubeEqCurveBuild(benchmark::State& state) {
  TubeEqGraph g;
  g.sections = tube_eq_sections({60.0f, 3.0f, 2.0f, 10000.0f, 2.0f, 0.6f, 20000.0f, 0.0f}, 48000.0f);
  g.x_left = 12.0f;
  g.x_right = 1028.0f;
  g.y0 = 222.5f;
  g.per_db = 29.58f;
  for (auto _ : state) benchmark::DoNotOptimize(tube_eq_curves(g, 12.0f, 1028.0f, 508));
  state.counters["time_per_build"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_SaturatorPanelFrame);
BENCHMARK(BM_RetroPanelFrame);
BENCHMARK(BM_TubeEqPanelFrame);
BENCHMARK(BM_BassEnhancerPanelFrame);
BENCHMARK(BM_SaturatorCurveBuild);
BENCHMARK(BM_TubeEqCurveBuild);
