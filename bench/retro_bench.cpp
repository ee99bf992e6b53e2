// Retro cost per stereo frame: 48 kHz, 256-frame blocks of -6 dBFS noise, transport
// playing, at the defaults, and with every module on (hiss, digital at 8 bits).
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/stereo_block_bench.hpp"
#include "engine/devices/colour/retro/retro_processor.hpp"

namespace {

using namespace brovane;

void run_retro(benchmark::State& state, const ParamMap& params) {
  auto p = std::make_unique<RetroProcessor>();
  p->prepare(48000.0f, 256);
  p->set_params(params);
  bench::run_stereo_blocks(state, 0.5f, false,
                           [&p](std::span<float> l, std::span<float> r, const ProcessContext& c) {
                             ProcessContext playing = c;
                             playing.playing = true;
                             p->process(l.data(), r.data(), static_cast<std::uint32_t>(l.size()), playing);
                           });
}

void BM_RetroDefaults(benchmark::State& state) { run_retro(state, {}); }

void BM_RetroEveryModule(benchmark::State& state) {
  run_retro(state, {{"noise_type", 1.0}, {"digital", 0.5}, {"bits", 8.0}, {"wobble", 0.6},
                    {"distort", 0.5}, {"space", 0.4}, {"magnetic", 0.6}});
}

}  // namespace

BENCHMARK(BM_RetroDefaults)->ComputeStatistics("min", bench::fastest);
BENCHMARK(BM_RetroEveryModule)->ComputeStatistics("min", bench::fastest);
