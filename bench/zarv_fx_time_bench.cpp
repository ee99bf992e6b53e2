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
#include "bench/zarv_fx_unit_bench.hpp"
#include "engine/devices/zarv/fx/fx_rack.hpp"

namespace brovane::zarv::zarv_fx_time_bench {

using fx_unit_bench::bench_unit;

void BM_ZarvFxGate(benchmark::State& s) { bench_unit(s, 13, {}); }
void BM_ZarvFxPump(benchmark::State& s) { bench_unit(s, 16, {}); }
void BM_ZarvFxPumpSidechain(benchmark::State& s) { bench_unit(s, 16, {{"fx_pump_trigger", 1.0f}}, true); }
void BM_ZarvFxDelay(benchmark::State& s) { bench_unit(s, 7, {}); }
void BM_ZarvFxDelayDiffused(benchmark::State& s) { bench_unit(s, 7, {{"fx_delay_diffusion", 0.5f}}); }
void BM_ZarvFxReverb(benchmark::State& s) { bench_unit(s, 8, {}); }
void BM_ZarvFxTape(benchmark::State& s) { bench_unit(s, 14, {{"fx_tape_stop", 0.4f}}); }
void BM_ZarvFxShimmer(benchmark::State& s) { bench_unit(s, 9, {}); }
void BM_ZarvFxShifter(benchmark::State& s) { bench_unit(s, 11, {}); }
void BM_ZarvFxRing(benchmark::State& s) { bench_unit(s, 11, {{"fx_shifter_mode", 1.0f}}); }
void BM_ZarvFxResonator(benchmark::State& s) { bench_unit(s, 12, {}); }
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
