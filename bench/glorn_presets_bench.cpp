// Glorn's factory bank and patch: reading the shipped 138-preset text, a lookup by name
// that reaches the word stage, and a patch loading a preset with its description. One
// thread.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "engine/devices/glorn/glorn_description.hpp"
#include "engine/devices/glorn/glorn_json_patch.hpp"
#include "engine/devices/glorn/glorn_presets.hpp"

namespace glorn_presets_bench {

void BM_GlornParsePresetText(benchmark::State& state) {
  const std::string_view text = brovane::glorn::embedded_glorn_presets_text();
  for (auto _ : state) {
    auto parsed = brovane::parse_glorn_presets(text);
    if (!parsed) state.SkipWithError(parsed.message().c_str());
    benchmark::DoNotOptimize(parsed);
  }
}
BENCHMARK(BM_GlornParsePresetText)->Unit(benchmark::kMillisecond);

void BM_GlornFindPresetWordStage(benchmark::State& state) {
  const auto bank = brovane::glorn_factory_presets();
  for (auto _ : state) {
    auto found = brovane::find_glorn_preset(bank, "eerie noise");
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_GlornFindPresetWordStage)->Unit(benchmark::kMicrosecond);

void BM_GlornPatchPresetWithDescription(benchmark::State& state) {
  const auto bank = brovane::glorn_factory_presets();
  const nlohmann::ordered_json args = {{"track", "t"}, {"preset", "Rubber Funk"}};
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
