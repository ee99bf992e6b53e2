// Thrumel's kit library: SHA-256 of a download, unpacking a 100 MB pack, a whole install
// of that pack from a file:// address, and FLAC encoding of saved samples.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/assets/flac_writer.hpp"
#include "engine/devices/thrumel/library/pack_index.hpp"
#include "engine/devices/thrumel/library/pack_install.hpp"
#include "engine/devices/thrumel/unzip/unzip.hpp"
#include "tests/devices/thrumel/zip_fixture.hpp"

namespace thrumel_library_bench {

namespace fs = std::filesystem;

// Bytes that neither compress nor repeat.
std::string noise_bytes(std::size_t n, std::uint32_t seed) {
  std::string out(n, '\0');
  for (char& c : out) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  return out;
}

// A 100 MB pack: kit.json and 25 samples of 4 MB, stored as FLAC files are in a pack.
const std::string& pack_zip() {
  static const std::string zip = [] {
    std::vector<brovane::thrumel::zip_fixture::Entry> entries;
    entries.emplace_back("kit.json", R"({"id":"bench","pads":[]})", 8);
    for (std::uint32_t i = 0; i < 25; ++i) {
      entries.emplace_back("samples/" + std::to_string(i) + ".flac", noise_bytes(4u << 20, i + 1), 0);
    }
    return brovane::thrumel::zip_fixture::make_zip(entries);
  }();
  return zip;
}

void BM_Sha256(benchmark::State& state) {
  const std::string bytes = noise_bytes(64u << 20, 7);
  for (auto _ : state) benchmark::DoNotOptimize(brovane::sha256_hex(bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_Sha256)->Unit(benchmark::kMillisecond);

void BM_UnzipPack100MB(benchmark::State& state) {
  const std::string& zip = pack_zip();
  for (auto _ : state) benchmark::DoNotOptimize(brovane::thrumel::unzip_pack(zip));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(zip.size()));
}
BENCHMARK(BM_UnzipPack100MB)->Unit(benchmark::kMillisecond);

// Download from file://, size and digest, unpack, write, check and swap into place.
void BM_InstallPack100MB(benchmark::State& state) {
  const std::string& zip = pack_zip();
  const fs::path root = fs::temp_directory_path() / "brovane-install-bench";
  fs::remove_all(root);
  fs::create_directories(root / "server");
  std::ofstream(root / "server" / "bench.zip", std::ios::binary).write(zip.data(), static_cast<std::streamsize>(zip.size()));
  brovane::thrumel::PackInfo info;
  info.id = "bench";
  info.bytes = zip.size();
  info.sha256 = brovane::sha256_hex(zip);
  std::ofstream(root / "server" / "index.json") << brovane::thrumel::serialize_pack_list({info});
  const std::string base = "file://" + (root / "server").string() + "/";
  for (auto _ : state) {
    const auto r = brovane::thrumel::install_pack(root / "kits", base, "bench");
    if (!r) state.SkipWithError(r.message().c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(zip.size()));
  fs::remove_all(root);
}
BENCHMARK(BM_InstallPack100MB)->Unit(benchmark::kMillisecond);

// Ten seconds of a stereo drum-like signal; "x_realtime" is seconds of audio per second.
void BM_EncodeFlac(benchmark::State& state) {
  const std::size_t frames = 480000;
  std::vector<std::vector<float>> ch(2, std::vector<float>(frames));
  std::uint32_t x = 3;
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i % 24000) / 48000.0;
    x = x * 1664525u + 1013904223u;
    const double noise = static_cast<double>(x >> 8) / 16777216.0 - 0.5;
    const double v = std::exp(-t * 8.0) * (0.6 * std::sin(2.0 * M_PI * 60.0 * t) + 0.3 * noise);
    ch[0][i] = static_cast<float>(v);
    ch[1][i] = static_cast<float>(v * 0.9);
  }
  const std::string path = (fs::temp_directory_path() / "brovane-flac-bench.flac").string();
  for (auto _ : state) {
    if (const auto fault = brovane::encode_flac(path, ch, 48000)) state.SkipWithError(fault->c_str());
  }
  state.counters["x_realtime"] =
      benchmark::Counter(10.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  fs::remove(path);
}
BENCHMARK(BM_EncodeFlac)->Unit(benchmark::kMillisecond);

}  // namespace thrumel_library_bench
