// The vocoder's panel at the editor's 1040 x 618: one whole frame through the panel table
// over a full tap (32 bands, every lamp and readout lit, a new band frame in both lanes
// before each frame), and the tap's reading alone. "time_per_frame" reads the time of one
// frame or one reading.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>

#include "bench/panel_frame_bench.hpp"
#include "engine/dsp/tap.hpp"
#include "panels/devices/voice/quile_panel.hpp"
#include "panels/testing/fake_editor.hpp"

namespace {

using namespace brovane;

constexpr Vec2 kQuilePanelBenchSize{1040.0f, 618.0f};

// 32 bands at every level from -60 to 0 dB, sung and played notes, a chord sounding,
// both lamps on.
std::shared_ptr<MeterTap> full_tap() {
  std::shared_ptr<MeterTap> tap = meter_tap_new(0, 2).tap;
  const float readouts[] = {32.0f, 64.3f, 64.0f, 4095.0f, 0.9f, 0.5f, 0.5f, 0.9f};
  for (std::size_t i = 0; i < std::size(readouts); ++i) tap->set_level(i, readouts[i]);
  return tap;
}

void push_band_frame(MeterTap& tap, bench::PanelNoise& noise) {
  std::array<float, 32> frame;
  for (float& v : frame) v = 0.5f + noise.next();
  for (std::size_t lane = 0; lane < 2; ++lane) tap.lane(lane).push_run(frame.data(), frame.size());
}

void BM_QuilePanelFrame(benchmark::State& state) {
  FakeEditor editor("vocoder");
  const std::shared_ptr<MeterTap> tap = full_tap();
  bench::PanelNoise noise;
  for (int f = 0; f < 24; ++f) push_band_frame(*tap, noise);
  bench::time_panel_frames(state, editor, bench::panel_bench_snapshot("vocoder"), tap, kQuilePanelBenchSize,
                           [&] { push_band_frame(*tap, noise); });
}

void BM_QuileMeterRead(benchmark::State& state) {
  const std::shared_ptr<MeterTap> tap = full_tap();
  bench::PanelNoise noise;
  for (int f = 0; f < 24; ++f) push_band_frame(*tap, noise);
  QuilePanelState panel;
  QuileMeterFrame frame;
  for (auto _ : state) {
    push_band_frame(*tap, noise);
    quile_meter_update(panel, tap.get(), 20.0, 1.0f / 60.0f, frame);
    benchmark::DoNotOptimize(frame);
  }
  bench::report_per_frame(state);
}

BENCHMARK(BM_QuilePanelFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QuileMeterRead)->Unit(benchmark::kNanosecond);

}  // namespace
