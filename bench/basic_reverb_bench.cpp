// Basic reverb cost per stereo frame through its free functions: 48 kHz, 256-frame
// blocks of -6 dBFS noise, default settings.
#include <benchmark/benchmark.h>

#include "bench/stereo_block_bench.hpp"
#include "engine/devices/space/basic_reverb/basic_reverb.hpp"

namespace {

using namespace brovane;

void BM_BasicReverb(benchmark::State& state) {
  BasicReverb r;
  basic_reverb_set_sample_rate(r, 48000.0f);
  basic_reverb_set_params(r, {});
  bench::run_stereo_blocks(state, 0.5f, false,
                           [&r](std::span<float> l, std::span<float> rr, const ProcessContext& c) {
                             basic_reverb_process(r, l, rr, c);
                           });
}

}  // namespace

BENCHMARK(BM_BasicReverb)->ComputeStatistics("min", bench::fastest);
