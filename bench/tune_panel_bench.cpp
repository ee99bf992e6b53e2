// One frame of the pitch-correction panel (layout, interaction, ImGui draw lists; no
// GPU) at 1040 x 618, through the panel table as the editor draws it, over a full tap:
// three lanes of a sung line with vibrato and slides, its correction and its targets
// (900 values read each), the voiced slots set, and two new values a lane before every
// frame as the processor writes them at 120 a second. "time_per_frame" reads the time
// of one frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "bench/panel_frame_bench.hpp"
#include "engine/dsp/tap.hpp"
#include "panels/testing/fake_editor.hpp"

namespace {

using namespace brovane;

void tune_panel_frame(benchmark::State& state) {
  FakeEditor editor("tune");
  const std::shared_ptr<MeterTap> tap = meter_tap_new(4, 0).tap;
  tap->lane_rate.store(120.0f);
  std::size_t n = 0;
  auto feed = [&](std::size_t count) {
    for (std::size_t i = 0; i < count; ++i, ++n) {
      const double t = static_cast<double>(n) / 120.0;
      const double note = 60.0 + 2.0 * std::floor(std::fmod(t, 6.0) / 1.5);
      const double sung = note + 0.3 + 0.25 * std::sin(2.0 * M_PI * 5.5 * t);
      const bool voiced = std::fmod(t, 1.5) < 1.3;
      tap->lane(0).push(voiced ? static_cast<float>(sung) : 0.0f);
      tap->lane(1).push(voiced ? static_cast<float>(note + 0.05 * (sung - note)) : 0.0f);
      tap->lane(2).push(voiced ? static_cast<float>(note) : 0.0f);
    }
    tap->set_level(0, 60.3f);
    tap->set_level(1, 60.0f);
    tap->set_level(3, 1.0f);
    tap->set_level(6, -28.0f);
  };
  feed(kShortLaneLength);
  bench::time_panel_frames(state, editor, bench::panel_bench_snapshot("tune"), tap, {1040.0f, 618.0f},
                           [&] { feed(2); });
}

}  // namespace

BENCHMARK(tune_panel_frame)->Unit(benchmark::kMicrosecond);
