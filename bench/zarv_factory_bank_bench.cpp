// Every shipped Zarv factory preset as an 8-note chord held from its note-on (drums: eight
// hits of note 60 an eighth apart at 120 BPM), 2 s at 48 kHz in 256-frame blocks, in ns per
// stereo frame (the counter ns_per_frame; the budget is 5000). One benchmark per preset,
// named after it; the patch and its tables are set up outside the timing.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/devices/zarv/library/factory_presets.hpp"
#include "engine/devices/zarv/library/json_patch.hpp"
#include "engine/devices/zarv/library/preset_render.hpp"
#include "engine/devices/zarv/zarv_synth.hpp"

namespace brovane::zarv::zarv_factory_bank_bench {

constexpr std::uint32_t kBlock = 256;
constexpr std::size_t kFrames = 2 * 48000;
constexpr std::size_t kHitSpacing = 12000;  // an eighth note at 120 BPM
constexpr std::array<int, 8> kChord = {0, 4, 7, 11, 12, 16, 19, 24};

std::unique_ptr<ZarvSynth> loaded(const ParamMap& patch) {
  auto s = std::make_unique<ZarvSynth>(new_zarv_synth());
  zarv_prepare(*s, kPresetRenderRate, kBlock);
  ZarvTableMessage tables;
  zarv_fill_table_message(tables, patch);
  zarv_take_tables(*s, tables);
  zarv_set_params(*s, patch);
  return s;
}

void BM_ZarvFactoryChord(benchmark::State& state, const FactoryPreset* preset) {
  ParamMap patch;
  if (!read_json_patch(factory_bank(), patch, nlohmann::ordered_json{{"preset", preset->name}})) {
    state.SkipWithError("the preset does not load");
    return;
  }
  const bool drum = preset->category == "drums";
  const int root = preset_render_note(*preset);
  std::vector<float> l(kBlock), r(kBlock);
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<ZarvSynth> s = loaded(patch);
    state.ResumeTiming();
    for (std::size_t at = 0; at < kFrames; at += kBlock) {
      std::array<MidiEvent, 8> events{};
      std::size_t count = 0;
      for (std::size_t k = 0; k < kChord.size(); ++k) {
        const std::size_t when = drum ? k * kHitSpacing : 0;
        if (when < at || when >= at + kBlock) continue;
        const auto note = static_cast<std::uint8_t>(drum ? root : root + kChord[k]);
        events[count++] = MidiEvent{static_cast<std::uint32_t>(when - at), 0x90, note, 100, 3};
      }
      ProcessContext c;
      c.sample_rate = kPresetRenderRate;
      c.tempo_bpm = 120.0;
      c.events = std::span<const MidiEvent>(events.data(), count);
      zarv_process(*s, l.data(), r.data(), kBlock, c);
      benchmark::DoNotOptimize(l.data());
    }
    state.PauseTiming();
    s.reset();
    state.ResumeTiming();
  }
  state.counters["ns_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrames,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const bool kRegistered = [] {
  for (const FactoryPreset& p : factory_presets()) {
    benchmark::RegisterBenchmark(("BM_ZarvFactoryChord/" + p.name).c_str(), BM_ZarvFactoryChord, &p)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
  }
  return true;
}();

}  // namespace brovane::zarv::zarv_factory_bank_bench
