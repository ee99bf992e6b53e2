// The vocal rider and voice shifter panels at the editor's 1040 x 618 over a full tap:
// one whole frame through the panel table, the lanes moving by what a 60 Hz frame
// brings (two values at the taps' 120 values a second). "time_per_frame" reads the time
// of one frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "bench/panel_frame_bench.hpp"
#include "engine/devices/voice/rider/rider.hpp"
#include "engine/dsp/tap.hpp"
#include "panels/testing/fake_editor.hpp"

namespace {

using namespace brovane;

constexpr Vec2 kVocalPanelsBenchSize{1040.0f, 618.0f};
constexpr std::size_t kPerFrame = 2;

// A riding vocal: levels around -20 dB, the output nearer the target, the ride swinging.
void push_rider(MeterTap& tap, std::size_t n, bench::PanelNoise& noise) {
  for (std::size_t i = 0; i < n; ++i) {
    const float in = 0.1f * (1.0f + noise.next());
    tap.lane(0).push(in);
    tap.lane(1).push(0.5f * (in + 0.125f));
    tap.lane(2).push(8.0f * noise.next());
  }
  tap.set_level(kRiderGainSlot, 8.0f * noise.next());
  tap.set_level(kRiderGatedSlot, 0.0f);
}

// A sung line around A3 with vibrato and a few breaks, shifted up a fifth.
void push_voice(MeterTap& tap, std::size_t n, bench::PanelNoise& noise, std::size_t& t) {
  for (std::size_t i = 0; i < n; ++i, ++t) {
    const bool voiced = (t / 90) % 4 != 3;
    const float sung = voiced ? 57.0f + 3.0f * std::sin(0.01f * static_cast<float>(t)) + noise.next() : 0.0f;
    tap.lane(0).push(sung);
    tap.lane(1).push(voiced ? sung + 7.0f : 0.0f);
    tap.set_level(0, sung);
    tap.set_level(3, voiced ? 1.0f : 0.0f);
    tap.set_level(7, voiced ? sung + 7.0f : 0.0f);
  }
}

void BM_VocalPanelFrame_Rider(benchmark::State& state) {
  FakeEditor editor("rider");
  const std::shared_ptr<MeterTap> tap = meter_tap_new(3, 0).tap;
  bench::PanelNoise noise;
  push_rider(*tap, kShortLaneLength, noise);
  bench::time_panel_frames(state, editor, bench::panel_bench_snapshot("rider"), tap, kVocalPanelsBenchSize,
                           [&] { push_rider(*tap, kPerFrame, noise); });
}

void BM_VocalPanelFrame_Voice(benchmark::State& state) {
  FakeEditor editor("voice");
  editor.set_value("pitch", 7.0);
  editor.set_value("formant", 3.0);
  editor.set_value("quantize", 1.0);
  const std::shared_ptr<MeterTap> tap = meter_tap_new(4, 0).tap;
  bench::PanelNoise noise;
  std::size_t t = 0;
  push_voice(*tap, kShortLaneLength, noise, t);
  bench::time_panel_frames(state, editor, bench::panel_bench_snapshot("voice"), tap, kVocalPanelsBenchSize,
                           [&] { push_voice(*tap, kPerFrame, noise, t); });
}

BENCHMARK(BM_VocalPanelFrame_Rider);
BENCHMARK(BM_VocalPanelFrame_Voice);

}  // namespace
