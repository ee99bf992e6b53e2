// Glorn's preset text and patch: reading a 138-preset text, a lookup by name that reaches
// the word stage, and a patch loading a preset with its description. The text is made
// here by a fixed rule at the size of a full bank. One thread.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/devices/glorn/glorn_description.hpp"
#include "engine/devices/glorn/glorn_json_patch.hpp"
#include "engine/devices/glorn/glorn_presets.hpp"

namespace glorn_presets_bench {

constexpr const char* kWords[] = {"warm", "dark", "glass", "wide", "soft", "hard", "deep", "bright", "vintage", "noisy"};

// 138 presets of about 300 bytes; every seventeenth starts from the one before, every
// tenth carries a step pattern.
std::string glorn_bench_text() {
  std::string t = "# bench bank\r\n";
  for (int i = 0; i < 138; ++i) {
    const std::string n = std::to_string(i);
    const char* w = kWords[i % 10];
    t += "= " + std::string(w) + " Tone " + n + " | " + std::string(brovane::GLORN_PRESET_CATEGORIES[i % 11]) +
         " | A " + w + " mono sound, number " + n + " | " + w + ", " + kWords[(i + 3) % 10] + ", mono, bench | -" +
         std::to_string(i % 9) + ".5\r\n";
    if (i % 17 == 16) t += "@ " + std::string(kWords[(i - 1) % 10]) + " Tone " + std::to_string(i - 1) + "\r\n";
    t += "osc1_wave=saw osc2_wave=square osc2_semi=" + std::to_string(i % 12 - 6) + " cutoff=" +
         std::to_string(300 + i * 20) + " resonance=0.4 slope=24 drive=0.3\r\n";
    t += "fenv=2,300,0.2,200 aenv=1,500,0.8,150 mod=lfo1>cutoff:0.2 wmod=lfo2>pitch:0.02\r\n";
    if (i % 10 == 5) t += "seq: 0 12! r 7/ 0 3~ 5 10\r\nseq_on=1\r\n";
  }
  return t;
}

const std::vector<brovane::GlornPreset>& glorn_bench_bank() {
  static const std::vector<brovane::GlornPreset> bank = brovane::parse_glorn_presets(glorn_bench_text()).value();
  return bank;
}

void BM_GlornParsePresetText(benchmark::State& state) {
  const std::string text = glorn_bench_text();
  for (auto _ : state) {
    auto parsed = brovane::parse_glorn_presets(text);
    if (!parsed) state.SkipWithError(parsed.message().c_str());
    benchmark::DoNotOptimize(parsed);
  }
}
BENCHMARK(BM_GlornParsePresetText)->Unit(benchmark::kMillisecond);

void BM_GlornFindPresetWordStage(benchmark::State& state) {
  const auto& bank = glorn_bench_bank();
  for (auto _ : state) {
    auto found = brovane::find_glorn_preset(bank, "vintage growl");
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_GlornFindPresetWordStage)->Unit(benchmark::kMicrosecond);

void BM_GlornPatchPresetWithDescription(benchmark::State& state) {
  const auto& bank = glorn_bench_bank();
  const nlohmann::ordered_json args = {{"track", "t"}, {"preset", "Dark Tone 101"}};
  for (auto _ : state) {
    brovane::ParamMap params;
    auto read = brovane::read_glorn_patch_json(params, args, bank);
    if (!read) state.SkipWithError(read.message().c_str());
    auto reply = brovane::describe_glorn_patch(params, read.value()->name);
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_GlornPatchPresetWithDescription)->Unit(benchmark::kMicrosecond);

}  // namespace glorn_presets_bench
