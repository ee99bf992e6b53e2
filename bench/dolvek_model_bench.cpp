// The amp matcher with a model at 48 kHz in 256-frame blocks of -6 dBFS noise: a rig
// around the standard WaveNet per stereo frame and once mono, a 44.1 kHz Linear capture
// behind the rate converters once mono; the learned networks' steps alone (a gru of 32
// units, a tcn of 16 channels and ten layers of kernel 3, also through its block entry),
// "time_per_frame" reading one step; and the offline render of a 14.76 s plucked phrase through the WaveNet rig.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/stereo_block_bench.hpp"
#include "engine/devices/dolvek/dolvek.hpp"
#include "engine/devices/dolvek/neural/learned_net.hpp"
#include "engine/devices/dolvek/neural/render_rig.hpp"
#include "tests/devices/dolvek/learned_fixture.hpp"
#include "tests/devices/dolvek/nam_fixture.hpp"

namespace brovane::dolvek::model_bench {

namespace fx = nam_fixture;
namespace lf = learned_fixture;

Rig wavenet_rig() {
  Rig rig = starting_rig(RigInstrument::guitar, "linear");
  const auto arrays = fx::standard_wavenet();
  rig.nam = fx::make_capture("WaveNet", fx::wavenet_config(arrays), fx::wavenet_weights(arrays, 1));
  return rig;
}

Rig linear_rig_44k() {
  Rig rig = starting_rig(RigInstrument::guitar, "linear");
  std::vector<float> taps(32);
  for (std::size_t i = 0; i < taps.size(); ++i) taps[i] = 0.5f * std::exp(-0.2f * static_cast<float>(i));
  rig.nam = fx::make_capture("Linear", fx::Json{{"receptive_field", taps.size()}}, taps, 44100.0);
  return rig;
}

// A record playing the rig, the swap from the starting rig done.
void play_rig(Dolvek& d, const Rig& rig) {
  dolvek_prepare(d, 48000.0f);
  dolvek_load_state(d, serialize_rig(rig));
  std::vector<float> l(4096, 0.0f), r(4096, 0.0f);
  dolvek_process(d, l, r, ProcessContext{});
}

void BM_DolvekWaveNet(benchmark::State& state) {
  Dolvek d;
  play_rig(d, wavenet_rig());
  bench::run_stereo_blocks(state, 0.5f, false, [&d](std::span<float> l, std::span<float> r, const ProcessContext& c) {
    dolvek_process(d, l, r, c);
  });
}

void mono_run(benchmark::State& state, const Rig& rig) {
  Dolvek d;
  play_rig(d, rig);
  const std::vector<float> src = bench::bench_noise(1, 0.5f);
  bench::cycle_source_blocks(state, src, src, [&d](std::span<float> l, std::span<float> r, std::size_t) {
    dolvek_process(d, l, r, ProcessContext{});
  });
}

void BM_DolvekWaveNetMono(benchmark::State& s) { mono_run(s, wavenet_rig()); }
void BM_DolvekCapture44kMono(benchmark::State& s) { mono_run(s, linear_rig_44k()); }

// The network on noise, step by step or (block) through its block entry a block at a time.
void learned_run(benchmark::State& state, const Arch& arch, bool solo, bool block = false) {
  LearnedNet net = build_learned_net(*check_learned_arch(lf::make_learned(arch, 16, solo)));
  const std::vector<float> src = bench::bench_noise(2, 0.5f);
  std::vector<float> f(2 * bench::kBlock), y(bench::kBlock);
  std::size_t i = 0;
  for (auto _ : state) {
    for (std::size_t k = 0; k < bench::kBlock; ++k, ++i) {
      f[k * arch.inputs] = src[i % src.size()];
      if (arch.inputs > 1) f[k * arch.inputs + 1] = 0.5f * src[i % src.size()];
      if (!block) benchmark::DoNotOptimize(learned_net_step(net, f.data() + k * arch.inputs, arch.inputs));
    }
    if (block) learned_net_block(net, f.data(), arch.inputs, y.data(), bench::kBlock);
    benchmark::DoNotOptimize(y.data());
  }
  state.counters["time_per_frame"] = benchmark::Counter(double(state.iterations()) * bench::kBlock,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const Arch kTcn16 = lf::tcn_arch(1, 16, 3, {1, 2, 4, 8, 16, 32, 64, 128, 256, 512});
void BM_LearnedGru32(benchmark::State& s) { learned_run(s, lf::gru_arch(2, 32), false); }
void BM_LearnedTcn16(benchmark::State& s) { learned_run(s, kTcn16, true); }
void BM_LearnedTcn16Block(benchmark::State& s) { learned_run(s, kTcn16, true, true); }

// Plucked notes every 0.6 s, each two decaying partials, over 14.76 s.
std::vector<float> plucked_phrase() {
  const std::size_t n = static_cast<std::size_t>(14.76 * 48000.0);
  std::vector<float> x(n, 0.0f);
  const double notes[] = {82.41, 110.0, 146.83, 196.0, 246.94, 329.63};
  for (std::size_t start = 0, k = 0; start < n; start += 28800, ++k) {
    const double f = notes[k % 6];
    for (std::size_t i = start; i < n; ++i) {
      const double t = static_cast<double>(i - start) / 48000.0;
      x[i] += static_cast<float>(0.4 * std::exp(-3.0 * t) *
                                 (std::sin(2 * 3.14159265358979 * f * t) + 0.4 * std::sin(4 * 3.14159265358979 * f * t)));
    }
  }
  return x;
}

void BM_DolvekRenderWaveNet(benchmark::State& state) {
  const Rig rig = wavenet_rig();
  const std::vector<float> x = plucked_phrase();
  const DolvekControls c = dolvek_default_controls();
  for (auto _ : state) benchmark::DoNotOptimize(render_rig(rig, c, x, 48000.0f).data());
}

}  // namespace brovane::dolvek::model_bench

namespace model_bench = brovane::dolvek::model_bench;
BENCHMARK(model_bench::BM_DolvekWaveNet)->ComputeStatistics("min", brovane::bench::fastest);
BENCHMARK(model_bench::BM_DolvekWaveNetMono)->ComputeStatistics("min", brovane::bench::fastest);
BENCHMARK(model_bench::BM_DolvekCapture44kMono)->ComputeStatistics("min", brovane::bench::fastest);
BENCHMARK(model_bench::BM_LearnedGru32)->ComputeStatistics("min", brovane::bench::fastest);
BENCHMARK(model_bench::BM_LearnedTcn16)->ComputeStatistics("min", brovane::bench::fastest);
BENCHMARK(model_bench::BM_LearnedTcn16Block)->ComputeStatistics("min", brovane::bench::fastest);
BENCHMARK(model_bench::BM_DolvekRenderWaveNet)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", brovane::bench::fastest);
