// Saturator cost per stereo frame: 48 kHz, 256-frame blocks of -6 dBFS noise, at the
// defaults (tube preamp, 6 dB drive, auto gain) at 2x and 4x, and with every filter on
// (tape mode, tilt, low cut and high cut).
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/stereo_block_bench.hpp"
#include "engine/devices/colour/saturator/saturator_processor.hpp"

namespace {

using namespace brovane;

void run_saturator(benchmark::State& state, ParamMap params) {
  auto p = std::make_unique<SaturatorProcessor>();
  p->prepare(48000.0f, 256);
  params["oversample"] = static_cast<double>(state.range(0));
  p->set_params(params);
  bench::run_stereo_blocks(state, 0.5f, false,
                           [&p](std::span<float> l, std::span<float> r, const ProcessContext& c) {
                             p->process(l.data(), r.data(), static_cast<std::uint32_t>(l.size()), c);
                           });
}

void BM_SaturatorDefaults(benchmark::State& state) {
  run_saturator(state, {{"mode", 4.0}, {"auto_gain", 1.0}});
}

void BM_SaturatorAllFilters(benchmark::State& state) {
  run_saturator(state, {{"mode", 6.0},
                        {"auto_gain", 1.0},
                        {"tilt_db", 3.0},
                        {"low_cut_hz", 80.0},
                        {"tone_hz", 8000.0}});
}

}  // namespace

// Argument: oversample (0 = 2x, 1 = 4x).
BENCHMARK(BM_SaturatorDefaults)->Arg(0)->Arg(1)->ComputeStatistics("min", bench::fastest);
BENCHMARK(BM_SaturatorAllFilters)->Arg(0)->Arg(1)->ComputeStatistics("min", bench::fastest);
