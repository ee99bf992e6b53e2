// One frame of each classic compressor panel's UI pass (layout, interaction, ImGui draw
// lists; no GPU) at the editor's size, through the panel table's draw entry, with the
// tap of an offline run of the device's processor and the pointer on the graph.
// "time_per_frame" reads the time of one frame.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/dsp/tap.hpp"
#include "panels/devices/dynamics/classic_scenes.hpp"
#include "panels/testing/fake_editor.hpp"
#include "panels/ui/harness.hpp"

namespace {

void classic_panel_frame(benchmark::State& state, const char* device) {
  using namespace brovane;
  const Vec2 size{1040.0f, 618.0f};
  FakeEditor editor(device);
  const std::shared_ptr<MeterTap> tap = offline_classic_tap(editor);
  UiHarness h(size);
  h.context().set_recorder(nullptr);  // the editor paints; nothing records
  h.move_to({size.x * 0.45f, size.y * 0.4f});
  const Rect panel{0.0f, 0.0f, size.x, size.y};
  auto draw = [&](Ui& ui) { draw_classic_panel(editor, ui, panel, tap); };
  h.frames(3, draw);
  for (auto _ : state) {
    h.frame(draw);
    benchmark::DoNotOptimize(h.output().draw_data);
  }
  state.counters["time_per_frame"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK_CAPTURE(classic_panel_frame, opto_1040x618, "opto")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(classic_panel_frame, fet_1040x618, "fet")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(classic_panel_frame, buscomp_1040x618, "buscomp")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(classic_panel_frame, clipper_1040x618, "clipper")->Unit(benchmark::kMicrosecond);
