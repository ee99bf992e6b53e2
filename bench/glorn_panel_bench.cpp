// Glorn's panel at the editor's 1280 x 778: a frame of the full layout over a sounding
// tap (envelopes, LFOs and the cutoff moving, a step playing), and a frame of the preset
// browser with a search over 138 factory and 200 user presets. "time_per_frame" reads
// the time of one frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "bench/panel_frame_bench.hpp"
#include "engine/builtin_spec.hpp"
#include "engine/devices/glorn/glorn_presets.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/presets/user_presets.hpp"
#include "panels/devices/glorn/glorn_panel.hpp"
#include "panels/testing/fake_editor.hpp"
#include "panels/ui/harness.hpp"

namespace {

using namespace brovane;

// Draws the panel through a UI harness and times whole frames. Both benchmarks prepare a panel
// state and a tap, then share one frame loop that warms up, moves the tap with the clock stopped
// and times a single draw. The browser case first writes its user presets to a temporary settings
// directory, which stays in place until the loop has ended.
constexpr Vec2 kGlornBenchSize{1280.0f, 778.0f};

PanelSnapshot glorn_bench_snapshot() {
  PanelSnapshot s = bench::panel_bench_snapshot("glorn");
  for (const ParamSpec& row : find_builtin_spec("glorn")->params) s.params[std::string(row.id)] = row.default_value;
  return s;
}

// Times frames of the panel; `between` moves the tap untimed before each.
template <typename Between>
void glorn_bench_frames(benchmark::State& state, GlornPanelState& panel, const std::shared_ptr<MeterTap>& tap,
                        Between between) {
  FakeEditor editor("glorn");
  editor.set_meter_tap(tap);
  PanelSnapshot snapshot = glorn_bench_snapshot();
  UiHarness h(kGlornBenchSize);
  h.context().set_recorder(nullptr);
  // The pointer rests inside the panel, at (768, 389), so the frames include interaction under a
  // hovering pointer.
  h.move_to({kGlornBenchSize.x * 0.6f, kGlornBenchSize.y * 0.5f});
  const Rect rect{0.0f, 0.0f, kGlornBenchSize.x, kGlornBenchSize.y};
  float hold = 0.0f;
  auto draw = [&](Ui& ui) { glorn_panel(editor, ui, rect, "plugin", snapshot, hold, panel); };
  // Three untimed frames keep first-frame setup out of the measurement.
  h.frames(3, draw);
  std::uint32_t frame = 0;
  for (auto _ : state) {
    state.PauseTiming();
    between(*tap, frame++);
    state.ResumeTiming();
    h.frame(draw);
    benchmark::DoNotOptimize(h.output().draw_data);
  }
  bench::report_per_frame(state);
}

// Levels depend on the frame number alone, so each run replays the same motion. The sine turns at
// 6 radians a second, about 63 frames a cycle.
void glorn_bench_sounding(MeterTap& tap, std::uint32_t frame) {
  const float t = static_cast<float>(frame) / 60.0f;
  const float s = std::sin(6.0f * t);
  // Slot 4 swings between 600 and 2400. Slot 5 moves on every 8 frames and wraps after 128: frame
  // 20 gives 2, frame 130 gives 0.
  const std::pair<std::size_t, float> slots[] = {
      {0, 0.03f}, {1, 0.4f + 0.2f * s}, {2, 0.6f + 0.3f * s}, {3, 0.5f + 0.4f * s}, {4, 1500.0f + 900.0f * s},
      {5, static_cast<float>((frame / 8) % 16)}, {8, 1.0f}, {9, 57.0f}, {10, 64.0f}, {11, s}, {12, -s},
      {15, 1.0f}, {16, 1.0f}, {17, 0.5f + 0.3f * s}};
  for (const auto& [slot, value] : slots) tap.set_level(slot, value);
}

void BM_GlornPanelFrame(benchmark::State& state) {
  GlornPanelState panel;
  glorn_bench_frames(state, panel, meter_tap_new(0, 0).tap, glorn_bench_sounding);
}
BENCHMARK(BM_GlornPanelFrame);

// 138 factory presets: the shipped bank when it has them, else a stand-in of that size.
std::vector<GlornPreset> glorn_bench_bank() {
  const auto shipped = glorn_factory_presets();
  std::vector<GlornPreset> bank(shipped.begin(), shipped.end());
  // Only the shortfall is filled: with 100 shipped presets i runs from 100 to 137, and a bank of
  // 138 or more is left as it is.
  for (std::size_t i = bank.size(); i < 138; ++i) {
    GlornPreset p;
    p.name = "Bench " + std::to_string(i);
    p.category = std::string(GLORN_PRESET_CATEGORIES[i % 11]);
    p.about = "a stand-in preset for timing the browser";
    p.tags = {"warm", i % 2 ? "dark" : "bright", i % 3 ? "mono" : "glide"};
    bank.push_back(std::move(p));
  }
  return bank;
}

void BM_GlornBrowserFrame(benchmark::State& state) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "brovane-glorn-browser-bench";
  // Leftovers of an interrupted run would add to the 200 presets, so the directory is cleared
  // first.
  std::filesystem::remove_all(dir);
  ::setenv("BROVANE_SETTINGS_DIR", dir.string().c_str(), 1);
  for (int i = 0; i < 200; ++i) {
    UserPreset p;
    p.name = "User Sound " + std::to_string(i);
    p.type = "glorn";
    p.about = i % 2 ? "a bass of my own" : "";
    // Three in four user presets carry the searched word: 1 in both text and tag, 2 in the tag
    // only, 4 in neither.
    p.tags = {"mine", i % 4 ? "bass" : "lead"};
    p.params = {{"cutoff", 400.0 + i}};
    (void)save_user_preset(p);
  }
  const std::vector<GlornPreset> bank = glorn_bench_bank();
  GlornPanelState panel;
  panel.browser_open = true;
  panel.browser.factory = bank;
  panel.browser.search = "bass";
  glorn_bench_frames(state, panel, meter_tap_new(0, 0).tap, glorn_bench_sounding);
  ::unsetenv("BROVANE_SETTINGS_DIR");
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_GlornBrowserFrame);

}  // namespace
