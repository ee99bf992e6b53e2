// Transient shaper cost per stereo frame: 48 kHz, 256-frame blocks of -6 dBFS noise, both
// amounts working (attack +9 dB, sustain -6 dB).
#include <benchmark/benchmark.h>

#include "bench/stereo_block_bench.hpp"
#include "engine/devices/dynamics/transient/transient.hpp"

namespace {

using namespace brovane;

void BM_Transient(benchmark::State& state) {
  TransientShaper t;
  transient_set_sample_rate(t, 48000.0f);
  transient_set_params(t, {{"attack_db", 9.0}, {"sustain_db", -6.0}});
  bench::run_stereo_blocks(state, 0.5f, false,
                           [&t](std::span<float> l, std::span<float> r, const ProcessContext&) {
                             transient_process(t, l, r);
                           });
}

}  // namespace

BENCHMARK(BM_Transient)->ComputeStatistics("min", bench::fastest);
