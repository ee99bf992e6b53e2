// The delay and reverb panels at the editor's 1040 x 618 through the panel table: one
// whole frame with the picture from the cache (new lane samples every frame, the ducking
// shade or the tail's ripple and marker drawn), and one whole frame in which the picture
// is built again (a value in its stamp changes before each frame; the reverb also
// computes its decays then). "time_per_frame" reads the time of one frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "bench/panel_frame_bench.hpp"
#include "engine/dsp/tap.hpp"
#include "panels/devices/space/space_cache.hpp"
#include "panels/testing/fake_editor.hpp"

namespace {

using namespace brovane;

constexpr Vec2 kSpacePanelsBenchSize{1040.0f, 618.0f};

// A tap shaped as the device writes it: two level lanes and its readouts.
std::shared_ptr<MeterTap> space_tap(const char* id) {
  const std::shared_ptr<MeterTap> tap = meter_tap_new(2, 0).tap;
  if (std::string_view(id) == "delay") {
    tap->set_level(1, 6.0f);  // ducking in dB
  } else {
    tap->set_level(0, 0.0f);
    tap->set_level(1, 0.25f);  // the ripple's phase
  }
  return tap;
}

void space_panel_frame(benchmark::State& state, const char* id, bool rebuild) {
  FakeEditor editor(id);
  editor.set_value("mix", 0.3);
  const std::shared_ptr<MeterTap> tap = space_tap(id);
  bench::PanelNoise noise;
  float phase = 0.0f;
  bool flip = false;
  space_cache_clear();
  const std::uint64_t built = space_cache_rebuilds();
  bench::time_panel_frames(state, editor, bench::panel_bench_snapshot(id), tap, kSpacePanelsBenchSize, [&] {
    bench::push_panel_noise(*tap, 2, 400, noise);
    phase += 0.013f;
    if (std::string_view(id) == "reverb") tap->set_level(1, phase - static_cast<float>(static_cast<int>(phase)));
    if (rebuild) editor.set_value("mix", (flip = !flip) ? 0.31 : 0.3);
  });
  // Pictures built per timed frame (about 1 when rebuilding, 0 from the cache).
  state.counters["rebuilds"] = static_cast<double>(space_cache_rebuilds() - built) /
                               static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
  space_cache_clear();
}

void BM_SpacePanelFrame_Delay(benchmark::State& s) { space_panel_frame(s, "delay", false); }
void BM_SpacePanelFrame_Reverb(benchmark::State& s) { space_panel_frame(s, "reverb", false); }
void BM_SpacePanelRebuild_Delay(benchmark::State& s) { space_panel_frame(s, "delay", true); }
void BM_SpacePanelRebuild_Reverb(benchmark::State& s) { space_panel_frame(s, "reverb", true); }

BENCHMARK(BM_SpacePanelFrame_Delay);
BENCHMARK(BM_SpacePanelFrame_Reverb);
BENCHMARK(BM_SpacePanelRebuild_Delay);
BENCHMARK(BM_SpacePanelRebuild_Reverb);

}  // namespace
