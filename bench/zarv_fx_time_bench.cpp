// Zarv's gate, pump, delay, reverb, tape, shimmer, shifter and resonator units at 48 kHz
// in 16-frame calls on noise (ns per stereo frame in "time_per_frame"), each at its rack
// defaults but for the settings named.
#include <benchmark/benchmark.h>

#include <initializer_list>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/stereo_block_bench.hpp"
#include "engine/devices/zarv/fx/fx_rack.hpp"

namespace brovane::zarv::zarv_fx_time_bench {

constexpr float kRate = 48000.0f;
constexpr std::size_t kCall = 16;

void bench_time_unit(benchmark::State& state, std::size_t unit,
                     std::initializer_list<std::pair<std::string_view, float>> changes, bool key = false) {
  std::vector<float> rows;
  for (const ParamSpec& p : param_rows()) rows.push_back(static_cast<float>(p.default_value));
  for (const auto& [name, v] : changes) rows[*param_index(name)] = v;
  const std::span<const float> settings = fx_unit_settings(std::span(rows).subspan(kFxFirstRow, kFxRowCount), unit);
  std::unique_ptr<FxUnit> u = make_fx_unit(unit);
  u->set_sample_rate(kRate, 1024);
  u->reset();
  u->configure(settings);
  bench::run_stereo_blocks(state, 0.5f, key, [&](std::span<float> l, std::span<float> r, const ProcessContext& pc) {
    for (std::size_t at = 0; at < l.size(); at += kCall) {
      ProcessContext call = pc;
      if (key) {
        call.sidechain_left = pc.sidechain_left->subspan(at, kCall);
        call.sidechain_right = pc.sidechain_right->subspan(at, kCall);
      }
      u->process(settings, l.subspan(at, kCall), r.subspan(at, kCall), FxContext{call, kRate, 220.0f});
    }
  });
}

void BM_ZarvFxGate(benchmark::State& s) { bench_time_unit(s, 13, {}); }
void BM_ZarvFxPump(benchmark::State& s) { bench_time_unit(s, 16, {}); }
void BM_ZarvFxPumpSidechain(benchmark::State& s) { bench_time_unit(s, 16, {{"fx_pump_trigger", 1.0f}}, true); }
void BM_ZarvFxDelay(benchmark::State& s) { bench_time_unit(s, 7, {}); }
void BM_ZarvFxDelayDiffused(benchmark::State& s) { bench_time_unit(s, 7, {{"fx_delay_diffusion", 0.5f}}); }
void BM_ZarvFxReverb(benchmark::State& s) { bench_time_unit(s, 8, {}); }
void BM_ZarvFxTape(benchmark::State& s) { bench_time_unit(s, 14, {{"fx_tape_stop", 0.4f}}); }
void BM_ZarvFxShimmer(benchmark::State& s) { bench_time_unit(s, 9, {}); }
void BM_ZarvFxShifter(benchmark::State& s) { bench_time_unit(s, 11, {}); }
void BM_ZarvFxRing(benchmark::State& s) { bench_time_unit(s, 11, {{"fx_shifter_mode", 1.0f}}); }
void BM_ZarvFxResonator(benchmark::State& s) { bench_time_unit(s, 12, {}); }
BENCHMARK(BM_ZarvFxGate);
BENCHMARK(BM_ZarvFxPump);
BENCHMARK(BM_ZarvFxPumpSidechain);
BENCHMARK(BM_ZarvFxDelay);
BENCHMARK(BM_ZarvFxDelayDiffused);
BENCHMARK(BM_ZarvFxReverb);
BENCHMARK(BM_ZarvFxTape);
BENCHMARK(BM_ZarvFxShimmer);
BENCHMARK(BM_ZarvFxShifter);
BENCHMARK(BM_ZarvFxRing);
BENCHMARK(BM_ZarvFxResonator);

}  // namespace brovane::zarv::zarv_fx_time_bench
