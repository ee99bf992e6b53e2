// Compressor cost per stereo frame: 48 kHz, 256-frame blocks of noise, settings that
// compress. The "time_per_frame" counter reads the time of one stereo frame.
#include <benchmark/benchmark.h>

#include <span>

#include "bench/stereo_block_bench.hpp"
#include "engine/devices/dynamics/compressor/compressor.hpp"

namespace {

using namespace brovane;

// Times the compressor on stereo noise in four set-ups that share one runner. The chosen variant
// adjusts the parameter map before it is applied, and decides whether the block runner is asked
// for a sidechain key. Preparation at 48 kHz comes before the parameters and the timed loop, so
// neither set-up step is measured.
enum class Variant { Compress, KeyFilter, Sidechain, KeyListen };

void compressor_bench_run(benchmark::State& state, Variant variant) {
  Compressor c;
  compressor_prepare(c, 48000.0f);
  // With ratio 4, a steady level 20 dB over the threshold comes out 5 dB over, a 15 dB cut that
  // stays well inside the 60 dB range.
  ParamMap params{
      {"threshold_db", -24.0}, {"ratio", 4.0},     {"attack_ms", 5.0}, {"release_ms", 80.0},
      {"knee_db", 6.0},        {"makeup_db", 6.0}, {"mix", 1.0},       {"range_db", 60.0}};
  // KeyListen takes the filter too, so it differs from KeyFilter only in key_listen.
  if (variant == Variant::KeyFilter || variant == Variant::KeyListen) params["key_hpf_hz"] = 120.0;
  if (variant == Variant::KeyListen) params["key_listen"] = 1.0;
  compressor_set_params(c, params);
  bench::run_stereo_blocks(state, 0.8f, 0.9f, variant == Variant::Sidechain,
                           [&c](std::span<float> l, std::span<float> r, const ProcessContext& ctx) {
                             compressor_process(c, l, r, ctx);
                           });
}

void BM_Compressor(benchmark::State& s) { compressor_bench_run(s, Variant::Compress); }
void BM_CompressorKeyFilter(benchmark::State& s) { compressor_bench_run(s, Variant::KeyFilter); }
void BM_CompressorSidechain(benchmark::State& s) { compressor_bench_run(s, Variant::Sidechain); }
void BM_CompressorKeyListen(benchmark::State& s) { compressor_bench_run(s, Variant::KeyListen); }

}  // namespace

BENCHMARK(BM_Compressor)->ComputeStatistics("min", bench::fastest);
BENCHMARK(BM_CompressorKeyFilter)->ComputeStatistics("min", bench::fastest);
BENCHMARK(BM_CompressorSidechain)->ComputeStatistics("min", bench::fastest);
BENCHMARK(BM_CompressorKeyListen)->ComputeStatistics("min", bench::fastest);
