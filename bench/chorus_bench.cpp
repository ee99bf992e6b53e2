// Chorus cost per stereo frame: 48 kHz, 256-frame blocks of -6 dBFS noise, at the default
// settings and with feedback 0.5.
#include <benchmark/benchmark.h>

#include "bench/stereo_block_bench.hpp"
#include "engine/devices/modulation/chorus/chorus.hpp"

namespace {

using namespace brovane;

void chorus_bench_run(benchmark::State& state, double feedback) {
  Chorus c;
  chorus_prepare(c, 48000.0f);
  chorus_set_params(c, {{"feedback", feedback}});
  bench::run_stereo_blocks(state, 0.5f, false,
                           [&c](std::span<float> l, std::span<float> r, const ProcessContext& x) {
                             chorus_process(c, l, r, x);
                           });
}

void BM_Chorus(benchmark::State& s) { chorus_bench_run(s, 0.0); }
void BM_ChorusFeedback(benchmark::State& s) { chorus_bench_run(s, 0.5); }

}  // namespace

BENCHMARK(BM_Chorus)->ComputeStatistics("min", bench::fastest);
BENCHMARK(BM_ChorusFeedback)->ComputeStatistics("min", bench::fastest);
