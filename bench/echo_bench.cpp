// Echo cost per stereo frame: 48 kHz, 256-frame blocks of -6 dBFS noise, at the defaults
// and in tape style with wobble, saturation and ducking.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/stereo_block_bench.hpp"
#include "engine/devices/space/delay/echo.hpp"

namespace {

using namespace brovane;

void echo_bench_run(benchmark::State& state, const ParamMap& params) {
  auto e = std::make_unique<Echo>();
  echo_prepare(*e, 48000.0f);
  echo_set_params(*e, params);
  bench::run_stereo_blocks(state, 0.5f, false,
                           [&e](std::span<float> l, std::span<float> r, const ProcessContext& c) {
                             echo_process(*e, l, r, c);
                           });
}

void BM_EchoDefaults(benchmark::State& s) { echo_bench_run(s, {}); }
void BM_EchoTape(benchmark::State& s) {
  echo_bench_run(s, {{"style", 1.0}, {"wobble", 0.5}, {"saturation", 0.5}, {"duck", 1.0}});
}

}  // namespace

BENCHMARK(BM_EchoDefaults)->ComputeStatistics("min", bench::fastest);
BENCHMARK(BM_EchoTape)->ComputeStatistics("min", bench::fastest);
