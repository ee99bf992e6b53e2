// Zarv's effect units as devices: the processor's cost per stereo frame at 48 kHz,
// 256-frame blocks of -12 dBFS noise, default settings.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/stereo_block_bench.hpp"
#include "engine/processor.hpp"

namespace {

using namespace brovane;

// Builds a built-in processor by id, sets it up once and lets the shared stereo block runner time
// its process call. The BM_ wrappers differ only in the id they pass, so their figures compare
// directly: each gets the same noise level, block size and empty parameter map.
void bench_fx_effect(benchmark::State& state, const char* id) {
  std::unique_ptr<Processor> p = create_builtin_processor(id);
  p->prepare(48000.0f, 1024);
  p->set_params({});
  // An amplitude of 0.25 is 20·log10(0.25), about -12 dBFS; false runs without a sidechain key.
  bench::run_stereo_blocks(state, 0.25f, false,
                           [&p](std::span<float> l, std::span<float> r, const ProcessContext& c) {
                             // The frame count comes from l alone, so both channels must be
                             // equally long.
                             p->process(l.data(), r.data(), static_cast<std::uint32_t>(l.size()), c);
                           });
}

void BM_FxEffectDistortion(benchmark::State& s) { bench_fx_effect(s, "distortion"); }
void BM_FxEffectAutowah(benchmark::State& s) { bench_fx_effect(s, "autowah"); }
void BM_FxEffectOtt(benchmark::State& s) { bench_fx_effect(s, "ott"); }
void BM_FxEffectPump(benchmark::State& s) { bench_fx_effect(s, "pump"); }
void BM_FxEffectGater(benchmark::State& s) { bench_fx_effect(s, "gater"); }
void BM_FxEffectShimmer(benchmark::State& s) { bench_fx_effect(s, "shimmer"); }
void BM_FxEffectShifter(benchmark::State& s) { bench_fx_effect(s, "shifter"); }

}  // namespace

// The min aggregate shows up only when the benchmark runs with two or more repetitions.
BENCHMARK(BM_FxEffectDistortion)->ComputeStatistics("min", bench::fastest);
BENCHMARK(BM_FxEffectAutowah)->ComputeStatistics("min", bench::fastest);
BENCHMARK(BM_FxEffectOtt)->ComputeStatistics("min", bench::fastest);
BENCHMARK(BM_FxEffectPump)->ComputeStatistics("min", bench::fastest);
BENCHMARK(BM_FxEffectGater)->ComputeStatistics("min", bench::fastest);
BENCHMARK(BM_FxEffectShimmer)->ComputeStatistics("min", bench::fastest);
BENCHMARK(BM_FxEffectShifter)->ComputeStatistics("min", bench::fastest);
