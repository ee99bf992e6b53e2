// Tremolo cost per stereo frame: 48 kHz, 256-frame blocks of -6 dBFS noise, default settings.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/stereo_block_bench.hpp"
#include "engine/devices/modulation/tremolo/tremolo.hpp"

namespace {

using namespace brovane;

void BM_Tremolo(benchmark::State& state) {
  auto d = std::make_unique<Tremolo>();
  tremolo_prepare(*d, 48000.0f);
  tremolo_set_params(*d, {});
  bench::run_stereo_blocks(state, 0.5f, false,
                           [&d](std::span<float> l, std::span<float> r, const ProcessContext& c) {
                             tremolo_process(*d, l, r, c);
                           });
}

}  // namespace

BENCHMARK(BM_Tremolo)->ComputeStatistics("min", bench::fastest);
