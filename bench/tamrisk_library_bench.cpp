// Tamrisk's library: building the chord map (the plan's and the panel's cost), its 24
// rows with voicings and names, the next-chord suggestions and parsing both embedded
// texts.
#include <benchmark/benchmark.h>

#include "engine/devices/tamrisk/library/chord_map_rows.hpp"
#include "engine/devices/tamrisk/library/embedded_texts.hpp"
#include "engine/devices/tamrisk/library/progressions.hpp"
#include "engine/devices/tamrisk/library/suggestions.hpp"

namespace tamrisk_library_bench {

namespace tk = brovane::tamrisk;

const brovane::ParamMap kParams = {{"key", 2}, {"scale", 1}, {"complexity", 3}};
const tk::TamriskState kState = {std::string("neo-soul"), std::string("D"), {std::nullopt, "Em9"}};

void BM_TamriskBuildChordMap(benchmark::State& state) {
  (void)tk::chord_sets();
  for (auto _ : state) {
    tk::ChordMap map = tk::build_chord_map(kParams, kState);
    benchmark::DoNotOptimize(map);
  }
}
BENCHMARK(BM_TamriskBuildChordMap)->Unit(benchmark::kMicrosecond);

void BM_TamriskChordMapRows(benchmark::State& state) {
  const tk::ChordMap map = tk::build_chord_map(kParams, kState);
  for (auto _ : state) {
    tk::Voicing previous;
    auto rows = tk::chord_map_rows(map, previous, 48, false);
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_TamriskChordMapRows)->Unit(benchmark::kMicrosecond);

// After Deep House's main 1 in its own key, with the odds of the embedded house progressions.
void BM_TamriskExplainMovement(benchmark::State& state) {
  const tk::ChordSet& set = *tk::find_chord_set("deep-house");
  (void)tk::progressions();
  const tk::ResolvedSet resolved = tk::resolve_chord_set(set);
  for (auto _ : state) {
    auto list = tk::explain_movement(set, set.key, resolved.main.front(), 3);
    benchmark::DoNotOptimize(list);
  }
}
BENCHMARK(BM_TamriskExplainMovement)->Unit(benchmark::kMicrosecond);

void BM_TamriskParseLibraries(benchmark::State& state) {
  for (auto _ : state) {
    auto sets = tk::parse_chord_sets(tk::embedded_sets_text());
    auto progressions = tk::parse_progressions(tk::embedded_progressions_text());
    benchmark::DoNotOptimize(sets);
    benchmark::DoNotOptimize(progressions);
  }
}
BENCHMARK(BM_TamriskParseLibraries)->Unit(benchmark::kMillisecond);

}  // namespace tamrisk_library_bench
