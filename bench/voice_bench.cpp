// Voice shifter cost per stereo frame: 48 kHz, 256-frame blocks. Against the pitch
// correction alone (BM_TuneIdle, BM_TuneVoiced), the post stage's share: neutral (skipped,
// only the dry rings are written) and at 12 dB of drive with a double (mix 0.5), on noise
// and on a sung-like tone that keeps the correction's shifter running.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "bench/stereo_block_bench.hpp"
#include "engine/devices/voice/voice/voice.hpp"
#include "engine/devices/voice/voice/voice_drive_kernels.hpp"

namespace {

using namespace brovane;

std::unique_ptr<VoiceEffect> prepared_voice(const ParamMap& params) {
  auto v = std::make_unique<VoiceEffect>();
  voice_set_params(*v, params);
  voice_prepare(*v, 48000.0f, 1024);
  return v;
}

// One second of 240 Hz (whole periods, a seamless loop): odd and even harmonics falling
// as 1 / k^1.5 up to 20 kHz.
std::vector<float> sung_source() {
  std::vector<float> v(bench::kSourceFrames, 0.0f);
  for (int k = 1; k * 240.0 < 20000.0; ++k) {
    const double w = 2.0 * std::numbers::pi * 240.0 * k / 48000.0, a = 0.35 / std::pow(k, 1.5);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] += static_cast<float>(a * std::cos(w * static_cast<double>(i)));
  }
  return v;
}

void run_voice_on_noise(benchmark::State& state, const ParamMap& params) {
  auto v = prepared_voice(params);
  bench::run_stereo_blocks(state, 0.5f, false,
                           [&v](std::span<float> l, std::span<float> r, const ProcessContext& c) {
                             voice_process(*v, l, r, c);
                           });
}

void run_voice_sung(benchmark::State& state, const ParamMap& params) {
  auto v = prepared_voice(params);
  static const std::vector<float> src = sung_source();
  bench::run_source_blocks(state, src, src, [&v](std::span<float> l, std::span<float> r) {
    voice_process(*v, l, r, ProcessContext{});
  });
  state.counters["engaged"] = v->tune.shifter.active ? 1.0 : 0.0;
}

const ParamMap kDriven = {{"drive_db", 12.0}, {"mix", 0.5}};

void BM_VoiceNeutral(benchmark::State& state) { run_voice_on_noise(state, {}); }
void BM_VoiceDrive12(benchmark::State& state) { run_voice_on_noise(state, kDriven); }
void BM_VoiceSungNeutral(benchmark::State& state) { run_voice_sung(state, {}); }
void BM_VoiceSungDrive12(benchmark::State& state) { run_voice_sung(state, kDriven); }

// The shaper alone on both channels of a block at 12 dB, vector pass or scalar twin.
template <bool Vector>
void BM_VoiceShaper(benchmark::State& state) {
  const std::vector<float> drive(bench::kBlock, 12.0f);
  std::vector<float> gain(bench::kBlock), makeup(bench::kBlock), blend(bench::kBlock);
  kernels::drive_coefficients(drive.data(), gain.data(), makeup.data(), blend.data(), bench::kBlock);
  float pl = 0.0f, pr = 0.0f;
  auto pass = Vector ? kernels::drive_block : kernels::drive_block_scalar;
  bench::run_source_blocks(state, bench::bench_noise(1, 0.5f), bench::bench_noise(2, 0.5f),
                    [&](std::span<float> l, std::span<float> r) {
                      pass(l.data(), gain.data(), makeup.data(), blend.data(), l.data(), l.size(), pl);
                      pass(r.data(), gain.data(), makeup.data(), blend.data(), r.data(), r.size(), pr);
                    });
}

}  // namespace

BENCHMARK(BM_VoiceNeutral)->ComputeStatistics("min", bench::fastest);
BENCHMARK(BM_VoiceDrive12)->ComputeStatistics("min", bench::fastest);
BENCHMARK(BM_VoiceSungNeutral)->ComputeStatistics("min", bench::fastest);
BENCHMARK(BM_VoiceSungDrive12)->ComputeStatistics("min", bench::fastest);
BENCHMARK(BM_VoiceShaper<true>)->ComputeStatistics("min", bench::fastest);
BENCHMARK(BM_VoiceShaper<false>)->ComputeStatistics("min", bench::fastest);
