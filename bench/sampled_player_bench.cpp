// Kesh's player: 16 and 64 held voices of stereo looped samples (one layer, one output,
// notes between zone roots so reads fall between frames), idle, and a fretted note-on,
// at 48 kHz in 256-frame blocks.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "bench/stereo_block_bench.hpp"
#include "engine/devices/sampled/player/player.hpp"

namespace brovane::sampled::player_bench {
namespace {

std::shared_ptr<const PcmBuffer> bench_cosines(double freq, std::size_t frames) {
  std::vector<std::vector<float>> ch(2, std::vector<float>(frames));
  for (std::size_t i = 0; i < frames; ++i) {
    const double ph = 2.0 * std::numbers::pi * freq * static_cast<double>(i) / 48000.0;
    ch[0][i] = static_cast<float>(0.3 * std::cos(ph));
    ch[1][i] = static_cast<float>(0.3 * std::sin(ph));
  }
  return std::make_shared<const PcmBuffer>(pcm_from_channels(ch, 48000.0f));
}

// Zones every three semitones from 30, each one looped stereo sample of two seconds; with
// strings, six of them (E A D G B E, 24 frets) with one zone per string.
std::shared_ptr<const LoadedInstrument> bench_instrument(bool strings) {
  LoadedInstrument inst;
  LoadedArticulation art;
  art.id = "a";
  const std::array<std::uint8_t, 6> open = {40, 45, 50, 55, 59, 64};
  const int zones = strings ? 6 : 24;
  for (int z = 0; z < zones; ++z) {
    LoadedZone zone;
    zone.root = static_cast<std::uint8_t>(strings ? open[static_cast<std::size_t>(z)] : 30 + 3 * z);
    zone.lo = zone.root;
    zone.hi = static_cast<std::uint8_t>(strings ? zone.root + 24 : zone.root + 2);
    if (strings) zone.string = static_cast<std::uint8_t>(z);
    LoadedLayer layer;
    layer.vel_lo = 1;
    layer.vel_hi = 127;
    layer.rr_slot = static_cast<std::uint16_t>(z);
    LoadedSample s;
    s.audio[0] = bench_cosines(440.0 * std::exp2((zone.root - 69) / 12.0), 96000);
    s.end_frame = 96000;
    s.looped = true;
    s.loop_start = 4000;
    s.loop_end = 92000;
    layer.samples.push_back(std::move(s));
    zone.layers.push_back(std::move(layer));
    art.zones.push_back(std::move(zone));
  }
  inst.articulations.push_back(std::move(art));
  inst.main_articulations = {0};
  inst.legato_links = inst.release_links = inst.noise_links = {{}};
  inst.keyswitch_map.fill(-1);
  if (strings) {
    inst.string_count = 6;
    std::copy(open.begin(), open.end(), inst.string_notes.begin());
    inst.frets = 24;
  }
  return std::make_shared<const LoadedInstrument>(std::move(inst));
}

void run_voices(benchmark::State& state, int notes) {
  auto p = sampled_new();
  sampled_set_sample_rate(*p, 48000.0f);
  const auto inst = bench_instrument(false);
  p->slot->load_key = inst->load_key;
  p->slot->instrument.store(inst);
  std::vector<MidiEvent> start;
  for (int k = 0; k < notes; ++k) start.push_back({0, 0x90, static_cast<std::uint8_t>(31 + k), 100, 3});
  std::vector<float> l(bench::kBlock), r(bench::kBlock);
  ProcessContext first;
  first.events = start;
  sampled_process(*p, l, r, first);
  const ProcessContext ctx;
  for (auto _ : state) {
    sampled_process(*p, l, r, ctx);
    benchmark::DoNotOptimize(l.data());
    benchmark::ClobberMemory();
  }
  const auto frames = static_cast<double>(state.iterations()) * bench::kBlock;
  state.counters["time_per_frame"] =
      benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_KeshSixteenVoices(benchmark::State& state) { run_voices(state, 16); }
void BM_KeshSixtyFourVoices(benchmark::State& state) { run_voices(state, 64); }
void BM_KeshIdle(benchmark::State& state) { run_voices(state, 0); }
BENCHMARK(BM_KeshSixteenVoices);
BENCHMARK(BM_KeshSixtyFourVoices);
BENCHMARK(BM_KeshIdle);

// Note-ons of a six-string instrument a quarter second apart, across the neck, with the
// previous note still held and half the bank sounding.
void BM_KeshFrettedNoteOn(benchmark::State& state) {
  const auto inst = bench_instrument(true);
  VoiceBank bank;
  FrettedProfile profile;
  PlayerSettings settings;
  std::uint32_t random = kRandomSeed;
  std::uint64_t clock = 1;
  std::size_t k = 0;
  constexpr std::uint8_t kKeys[] = {40, 47, 52, 57, 55, 62, 64, 59, 45, 50, 67, 71};
  for (auto _ : state) {
    clock += 12000;
    ProfileContext ctx{*inst, bank, settings, random, 0, clock};
    const std::uint8_t key = kKeys[k++ % std::size(kKeys)];
    fretted_note_on(profile, ctx, 0, key, 100);
    benchmark::DoNotOptimize(bank.voices.data());
    if (k % 32 == 0) {
      state.PauseTiming();
      voice_bank_silence(bank);
      fretted_reset(profile);
      state.ResumeTiming();
    }
  }
  state.counters["time_per_note"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_KeshFrettedNoteOn);

}  // namespace
}  // namespace brovane::sampled::player_bench
