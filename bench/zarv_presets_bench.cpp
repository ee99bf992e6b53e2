// Zarv's factory presets and patch command: reading a 317-preset text, a lookup by name that
// reaches the word stage, and "synth_patch" loading a factory preset with its reply. The
// text is made here by a fixed rule at the size of the shipped bank. One thread.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "engine/commands/zarv_command.hpp"
#include "engine/devices/zarv/library/factory_presets.hpp"

namespace zarv_presets_bench {

namespace z = brovane::zarv;

// Indexed modulo 10 here and modulo 5 for the types below, so changing either length means
// changing the matching modulus in bench_text.
constexpr const char* kWords[] = {"warm", "dark", "glass", "wide", "soft", "hard", "deep", "bright", "vintage", "noisy"};
constexpr const char* kTypes[] = {"lp12", "lp24", "hp12", "bp", "ladder"};

// 317 presets of about 600 bytes each; every seventh starts from the preset before it.
std::string bench_text() {
  // Output depends on i alone, so each run parses the same bytes. The presets run from "warm Sound
  // 0" to "soft Sound 316".
  std::string t = "# bench bank\r\n";
  for (int i = 0; i < 317; ++i) {
    const std::string n = std::to_string(i);
    const char* w = kWords[i % 10];
    // Header fields are split by " | ": name, category, description, tags and a level from -0.5 to
    // -8.5. The second tag sits three words further on, so it never equals the first.
    t += "= " + std::string(w) + " Sound " + n + " | " + std::string(z::PRESET_CATEGORIES[i % 23]) + " | A " + w +
         " patch with a moving filter and a little drive, number " + n + " | " + w + "," + kWords[(i + 3) % 10] +
         ",bench | -" + std::to_string(i % 9) + ".5\r\n";
    // The parent's name is rebuilt by the same rule as its header and must match it: i = 6 gives
    // "hard Sound 5". A parent has i % 7 == 5 and so no "@" line of its own, which keeps chains
    // one step deep.
    if (i % 7 == 6) t += "@ " + std::string(kWords[(i - 1) % 10]) + " Sound " + std::to_string(i - 1) + "\r\n";
    t += "osc1: table=Basic_Shapes pos=0." + std::to_string(i % 10) + " level=0.8 semi=" + std::to_string(i % 12 - 6) + "\r\n";
    t += "osc2: table=Saw level=0.5 fine=" + std::to_string(i % 20) + " unison=3 detune=0.2\r\n";
    // Cutoff climbs from 200 at i = 0 to 4308 at i = 316.
    t += "filter1: type=" + std::string(kTypes[i % 5]) + " cutoff=" + std::to_string(200 + i * 13) + " res=0.3 drive=0.2\r\n";
    t += "env1: a=5 d=" + std::to_string(100 + i) + " s=0.7 r=300 ac=0.2\r\n";
    t += "env2: a=1 d=250 s=0.2 r=200\r\n";
    t += "lfo1: rate=" + std::to_string(1 + i % 5) + " steps=0.1,0.5,-0.2,0.8,0.3,-0.6,0.4,0.0\r\n";
    t += "set: mode=poly voices=8 glide_ms=" + std::to_string(i % 60) + " bend_range=2\r\n";
    t += "reverb: mix=0.25 size=0.6\r\ndelay: mix=0.2 feedback=0.35\r\n";
    t += "mod: env2>filter1_cutoff=0.4 lfo1>osc1_pos=0.3 macro1>filter1_cutoff=0.25 velocity>env1_decay_ms=0.1 "
         "macro2>osc2_level=0.2*modwheel\r\n";
  }
  return t;
}

// Parsed once, on the first call, and then shared by the lookup and patch benchmarks, which both
// call this before their timed loops.
const z::FactoryBank& bench_bank() {
  static const z::FactoryBank bank = [] {
    z::FactoryBank b;
    b.presets = z::parse_factory_presets(bench_text()).value();
    return b;
  }();
  return bank;
}

void BM_ZarvParseFactoryPresets(benchmark::State& state) {
  const std::string text = bench_text();
  for (auto _ : state) {
    auto parsed = z::parse_factory_presets(text);
    if (!parsed) state.SkipWithError(parsed.message().c_str());
    benchmark::DoNotOptimize(parsed);
  }
  // A plain count, not a rate: the size of the text that one iteration parses.
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ZarvParseFactoryPresets)->Unit(benchmark::kMillisecond);

void BM_ZarvFindPresetWordStage(benchmark::State& state) {
  const z::FactoryBank& bank = bench_bank();
  for (auto _ : state) {
    // No generated name equals this query: "warm" starts every tenth name, while "moving" occurs
    // only in the descriptions.
    auto found = z::find_preset_by_name(bank.presets, "warm moving pad");
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_ZarvFindPresetWordStage)->Unit(benchmark::kMicrosecond);

void BM_ZarvSynthPatchFactoryPreset(benchmark::State& state) {
  const z::FactoryBank& bank = bench_bank();
  const std::filesystem::path settings = std::filesystem::temp_directory_path() / "brovane-zarv-presets-bench";
  ::setenv("BROVANE_SETTINGS_DIR", settings.c_str(), 1);
  // i = 201 generates "dark Sound 201", so the request differs from the stored name in case. 201 %
  // 7 is 5, so this preset has no parent.
  const nlohmann::ordered_json args = {{"track", "t"}, {"preset", "Dark Sound 201"}};
  for (auto _ : state) {
    // A new snapshot per iteration keeps one load's result from feeding the next; building it is
    // part of the measured time.
    brovane::PanelSnapshot snapshot;
    snapshot.plugin_id = "zarv";
    auto reply = brovane::synth_patch_command(bank, args, snapshot);
    if (!reply) state.SkipWithError(reply.message().c_str());
    benchmark::DoNotOptimize(reply);
  }
  ::unsetenv("BROVANE_SETTINGS_DIR");
}
BENCHMARK(BM_ZarvSynthPatchFactoryPreset)->Unit(benchmark::kMicrosecond);

}  // namespace zarv_presets_bench
