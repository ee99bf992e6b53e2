// Tube EQ cost per stereo frame: 48 kHz, 256-frame blocks of -6 dBFS noise, at the
// defaults (every band on, drive 0.25).
#include <benchmark/benchmark.h>

#include "bench/stereo_block_bench.hpp"
#include "engine/devices/colour/tubeeq/tubeeq.hpp"

namespace {

using namespace brovane;

void BM_TubeEq(benchmark::State& state) {
  TubeEq t;
  tubeeq_prepare(t, 48000.0f);
  tubeeq_set_params(t, {});
  bench::run_stereo_blocks(state, 0.5f, false,
                           [&t](std::span<float> l, std::span<float> r, const ProcessContext& c) {
                             tubeeq_process(t, l, r, c);
                           });
}

}  // namespace

BENCHMARK(BM_TubeEq)->ComputeStatistics("min", bench::fastest);
