// Pitch correction cost per stereo frame: 48 kHz, 256-frame blocks, at defaults. Voiced:
// a 233 Hz band-limited saw, steered to the nearest note of C major (the shifter runs
// grains); idle: noise, which never locks (the detector and the dry path alone).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "bench/stereo_block_bench.hpp"
#include "engine/devices/voice/tune/tune.hpp"

namespace {

using namespace brovane;

void BM_TuneVoiced(benchmark::State& state) {
  auto t = std::make_unique<Tune>();
  tune_prepare(*t, 48000.0f);
  tune_set_params(*t, {});
  static const std::vector<float> src = bench::saw_source();
  bench::run_source_blocks(state, src, src, [&t](std::span<float> l, std::span<float> r) {
    tune_process(*t, l, r, ProcessContext{});
  });
  state.counters["engaged"] = t->shifter.active ? 1.0 : 0.0;
}

void BM_TuneIdle(benchmark::State& state) {
  auto t = std::make_unique<Tune>();
  tune_prepare(*t, 48000.0f);
  tune_set_params(*t, {});
  bench::run_stereo_blocks(state, 0.5f, false,
                           [&t](std::span<float> l, std::span<float> r, const ProcessContext& c) {
                             tune_process(*t, l, r, c);
                           });
}

}  // namespace

BENCHMARK(BM_TuneVoiced)->ComputeStatistics("min", bench::fastest);
BENCHMARK(BM_TuneIdle)->ComputeStatistics("min", bench::fastest);
