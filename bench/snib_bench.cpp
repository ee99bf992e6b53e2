// Snib: 16 looping voices on a stereo recording at 48 kHz in 256-frame blocks with the
// defaults (the compressor at 0.35 runs), the same with the filter and wobble, with each
// further effect, and idle; then the analysis on 3 minutes (and the 2-minute cut cap) of
// a sung-like mono melody: the pitch track on one thread and on four workers, onsets,
// and a cut by notes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "bench/stereo_block_bench.hpp"
#include "engine/analysis/onsets.hpp"
#include "engine/analysis/pitch_track.hpp"
#include "engine/devices/snib/slice/slice_recording.hpp"
#include "engine/devices/snib/snib_engine.hpp"

namespace brovane::snib::bench_snib {
namespace {

// Later writes win: the table's defaults first, then the keymap and play values shared by all
// runs, then the caller's edits, which can override either.
ParamMap snib_bench_params(std::initializer_list<std::pair<std::string_view, double>> edits) {
  ParamMap m;
  for (const ParamSpec& row : snib_params()) m.insert_or_assign(std::string(row.id), row.default_value);
  m["keymap"] = 1;
  m["play"] = 2;
  for (const auto& [id, v] : edits) m.insert_or_assign(std::string(id), v);
  return m;
}

// Sets up an engine, starts the notes in one untimed block, then times further blocks while they
// are held. With notes at 0 the same path measures the idle engine.
void run_playback(benchmark::State& state, const ParamMap& params, int notes) {
  auto made = snib_engine_new();
  if (!made) {
    state.SkipWithError("no engine");
    return;
  }
  SnibEngine& e = *made.value();
  snib_prepare(e, 48000.0f, 256);
  snib_set_params(e, params);
  const std::size_t frames = 480000;
  std::vector<std::vector<float>> ch(2, std::vector<float>(frames));
  for (std::size_t i = 0; i < frames; ++i) {
    const double ph = 2.0 * std::numbers::pi * 220.0 * static_cast<double>(i) / 48000.0;
    // The second partial is not a whole multiple of 220 Hz and differs between channels, so left
    // and right are not the same signal. The sum stays within 0.25.
    ch[0][i] = static_cast<float>(0.2 * std::cos(ph) + 0.05 * std::cos(3.1 * ph));
    ch[1][i] = static_cast<float>(0.2 * std::sin(ph) + 0.05 * std::sin(2.3 * ph));
  }
  // The recording and slices are written straight into the engine, so slicing has no part in the
  // playback figures.
  e.recording = std::make_shared<const CachedPcm>(CachedPcm{"bench", pcm_from_channels(ch, 48000.0f)});
  e.slice_count = 16;
  // Slices start every 30000 frames and last 24000, half a second. The last runs from 450000 to
  // 474000, inside the 480000 frames recorded.
  for (std::size_t s = 0; s < 16; ++s) e.slices[s] = PlaySlice{std::nullopt, 30000.0 * s, 30000.0 * s + 24000.0, 1.0f, 0.1f * s, false};
  std::vector<MidiEvent> start;
  // Sixteen notes use keys 36 to 51, one for each slice. No note-off is ever sent.
  for (int k = 0; k < notes; ++k) start.push_back({0, 0x90, static_cast<std::uint8_t>(36 + k), 100, 3});
  std::vector<float> l(bench::kBlock), r(bench::kBlock);
  ProcessContext first;
  first.events = start;
  first.playing = true;
  // Only this block carries the note-ons. The timed context has no events, so the loop measures
  // held voices and not their start.
  snib_process(e, l.data(), r.data(), bench::kBlock, first);
  ProcessContext ctx;
  ctx.playing = true;
  for (auto _ : state) {
    // The position moves on by a block each time, so the engine sees a transport that runs without
    // jumps.
    ctx.position += bench::kBlock;
    snib_process(e, l.data(), r.data(), bench::kBlock, ctx);
    benchmark::DoNotOptimize(l.data());
    benchmark::ClobberMemory();
  }
  const auto counted = static_cast<double>(state.iterations()) * bench::kBlock;
  state.counters["time_per_frame"] = benchmark::Counter(counted, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// This is the baseline: the variants below change a few parameters and keep the 16 notes, so the
// difference from this figure is the cost of what they switch.
void BM_SnibSixteenVoices(benchmark::State& s) { run_playback(s, snib_bench_params({}), 16); }
void BM_SnibSixteenVoicesNoComp(benchmark::State& s) { run_playback(s, snib_bench_params({{"comp", 0}}), 16); }
void BM_SnibFilterWobble(benchmark::State& s) {
  run_playback(s, snib_bench_params({{"filter", 1}, {"wobble", 0.5}, {"resonance", 0.6}}), 16);
}
void BM_SnibDrive(benchmark::State& s) { run_playback(s, snib_bench_params({{"drive", 0.5}}), 16); }
void BM_SnibCrush(benchmark::State& s) { run_playback(s, snib_bench_params({{"crush", 0.5}}), 16); }
void BM_SnibSquash(benchmark::State& s) { run_playback(s, snib_bench_params({{"squash", 0.5}}), 16); }
void BM_SnibDelay(benchmark::State& s) { run_playback(s, snib_bench_params({{"delay", 0.5}}), 16); }
void BM_SnibReverb(benchmark::State& s) { run_playback(s, snib_bench_params({{"reverb", 0.5}}), 16); }
void BM_SnibIdle(benchmark::State& s) { run_playback(s, snib_bench_params({}), 0); }
BENCHMARK(BM_SnibSixteenVoices);
BENCHMARK(BM_SnibSixteenVoicesNoComp);
BENCHMARK(BM_SnibFilterWobble);
BENCHMARK(BM_SnibDrive);
BENCHMARK(BM_SnibCrush);
BENCHMARK(BM_SnibSquash);
BENCHMARK(BM_SnibDelay);
BENCHMARK(BM_SnibReverb);
BENCHMARK(BM_SnibIdle);

// A melody of half-second sung-like notes (five harmonics, vibrato) with short breaths.
const std::vector<float>& snib_melody(std::size_t seconds) {
  // One vector serves every length. Asking for another length refills it, which also changes what
  // earlier references see, so a caller must finish with one melody before requesting the next.
  static std::vector<float> cache;
  const std::size_t n = seconds * 48000;
  if (cache.size() != n) {
    cache.assign(n, 0.0f);
    constexpr double kNotes[8] = {196.0, 220.0, 247.0, 262.0, 294.0, 262.0, 247.0, 220.0};
    double phase = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t note = i / 24000;
      const std::size_t in = i % 24000;
      // Each 24000-frame note sounds for about 0.45 s. The remaining 0.05 s keeps the zeros from
      // assign, and the phase stands still until the next note.
      if (in > 21600) continue;
      const double t = static_cast<double>(i) / 48000.0;
      // The vibrato swings 0.15 semitone either way, 5.5 times a second. At 196 Hz the upper limit
      // is about 197.7 Hz.
      const double f = kNotes[note % 8] * std::exp2(0.15 / 12.0 * std::sin(2.0 * std::numbers::pi * 5.5 * t));
      // Summing the phase step by step keeps the wave continuous while f changes; computing f
      // times t would make the phase jump.
      phase += 2.0 * std::numbers::pi * f / 48000.0;
      double s = 0.0;
      // Amplitudes fall as 1/h^2 and add up to at most 1.464, so after the 0.4 gain the signal
      // stays below 0.59.
      for (int h = 1; h <= 5; ++h) s += std::sin(h * phase) / (h * h);
      cache[i] = static_cast<float>(0.4 * s);
    }
  }
  return cache;
}

// The melody is made before the loop, so only the detection is timed. The arguments are seconds of
// audio and then the worker count.
void BM_SnibPitchTrack(benchmark::State& state) {
  const auto& x = snib_melody(static_cast<std::size_t>(state.range(0)));
  const auto workers = static_cast<unsigned>(state.range(1));
  for (auto _ : state) benchmark::DoNotOptimize(analysis::detect_pitch_track(x, 48000.0f, workers));
}
// A single iteration is fixed because each pass covers minutes of audio. The two 180-second rows
// differ only in workers, which shows the gain from threads.
BENCHMARK(BM_SnibPitchTrack)->Args({180, 1})->Args({180, 4})->Args({120, 1})->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SnibOnsets(benchmark::State& state) {
  const auto& x = snib_melody(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(analysis::detect_onsets(x, 48000.0f, 1.0f));
}
BENCHMARK(BM_SnibOnsets)->Arg(180)->Arg(120)->Unit(benchmark::kMillisecond)->Iterations(1);

// Uses the same melody as the pitch and onset runs, so the three times can be compared at equal
// length.
void BM_SnibSliceByNotes(benchmark::State& state) {
  const auto& x = snib_melody(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(slice_recording(x, 48000.0f, SliceHow{SliceHow::Kind::notes}, 48));
}
BENCHMARK(BM_SnibSliceByNotes)->Arg(180)->Arg(120)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace brovane::snib::bench_snib
