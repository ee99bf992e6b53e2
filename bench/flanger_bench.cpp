// Flanger cost per stereo frame: 48 kHz, 256-frame blocks of -6 dBFS noise, default settings.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/stereo_block_bench.hpp"
#include "engine/devices/modulation/flanger/flanger.hpp"

namespace {

using namespace brovane;

void BM_Flanger(benchmark::State& state) {
  auto d = std::make_unique<Flanger>();
  flanger_prepare(*d, 48000.0f);
  flanger_set_params(*d, {});
  bench::run_stereo_blocks(state, 0.5f, false,
                           [&d](std::span<float> l, std::span<float> r, const ProcessContext& c) {
                             flanger_process(*d, l, r, c);
                           });
}

}  // namespace

BENCHMARK(BM_Flanger)->ComputeStatistics("min", bench::fastest);
