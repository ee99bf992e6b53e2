// Resonance suppressor cost per stereo frame: 48 kHz, 256-frame blocks of noise with
// three steady resonances (1.2, 3 and 7.5 kHz), linked and mid/side; and, for
// comparison, the pair of 1024-point transforms alone that each 256 frames need.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bench/stereo_block_bench.hpp"
#include "engine/devices/voice/resonance/resonance.hpp"
#include "engine/devices/voice/resonance/resonance_fft.hpp"

namespace {

using namespace brovane;

// The tones take their phase from the sample index alone, so both channels carry the same three
// sines in step, and only the noise differs with the seed.
std::vector<float> ringing_noise(std::uint32_t seed) {
  std::vector<float> v = bench::bench_noise(seed, 0.2f);
  for (std::size_t i = 0; i < v.size(); ++i) {
    const double t = static_cast<double>(i) / 48000.0;
    v[i] += static_cast<float>(0.2 * std::sin(2.0 * M_PI * 1200.0 * t) +
                               0.15 * std::sin(2.0 * M_PI * 3000.0 * t) +
                               0.1 * std::sin(2.0 * M_PI * 7500.0 * t));
  }
  return v;
}

// A stereo value of 0 runs the linked mode and 1 runs mid/side. The sources are built before the
// block runner starts, so making the sines is not part of the measured work.
void resonance_bench_run(benchmark::State& state, double stereo) {
  auto r = std::make_unique<ResonanceSuppressor>();
  resonance_prepare(*r, 48000.0f);
  resonance_set_params(*r, {{"stereo", stereo}, {"depth_db", 8.0}});
  const std::vector<float> src_l = ringing_noise(1), src_r = ringing_noise(2);
  bench::run_source_blocks(state, src_l, src_r, [&r](std::span<float> l, std::span<float> rt) {
    resonance_process(*r, l, rt);
  });
}

void BM_Resonance(benchmark::State& s) { resonance_bench_run(s, 0.0); }
void BM_ResonanceMidSide(benchmark::State& s) { resonance_bench_run(s, 1.0); }

// One forward and one inverse 1024-point complex transform per 256 frames.
void BM_ResonanceTransformsAlone(benchmark::State& state) {
  ResonanceFft fft = resonance_fft_new(1024);
  const std::vector<float> src = bench::bench_noise(3, 0.5f);
  // Each complex value pairs sample j with sample j + 1024, so the source must hold at least 2048
  // samples.
  for (std::size_t j = 0; j < 1024; ++j) fft.frame[j] = {src[j], src[j + 1024]};
  for (auto _ : state) {
    resonance_fft_forward(fft);
    resonance_fft_inverse(fft);
    // An unscaled forward and inverse pair multiplies the frame by 1024. The result is the next
    // iteration's input, so without this factor the values would soon overflow.
    for (std::size_t j = 0; j < 1024; ++j) fft.frame[j] *= 1.0f / 1024.0f;
    benchmark::ClobberMemory();
  }
  // One iteration stands for one block of frames. The inverted rate is elapsed time divided by
  // frames: 1000 iterations of 256 frames in 0.512 s read as 2 us.
  const auto frames = static_cast<double>(state.iterations()) * bench::kBlock;
  state.counters["time_per_frame"] =
      benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_Resonance)->ComputeStatistics("min", bench::fastest);
BENCHMARK(BM_ResonanceMidSide)->ComputeStatistics("min", bench::fastest);
BENCHMARK(BM_ResonanceTransformsAlone)->ComputeStatistics("min", bench::fastest);
