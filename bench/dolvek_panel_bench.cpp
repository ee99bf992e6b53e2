// The amp matcher's panel at the editor's 1280 x 778 with a captured rig (a match report
// with its limit lines, a recorded section that makes the state text about 1 MB) and
// twenty rig rows: a steady frame, a frame after a new state generation with the same
// text (one hash), and the reading of that text into the panel's view.
// "time_per_frame" reads the time of one frame or one reading.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/panel_frame_bench.hpp"
#include "engine/builtin_spec.hpp"
#include "engine/devices/dolvek/rig/rig_voicings.hpp"
#include "panels/devices/dolvek/dolvek_panel.hpp"
#include "panels/testing/fake_editor.hpp"
#include "panels/ui/harness.hpp"

namespace {

using namespace brovane;

constexpr Vec2 kDolvekBenchSize{1280.0f, 778.0f};

PanelSnapshot dolvek_bench_snapshot() {
  PanelSnapshot s = bench::panel_bench_snapshot("dolvek");
  dolvek::Rig rig = dolvek::starting_rig(dolvek::RigInstrument::guitar, "high_gain");
  rig.name = "Riff A lead";
  dolvek::Report report;
  report.score = 81.0;
  report.confidence = 0.74;
  for (std::size_t i = 0; i < dolvek::kCabBands; ++i) {
    report.target_env.push_back(-20.0f - 0.3f * static_cast<float>(i % 17));
    report.result_env.push_back(-21.0f - 0.25f * static_cast<float>(i % 13));
  }
  report.isolation = "model";
  report.fitted_with = "di";
  report.used_seconds = 8.2;
  report.source = "Song";
  report.limits = {"The section is short (di).", "Cymbals leak into the upper band.",
                   "A saturated tone was read.", "The reverb tail is counted in the cabinet curve."};
  rig.report = report;
  rig.target = std::string(1 << 20, 'A');
  rig.learned = dolvek::Learned{};
  s.state_text = dolvek::serialize_rig(rig);
  for (const ParamSpec& row : find_builtin_spec("dolvek")->params) s.params[std::string(row.id)] = row.default_value;
  return s;
}

std::vector<RigRow> dolvek_bench_rows() {
  std::vector<RigRow> rows;
  for (int i = 0; i < 20; ++i) {
    rows.push_back({i < 8 ? std::optional<double>(60.0 + i) : std::nullopt, "Rig " + std::to_string(i),
                    i % 3 == 0 ? "bass" : "guitar", "high gain voicing", i < 8});
  }
  return rows;
}

void dolvek_bench_frames(benchmark::State& state, bool new_generation) {
  FakeEditor editor("dolvek");
  PanelSnapshot snapshot = dolvek_bench_snapshot();
  DolvekPanelState panel;
  panel.rigs = dolvek_bench_rows();
  UiHarness h(kDolvekBenchSize);
  h.context().set_recorder(nullptr);
  h.move_to({kDolvekBenchSize.x * 0.8f, kDolvekBenchSize.y * 0.6f});
  const Rect rect{0.0f, 0.0f, kDolvekBenchSize.x, kDolvekBenchSize.y};
  std::uint64_t generation = 1;
  auto draw = [&](Ui& ui) { dolvek_panel(editor, ui, rect, "plugin", snapshot, panel, generation); };
  h.frames(3, draw);
  for (auto _ : state) {
    if (new_generation) ++generation;
    h.frame(draw);
    benchmark::DoNotOptimize(h.output().draw_data);
  }
  if (panel.rig.parses != 1) state.SkipWithError("the unchanged state text was read again");
  bench::report_per_frame(state);
}

void BM_DolvekPanelFrame(benchmark::State& state) { dolvek_bench_frames(state, false); }
void BM_DolvekPanelFrameNewGeneration(benchmark::State& state) { dolvek_bench_frames(state, true); }

void BM_DolvekRigViewRead(benchmark::State& state) {
  PanelSnapshot snapshot = dolvek_bench_snapshot();
  RigView view;
  std::uint64_t generation = 0;
  for (auto _ : state) {
    view.valid = false;
    describe_playing_rig(view, snapshot, ++generation);
    benchmark::DoNotOptimize(view.name);
  }
  bench::report_per_frame(state);
}

}  // namespace

BENCHMARK(BM_DolvekPanelFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DolvekPanelFrameNewGeneration)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DolvekRigViewRead)->Unit(benchmark::kMicrosecond);
