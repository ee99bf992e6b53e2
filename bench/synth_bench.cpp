// The basic synthesizer: eight held saw notes, and idle (no note sounding), per stereo
// frame at 48 kHz in 256-frame blocks.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/stereo_block_bench.hpp"
#include "engine/devices/instruments/synth/synth.hpp"

namespace {

using namespace brovane;

void run_synth(benchmark::State& state, int notes) {
  SimpleSynth s;
  synth_prepare(s, 48000.0f);
  synth_set_params(s, {{"sustain", 0.7}});
  std::vector<MidiEvent> start;
  // Notes are stacked in minor thirds from 48, so eight reach 48 + 3 * 7 = 69; with notes at 0 the
  // list stays empty and the same path measures idling.
  for (int k = 0; k < notes; ++k) {
    start.push_back({0, 0x90, static_cast<std::uint8_t>(48 + 3 * k), 100, 3});
  }
  std::vector<float> l(bench::kBlock), r(bench::kBlock);
  ProcessContext first;
  first.events = start;
  // Strikes the notes before timing starts. The timed blocks use a context without events, so no
  // note-off arrives and the notes stay held.
  synth_process(s, l, r, first);
  const ProcessContext ctx;
  for (auto _ : state) {
    synth_process(s, l, r, ctx);
    benchmark::DoNotOptimize(l.data());
    benchmark::ClobberMemory();
  }
  const auto frames = static_cast<double>(state.iterations()) * bench::kBlock;
  // The inverted rate reads as seconds per frame: 1000 blocks in 10 ms are 256000 frames, about 39
  // ns each.
  state.counters["time_per_frame"] =
      benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SynthEightSawNotes(benchmark::State& state) { run_synth(state, 8); }
void BM_SynthIdle(benchmark::State& state) { run_synth(state, 0); }
BENCHMARK(BM_SynthEightSawNotes);
BENCHMARK(BM_SynthIdle);

}  // namespace
