// Capture networks, one channel at 48 kHz in 256-sample blocks of noise on the AVX2 path:
// the standard WaveNet through its block entry and one step at a time, an LSTM of 16
// units and a Linear model of 32 taps. "time_per_frame" reads the time of one sample.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bench/stereo_block_bench.hpp"
#include "engine/devices/dolvek/nam/nam_model.hpp"
#include "tests/devices/dolvek/nam_fixture.hpp"

namespace {

using namespace brovane;
using namespace brovane::dolvek;
namespace fx = brovane::dolvek::nam_fixture;

constexpr std::size_t kBlock = 256;

// The generator is seeded with a constant, so each benchmark gets the same samples, uniform in
// [-0.5, 0.5).
std::vector<float> noise_block() {
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> d(-0.5f, 0.5f);
  std::vector<float> x(kBlock);
  for (auto& v : x) v = d(rng);
  return x;
}

NamModel model_of(const Capture& c) { return build_nam_model(c).value(); }

// `run` gets pointers to kBlock input and kBlock output samples. The buffers are made before the
// timed loop, and the same input block is fed on each iteration.
template <class Run>
void blocks(benchmark::State& state, Run run) {
  const auto in = noise_block();
  std::vector<float> out(kBlock);
  for (auto _ : state) {
    run(in.data(), out.data());
    // Makes the output count as used, so the compiler can't drop the work that wrote it.
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  // kIsRate divides the sample count by the elapsed time and kInvert flips it to time per sample:
  // 1000 iterations are 256000 samples, and over 2.56 ms that reads 10 ns.
  state.counters["time_per_frame"] =
      benchmark::Counter(double(state.iterations()) * kBlock, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

Capture standard() {
  // Config and weights are built from the same arrays, so their sizes agree.
  const auto arrays = fx::standard_wavenet();
  return fx::make_capture("WaveNet", fx::wavenet_config(arrays), fx::wavenet_weights(arrays, 1));
}

void BM_NamWaveNetBlock(benchmark::State& s) {
  NamModel m = model_of(standard());
  // The reference points into `m`, which must outlive the run.
  auto& net = std::get<NamWaveNet>(m.net);
  blocks(s, [&](const float* in, float* out) { run_wavenet_block(net, in, out, kBlock); });
}

void BM_NamWaveNetStep(benchmark::State& s) {
  NamModel m = model_of(standard());
  auto& net = std::get<NamWaveNet>(m.net);
  blocks(s, [&](const float* in, float* out) {
    for (std::size_t i = 0; i < kBlock; ++i) out[i] = run_wavenet(net, in[i]);
  });
}

void BM_NamLstm16(benchmark::State& s) {
  NamModel m = model_of(fx::make_capture("LSTM", fx::lstm_config(1, 16), fx::lstm_weights(1, 16, 1)));
  auto& net = std::get<NamLstm>(m.net);
  blocks(s, [&](const float* in, float* out) { nam_lstm_block(net, in, out, kBlock); });
}

void BM_NamLinear32(benchmark::State& s) {
  fx::WeightMaker w(1);
  // 32 taps plus one bias; this count has to follow receptive_field and bias below.
  w.add(33, 0.3);
  NamModel m = model_of(fx::make_capture("Linear", fx::Json{{"receptive_field", 32}, {"bias", true}}, w.all));
  auto& net = std::get<NamLinear>(m.net);
  blocks(s, [&](const float* in, float* out) { nam_linear_block(net, in, out, kBlock); });
}

}  // namespace

// "min" is taken across repetitions, so it appears only when more than one is requested.
BENCHMARK(BM_NamWaveNetBlock)->ComputeStatistics("min", bench::fastest);
BENCHMARK(BM_NamWaveNetStep)->ComputeStatistics("min", bench::fastest);
BENCHMARK(BM_NamLstm16)->ComputeStatistics("min", bench::fastest);
BENCHMARK(BM_NamLinear32)->ComputeStatistics("min", bench::fastest);
