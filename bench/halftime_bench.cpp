// Half-time effect cost per stereo frame: 48 kHz, 256-frame blocks of noise, the
// transport playing at 120 BPM; stutter with sixteenth slices (a 4 ms crossfade at every
// repeat), and the other modes for comparison.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/stereo_block_bench.hpp"
#include "engine/devices/voice/halftime/halftime.hpp"

namespace {

using namespace brovane;

// Times the effect in one mode while a simulated transport runs. The position lives outside the
// callback and grows with each block, so the effect sees continuous playback across the whole run.
// The wrappers choose the mode number and the slice length; the loop length stays at one beat.
void halftime_bench_run(benchmark::State& state, double mode, double slice_beats) {
  auto h = std::make_unique<HalfTime>();
  halftime_prepare(*h, 48000.0f);
  halftime_set_params(*h, {{"mode", mode}, {"length_beats", 1.0}, {"slice_beats", slice_beats}});
  std::uint64_t position = 0;
  bench::run_stereo_blocks(state, 0.5f, false,
                           [&h, &position](std::span<float> l, std::span<float> r, const ProcessContext&) {
                             // The runner's own context is ignored, because this one must carry
                             // the moving position.
                             ProcessContext c;
                             c.playing = true;
                             c.position = position;
                             halftime_process(*h, l, r, c);
                             // Advancing after the call makes the blocks start at 0, 256, 512 and
                             // so on.
                             position += l.size();
                           });
}

void BM_HalftimeStutter(benchmark::State& s) { halftime_bench_run(s, 1.0, 0.25); }
// At 120 BPM a beat is 24000 frames, so these slices last 1500 frames, about six blocks, against
// 6000 for a quarter beat.
void BM_HalftimeStutterShortSlices(benchmark::State& s) { halftime_bench_run(s, 1.0, 0.0625); }
void BM_HalftimeHalfSpeed(benchmark::State& s) { halftime_bench_run(s, 0.0, 0.25); }
void BM_HalftimeReverse(benchmark::State& s) { halftime_bench_run(s, 2.0, 0.25); }
void BM_HalftimeTapeStop(benchmark::State& s) { halftime_bench_run(s, 3.0, 0.25); }

}  // namespace

BENCHMARK(BM_HalftimeStutter)->ComputeStatistics("min", bench::fastest);
BENCHMARK(BM_HalftimeStutterShortSlices)->ComputeStatistics("min", bench::fastest);
BENCHMARK(BM_HalftimeHalfSpeed)->ComputeStatistics("min", bench::fastest);
BENCHMARK(BM_HalftimeReverse)->ComputeStatistics("min", bench::fastest);
BENCHMARK(BM_HalftimeTapeStop)->ComputeStatistics("min", bench::fastest);
