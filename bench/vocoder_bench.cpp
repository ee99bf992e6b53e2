// Vocoder cost per stereo frame: 48 kHz, 256-frame blocks of a sung-like voice (a glottal
// saw at about 220 Hz with vibrato, through two formants, with a little breath) at the
// defaults (20 bands, super wave, harmony) and at 32 bands; and the band bank and the
// oscillators alone, vector and scalar.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "bench/stereo_block_bench.hpp"
#include "engine/devices/voice/vocoder/vocoder.hpp"
#include "engine/devices/voice/vocoder/vocoder_kernels.hpp"
#include "engine/dsp/biquad.hpp"

namespace {

using namespace brovane;

// The buffer starts as quiet noise, the breath. Each sample then has the saw added and is
// overwritten with the filtered sum, so one vector serves as both input and output.
std::vector<float> sung_voice() {
  std::vector<float> v = bench::bench_noise(7, 0.01f);
  // The two peaks run in series, f1 into f2, and both keep state from sample to sample, so the
  // samples must be filtered in order.
  BiquadSection f1{design_biquad(BiquadKind::Peak, 48000.0f, 700.0f, 2.0f, 15.0f)};
  BiquadSection f2{design_biquad(BiquadKind::Peak, 48000.0f, 1200.0f, 2.0f, 12.0f)};
  double phase = 0.0;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const double t = static_cast<double>(i) / 48000.0;
    // The vibrato swings 0.3 semitone either way, 5.5 times a second: from about 216.2 to 223.8
    // Hz.
    const double hz = 220.0 * std::pow(2.0, 0.3 / 12.0 * std::sin(2.0 * std::numbers::pi * 5.5 * t));
    // Adding up each sample's own frequency keeps the phase continuous while the pitch moves;
    // multiplying the current frequency by the time would make it jump.
    phase += hz / 48000.0;
    // Keeps the phase in [0, 1), which holds the saw below between -0.3 and 0.3.
    phase -= std::floor(phase);
    const float saw = static_cast<float>(0.3 * (2.0 * phase - 1.0));
    v[i] = 0.3f * f2.process(f1.process(saw + v[i]));
  }
  return v;
}

// Sets up one vocoder and feeds it the same voice on both sides. The source is made before the
// run, so its pow and sin calls are not measured. An empty map leaves the defaults in force.
void vocoder_bench_run(benchmark::State& state, const ParamMap& params) {
  auto v = std::make_unique<Vocoder>();
  vocoder_set_sample_rate(*v, 48000.0f);
  vocoder_set_params(*v, params);
  const std::vector<float> src = sung_voice();
  bench::run_source_blocks(state, src, src, [&v](std::span<float> l, std::span<float> r) {
    vocoder_process(*v, l, r, {});
  });
}

void BM_Vocoder(benchmark::State& s) { vocoder_bench_run(s, {}); }
void BM_Vocoder32Bands(benchmark::State& s) { vocoder_bench_run(s, {{"bands", 32.0}}); }

// 16 samples through 32 bands per iteration, vector or scalar.
template <bool Vector>
void bank(benchmark::State& state) {
  auto v = std::make_unique<Vocoder>();
  vocoder_set_params(*v, {{"bands", 32.0}});
  std::vector<float> l(4096, 0.0f), r = l;
  // A pass over 4096 silent samples goes first, so the bank and the coefficients read below are
  // those of a vocoder that has already processed with 32 bands.
  vocoder_process(*v, l, r, {});
  const std::vector<float> m = bench::bench_noise(8, 0.3f), c = bench::bench_noise(9, 0.3f);
  std::array<float, 16> wl{}, wr{};
  const kernels::BankRates rates{v->attack_coeff, v->release_coeff, 0.0005f};
  std::size_t pos = 0;
  for (auto _ : state) {
    // The choice is made at compile time, so no branch adds to the measured time, and both kernels
    // get identical arguments.
    if constexpr (Vector) {
      kernels::vocoder_bank_run(v->bank, 32, m.data() + pos, c.data() + pos, 16, rates, false, wl.data(), wr.data());
    } else {
      kernels::vocoder_bank_run_scalar(v->bank, 32, m.data() + pos, c.data() + pos, 16, rates, false, wl.data(), wr.data());
    }
    benchmark::DoNotOptimize(wl.data());
    // Steps through the noise and returns to 0 early enough that 16 values are left to read. With
    // 4096 values the last offset would be 4064, since 4080 fails the test.
    pos = pos + 16 < m.size() - 16 ? pos + 16 : 0;
  }
  // An inverted rate reads as seconds per frame: 1000 iterations are 16000 frames, and if they
  // take 0.8 ms the counter shows 50 ns.
  const auto frames = static_cast<double>(state.iterations()) * 16;
  state.counters["time_per_frame"] =
      benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// 16 samples of eight voices with five oscillators each.
template <bool Vector>
void oscillators(benchmark::State& state) {
  // Declared outside the loop, so all iterations work on the same voices.
  CarrierVoices voices;
  for (std::size_t k = 0; k < kCarrierVoices; ++k) {
    voices.level[k] = 1.0f;
    for (std::size_t j = 0; j < kMaxUnison; ++j) {
      // Every oscillator of a voice gets a different increment: voice 2, oscillator 1 has 0.003 +
      // 0.0007 x 3 = 0.0051. The inverse is stored beside it and must be renewed whenever the
      // increment changes.
      voices.increment[j][k] = 0.003f + 0.0007f * static_cast<float>(k + j);
      voices.inv_increment[j][k] = 1.0f / voices.increment[j][k];
    }
  }
  std::array<float, 16> out{};
  for (auto _ : state) {
    if constexpr (Vector) {
      kernels::carrier_synth_run(voices, 5, 3, 0.1f, out.data(), 16);
    } else {
      kernels::carrier_synth_run_scalar(voices, 5, 3, 0.1f, out.data(), 16);
    }
    benchmark::DoNotOptimize(out.data());
  }
  const auto frames = static_cast<double>(state.iterations()) * 16;
  state.counters["time_per_frame"] =
      benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Plain functions around the templates give each variant a readable name in the report. The vector
// and scalar runs of a pair differ only in the kernel called, so their times compare directly.
void BM_VocoderBank32(benchmark::State& s) { bank<true>(s); }
void BM_VocoderBank32Scalar(benchmark::State& s) { bank<false>(s); }
void BM_VocoderOscillators(benchmark::State& s) { oscillators<true>(s); }
void BM_VocoderOscillatorsScalar(benchmark::State& s) { oscillators<false>(s); }

}  // namespace

BENCHMARK(BM_Vocoder);
BENCHMARK(BM_Vocoder32Bands);
BENCHMARK(BM_VocoderBank32);
BENCHMARK(BM_VocoderBank32Scalar);
BENCHMARK(BM_VocoderOscillators);
BENCHMARK(BM_VocoderOscillatorsScalar);
