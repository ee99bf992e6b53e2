// Limiter cost per stereo frame: 48 kHz, 256-frame blocks of -6 dBFS noise pushed 6 dB
// into the ceiling, with the true-peak detector and every meter running. The
// "time_per_frame" counter reads the time of one stereo frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <span>

#include "bench/stereo_block_bench.hpp"
#include "engine/devices/dynamics/limiter/limiter.hpp"

namespace {

using namespace brovane;

void BM_Limiter(benchmark::State& state) {
  auto l = std::make_unique<Limiter>();
  limiter_prepare(*l, 48000.0f);
  limiter_set_params(*l, {{"gain_db", 6.0}, {"ceiling_db", -1.0}, {"release_ms", 120.0}});
  bench::run_stereo_blocks(state, 0.5f, false,
                           [&l](std::span<float> left, std::span<float> right,
                                const ProcessContext&) { limiter_process(*l, left, right); });
}

}  // namespace

BENCHMARK(BM_Limiter)->ComputeStatistics("min", bench::fastest);
