// Bass enhancer cost per stereo frame: 48 kHz, 256-frame blocks of -6 dBFS noise, at the
// defaults (100 Hz crossover, harmonics 0.5).
#include <benchmark/benchmark.h>

#include "bench/stereo_block_bench.hpp"
#include "engine/devices/colour/bassenh/bassenh.hpp"

namespace {

using namespace brovane;

void BM_BassEnhancer(benchmark::State& state) {
  BassEnhancer b;
  bassenh_prepare(b, 48000.0f);
  bassenh_set_params(b, {});
  bench::run_stereo_blocks(state, 0.5f, false,
                           [&b](std::span<float> l, std::span<float> r, const ProcessContext& c) {
                             bassenh_process(b, l, r, c);
                           });
}

}  // namespace

BENCHMARK(BM_BassEnhancer)->ComputeStatistics("min", bench::fastest);
