// Multiband compressor cost per stereo frame: 48 kHz, 256-frame blocks of -6 dBFS noise,
// settings that keep every band reducing (thresholds -40 dB, ratio 4); once on the input
// alone and once with a sidechain key of the same level.
#include <benchmark/benchmark.h>

#include "bench/stereo_block_bench.hpp"
#include "engine/devices/dynamics/multiband/multiband.hpp"

namespace {

using namespace brovane;

void run_multiband(benchmark::State& state, bool key) {
  MultibandCompressor mb;
  multiband_set_sample_rate(mb, 48000.0f);
  multiband_set_params(mb, {{"low_threshold_db", -40.0}, {"low_ratio", 4.0},
                            {"mid_threshold_db", -40.0}, {"mid_ratio", 4.0},
                            {"high_threshold_db", -40.0}, {"high_ratio", 4.0}});
  bench::run_stereo_blocks(state, 0.5f, key,
                           [&mb](std::span<float> l, std::span<float> r, const ProcessContext& ctx) {
                             multiband_process(mb, l, r, ctx);
                           });
}

void BM_Multiband(benchmark::State& state) { run_multiband(state, false); }
void BM_MultibandKeyed(benchmark::State& state) { run_multiband(state, true); }

}  // namespace

BENCHMARK(BM_Multiband)->ComputeStatistics("min", bench::fastest);
BENCHMARK(BM_MultibandKeyed)->ComputeStatistics("min", bench::fastest);
