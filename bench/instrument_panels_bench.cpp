// One frame of the synthesizer and drum kit panels (layout, interaction, ImGui draw
// lists; no GPU) at 1280 x 778, through the panel table as the editor draws them, with a
// full meter tap: sixteen voices over a lane that takes a frame's worth of new samples
// before every frame (so the live trace is retriggered every frame), the pads glowing
// at steady levels (slot 0, the kick, reads as sixteen: fully lit).
// "time_per_frame" reads the time of one frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bench/panel_frame_bench.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/panel_snapshot.hpp"
#include "panels/fx/fx_panel.hpp"
#include "panels/panel_table.hpp"
#include "panels/testing/fake_editor.hpp"
#include "panels/ui/harness.hpp"

namespace {

using namespace brovane;

constexpr std::size_t kFrameSamples = 800;  // 48 kHz at 60 frames a second

void instrument_panel_frame(benchmark::State& state, const char* id) {
  FakeEditor editor(id);
  const std::shared_ptr<MeterTap> tap = meter_tap_new(0, 1).tap;
  tap->set_level(0, 16.0f);
  tap->set_level(1, 0.8f);
  for (std::size_t k = 2; k < 12; ++k) tap->set_level(k, 0.05f * static_cast<float>(k));
  std::vector<float> block(kFrameSamples);
  double phase = 0.0;
  auto feed = [&](std::size_t n) {
    for (std::size_t done = 0; done < n; done += kFrameSamples) {
      for (float& v : block) {
        v = static_cast<float>(0.4 * std::sin(phase) + 0.2 * std::sin(2.7 * phase));
        phase += 2.0 * M_PI * 220.0 / 48000.0;
      }
      tap->lane(0).push_run(block.data(), kFrameSamples);
    }
  };
  feed(kLongLaneLength);
  bench::time_panel_frames(state, editor, bench::panel_bench_snapshot(id), tap, {1280.0f, 778.0f},
                           [&] { feed(kFrameSamples); });
}

}  // namespace

BENCHMARK_CAPTURE(instrument_panel_frame, synth, "synth")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(instrument_panel_frame, drums, "drums")->Unit(benchmark::kMicrosecond);
