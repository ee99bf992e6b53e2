// Zarv's wavetables built from nothing, one thread: a 64-frame spectral table ("Harmonic
// Sweep"), a 64-frame time-domain one ("FM 1:1"), all 160 built-in tables one after
// another (each dropped before the next), a 32-frame custom table of 1023 partials, and
// the 48-frame preview of a spectral table. Each build allocates and frees its table.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/devices/zarv/wavetable/user_table.hpp"
#include "engine/devices/zarv/wavetable/wavetable_store.hpp"
#include "engine/text/base64.hpp"

namespace {

using namespace brovane::zarv;

void run_table(benchmark::State& state, std::size_t index) {
  for (auto _ : state) {
    WavetablePtr table = build_builtin_table(index);
    benchmark::DoNotOptimize(table.get());
  }
}

void BM_WavetableHarmonicSweep(benchmark::State& state) { run_table(state, 12); }
BENCHMARK(BM_WavetableHarmonicSweep)->Unit(benchmark::kMillisecond);

void BM_WavetableFm11(benchmark::State& state) { run_table(state, 27); }
BENCHMARK(BM_WavetableFm11)->Unit(benchmark::kMillisecond);

void BM_WavetableAllBuiltIn(benchmark::State& state) {
  for (auto _ : state) {
    for (std::size_t i = 0; i < kBuiltinTableCount; ++i) {
      WavetablePtr table = build_builtin_table(i);
      benchmark::DoNotOptimize(table.get());
    }
  }
}
BENCHMARK(BM_WavetableAllBuiltIn)->Unit(benchmark::kMillisecond);

UserTable custom_table() {
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t i = 0; i < kUserTableMaxFrames * kUserTableMaxPartials; ++i) {
    const std::uint32_t k = i % kUserTableMaxPartials + 1;
    const auto magnitude = static_cast<std::uint16_t>(65535u / k);
    const auto phase = static_cast<std::uint16_t>(i * 40503u);
    bytes.insert(bytes.end(), {static_cast<std::uint8_t>(magnitude), static_cast<std::uint8_t>(magnitude >> 8),
                               static_cast<std::uint8_t>(phase), static_cast<std::uint8_t>(phase >> 8)});
  }
  std::string data = brovane::base64_encode(bytes);
  while (data.size() % 4 != 0) data.push_back('=');
  return UserTable{"Bench", "", kUserTableMaxFrames, kUserTableMaxPartials, std::move(data)};
}

void BM_WavetableCustom32(benchmark::State& state) {
  const UserTable table = custom_table();
  for (auto _ : state) {
    WavetablePtr built = build_user_table(table);
    benchmark::DoNotOptimize(built.get());
  }
}
BENCHMARK(BM_WavetableCustom32)->Unit(benchmark::kMillisecond);

void BM_WavetablePreviewSpectral(benchmark::State& state) {
  for (auto _ : state) {
    WavetablePreview preview = builtin_table_preview(12);
    benchmark::DoNotOptimize(preview.samples.data());
  }
}
BENCHMARK(BM_WavetablePreviewSpectral)->Unit(benchmark::kMillisecond);

}  // namespace
