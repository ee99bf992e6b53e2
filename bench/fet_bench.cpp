// FET compressor cost per stereo frame: 48 kHz, 256-frame blocks of -6 dBFS noise,
// settings that compress. The "time_per_frame" counter reads the time of one stereo frame.
#include <benchmark/benchmark.h>

#include <span>

#include "bench/stereo_block_bench.hpp"
#include "engine/devices/dynamics/fet/fet.hpp"

namespace {

using namespace brovane;

enum class FetBenchVariant { Compress, AllMode, Gliding };

void fet_bench_run(benchmark::State& state, FetBenchVariant variant) {
  FetCompressor f;
  fet_prepare(f, 48000.0f);
  ParamMap params{{"input_db", 12.0}, {"ratio", 8.0}, {"attack_us", 100.0}, {"release_ms", 150.0}};
  if (variant == FetBenchVariant::AllMode) params["all"] = 1.0;
  fet_set_params(f, params);
  ParamMap other = params;
  other["input_db"] = 18.0;
  other["all"] = 1.0;
  bool flip = false;
  bench::run_stereo_blocks(state, 0.5f, false,
                           [&](std::span<float> l, std::span<float> r, const ProcessContext& ctx) {
                             // Gliding: a new target every block, so the smoothers never settle.
                             if (variant == FetBenchVariant::Gliding)
                               fet_set_params(f, (flip = !flip) ? other : params);
                             fet_process(f, l, r, ctx);
                           });
}

void BM_Fet(benchmark::State& s) { fet_bench_run(s, FetBenchVariant::Compress); }
void BM_FetAllMode(benchmark::State& s) { fet_bench_run(s, FetBenchVariant::AllMode); }
void BM_FetGliding(benchmark::State& s) { fet_bench_run(s, FetBenchVariant::Gliding); }

}  // namespace

BENCHMARK(BM_Fet)->ComputeStatistics("min", bench::fastest);
BENCHMARK(BM_FetAllMode)->ComputeStatistics("min", bench::fastest);
BENCHMARK(BM_FetGliding)->ComputeStatistics("min", bench::fastest);
