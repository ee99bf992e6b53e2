#pragma once
// The loop shared by the device benchmarks: 48 kHz, 256-frame blocks of noise cycled
// from one second of source, the "time_per_frame" counter reading the time of one stereo
// frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <span>
#include <vector>

#include "engine/processor.hpp"

namespace brovane::bench {

inline constexpr std::size_t kBlock = 256;
inline constexpr std::size_t kSourceFrames = 48000;

// Uniform noise in [-amplitude, amplitude) from a fixed seed.
inline std::vector<float> bench_noise(std::uint32_t seed, float amplitude) {
  std::vector<float> v(kSourceFrames);
  std::uint32_t x = seed;
  for (float& s : v) {
    x = x * 1664525u + 1013904223u;
    s = amplitude * (static_cast<float>(x >> 8) / 8388608.0f - 1.0f);
  }
  return v;
}

// One second of a 233 Hz band-limited saw at 0.3 (233 whole periods, so the loop is
// seamless): a voice for pitch detectors to lock on.
inline std::vector<float> saw_source() {
  std::vector<float> v(kSourceFrames);
  const double f = 233.0, rate = 48000.0;
  const int harmonics = static_cast<int>(0.45 * rate / f);
  for (std::size_t i = 0; i < v.size(); ++i) {
    const double ph = 2.0 * std::numbers::pi * f * static_cast<double>(i) / rate;
    double s = 0.0;
    for (int k = 1; k <= harmonics; ++k) s += std::sin(k * ph) / k;
    v[i] = static_cast<float>(0.3 * s);
  }
  return v;
}

// Runs process(left, right, position) over 256-frame blocks cycled from one second of
// source (`position` is the block's first frame in the source).
template <class Process>
void cycle_source_blocks(benchmark::State& state, const std::vector<float>& src_l,
                         const std::vector<float>& src_r, Process&& process) {
  std::vector<float> l(kBlock), r(kBlock);
  std::size_t pos = 0;
  for (auto _ : state) {
    std::memcpy(l.data(), src_l.data() + pos, kBlock * sizeof(float));
    std::memcpy(r.data(), src_r.data() + pos, kBlock * sizeof(float));
    process(std::span<float>(l), std::span<float>(r), pos);
    benchmark::DoNotOptimize(l.data());
    benchmark::DoNotOptimize(r.data());
    benchmark::ClobberMemory();
    pos += kBlock;
    if (pos + kBlock > kSourceFrames) pos = 0;
  }
  const auto frames = static_cast<double>(state.iterations()) * kBlock;
  state.SetItemsProcessed(static_cast<std::int64_t>(frames));
  state.counters["time_per_frame"] =
      benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Runs process(left, right) over 256-frame blocks cycled from one second of source.
template <class Process>
void run_source_blocks(benchmark::State& state, const std::vector<float>& src_l,
                       const std::vector<float>& src_r, Process&& process) {
  cycle_source_blocks(state, src_l, src_r,
                      [&process](std::span<float> l, std::span<float> r, std::size_t) { process(l, r); });
}

// Runs process(left, right, context) over 256-frame blocks of noise at `amplitude`; with
// `key`, the context carries blocks of noise at `key_amplitude` as sidechain runs.
template <class Process>
void run_stereo_blocks(benchmark::State& state, float amplitude, float key_amplitude, bool key,
                       Process&& process) {
  const std::vector<float> key_l = bench_noise(3, key_amplitude);
  const std::vector<float> key_r = bench_noise(4, key_amplitude);
  cycle_source_blocks(state, bench_noise(1, amplitude), bench_noise(2, amplitude),
                      [&](std::span<float> l, std::span<float> r, std::size_t pos) {
                        ProcessContext ctx;
                        if (key) {
                          ctx.sidechain_left = std::span<const float>(key_l.data() + pos, kBlock);
                          ctx.sidechain_right = std::span<const float>(key_r.data() + pos, kBlock);
                        }
                        process(l, r, ctx);
                      });
}

// The same with the key as loud as the input.
template <class Process>
void run_stereo_blocks(benchmark::State& state, float amplitude, bool key, Process&& process) {
  run_stereo_blocks(state, amplitude, amplitude, key, static_cast<Process&&>(process));
}

// With --benchmark_repetitions, "min" is the figure least disturbed by other load.
inline double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

}  // namespace brovane::bench
