// De-esser cost per stereo frame: 48 kHz, 256-frame blocks of -6 dBFS noise, working
// settings (split at 6 kHz, threshold -30 dB, up to 8 dB of reduction: the noise keeps
// it reducing).
#include <benchmark/benchmark.h>

#include "bench/stereo_block_bench.hpp"
#include "engine/devices/dynamics/deesser/deesser.hpp"

namespace {

using namespace brovane;

void BM_DeEsser(benchmark::State& state) {
  DeEsser d;
  deesser_prepare(d, 48000.0f);
  deesser_set_params(d, {{"freq", 6000.0}, {"threshold_db", -30.0}, {"amount_db", 8.0}});
  bench::run_stereo_blocks(state, 0.5f, false,
                           [&d](std::span<float> l, std::span<float> r, const ProcessContext&) {
                             deesser_process(d, l, r);
                           });
}

}  // namespace

BENCHMARK(BM_DeEsser)->ComputeStatistics("min", bench::fastest);
