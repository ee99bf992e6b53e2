// One frame of the de-esser, imager, chorus and amp panels and of the generic panel of
// the auto-wah and the distortion, and of their views alone (layout, interaction, ImGui draw lists; no GPU) at the editor's
// 1040 x 618, through the panel table as the editor draws them, with a full meter tap
// whose sample lanes take a frame's worth of new noise before every frame (so the
// spectra are analysed every frame). "time_per_frame" reads the time of one frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/tap.hpp"
#include "engine/panel_snapshot.hpp"
#include "panels/fx/fx_panel.hpp"
#include "panels/fx/generic_views.hpp"
#include "panels/panel_table.hpp"
#include "panels/testing/fake_editor.hpp"
#include "panels/ui/harness.hpp"

namespace {

using namespace brovane;

constexpr std::size_t kFrameSamples = 800;  // 48 kHz at 60 frames a second

struct Noise {
  std::uint32_t s = 1;
  float next() {
    s = s * 1664525u + 1013904223u;
    return 0.4f * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
  }
};

void effect_panel_frame(benchmark::State& state, const char* id, std::size_t lanes, float level0) {
  FakeEditor editor(id);
  const std::shared_ptr<MeterTap> tap = meter_tap_new(0, lanes).tap;
  tap->set_level(0, level0);
  tap->set_level(1, -12.0f);
  tap->set_level(2, 0.3f);
  Noise noise;
  std::vector<float> block(kFrameSamples);
  auto feed = [&](std::size_t n) {
    for (std::size_t lane = 0; lane < lanes; ++lane) {
      for (std::size_t i = 0; i < n; ++i) block[i % kFrameSamples] = noise.next();
      for (std::size_t done = 0; done < n; done += kFrameSamples) {
        tap->lane(lane).push_run(block.data(), std::min(kFrameSamples, n - done));
      }
    }
  };
  feed(kLongLaneLength);
  std::unique_ptr<FxViewState> view = fx_view_state_new();
  view->view.meter_tap = tap;
  PanelSnapshot snapshot;
  snapshot.plugin_id = id;
  snapshot.device_id = id;
  const Vec2 size{1040.0f, 618.0f};
  UiHarness h(size);
  h.context().set_recorder(nullptr);  // the editor paints; nothing records
  h.move_to({size.x * 0.3f, size.y * 0.4f});
  const Rect panel{0.0f, 0.0f, size.x, size.y};
  const DevicePanel& row = device_panel(id);
  auto draw = [&](Ui& ui) {
    EffectPanelCall call{editor, ui, panel, snapshot, tap.get(), *view, 1.0, true, make_fx_context("plugin", 48000.0)};
    row.draw(call);
  };
  h.frames(3, draw);
  for (auto _ : state) {
    state.PauseTiming();
    feed(kFrameSamples);
    state.ResumeTiming();
    h.frame(draw);
    benchmark::DoNotOptimize(h.output().draw_data);
  }
  state.counters["time_per_frame"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The view alone, in the view frame a 1040 x 618 generic panel gives it.
void generic_view_frame(benchmark::State& state, const char* id) {
  FakeEditor editor(id);
  const std::shared_ptr<MeterTap> tap = meter_tap_new(2, 0).tap;
  tap->set_level(0, std::string_view(id) == "autowah" ? 900.0f : 0.6f);
  const Vec2 size{1040.0f, 618.0f};
  UiHarness h(size);
  h.context().set_recorder(nullptr);
  const Rect v{18.0f, 300.0f, 1022.0f, 584.0f};
  const GenericViewFrame frame{v, {v.left + 14.0f, v.top + 22.0f, v.right - 14.0f, v.bottom - 22.0f},
                               Rgba::hex(0xd46a6a), true};
  auto draw = [&](Ui& ui) {
    const FxPanelContext ctx{editor.now(), &editor, make_fx_context("plugin", 48000.0), nullptr, 1.0, true};
    Painter p = ui.painter().with_clip(v.shrink(1.0f));
    draw_generic_view(ctx, p, id, frame, tap.get());
  };
  h.frames(3, draw);
  for (auto _ : state) {
    h.frame(draw);
    benchmark::DoNotOptimize(h.output().draw_data);
  }
  state.counters["time_per_frame"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK_CAPTURE(generic_view_frame, autowah, "autowah")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(generic_view_frame, distortion, "distortion")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(generic_view_frame, ott, "ott")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(effect_panel_frame, deesser, "deesser", 4, 3.0f)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(effect_panel_frame, imager, "imager", 2, 0.4f)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(effect_panel_frame, chorus, "chorus", 0, 0.3f)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(effect_panel_frame, amp, "amp", 1, 0.5f)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(effect_panel_frame, autowah_view, "autowah", 2, 900.0f)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(effect_panel_frame, distortion_view, "distortion", 2, 0.6f)->Unit(benchmark::kMicrosecond);
