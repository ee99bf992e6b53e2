// Vocal rider cost per stereo frame: 48 kHz, 256-frame blocks of -12 dBFS noise, with
// the detector's 80 Hz high-pass and without it.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/stereo_block_bench.hpp"
#include "engine/devices/voice/rider/rider.hpp"

namespace {

using namespace brovane;

void rider_bench_run(benchmark::State& state, double voice_only) {
  auto r = std::make_unique<VocalRider>();
  rider_prepare(*r, 48000.0f);
  rider_set_params(*r, {{"voice_only", voice_only}, {"speed_ms", 150.0}, {"output_db", 1.5}});
  bench::run_stereo_blocks(state, 0.25f, false,
                           [&r](std::span<float> l, std::span<float> rt, const ProcessContext&) {
                             rider_process(*r, l, rt);
                           });
}

void BM_Rider(benchmark::State& s) { rider_bench_run(s, 1.0); }
void BM_RiderWithoutHighPass(benchmark::State& s) { rider_bench_run(s, 0.0); }

}  // namespace

BENCHMARK(BM_Rider)->ComputeStatistics("min", bench::fastest);
BENCHMARK(BM_RiderWithoutHighPass)->ComputeStatistics("min", bench::fastest);
