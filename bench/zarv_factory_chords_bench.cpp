// What each of Zarv's shipped factory presets costs to play (ns per stereo frame, against
// the 5 us budget): an 8-note chord on the preset's own note (36 when tagged "bass", else
// 60), or for drums eight hits of note 60, at 48 kHz in 256-frame blocks. One iteration is
// half a second: the chord held for 3/4 of it and released for the rest, so the releases
// of one chord overlap the next. One thread; one benchmark per preset, in bank order.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/devices/zarv/library/factory_presets.hpp"
#include "engine/devices/zarv/library/json_patch.hpp"
#include "engine/devices/zarv/library/preset_render.hpp"
#include "engine/devices/zarv/zarv_synth.hpp"

namespace brovane::zarv::zarv_factory_chords_bench {

constexpr std::uint32_t kBlock = 256;
constexpr std::size_t kBlocksPerIteration = 94;  // about 0.5 s
constexpr std::size_t kHeldBlocks = 70;
constexpr std::array<int, 8> kChord = {0, 3, 7, 10, 12, 15, 19, 24};  // a minor eleventh spread

std::unique_ptr<ZarvSynth> loaded(const FactoryPreset& preset) {
  ParamMap patch;
  if (!read_json_patch(factory_bank(), patch, nlohmann::ordered_json{{"preset", preset.name}}).ok()) return nullptr;
  auto s = std::make_unique<ZarvSynth>(new_zarv_synth());
  zarv_prepare(*s, kPresetRenderRate, kBlock);
  ZarvTableMessage tables;
  zarv_fill_table_message(tables, patch);
  zarv_take_tables(*s, tables);
  zarv_set_params(*s, patch);
  return s;
}

void BM_ZarvPresetChord(benchmark::State& state, const FactoryPreset* preset) {
  std::unique_ptr<ZarvSynth> s = loaded(*preset);
  if (s == nullptr) {
    state.SkipWithError("the preset does not load");
    return;
  }
  const bool drums = preset->category == "drums";
  const int root = preset_render_note(*preset);
  const auto note = [&](std::size_t k) { return static_cast<std::uint8_t>(drums ? root : root + kChord[k]); };
  std::vector<float> l(kBlock), r(kBlock);
  ProcessContext c;
  c.sample_rate = kPresetRenderRate;
  c.tempo_bpm = 120.0;
  for (auto _ : state) {
    for (std::size_t b = 0; b < kBlocksPerIteration; ++b) {
      // Drums: one hit every 8th of the held part; otherwise the whole chord at once.
      for (std::size_t k = 0; k < kChord.size(); ++k) {
        if (b == (drums ? k * (kHeldBlocks / kChord.size()) : 0)) {
          zarv_midi_event(*s, MidiEvent{0, 0x90, note(k), 100, 3});
        }
      }
      if (b == kHeldBlocks) {
        for (std::size_t k = 0; k < kChord.size(); ++k) zarv_midi_event(*s, MidiEvent{0, 0x80, note(k), 0, 3});
      }
      zarv_process(*s, l.data(), r.data(), kBlock, c);
      benchmark::DoNotOptimize(l.data());
    }
  }
  state.counters["ns_per_frame"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kBlock * kBlocksPerIteration,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

[[maybe_unused]] const bool kRegistered = [] {
  for (const FactoryPreset& p : factory_presets()) {
    benchmark::RegisterBenchmark(("BM_ZarvPresetChord/" + p.name).c_str(), BM_ZarvPresetChord, &p)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.2);
  }
  return true;
}();

}  // namespace brovane::zarv::zarv_factory_chords_bench
