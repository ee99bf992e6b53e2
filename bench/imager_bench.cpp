// Stereo imager cost per stereo frame: 48 kHz, 256-frame blocks of -6 dBFS noise, width
// 1.5, with the side high-pass at 120 Hz and without it.
#include <benchmark/benchmark.h>

#include "bench/stereo_block_bench.hpp"
#include "engine/devices/modulation/imager/imager.hpp"

namespace {

using namespace brovane;

void imager_bench_run(benchmark::State& state, double mono_below) {
  StereoImager im;
  imager_prepare(im, 48000.0f);
  imager_set_params(im, {{"width", 1.5}, {"mono_below", mono_below}, {"output_db", -1.0}});
  bench::run_stereo_blocks(state, 0.5f, false,
                           [&im](std::span<float> l, std::span<float> r, const ProcessContext& c) {
                             imager_process(im, l, r, c);
                           });
}

void BM_Imager(benchmark::State& s) { imager_bench_run(s, 0.0); }
void BM_ImagerMonoBelow(benchmark::State& s) { imager_bench_run(s, 120.0); }

}  // namespace

BENCHMARK(BM_Imager)->ComputeStatistics("min", bench::fastest);
BENCHMARK(BM_ImagerMonoBelow)->ComputeStatistics("min", bench::fastest);
