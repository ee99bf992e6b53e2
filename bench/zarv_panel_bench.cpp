// Zarv's editor frame at scales 1 and 2 (the fonts baked at the scale): the panel with
// the SYNTH view at 1280 x 778 and its compact form at 760 x 420 (three oscillators on
// tables of 22 layers or more, their positions modulated), one oscillator's preview layer
// built, a card of 24 modulated knobs with their rings, live dots and drop rings, the MOD
// view with 12 matrix rows, the FX view with the delay open and three more units on, the
// preset browser over the factory bank and 200 user presets (also with a keystroke every
// frame), and the wavetable picker. "time_per_frame" reads the time of one frame.
#include <benchmark/benchmark.h>

#include <array>
#include <functional>

#include "bench/panel_frame_bench.hpp"
#include "engine/devices/zarv/library/factory_presets.hpp"
#include "engine/devices/zarv/wavetable/wavetable_store.hpp"
#include "panels/devices/zarv/browser/zarv_library.hpp"
#include "panels/devices/zarv/synth/zarv_oscillator_display.hpp"
#include "panels/ui/harness.hpp"
#include "tests/zarv_panel/zarv_frame_fixture.hpp"

namespace {

using namespace brovane;

constexpr Vec2 kZarvBenchSize{1280.0f, 778.0f};

template <typename Draw>
void zarv_bench_frames(benchmark::State& state, testing::ZarvFrameFixture& f, Draw draw, Vec2 size = kZarvBenchSize,
                       const std::function<void(std::uint32_t)>& between = {}) {
  const float scale = static_cast<float>(state.range(0));
  UiHarness h(size, FontOptions{.scale = scale});
  h.context().set_recorder(nullptr);
  h.move_to({size.x * 0.5f, size.y * 0.9f});
  const UiHarness::Build build = draw;
  h.frames(3, build);
  std::uint32_t frame = 0;
  for (auto _ : state) {
    state.PauseTiming();
    f.step(frame);
    if (between) between(frame);
    ++frame;
    state.ResumeTiming();
    h.frame(build);
    benchmark::DoNotOptimize(h.output().draw_data);
  }
  bench::report_per_frame(state);
}

// The first built-in table from `from` with frames for all 22 back layers.
std::size_t zarv_bench_dense_table(std::size_t from) {
  for (std::size_t i = from; i < 160; ++i) {
    if (const zarv::WavetablePreviewPtr p = zarv::wavetable_catalogue(i); p && p->frames >= kPreviewBackLayers) return i;
  }
  return 0;
}

// All three oscillators on, each on a table of 22 layers or more (their positions are
// modulated by the fixture's slots 1, 10 and 19).
void zarv_bench_oscillators(testing::ZarvFrameFixture& f) {
  std::size_t table = 0;
  for (const char* osc : {"osc1", "osc2", "osc3"}) {
    table = zarv_bench_dense_table(table + 1);
    for (const auto& [row, value] : {std::pair{std::string(osc) + "_on", 1.0},
                                     std::pair{std::string(osc) + "_table", static_cast<double>(table)},
                                     std::pair{std::string(osc) + "_pos", 0.4}}) {
      f.editor.set_value(row, value);
      f.snapshot.params[row] = value;
    }
  }
}

// One oscillator's preview layer built: 22 back layers and the front frame drawn, tessellated and packed.
void BM_ZarvPreviewLayerBuild(benchmark::State& state) {
  const zarv::WavetablePreviewPtr preview = zarv::wavetable_catalogue(zarv_bench_dense_table(1));
  LayerCache cache;
  Painter painter;
  const Rect rect{10.0f, 60.0f, 400.0f, 250.0f};
  std::uint64_t key = 0;
  for (auto _ : state) {
    const Layer layer = cache.layer(painter, 1.0f, 1, ++key, [&](ShapeList& shapes) {
      render_table_preview(shapes, rect, *preview, 7, Rgba::hex(0x4fb3c8), true);
    });
    benchmark::DoNotOptimize(layer.mesh.get());
  }
  state.counters["vertices"] =
      static_cast<double>(cache.layer(painter, 1.0f, 1, key, [](ShapeList&) {}).vertex_count());
}
BENCHMARK(BM_ZarvPreviewLayerBuild)->Unit(benchmark::kMicrosecond);

void BM_ZarvSynthFrame(benchmark::State& state) {
  testing::ZarvFrameFixture f;
  zarv_bench_oscillators(f);
  const Rect rect{0.0f, 0.0f, kZarvBenchSize.x, kZarvBenchSize.y};
  zarv_bench_frames(state, f, [&](Ui& ui) { f.draw_panel(ui, rect); });
}
BENCHMARK(BM_ZarvSynthFrame)->Arg(1)->Arg(2);

void BM_ZarvCompactFrame(benchmark::State& state) {
  testing::ZarvFrameFixture f;
  zarv_bench_oscillators(f);
  const Vec2 size{760.0f, 420.0f};
  const Rect rect{0.0f, 0.0f, size.x, size.y};
  zarv_bench_frames(state, f, [&](Ui& ui) { f.draw_panel(ui, rect); }, size);
}
BENCHMARK(BM_ZarvCompactFrame)->Arg(1)->Arg(2);

void BM_ZarvModulatedKnobs(benchmark::State& state) {
  testing::ZarvFrameFixture f;
  zarv_bench_frames(state, f, [&](Ui& ui) { f.draw_knobs(ui); });
}
BENCHMARK(BM_ZarvModulatedKnobs)->Arg(1)->Arg(2);

void BM_ZarvModView(benchmark::State& state) {
  testing::ZarvFrameFixture f;
  f.show_mod();
  const Rect rect{0.0f, 0.0f, kZarvBenchSize.x, kZarvBenchSize.y};
  zarv_bench_frames(state, f, [&](Ui& ui) { f.draw_panel(ui, rect); });
}
BENCHMARK(BM_ZarvModView)->Arg(1)->Arg(2);

void BM_ZarvFxView(benchmark::State& state) {
  testing::ZarvFrameFixture f;
  f.show_fx();
  const Rect rect{0.0f, 0.0f, kZarvBenchSize.x, kZarvBenchSize.y};
  zarv_bench_frames(state, f, [&](Ui& ui) { f.draw_panel(ui, rect); });
}
BENCHMARK(BM_ZarvFxView)->Arg(1)->Arg(2);

// The library of the factory bank and 200 user presets (eight categories in turn, two tags each).
void zarv_bench_library(ZarvLibrary& lib) {
  std::vector<UserPreset> users(200);
  for (std::size_t i = 0; i < users.size(); ++i) {
    users[i].name = "Mine " + std::to_string(i);
    users[i].type = "zarv";
    users[i].category = std::string(ZARV_PRESET_CATEGORIES[i % 8]);
    users[i].about = "a sound of my own, take " + std::to_string(i);
    users[i].tags = {"mine", i % 2 == 0 ? "dark" : "bright"};
  }
  build_zarv_library(lib, zarv::factory_presets(), users);
}

void BM_ZarvBrowserFrame(benchmark::State& state) {
  testing::ZarvFrameFixture f;
  f.state.source_drag = false;
  f.state.drag_origin = {};
  f.state.view = ZarvView::Presets;
  zarv_bench_library(f.state.browser.library);
  f.state.browser.library.search_text = "bass";
  f.state.browser.library.favourites = {"Reese"};
  const Rect rect{0.0f, 0.0f, kZarvBenchSize.x, kZarvBenchSize.y};
  zarv_bench_frames(state, f, [&](Ui& ui) { f.draw_panel(ui, rect); });
}
BENCHMARK(BM_ZarvBrowserFrame)->Arg(1)->Arg(2);

// The same with the search text changed before every frame, as typing does.
void BM_ZarvBrowserKeystrokeFrame(benchmark::State& state) {
  testing::ZarvFrameFixture f;
  f.state.view = ZarvView::Presets;
  zarv_bench_library(f.state.browser.library);
  f.state.browser.library.favourites = {"Reese"};
  static constexpr std::array<std::string_view, 2> kTyped = {"bas", "bass"};
  const Rect rect{0.0f, 0.0f, kZarvBenchSize.x, kZarvBenchSize.y};
  zarv_bench_frames(state, f, [&](Ui& ui) { f.draw_panel(ui, rect); }, kZarvBenchSize,
                    [&](std::uint32_t frame) { f.state.browser.library.search_text = kTyped[frame % 2]; });
}
BENCHMARK(BM_ZarvBrowserKeystrokeFrame)->Arg(1);

// Oscillator 2's wavetable picker with the pointer over its grid.
void BM_ZarvPickerFrame(benchmark::State& state) {
  testing::ZarvFrameFixture f;
  f.state.picker_target = 1;
  const Rect rect{0.0f, 0.0f, kZarvBenchSize.x, kZarvBenchSize.y};
  zarv_bench_frames(state, f, [&](Ui& ui) { f.draw_panel(ui, rect); });
}
BENCHMARK(BM_ZarvPickerFrame)->Arg(1)->Arg(2);

// A keystroke's refiltering and tag count over the 517 entries.
void BM_ZarvBrowserRefilter(benchmark::State& state) {
  ZarvLibrary lib;
  zarv_bench_library(lib);
  static constexpr std::array<std::string_view, 2> kTyped = {"bas", "bass"};
  std::size_t k = 0;
  for (auto _ : state) {
    lib.search_text = kTyped[k++ % 2];
    filter_zarv_library(lib);
    benchmark::DoNotOptimize(lib.filtered.data());
  }
}
BENCHMARK(BM_ZarvBrowserRefilter);

}  // namespace
