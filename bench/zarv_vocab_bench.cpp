// Zarv's vocabulary: a unit position, a name lookup, a wavetable choice parse, applying 40
// named values and describing a busy patch. One thread.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/devices/zarv/library/param_text.hpp"
#include "engine/devices/zarv/library/patch_description.hpp"
#include "engine/devices/zarv/wavetable/wavetable_names.hpp"
#include "engine/devices/zarv/zarv_params.hpp"

namespace zarv_vocab_bench {

namespace z = brovane::zarv;

// The result goes through DoNotOptimize because nothing else reads it, and without that the
// compiler could drop the call being timed.
void BM_ZarvParamToUnit(benchmark::State& state) {
  const std::size_t cutoff = *z::param_index("filter1_cutoff");
  float v = 100.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(z::param_to_unit(cutoff, v));
    // The argument climbs from 100 to 19000 in steps of 1 and then starts again, so the conversion
    // never sees a constant input.
    v = v < 19000.0f ? v + 1.0f : 100.0f;
  }
}
BENCHMARK(BM_ZarvParamToUnit);

void BM_ZarvParamIndex(benchmark::State& state) {
  const auto rows = z::param_rows();
  std::size_t r = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(z::param_index(rows[r].id));
    // Steps of 97 spread the lookups over the table instead of walking neighbours. As 97 is prime,
    // every row gets its turn unless the row count is a multiple of 97.
    r = (r + 97) % rows.size();
  }
}
BENCHMARK(BM_ZarvParamIndex);

void BM_ZarvParseWavetableChoice(benchmark::State& state) {
  const std::size_t table = *z::param_index("osc1_table");
  const std::string name(z::wavetable_names()[120]);
  for (auto _ : state) benchmark::DoNotOptimize(z::parse_choice(table, name));
}
BENCHMARK(BM_ZarvParseWavetableChoice);

brovane::ParamMap forty_values() {
  brovane::ParamMap values;
  const auto rows = z::param_rows();
  // Counts distinct ids, not steps: with no id repeated the fortieth value comes from row 39 * 12
  // = 468, so the table must have at least 469 rows. Each value lies 37% up its range, for example
  // 3.7 for a range of 0 to 10.
  for (std::size_t r = 0; values.size() < 40; r += 12) {
    values[std::string(rows[r].id)] = rows[r].min + 0.37 * (rows[r].max - rows[r].min);
  }
  return values;
}

void BM_ZarvApplyFortyValues(benchmark::State& state) {
  const brovane::ParamMap values = forty_values();
  for (auto _ : state) {
    // A new patch for each pass makes every apply start from an empty map; building and freeing
    // that map is part of the measured time.
    brovane::ParamMap patch;
    benchmark::DoNotOptimize(z::apply_named_values(patch, values));
  }
}
BENCHMARK(BM_ZarvApplyFortyValues);

brovane::ParamMap busy_patch() {
  brovane::ParamMap p;
  for (int n = 1; n <= 3; ++n) {
    const std::string o = "osc" + std::to_string(n);
    p[o + "_on"] = 1;
    p[o + "_unison"] = 7;
    p[o + "_detune"] = 0.3;
    p[o + "_warp"] = 6;
    p[o + "_warp_amt"] = 0.4;
  }
  p["filter1_on"] = 1;
  p["filter2_on"] = 1;
  p["filter2_type"] = 8;
  for (int s = 1; s <= 32; ++s) {
    const std::string m = "mod" + std::to_string(s);
    // The multipliers scatter the slots: sources stay within 1 to 22 and destinations within 1 to
    // 142, so slot 1 gets source 6 and destination 14. Amounts run from -0.75 up to 0.8.
    p[m + "_src"] = 1 + (s * 5) % 22;
    p[m + "_dst"] = 1 + (s * 13) % 142;
    p[m + "_amt"] = 0.05 * s - 0.8;
    p[m + "_via"] = s % 4 == 0 ? 15 + s % 4 : 0;
  }
  // Must follow the loop above, since it replaces the sources of slots 1 to 4 with 15 to 18.
  for (int s = 1; s <= 4; ++s) p["mod" + std::to_string(s) + "_src"] = 14 + s;
  for (const char* unit : {"dist", "chorus", "eq", "delay", "reverb", "pump"}) p["fx_" + std::string(unit) + "_on"] = 1;
  return p;
}

void BM_ZarvDescribeBusyPatch(benchmark::State& state) {
  const brovane::ParamMap patch = busy_patch();
  for (auto _ : state) benchmark::DoNotOptimize(z::describe_patch(patch, "Busy"));
}
BENCHMARK(BM_ZarvDescribeBusyPatch);

}  // namespace zarv_vocab_bench
