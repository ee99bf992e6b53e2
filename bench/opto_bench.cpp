// Opto compressor cost per stereo frame: 48 kHz, 256-frame blocks of -6 dBFS noise,
// settings that compress. The "time_per_frame" counter reads the time of one stereo frame.
#include <benchmark/benchmark.h>

#include <span>

#include "bench/stereo_block_bench.hpp"
#include "engine/devices/dynamics/opto/opto.hpp"

namespace {

using namespace brovane;

enum class OptoBenchVariant { Compress, Limit, Gliding };

void opto_bench_run(benchmark::State& state, OptoBenchVariant variant) {
  OptoCompressor o;
  opto_prepare(o, 48000.0f);
  ParamMap params{{"peak_reduction", 0.6}, {"gain_db", 6.0}, {"warmth", 0.5}};
  if (variant == OptoBenchVariant::Limit) params["limit"] = 1.0;
  opto_set_params(o, params);
  ParamMap other = params;
  other["peak_reduction"] = 0.8;
  other["limit"] = 1.0;
  bool flip = false;
  bench::run_stereo_blocks(state, 0.5f, false,
                           [&](std::span<float> l, std::span<float> r, const ProcessContext& ctx) {
                             // Gliding: a new target every block, so the smoothers never settle.
                             if (variant == OptoBenchVariant::Gliding)
                               opto_set_params(o, (flip = !flip) ? other : params);
                             opto_process(o, l, r, ctx);
                           });
}

void BM_Opto(benchmark::State& s) { opto_bench_run(s, OptoBenchVariant::Compress); }
void BM_OptoLimit(benchmark::State& s) { opto_bench_run(s, OptoBenchVariant::Limit); }
void BM_OptoGliding(benchmark::State& s) { opto_bench_run(s, OptoBenchVariant::Gliding); }

}  // namespace

BENCHMARK(BM_Opto)->ComputeStatistics("min", bench::fastest);
BENCHMARK(BM_OptoLimit)->ComputeStatistics("min", bench::fastest);
BENCHMARK(BM_OptoGliding)->ComputeStatistics("min", bench::fastest);
