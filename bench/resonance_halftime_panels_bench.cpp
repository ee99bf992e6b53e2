// The resonance suppressor and half-time panels at the editor's 1040 x 618, one whole
// frame through the panel table. The suppressor's frame analyses both spectra from new
// noise in its two sample lanes and follows a new cut frame; the half-time frame moves
// the playhead over a full level strip, with its values steady or with the mode and
// slice changing every frame (the read curve and grid laid out anew). "time_per_frame"
// reads the time of one frame.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>

#include "bench/panel_frame_bench.hpp"
#include "engine/devices/voice/halftime/halftime.hpp"
#include "engine/devices/voice/resonance/resonance.hpp"
#include "engine/dsp/tap.hpp"
#include "panels/testing/fake_editor.hpp"

namespace {

using namespace brovane;

constexpr Vec2 kResonanceHalftimePanelsBenchSize{1040.0f, 618.0f};

void BM_ResonancePanelFrame(benchmark::State& state) {
  FakeEditor editor("resonance");
  const std::shared_ptr<MeterTap> tap = meter_tap_new(0, 3).tap;
  tap->set_level(kResonanceNyquistSlot, 24000.0f);
  tap->set_level(kResonanceRunningSlot, 1.0f);
  bench::PanelNoise noise;
  std::array<float, 128> bands{};
  std::size_t frame = 0;
  auto next = [&] {
    bench::push_panel_noise(*tap, 2, bench::kPanelFrameSamples, noise);
    for (std::size_t i = 0; i < bands.size(); ++i) {
      const float d = static_cast<float>(i) - 70.0f - static_cast<float>(frame % 9);
      bands[i] = 8.0f / (1.0f + d * d * 0.05f);
    }
    tap->lane(kResonanceBandLane).push_run(bands.data(), bands.size());
    tap->set_level(kResonanceCutSlot, bands[70]);
    ++frame;
  };
  next();
  bench::time_panel_frames(state, editor, bench::panel_bench_snapshot("resonance"), tap, kResonanceHalftimePanelsBenchSize, next);
}
BENCHMARK(BM_ResonancePanelFrame);

void halftime_frame(benchmark::State& state, bool changing) {
  FakeEditor editor("halftime");
  editor.set_value("mode", 1.0);
  const std::shared_ptr<MeterTap> tap = meter_tap_new(2, 0).tap;
  tap->lane_rate.store(120.0f);
  tap->set_level(kHalftimeSecondsSlot, 8.0f);  // a strip of the longest count
  tap->set_level(kHalftimeWetSlot, 1.0f);
  bench::PanelNoise noise;
  bench::push_panel_noise(*tap, 1, 1024, noise);
  float p = 0.0f;
  int n = 0;
  bench::time_panel_frames(state, editor, bench::panel_bench_snapshot("halftime"), tap, kResonanceHalftimePanelsBenchSize, [&] {
    p = p >= 0.99f ? 0.99f : p + 0.001f;
    tap->set_level(kHalftimeWindowPosSlot, 0.99f - 0.05f * static_cast<float>(n % 2));
    tap->set_level(kHalftimeHeadSlot, p * 0.5f);
    tap->lane(0).push(noise.next());
    if (changing) {
      editor.set_value("mode", 1.0 + static_cast<double>(n % 2));
      editor.set_value("slice_beats", n % 2 == 0 ? 0.0625 : 0.125);
    }
    ++n;
  });
}
void BM_HalftimePanelFrame_Steady(benchmark::State& s) { halftime_frame(s, false); }
void BM_HalftimePanelFrame_Changing(benchmark::State& s) { halftime_frame(s, true); }
BENCHMARK(BM_HalftimePanelFrame_Steady);
BENCHMARK(BM_HalftimePanelFrame_Changing);

}  // namespace
