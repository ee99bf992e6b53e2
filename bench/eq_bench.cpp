// Equalizer cost per stereo frame: 48 kHz, 256-frame blocks of -6 dBFS noise. Twenty-four
// stereo bells; a typical six-band mix (shelves, bells, a 24 dB/oct cut, one dynamic
// band); the worst case of twenty-four 96 dB/oct cuts. And set_params with twenty-four
// bands and auto gain on when one band changed.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/stereo_block_bench.hpp"
#include "engine/devices/eq/parametric_eq.hpp"

namespace {

using namespace brovane;

std::string key(int band, const char* field) { return "b" + std::to_string(band) + "_" + field; }

void add(ParamMap& p, int band, int type, double freq, double gain, double q, double slope = 12) {
  p[key(band, "on")] = 1;
  p[key(band, "type")] = type;
  p[key(band, "freq")] = freq;
  p[key(band, "gain")] = gain;
  p[key(band, "q")] = q;
  p[key(band, "slope")] = slope;
}

ParamMap bells() {
  ParamMap p;
  for (int b = 1; b <= 24; ++b) add(p, b, 0, 30.0 * b * b, (b % 7) - 3.0, 1.2);
  return p;
}

ParamMap typical() {
  ParamMap p;
  add(p, 1, 3, 40, 0, 0.7071, 24);
  add(p, 2, 1, 120, 3, 0.7071);
  add(p, 3, 0, 400, -4, 1.5);
  add(p, 4, 0, 2500, 2, 1);
  p["b4_dyn_range"] = -6;
  p["b4_dyn_thresh"] = -30;
  add(p, 5, 0, 5000, -3, 4);
  add(p, 6, 2, 10000, 4, 0.7071);
  return p;
}

ParamMap worst() {
  ParamMap p;
  for (int b = 1; b <= 24; ++b) add(p, b, b % 2 == 0 ? 3 : 4, b % 2 == 0 ? 20.0 + b : 20000.0 - b, 0, 0.7071, 96);
  return p;
}

void eq_bench_run(benchmark::State& state, const ParamMap& params) {
  auto eq = std::make_unique<ParametricEq>();
  eq_prepare(*eq, 48000.0);
  eq_set_params(*eq, params);
  bench::run_stereo_blocks(state, 0.5f, false,
                           [&eq](std::span<float> l, std::span<float> r, const ProcessContext&) {
                             eq_process(*eq, l, r);
                           });
}

void BM_EqBells24(benchmark::State& s) { eq_bench_run(s, bells()); }
void BM_EqTypicalMix(benchmark::State& s) { eq_bench_run(s, typical()); }
void BM_EqCuts96x24(benchmark::State& s) { eq_bench_run(s, worst()); }

void BM_EqSetParamsOneBandChanged(benchmark::State& state) {
  auto eq = std::make_unique<ParametricEq>();
  eq_prepare(*eq, 48000.0);
  ParamMap p = bells();
  p["auto_gain"] = 1;
  eq_set_params(*eq, p);
  double gain = 1.0;
  for (auto _ : state) {
    gain = -gain;
    p["b9_gain"] = gain;  // the map keeps its keys: nothing is allocated
    eq_set_params(*eq, p);
    benchmark::DoNotOptimize(eq->auto_gain_db);
  }
}

}  // namespace

BENCHMARK(BM_EqBells24)->ComputeStatistics("min", bench::fastest);
BENCHMARK(BM_EqTypicalMix)->ComputeStatistics("min", bench::fastest);
BENCHMARK(BM_EqCuts96x24)->ComputeStatistics("min", bench::fastest);
BENCHMARK(BM_EqSetParamsOneBandChanged)->ComputeStatistics("min", bench::fastest);
