// The metronome while the transport plays: at its defaults (a beep on every beat at 120
// BPM), and at its heaviest (bells on every sixteenth at 240 BPM, two voices sounding all
// the time); per stereo frame at 48 kHz in 256-frame blocks.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/stereo_block_bench.hpp"
#include "engine/devices/instruments/click/metronome.hpp"

namespace {

using namespace brovane;

void run_click(benchmark::State& state, const ParamMap& params, double bpm) {
  Metronome m;
  metronome_prepare(m, 48000.0f);
  metronome_set_params(m, params);
  std::vector<float> l(bench::kBlock), r(bench::kBlock);
  ProcessContext ctx;
  ctx.playing = true;
  ctx.tempo_bpm = bpm;
  for (auto _ : state) {
    metronome_process(m, l, r, ctx);
    ctx.position += bench::kBlock;
    benchmark::DoNotOptimize(l.data());
    benchmark::ClobberMemory();
  }
  const auto frames = static_cast<double>(state.iterations()) * bench::kBlock;
  state.counters["time_per_frame"] =
      benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
void BM_ClickDefaults(benchmark::State& state) { run_click(state, {}, 120.0); }
void BM_ClickBellSixteenths(benchmark::State& state) { run_click(state, {{"sound", 3.0}, {"subdivision", 4.0}}, 240.0); }
BENCHMARK(BM_ClickDefaults);
BENCHMARK(BM_ClickBellSixteenths);

}  // namespace
