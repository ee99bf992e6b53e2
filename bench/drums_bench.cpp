// The drum kit with kick, snare, closed hat and crash sounding (hit again every half
// second), and idle; per stereo frame at 48 kHz in 256-frame blocks.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/stereo_block_bench.hpp"
#include "engine/devices/instruments/drums/drums.hpp"

namespace {

using namespace brovane;

void run_drums(benchmark::State& state, bool hits) {
  DrumSynth d;
  drums_prepare(d, 48000.0f);
  drums_set_params(d, {});
  const std::vector<MidiEvent> four = {{0, 0x90, 36, 127, 3}, {0, 0x90, 38, 110, 3}, {0, 0x90, 42, 90, 3},
                                       {0, 0x90, 49, 100, 3}};
  std::vector<float> l(bench::kBlock), r(bench::kBlock);
  std::size_t block = 0;
  for (auto _ : state) {
    ProcessContext ctx;
    if (hits && block % 94 == 0) ctx.events = four;  // about every half second
    drums_process(d, l, r, ctx);
    ++block;
    benchmark::DoNotOptimize(l.data());
    benchmark::ClobberMemory();
  }
  const auto frames = static_cast<double>(state.iterations()) * bench::kBlock;
  state.counters["time_per_frame"] =
      benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_DrumsFourSounding(benchmark::State& state) { run_drums(state, true); }
void BM_DrumsIdle(benchmark::State& state) { run_drums(state, false); }
BENCHMARK(BM_DrumsFourSounding);
BENCHMARK(BM_DrumsIdle);

}  // namespace
