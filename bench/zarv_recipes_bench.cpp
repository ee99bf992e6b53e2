// Zarv's recipe wavetables: one frame of a row, by kind (time per frame, positions
// stepping through the row's frames), eight frames of the fm row with feedback at a time,
// and every frame of the 108-row table eight at a time, as the builder renders it (time
// per table). One thread, on its own renderer workspace.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <complex>
#include <string>
#include <vector>

#include "engine/devices/zarv/wavetable/recipe_render.hpp"
#include "engine/devices/zarv/wavetable/wavetable_recipes.hpp"

namespace {

using namespace brovane::zarv;

float frame_position(const WavetableRecipe& row, std::uint64_t j) {
  return row.frames > 1 ? static_cast<float>(j % row.frames) / static_cast<float>(row.frames - 1) : 0.0f;
}

void run_row(benchmark::State& state, std::size_t r) {
  const WavetableRecipe& row = WAVETABLE_RECIPES[r];
  std::vector<std::complex<float>> bins(kRecipeBins);
  std::uint64_t j = 0;
  for (auto _ : state) {
    std::fill(bins.begin(), bins.end(), std::complex<float>());
    render_recipe(row.kind, row.numbers, frame_position(row, j++), bins);
    benchmark::DoNotOptimize(bins.data());
    benchmark::ClobberMemory();
  }
  state.counters["time_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Eight frames of a row per call, as the table builder renders them (time per frame).
void run_row_eights(benchmark::State& state, std::size_t r) {
  const WavetableRecipe& row = WAVETABLE_RECIPES[r];
  std::vector<std::vector<std::complex<float>>> bins(8, std::vector<std::complex<float>>(kRecipeBins));
  std::vector<RecipeBins> spans(bins.begin(), bins.end());
  std::vector<float> positions(8);
  std::uint64_t j = 0;
  for (auto _ : state) {
    for (std::size_t f = 0; f < 8; ++f) {
      std::fill(bins[f].begin(), bins[f].end(), std::complex<float>());
      positions[f] = frame_position(row, 1 + j++ % (row.frames - 1));
    }
    render_recipe_frames(row.kind, row.numbers, positions, spans);
    benchmark::DoNotOptimize(bins.data());
    benchmark::ClobberMemory();
  }
  state.counters["time_per_frame"] = benchmark::Counter(8.0 * static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RecipeWholeTable(benchmark::State& state) {
  std::vector<std::vector<std::complex<float>>> bins(8, std::vector<std::complex<float>>(kRecipeBins));
  std::vector<RecipeBins> spans(bins.begin(), bins.end());
  float positions[8];
  for (auto _ : state) {
    for (const WavetableRecipe& row : WAVETABLE_RECIPES) {
      for (std::uint64_t first = 0; first < row.frames; first += 8) {
        const std::size_t m = std::min<std::uint64_t>(8, row.frames - first);
        for (std::size_t f = 0; f < m; ++f) {
          std::fill(bins[f].begin(), bins[f].end(), std::complex<float>());
          positions[f] = frame_position(row, first + f);
        }
        render_recipe_frames(row.kind, row.numbers, {positions, m}, {spans.data(), m});
        benchmark::DoNotOptimize(bins.data());
      }
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RecipeWholeTable)->Unit(benchmark::kMillisecond);

// One row per kind (and per morph mode), named after the kind.
const struct {
  const char* label;
  std::size_t row;
} kRows[] = {
    {"additive", 34},   {"morph_blend", 1}, {"morph_shift", 26}, {"morph_smear", 35}, {"morph_stretch", 27},
    {"comb", 38},       {"walk", 44},       {"band", 102},       {"vocal", 52},       {"metal", 90},
    {"organ", 96},      {"growl", 84},      {"fm", 64},          {"fm_three", 63},    {"fm_feedback", 71},
    {"pd", 20},         {"sync", 12},       {"fold", 15},        {"crush", 23},       {"chip", 107},
};

const bool kRegistered = [] {
  for (const auto& r : kRows) {
    benchmark::RegisterBenchmark((std::string("BM_RecipeFrame/") + r.label).c_str(),
                                 [row = r.row](benchmark::State& s) { run_row(s, row); })
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RegisterBenchmark("BM_RecipeFrames8/fm_feedback", [](benchmark::State& s) { run_row_eights(s, 71); })
      ->Unit(benchmark::kMicrosecond);
  return true;
}();

}  // namespace
