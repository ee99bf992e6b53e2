// The drum machine's panel at the editor's 1280 x 800 with a 12-pad two-mic kit of its
// own kits folder: a steady frame over a live tap (a pad hit every eighth frame, so the
// flashes keep fading) and a rebuild of the kit view. "time_per_frame" reads the time of
// one frame or rebuild.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "bench/panel_frame_bench.hpp"
#include "engine/builtin_spec.hpp"
#include "engine/devices/thrumel/state/state.hpp"
#include "engine/dsp/tap.hpp"
#include "panels/devices/thrumel/thrumel_panel.hpp"
#include "panels/testing/fake_editor.hpp"
#include "panels/ui/harness.hpp"

namespace brovane {
namespace {

constexpr Vec2 kThrumelBenchSize{1280.0f, 800.0f};

// A kits folder holding one 12-pad kit with two microphones and two mixes.
const std::filesystem::path& thrumel_bench_kit() {
  static const std::filesystem::path folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "brovane-tmbench-XXXXXX").string();
    const std::filesystem::path root = ::mkdtemp(pattern.data()) != nullptr ? std::filesystem::path(pattern)
                                                                           : std::filesystem::temp_directory_path();
    ::setenv("BROVANE_KITS_DIR", root.string().c_str(), 1);
    std::string pads;
    for (int i = 0; i < 12; ++i) {
      pads += (i == 0 ? "" : ",") + std::string("{\"note\": ") + std::to_string(36 + i) + ", \"name\": \"Pad " +
              std::to_string(i) + "\", \"group\": \"" + (i < 4 ? "kick" : "perc") +
              "\", \"layers\": [{\"vel\": [1, 80], \"rr\": [{\"files\": {\"close\": \"c.wav\", \"room\": \"r.wav\"}}]},"
              " {\"vel\": [81, 127], \"rr\": [{\"files\": {\"close\": \"c2.wav\", \"room\": \"r2.wav\"}}]}]}";
    }
    const std::filesystem::path kit = root / "bench-kit";
    std::filesystem::create_directories(kit);
    std::ofstream(kit / "kit.json")
        << "{\"id\": \"bench-kit\", \"name\": \"Bench Kit\", \"category\": \"acoustic\", \"about\": \"Twelve pads.\","
           " \"mics\": [\"close\", \"room\"], \"pads\": ["
        << pads
        << "], \"mixes\": [{\"name\": \"Studio\", \"about\": \"Glued.\", \"bus\": {\"glue\": 0.5}, \"pads\": {\"all\": "
           "{\"drive\": 0.2}}}, {\"name\": \"Dry\"}]}";
    return kit;
  }();
  return folder;
}

PanelSnapshot thrumel_bench_snapshot() {
  PanelSnapshot s = bench::panel_bench_snapshot("thrumel");
  thrumel::State st;
  st.kit = thrumel_bench_kit().string();
  s.state_text = thrumel::thrumel_state_to_json(st);
  for (const ParamSpec& row : find_builtin_spec("thrumel")->params) s.params[std::string(row.id)] = row.default_value;
  return s;
}

void BM_ThrumelPanelFrame(benchmark::State& state) {
  PanelSnapshot snapshot = thrumel_bench_snapshot();
  FakeEditor editor("thrumel");
  const std::shared_ptr<MeterTap> tap = meter_tap_new(2, 0).tap;
  editor.set_meter_tap(tap);
  ThrumelPanelState panel;
  UiHarness h(kThrumelBenchSize);
  h.context().set_recorder(nullptr);
  h.move_to({kThrumelBenchSize.x * 0.3f, kThrumelBenchSize.y * 0.4f});
  const Rect rect{0.0f, 0.0f, kThrumelBenchSize.x, kThrumelBenchSize.y};
  auto draw = [&](Ui& ui) { thrumel_panel(editor, ui, rect, "plugin", snapshot, panel); };
  h.frames(3, draw);
  std::vector<float> lane(128, 0.0f);
  std::uint32_t frame = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::fill(lane.begin(), lane.end(), 0.0f);
    if (frame % 8 == 0) lane[36 + (frame / 8) % 12] = 0.8f;
    ++frame;
    tap->lane(0).push_run(lane.data(), 128);
    tap->lane(1).push_run(lane.data(), 128);
    tap->set_level(1, 0.5f);
    tap->set_level(2, 0.4f);
    state.ResumeTiming();
    h.frame(draw);
    benchmark::DoNotOptimize(h.output().draw_data);
  }
  bench::report_per_frame(state);
}

void BM_ThrumelKitViewRebuild(benchmark::State& state) {
  const PanelSnapshot snapshot = thrumel_bench_snapshot();
  PanelKitView view;
  std::uint64_t generation = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(panel_kit_view(view, snapshot, 48000.0, 0.0, ++generation));
  }
  bench::report_per_frame(state);
}

BENCHMARK(BM_ThrumelPanelFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ThrumelKitViewRebuild)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace brovane
