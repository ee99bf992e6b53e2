// The amp matcher's command work: the guitar performance alone at 48 kHz (about 14.8 s of
// strings, filtered and levelled).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/stereo_block_bench.hpp"
#include "engine/devices/dolvek/excitation.hpp"

namespace {

void BM_DolvekGuitarExcitation(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<float> x = brovane::dolvek::synth_excitation(brovane::dolvek::RigInstrument::guitar, 48000.0f);
    benchmark::DoNotOptimize(x.data());
  }
}

}  // namespace

BENCHMARK(BM_DolvekGuitarExcitation)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", brovane::bench::fastest);
