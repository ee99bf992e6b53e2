// The amp matcher per stereo frame at 48 kHz in 256-frame blocks of -6 dBFS noise: the
// crunch rig in stereo and once mono (identical channels for over a second), and the
// cabinet's convolution alone for the guitar cabinet's 1024 taps and a 200 ms impulse of
// 9600 taps, one channel.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/stereo_block_bench.hpp"
#include "engine/devices/dolvek/cab/cab_convolver.hpp"
#include "engine/devices/dolvek/cab/cab_ir.hpp"
#include "engine/devices/dolvek/dolvek.hpp"

namespace {

using namespace brovane;
using namespace brovane::dolvek;

void BM_DolvekCrunch(benchmark::State& state) {
  Dolvek d;
  dolvek_prepare(d, 48000.0f);
  bench::run_stereo_blocks(state, 0.5f, false, [&d](std::span<float> l, std::span<float> r, const ProcessContext& c) {
    dolvek_process(d, l, r, c);
  });
}

void BM_DolvekCrunchMono(benchmark::State& state) {
  Dolvek d;
  dolvek_prepare(d, 48000.0f);
  const std::vector<float> src = bench::bench_noise(1, 0.5f);
  bench::cycle_source_blocks(state, src, src, [&d](std::span<float> l, std::span<float> r, std::size_t) {
    dolvek_process(d, l, r, ProcessContext{});
  });
}

// The cabinet's convolution alone, one channel: "time_per_frame" reads the time of one
// sample.
void cabinet_run(benchmark::State& state, std::size_t taps) {
  const std::vector<float> ir = design_cab_ir(starting_rig(RigInstrument::guitar, "crunch").cab_db, 48000.0f, taps);
  CabConvolver conv;
  reserve_cab_convolver(conv, taps);
  if (!install_cab_kernel(conv, make_cab_kernel(ir))) {
    state.SkipWithError("the kernel did not fit");
    return;
  }
  const std::vector<float> src = bench::bench_noise(1, 0.5f);
  bench::cycle_source_blocks(state, src, src, [&](std::span<float> l, std::span<float>, std::size_t) {
    cab_convolver_run(conv, l.data(), l.data(), l.size());
  });
}

void BM_DolvekCabinet1024(benchmark::State& s) { cabinet_run(s, 1024); }
void BM_DolvekCabinet9600(benchmark::State& s) { cabinet_run(s, 9600); }

}  // namespace

BENCHMARK(BM_DolvekCrunch)->ComputeStatistics("min", bench::fastest);
BENCHMARK(BM_DolvekCrunchMono)->ComputeStatistics("min", bench::fastest);
BENCHMARK(BM_DolvekCabinet1024)->ComputeStatistics("min", bench::fastest);
BENCHMARK(BM_DolvekCabinet9600)->ComputeStatistics("min", bench::fastest);
