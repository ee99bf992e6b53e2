// Compressor cost per stereo frame: 48 kHz, 256-frame blocks of noise, settings that
// compress. The "time_per_frame" counter reads the time of one stereo frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "engine/devices/dynamics/compressor/compressor.hpp"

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

enum class Variant { Compress, KeyFilter, Sidechain, KeyListen };

void run(benchmark::State& state, Variant variant) {
  brovane::Compressor c;
  brovane::compressor_prepare(c, 48000.0f);
  brovane::ParamMap params{
      {"threshold_db", -24.0}, {"ratio", 4.0},     {"attack_ms", 5.0}, {"release_ms", 80.0},
      {"knee_db", 6.0},        {"makeup_db", 6.0}, {"mix", 1.0},       {"range_db", 60.0}};
  if (variant == Variant::KeyFilter || variant == Variant::KeyListen) params["key_hpf_hz"] = 120.0;
  if (variant == Variant::KeyListen) params["key_listen"] = 1.0;
  brovane::compressor_set_params(c, params);

  const std::vector<float> src_l = noise(1, 0.8f);
  const std::vector<float> src_r = noise(2, 0.8f);
  const std::vector<float> key_l = noise(3, 0.9f);
  const std::vector<float> key_r = noise(4, 0.9f);
  std::vector<float> l(kBlock), r(kBlock);
  std::size_t pos = 0;
  for (auto _ : state) {
    std::memcpy(l.data(), src_l.data() + pos, kBlock * sizeof(float));
    std::memcpy(r.data(), src_r.data() + pos, kBlock * sizeof(float));
    brovane::ProcessContext ctx;
    if (variant == Variant::Sidechain) {
      ctx.sidechain_left = std::span<const float>(key_l.data() + pos, kBlock);
      ctx.sidechain_right = std::span<const float>(key_r.data() + pos, kBlock);
    }
    brovane::compressor_process(c, l, r, ctx);
    benchmark::DoNotOptimize(l.data());
    benchmark::DoNotOptimize(r.data());
    benchmark::ClobberMemory();
    pos += kBlock;
    if (pos + kBlock > kSourceFrames) pos = 0;
  }
  const auto frames = static_cast<double>(state.iterations()) * kBlock;
  state.SetItemsProcessed(static_cast<std::int64_t>(frames));
  // Frames per second, inverted: the time of one stereo frame.
  state.counters["time_per_frame"] =
      benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Compressor(benchmark::State& s) { run(s, Variant::Compress); }
void BM_CompressorKeyFilter(benchmark::State& s) { run(s, Variant::KeyFilter); }
void BM_CompressorSidechain(benchmark::State& s) { run(s, Variant::Sidechain); }
void BM_CompressorKeyListen(benchmark::State& s) { run(s, Variant::KeyListen); }

// With --benchmark_repetitions, "min" is the figure least disturbed by other load.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

}  // namespace

BENCHMARK(BM_Compressor)->ComputeStatistics("min", fastest);
BENCHMARK(BM_CompressorKeyFilter)->ComputeStatistics("min", fastest);
BENCHMARK(BM_CompressorSidechain)->ComputeStatistics("min", fastest);
BENCHMARK(BM_CompressorKeyListen)->ComputeStatistics("min", fastest);
