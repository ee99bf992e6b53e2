// Reverb cost per stereo frame: 48 kHz, 256-frame blocks of -6 dBFS noise, per algorithm
// at otherwise default settings.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/stereo_block_bench.hpp"
#include "engine/devices/space/reverb/space_reverb.hpp"

namespace {

using namespace brovane;

void space_reverb_bench_run(benchmark::State& state, double algo) {
  // Built once outside the timed loop, so set-up is not counted and the reverb's state carries on
  // from block to block.
  std::unique_ptr<SpaceReverb> r = space_new();
  space_set_sample_rate(*r, 48000.0f);
  space_set_params(*r, {{"algo", algo}});
  // Amplitude 0.5 is 20 log10(0.5), about -6 dBFS; false leaves the context's sidechain spans
  // unset. The helper copies source noise into both buffers before each call, so output written in
  // place is not fed back in.
  bench::run_stereo_blocks(state, 0.5f, false,
                           [&r](std::span<float> l, std::span<float> rt, const ProcessContext& c) {
                             space_process(*r, l, rt, c);
                           });
}

void BM_ReverbClassic(benchmark::State& s) { space_reverb_bench_run(s, 0.0); }
void BM_ReverbPlate(benchmark::State& s) { space_reverb_bench_run(s, 1.0); }
void BM_ReverbHall(benchmark::State& s) { space_reverb_bench_run(s, 2.0); }
void BM_ReverbSpace(benchmark::State& s) { space_reverb_bench_run(s, 5.0); }

}  // namespace

// The extra statistic is taken over repetitions, so a single run does not show it.
BENCHMARK(BM_ReverbClassic)->ComputeStatistics("min", bench::fastest);
BENCHMARK(BM_ReverbPlate)->ComputeStatistics("min", bench::fastest);
BENCHMARK(BM_ReverbHall)->ComputeStatistics("min", bench::fastest);
BENCHMARK(BM_ReverbSpace)->ComputeStatistics("min", bench::fastest);
