// The drum machine's panel at the editor's 1280 x 800 with a 12-pad two-mic kit of its
// own kits folder: a steady frame over a live tap (a pad hit every eighth frame, so the
// flashes keep fading), the pad editor alone with a kit in memory (steady, and showing
// another hit every frame), and a rebuild of the kit view. "time_per_frame" reads the time of
// one frame or rebuild.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cmath>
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

// The pad editor alone, wide enough for two 1600-column waveforms of a 2 s hit (the
// kit in memory made here: two layers of one hit each), with its envelope, a shaped EQ
// curve and compression. With `switch_hits` every frame shows the other layer's hit, so
// the hit's picture is drawn afresh each time.
void thrumel_pad_editor_frames(benchmark::State& state, bool switch_hits) {
  PanelSnapshot snapshot = thrumel_bench_snapshot();
  thrumel::State st = thrumel::thrumel_state_from_json(*snapshot.state_text);
  st.pads[36] = {{"decay_ms", 1500.0}, {"attack_ms", 4.0}, {"eq_low_db", 4.0},  {"eq_mid1_db", -6.0},
                 {"eq_mid2_db", 2.5},  {"eq_high_db", 5.0}, {"comp_ratio", 4.0}, {"gated", 1.0}};
  snapshot.state_text = thrumel::thrumel_state_to_json(st);
  FakeEditor editor("thrumel");
  ThrumelPanelState panel;
  panel_kit_view(panel.view, snapshot, 48000.0, 0.0);
  thrumel::LoadedKit kit;
  kit.note_map.fill(thrumel::kNoPad);
  kit.note_map[36] = 0;
  thrumel::LoadedPad pad;
  pad.note = 36;
  for (int layer = 0; layer < 2; ++layer) {
    thrumel::LoadedHit hit;
    hit.duration_s = 2.0;
    hit.peak = 0.9f;
    for (int i = 0; i < 4000; ++i) {
      const float env = 0.9f * std::exp(-3.0f * static_cast<float>(i) / 4000.0f);
      const float wobble = 0.5f + 0.5f * std::sin((layer == 0 ? 0.47f : 0.37f) * static_cast<float>(i));
      hit.overview.emplace_back(-env * wobble, env * (1.0f - 0.3f * wobble));
    }
    thrumel::LoadedLayer l;
    l.hits.push_back(std::move(hit));
    pad.layers.push_back(std::move(l));
  }
  kit.pads.push_back(std::move(pad));
  const Vec2 size{1660.0f, 900.0f};
  UiHarness h(size);
  h.context().set_recorder(nullptr);
  h.move_to({400.0f, 600.0f});
  const Rect rect{10.0f, 10.0f, size.x - 10.0f, size.y - 10.0f};
  auto draw = [&](Ui& ui) {
    if (panel.view.kit) pad_editor(editor, ui, panel, rect, "plugin", panel.view.kit->pads, 36, &kit, false);
  };
  h.frames(3, draw);
  std::uint32_t frame = 0;
  for (auto _ : state) {
    if (switch_hits) panel.selected_cell = PickedCell{++frame % 2, 0};
    h.frame(draw);
    benchmark::DoNotOptimize(h.output().draw_data);
  }
  bench::report_per_frame(state);
}

void BM_ThrumelPadEditorFrame(benchmark::State& state) { thrumel_pad_editor_frames(state, false); }
void BM_ThrumelPadEditorHitSwitches(benchmark::State& state) { thrumel_pad_editor_frames(state, true); }

BENCHMARK(BM_ThrumelPanelFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ThrumelPadEditorFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ThrumelPadEditorHitSwitches)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ThrumelKitViewRebuild)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace brovane
