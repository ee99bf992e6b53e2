// Bus compressor cost per stereo frame: 48 kHz, 256-frame blocks of -6 dBFS noise,
// compressing (threshold -20 dB, ratio 4, automatic release), with the detector
// high-pass on, with manual release, and on a sidechain key.
#include <benchmark/benchmark.h>

#include "bench/stereo_block_bench.hpp"
#include "engine/devices/dynamics/buscomp/buscomp.hpp"

namespace {

using namespace brovane;

void buscomp_bench_run(benchmark::State& state, const ParamMap& params, bool key) {
  BusCompressor c;
  bus_compressor_prepare(c, 48000.0f);
  bus_compressor_set_params(c, params);
  bench::run_stereo_blocks(state, 0.5f, key,
                           [&c](std::span<float> l, std::span<float> r, const ProcessContext& ctx) {
                             bus_compressor_process(c, l, r, ctx);
                           });
}

void BM_BusCompressor(benchmark::State& s) { buscomp_bench_run(s, {{"threshold_db", -20.0}}, false); }
void BM_BusCompressorHighPass(benchmark::State& s) {
  buscomp_bench_run(s, {{"threshold_db", -20.0}, {"sc_hpf_hz", 120.0}}, false);
}
void BM_BusCompressorManual(benchmark::State& s) {
  buscomp_bench_run(s, {{"threshold_db", -20.0}, {"auto_release", 0.0}, {"release_s", 0.3}}, false);
}
void BM_BusCompressorSidechain(benchmark::State& s) { buscomp_bench_run(s, {{"threshold_db", -20.0}}, true); }

}  // namespace

BENCHMARK(BM_BusCompressor)->ComputeStatistics("min", bench::fastest);
BENCHMARK(BM_BusCompressorHighPass)->ComputeStatistics("min", bench::fastest);
BENCHMARK(BM_BusCompressorManual)->ComputeStatistics("min", bench::fastest);
BENCHMARK(BM_BusCompressorSidechain)->ComputeStatistics("min", bench::fastest);
