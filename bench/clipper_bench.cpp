// Clipper cost per stereo frame: 48 kHz, 256-frame blocks of -6 dBFS noise, driven into
// the ceiling (+12 dB, ceiling -6 dB) with the default soft knee and with a hard clip.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/stereo_block_bench.hpp"
#include "engine/devices/dynamics/clipper/clipper.hpp"

namespace {

using namespace brovane;

void clipper_bench_run(benchmark::State& state, double shape) {
  auto c = std::make_unique<Clipper>();
  clipper_prepare(*c, 48000.0f);
  clipper_set_params(*c, {{"input_db", 12.0}, {"ceiling_db", -6.0}, {"shape", shape}});
  bench::run_stereo_blocks(state, 0.5f, false,
                           [&c](std::span<float> l, std::span<float> r, const ProcessContext&) {
                             clipper_process(*c, l, r);
                           });
}

void BM_Clipper(benchmark::State& s) { clipper_bench_run(s, 0.3); }
void BM_ClipperHard(benchmark::State& s) { clipper_bench_run(s, 0.0); }

}  // namespace

BENCHMARK(BM_Clipper)->ComputeStatistics("min", bench::fastest);
BENCHMARK(BM_ClipperHard)->ComputeStatistics("min", bench::fastest);
