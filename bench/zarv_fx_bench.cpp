// Zarv's effect units at 48 kHz in 16-frame calls on noise (ns per stereo frame in
// "time_per_frame"), each at its rack defaults but for the settings named; and the rack
// with every unit off.
#include <benchmark/benchmark.h>

#include <initializer_list>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/stereo_block_bench.hpp"
#include "bench/zarv_fx_unit_bench.hpp"
#include "engine/devices/zarv/fx/fx_rack.hpp"

namespace brovane::zarv::zarv_fx_bench {

using fx_unit_bench::bench_unit;
using fx_unit_bench::kCall;
using fx_unit_bench::kRate;
using fx_unit_bench::rows_with;

void BM_ZarvFxDrive(benchmark::State& s) { bench_unit(s, 0, {{"fx_dist_type", 1.0f}, {"fx_dist_drive_db", 12.0f}}); }
void BM_ZarvFxFilter(benchmark::State& s) { bench_unit(s, 1, {}); }
void BM_ZarvFxEq(benchmark::State& s) {
  bench_unit(s, 5, {{"fx_eq_low_db", 3.0f}, {"fx_eq_mid_db", -4.0f}, {"fx_eq_high_db", 2.0f}});
}
void BM_ZarvFxWah(benchmark::State& s) { bench_unit(s, 15, {}); }
void BM_ZarvFxChorus(benchmark::State& s) { bench_unit(s, 2, {}); }
void BM_ZarvFxFlanger(benchmark::State& s) { bench_unit(s, 4, {}); }
void BM_ZarvFxPhaser(benchmark::State& s) { bench_unit(s, 3, {}); }
void BM_ZarvFxDimension(benchmark::State& s) { bench_unit(s, 10, {}); }
void BM_ZarvFxComp(benchmark::State& s) { bench_unit(s, 6, {}); }
void BM_ZarvFxThreeBand(benchmark::State& s) { bench_unit(s, 6, {{"fx_comp_mode", 1.0f}}); }
BENCHMARK(BM_ZarvFxDrive);
BENCHMARK(BM_ZarvFxFilter);
BENCHMARK(BM_ZarvFxEq);
BENCHMARK(BM_ZarvFxWah);
BENCHMARK(BM_ZarvFxChorus);
BENCHMARK(BM_ZarvFxFlanger);
BENCHMARK(BM_ZarvFxPhaser);
BENCHMARK(BM_ZarvFxDimension);
BENCHMARK(BM_ZarvFxComp);
BENCHMARK(BM_ZarvFxThreeBand);

// The rack alone (no copy of the source per block: an idle rack leaves its buffers as they are).
void BM_ZarvFxRackAllOff(benchmark::State& state) {
  const std::vector<float> rows = rows_with({});
  const std::span<const float> fx = std::span(rows).subspan(kFxFirstRow, kFxRowCount);
  FxRack rack = new_fx_rack();
  rack_set_sample_rate(rack, kRate, 1024);
  rack_configure(rack, rows, fx_order_insert(rows), false);
  std::vector<float> l = bench::bench_noise(1, 0.5f), r = bench::bench_noise(2, 0.5f);
  const ProcessContext pc;
  std::size_t pos = 0;
  for (auto _ : state) {
    for (std::size_t at = 0; at < bench::kBlock; at += kCall) {
      rack_process(rack, fx, std::span(l).subspan(pos + at, kCall), std::span(r).subspan(pos + at, kCall), pc, 220.0f);
    }
    benchmark::DoNotOptimize(l.data());
    pos = pos + 2 * bench::kBlock > l.size() ? 0 : pos + bench::kBlock;
  }
  state.counters["time_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * bench::kBlock,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ZarvFxRackAllOff);

}  // namespace brovane::zarv::zarv_fx_bench
