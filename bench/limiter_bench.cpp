// Limiter cost per stereo frame: 48 kHz, 256-frame blocks of -6 dBFS noise pushed 6 dB
// into the ceiling, with the true-peak detector and every meter running. The
// "time_per_frame" counter reads the time of one stereo frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/devices/dynamics/limiter/limiter.hpp"

namespace {

constexpr std::size_t kBlock = 256;
constexpr std::size_t kSourceFrames = 48000;  // one second of noise, cycled

std::vector<float> noise(std::uint32_t seed, float amplitude) {
  std::vector<float> v(kSourceFrames);
  std::uint32_t x = seed;
  for (float& s : v) {
    x = x * 1664525u + 1013904223u;
    s = amplitude * (static_cast<float>(x >> 8) / 8388608.0f - 1.0f);
  }
  return v;
}

void BM_Limiter(benchmark::State& state) {
  auto l = std::make_unique<brovane::Limiter>();
  brovane::limiter_prepare(*l, 48000.0f);
  brovane::limiter_set_params(*l, {{"gain_db", 6.0}, {"ceiling_db", -1.0}, {"release_ms", 120.0}});
  const std::vector<float> src_l = noise(1, 0.5f);
  const std::vector<float> src_r = noise(2, 0.5f);
  std::vector<float> left(kBlock), right(kBlock);
  std::size_t pos = 0;
  for (auto _ : state) {
    std::memcpy(left.data(), src_l.data() + pos, kBlock * sizeof(float));
    std::memcpy(right.data(), src_r.data() + pos, kBlock * sizeof(float));
    brovane::limiter_process(*l, left, right);
    benchmark::DoNotOptimize(left.data());
    benchmark::DoNotOptimize(right.data());
    benchmark::ClobberMemory();
    pos += kBlock;
    if (pos + kBlock > kSourceFrames) pos = 0;
  }
  const auto frames = static_cast<double>(state.iterations()) * kBlock;
  state.SetItemsProcessed(static_cast<std::int64_t>(frames));
  state.counters["time_per_frame"] =
      benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

}  // namespace

BENCHMARK(BM_Limiter)->ComputeStatistics("min", fastest);
