// Snib's panel at the editor's 1280 x 778 through its row of the panel table: 48 slices
// over a 1200-point overview with a sounding tap (slice peaks, the selected cut moving,
// the play line running). The state text is parsed once; each frame folds the points
// into columns. "time_per_frame" reads the time of one frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "bench/panel_frame_bench.hpp"
#include "engine/devices/snib/state/snib_state.hpp"
#include "engine/dsp/tap.hpp"
#include "panels/devices/snib/snib_panel.hpp"
#include "panels/panel_table.hpp"

namespace {

using namespace brovane;

constexpr Vec2 kSnibBenchSize{1280.0f, 778.0f};
constexpr double kSnibBenchSeconds = 120.0;

PanelSnapshot snib_bench_snapshot() {
  PanelSnapshot s = bench::panel_bench_snapshot("snib");
  snib::State cut;
  cut.source = "/bench/Snibs/take_snib_abcdef.wav";
  cut.from = "take";
  cut.how = "notes";
  for (std::size_t i = 0; i < 48; ++i) {
    snib::Slice sl;
    sl.s = kSnibBenchSeconds * static_cast<double>(i) / 48.0;
    sl.e = sl.s + kSnibBenchSeconds / 48.0 * 0.9;
    sl.pitch = 55.0f + static_cast<float>(i % 12);
    sl.rev = i % 5 == 0;
    if (i % 3 == 0) sl.name = "ah";
    cut.slices.push_back(sl);
  }
  s.state_text = snib::write_snib_state(cut);
  return s;
}

void BM_SnibPanelFrame(benchmark::State& state) {
  FakeEditor editor("snib");
  const std::shared_ptr<MeterTap> tap = meter_tap_new(0, 0).tap;
  editor.set_meter_tap(tap);
  PanelSnapshot snapshot = snib_bench_snapshot();
  const DevicePanel& row = device_panel("snib");
  std::unique_ptr<OwnPanelState> kept = row.own->make_state();
  auto& panel = dynamic_cast<SnibPanelState&>(*kept);
  panel.scope = snapshot.scope;
  panel.overview = SnibOverview{*snib::parse_snib_state(*snapshot.state_text).source, {}};
  panel.overview->data.duration_s = kSnibBenchSeconds;
  for (std::size_t i = 0; i < kSnibOverviewPoints; ++i) {
    const float a = 0.6f * std::fabs(std::sin(0.07f * static_cast<float>(i)));
    panel.overview->data.points.emplace_back(-a, a);
  }
  UiHarness h(kSnibBenchSize);
  h.context().set_recorder(nullptr);
  h.move_to({kSnibBenchSize.x * 0.6f, kSnibBenchSize.y * 0.3f});
  const Rect rect{0.0f, 0.0f, kSnibBenchSize.x, kSnibBenchSize.y};
  auto draw = [&](Ui& ui) {
    OwnPanelCall call{editor, ui, rect, "plugin", snapshot, 1, *kept};
    row.own->draw(call);
  };
  h.frames(3, draw);
  std::uint32_t frame = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::uint32_t f = frame++;
    tap->set_level(1, static_cast<float>((f / 30) % 48));
    tap->set_level(5, static_cast<float>(std::fmod(f * 0.0167, kSnibBenchSeconds)));
    for (std::size_t i = 0; i < 40; ++i) tap->set_level(8 + i, (i + f) % 7 == 0 ? 0.3f : 0.0f);
    state.ResumeTiming();
    h.frame(draw);
    benchmark::DoNotOptimize(h.output().draw_data);
  }
  bench::report_per_frame(state);
}
BENCHMARK(BM_SnibPanelFrame);

}  // namespace
