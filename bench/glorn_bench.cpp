// Glorn per stereo frame at 48 kHz in 256-frame blocks with a held note: the default
// sound, with delay and spring, with feedback, sync and duo, the arpeggiator at 1/32 over
// a held chord, and asleep; and a full-map parameter change.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/stereo_block_bench.hpp"
#include "engine/devices/glorn/glorn_synth.hpp"

namespace {

using namespace brovane;

void run_glorn(benchmark::State& state, const ParamMap& params, std::vector<MidiEvent> start) {
  GlornSynth s;
  glorn_set_sample_rate(s, 48000.0f);
  glorn_set_params(s, params);
  std::vector<float> l(bench::kBlock), r(bench::kBlock);
  ProcessContext first;
  first.events = start;
  glorn_process(s, l, r, first);
  const ProcessContext ctx;
  for (auto _ : state) {
    glorn_process(s, l, r, ctx);
    benchmark::DoNotOptimize(l.data());
    benchmark::ClobberMemory();
  }
  const auto frames = static_cast<double>(state.iterations()) * bench::kBlock;
  state.counters["time_per_frame"] =
      benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const std::vector<MidiEvent> kHeld = {{0, 0x90, 48, 100, 3}};

void BM_GlornDefaultSound(benchmark::State& state) { run_glorn(state, {}, kHeld); }
void BM_GlornDelayAndSpring(benchmark::State& state) {
  run_glorn(state, {{"delay_on", 1.0}, {"spring_on", 1.0}}, kHeld);
}
void BM_GlornFeedbackSyncDuo(benchmark::State& state) {
  run_glorn(state, {{"feedback", 0.5}, {"osc2_sync", 1.0}, {"voicing", 1.0}},
            {{0, 0x90, 48, 100, 3}, {0, 0x90, 55, 100, 3}});
}
// Compare with the default sound's held note: the difference is the pattern's cost.
void BM_GlornArpeggioThirtySecond(benchmark::State& state) {
  run_glorn(state, {{"arp_on", 1.0}, {"arp_rate", 6.0}, {"arp_octaves", 2.0}},
            {{0, 0x90, 48, 100, 3}, {0, 0x90, 52, 100, 3}, {0, 0x90, 55, 100, 3}});
}
void BM_GlornAsleep(benchmark::State& state) { run_glorn(state, {}, {}); }

// The pattern generator's own work per frame in the same blocks: configuration, switches,
// clock and the events of the 1/32 arpeggio over a held chord.
void BM_GlornPatternAlone(benchmark::State& state) {
  const GlornValues values = glorn_read_values({{"arp_on", 1.0}, {"arp_rate", 6.0}, {"arp_octaves", 2.0}});
  GlornPattern p;
  PatternClock clock;
  clock.frames = bench::kBlock;
  glorn_pattern_configure(p, values);
  glorn_pattern_switch(p);
  for (std::uint8_t note : {48, 52, 55}) glorn_pattern_key_down(p, note, 100, 0, false);
  std::uint64_t events = 0;
  for (auto _ : state) {
    glorn_pattern_configure(p, values);
    glorn_pattern_switch(p);
    glorn_pattern_clock(p, clock);
    clock.free_clock += bench::kBlock;
    while (glorn_seq_step(p, clock.free_clock)) ++events;
    benchmark::DoNotOptimize(events);
  }
  const auto frames = static_cast<double>(state.iterations()) * bench::kBlock;
  state.counters["time_per_frame"] =
      benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_GlornSetParamsFullMap(benchmark::State& state) {
  ParamMap full;
  for (const ParamSpec& row : GLORN_PARAMS) full[std::string(row.id)] = row.default_value;
  GlornSynth s;
  glorn_set_sample_rate(s, 48000.0f);
  for (auto _ : state) {
    glorn_set_params(s, full);
    benchmark::DoNotOptimize(s.values.data());
  }
}

BENCHMARK(BM_GlornDefaultSound);
BENCHMARK(BM_GlornDelayAndSpring);
BENCHMARK(BM_GlornFeedbackSyncDuo);
BENCHMARK(BM_GlornArpeggioThirtySecond);
BENCHMARK(BM_GlornAsleep);
BENCHMARK(BM_GlornPatternAlone);
BENCHMARK(BM_GlornSetParamsFullMap);

}  // namespace
