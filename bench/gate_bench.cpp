// Gate cost per stereo frame: 48 kHz, 256-frame blocks of -6 dBFS noise, working
// settings (threshold -30 dB, range -40 dB, hold 20 ms), on its own input and on a key.
#include <benchmark/benchmark.h>

#include "bench/stereo_block_bench.hpp"
#include "engine/devices/dynamics/gate/gate.hpp"

namespace {

using namespace brovane;

void gate_bench_run(benchmark::State& state, bool key) {
  Gate g;
  gate_prepare(g, 48000.0f);
  gate_set_params(g, {{"threshold_db", -30.0}, {"range_db", -40.0}, {"attack_ms", 0.5},
                      {"hold_ms", 20.0}, {"release_ms", 80.0}});
  bench::run_stereo_blocks(state, 0.5f, key,
                           [&g](std::span<float> l, std::span<float> r, const ProcessContext& c) {
                             gate_process(g, l, r, c);
                           });
}

void BM_Gate(benchmark::State& s) { gate_bench_run(s, false); }
void BM_GateSidechain(benchmark::State& s) { gate_bench_run(s, true); }

}  // namespace

BENCHMARK(BM_Gate)->ComputeStatistics("min", bench::fastest);
BENCHMARK(BM_GateSidechain)->ComputeStatistics("min", bench::fastest);
