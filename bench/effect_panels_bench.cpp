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

#include "bench/panel_frame_bench.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/panel_snapshot.hpp"
#include "panels/fx/fx_panel.hpp"
#include "panels/fx/generic_views.hpp"
#include "panels/panel_table.hpp"
#include "panels/testing/fake_editor.hpp"
#include "panels/ui/harness.hpp"

namespace {

using namespace brovane;

void effect_panel_frame(benchmark::State& state, const char* id, std::size_t lanes, float level0) {
  FakeEditor editor(id);
  const std::shared_ptr<MeterTap> tap = meter_tap_new(0, lanes).tap;
  tap->set_level(0, level0);
  tap->set_level(1, -12.0f);
  tap->set_level(2, 0.3f);
  bench::PanelNoise noise;
  bench::push_panel_noise(*tap, lanes, kLongLaneLength, noise);
  bench::time_panel_frames(state, editor, bench::panel_bench_snapshot(id), tap, {1040.0f, 618.0f},
                           [&] { bench::push_panel_noise(*tap, lanes, bench::kPanelFrameSamples, noise); });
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
  bench::report_per_frame(state);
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
