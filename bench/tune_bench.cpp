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

// One second of a 233 Hz saw (233 whole periods, so the loop is seamless).
std::vector<float> saw_source() {
  std::vector<float> v(bench::kSourceFrames);
  const double f = 233.0, rate = 48000.0;
  const int harmonics = static_cast<int>(0.45 * rate / f);
  for (std::size_t i = 0; i < v.size(); ++i) {
    const double ph = 2.0 * std::numbers::pi * f * static_cast<double>(i) / rate;
    double s = 0.0;
    for (int k = 1; k <= harmonics; ++k) s += std::sin(k * ph) / k;
    v[i] = static_cast<float>(0.3 * s);
  }
  return v;
}

void BM_TuneVoiced(benchmark::State& state) {
  auto t = std::make_unique<Tune>();
  tune_prepare(*t, 48000.0f);
  tune_set_params(*t, {});
  static const std::vector<float> src = saw_source();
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
