// The amp matcher's command work at 48 kHz: the guitar performance alone (about 14.8 s of
// strings, filtered and levelled), and "dolvek_load" of a standard WaveNet file (read,
// check, build, play the performance through it, make the rig).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include <unistd.h>

#include "bench/stereo_block_bench.hpp"
#include "engine/commands/dolvek_command.hpp"
#include "engine/devices/dolvek/excitation.hpp"
#include "tests/devices/dolvek/nam_fixture.hpp"

namespace {

void BM_DolvekGuitarExcitation(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<float> x = brovane::dolvek::synth_excitation(brovane::dolvek::RigInstrument::guitar, 48000.0f);
    benchmark::DoNotOptimize(x.data());
  }
}

void BM_DolvekLoadWaveNetFile(benchmark::State& state) {
  namespace fx = brovane::dolvek::nam_fixture;
  const auto arrays = fx::standard_wavenet();
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("brovane-bench-" + std::to_string(::getpid()) + ".nam");
  std::ofstream(file, std::ios::binary) << fx::nam_text("WaveNet", fx::wavenet_config(arrays), fx::wavenet_weights(arrays, 5));
  brovane::PanelSnapshot context;
  context.plugin_id = "dolvek";
  const nlohmann::ordered_json args{{"file", file.string()}};
  for (auto _ : state) {
    brovane::OrMessage<brovane::DolvekLoad> load = brovane::dolvek_load_command(args, context);
    if (!load) state.SkipWithError(load.message().c_str());
    benchmark::DoNotOptimize(load);
  }
  std::filesystem::remove(file);
}

}  // namespace

BENCHMARK(BM_DolvekGuitarExcitation)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", brovane::bench::fastest);
BENCHMARK(BM_DolvekLoadWaveNetFile)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", brovane::bench::fastest);
