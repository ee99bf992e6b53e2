// Amp cost per stereo frame: 48 kHz, 256-frame blocks of -6 dBFS noise, crunch defaults
// (model 1, gain 24 dB, cabinet on), for each model; and the chain's scalar twin at crunch
// for comparison.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "bench/stereo_block_bench.hpp"
#include "engine/devices/colour/amp/amp.hpp"
#include "engine/devices/colour/amp/amp_kernels.hpp"

namespace {

using namespace brovane;

void amp_bench_run(benchmark::State& state, const ParamMap& params) {
  AmpSim a;
  amp_set_sample_rate(a, 48000.0f);
  amp_set_params(a, params);
  bench::run_stereo_blocks(state, 0.5f, false,
                           [&a](std::span<float> l, std::span<float> r, const ProcessContext& c) {
                             amp_process(a, l, r, c);
                           });
}

void BM_Amp(benchmark::State& s) { amp_bench_run(s, {}); }
void BM_AmpClean(benchmark::State& s) { amp_bench_run(s, {{"model", 0.0}}); }
void BM_AmpHighGain(benchmark::State& s) { amp_bench_run(s, {{"model", 2.0}}); }

// The scalar twin over the same runs, without the meters.
void BM_AmpScalarChain(benchmark::State& state) {
  AmpSim a;
  amp_set_sample_rate(a, 48000.0f);
  amp_set_params(a, {});
  bench::run_stereo_blocks(state, 0.5f, false,
                           [&a](std::span<float> l, std::span<float> r, const ProcessContext&) {
                             for (std::size_t i = 0; i < l.size(); i += kAmpRun) {
                               const std::size_t m = std::min(kAmpRun, l.size() - i);
                               amp_kernels::chain_run_scalar(a, l.data() + i, r.data() + i, m);
                             }
                           });
}

}  // namespace

BENCHMARK(BM_Amp)->ComputeStatistics("min", bench::fastest);
BENCHMARK(BM_AmpClean)->ComputeStatistics("min", bench::fastest);
BENCHMARK(BM_AmpHighGain)->ComputeStatistics("min", bench::fastest);
BENCHMARK(BM_AmpScalarChain)->ComputeStatistics("min", bench::fastest);
