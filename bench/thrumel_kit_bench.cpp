// Thrumel's kit side off the audio thread: reading a large kit.json, listing a kits folder
// (the browser lists twice a second while an install runs), and resolving a kit's settings
// under a 20-key mix.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/devices/thrumel/library/kit_library.hpp"
#include "engine/devices/thrumel/mod/settings.hpp"
#include "tests/support/temp_settings.hpp"

namespace thrumel_kit_bench {

namespace fs = std::filesystem;
namespace th = brovane::thrumel;

// 128 pads of 4 layers of 4 hits of 4 microphones.
std::string big_kit_json() {
  // The text is built piece by piece with its brackets left open, and each loop closes what it
  // opened. The result names 128 x 4 x 4 x 4 = 8192 sample paths; no such files are written, only
  // the manifest text.
  std::string s = R"({"id":"big","name":"Big","mics":["close","oh","room","sub"],"pads":[)";
  for (int note = 0; note < 128; ++note) {
    // Here and in the inner loops, the comma goes before every element but the first, since JSON
    // allows none after the last.
    if (note) s += ',';
    s += "{\"note\":" + std::to_string(note) + ",\"name\":\"Pad " + std::to_string(note) +
         "\",\"group\":\"g\",\"settings\":{\"level_db\":-2.5,\"lpf\":9000},\"layers\":[";
    for (int layer = 0; layer < 4; ++layer) {
      if (layer) s += ',';
      // Neighbouring layers meet without gap or overlap: layer 0 covers 1 to 32 and layer 1 covers
      // 33 to 64.
      s += "{\"vel\":[" + std::to_string(layer * 32 + 1) + "," + std::to_string(layer * 32 + 32) + "],\"rr\":[";
      for (int hit = 0; hit < 4; ++hit) {
        if (hit) s += ',';
        s += "{\"files\":{";
        const char* mics[] = {"close", "oh", "room", "sub"};
        for (int m = 0; m < 4; ++m) {
          if (m) s += ',';
          // Note 36, layer 1, hit 2 and microphone "oh" give samples/p36_v1_rr2_oh.wav.
          s += std::string("\"") + mics[m] + "\":\"samples/p" + std::to_string(note) + "_v" + std::to_string(layer) +
               "_rr" + std::to_string(hit) + "_" + mics[m] + ".wav\"";
        }
        s += "},\"gain_db\":-0.5}";
      }
      s += "]}";
    }
    s += "]}";
  }
  // Closes the pads array and then the outer object. BM_ThrumelResolveSettings cuts off exactly
  // this last brace to add a mixes key, so nothing may follow it.
  return s + "]}";
}

void BM_ThrumelReadBigManifest(benchmark::State& state) {
  const fs::path root = brovane::testing::make_temp_dir("kitbench");
  brovane::testing::write_file(root / "big" / "kit.json", big_kit_json());
  for (auto _ : state) {
    auto m = th::read_kit_manifest(root / "big");
    benchmark::DoNotOptimize(m);
  }
  // Cleanup follows the loop and so is not timed.
  fs::remove_all(root);
}
BENCHMARK(BM_ThrumelReadBigManifest)->Unit(benchmark::kMillisecond);

// 50 kits of 120 sample files each.
void BM_ThrumelListFiftyKits(benchmark::State& state) {
  const fs::path root = brovane::testing::make_temp_dir("kitbench");
  for (int k = 0; k < 50; ++k) {
    const fs::path kit = root / ("kit-" + std::to_string(k));
    // The manifest stays tiny, one pad whose single hit names no files, so the 120 samples exist
    // on disk without being mentioned in it.
    brovane::testing::write_file(kit / "kit.json", R"({"name":"Kit )" + std::to_string(k) +
                                                       R"(","pads":[{"note":36,"layers":[{"vel":[1,127],"rr":[{}]}]}]})");
    // Adding files renews the folder's modification time, so the back-dating below has to come
    // after this loop.
    for (int f = 0; f < 120; ++f) {
      brovane::testing::write_file(kit / "samples" / ("s" + std::to_string(f) + ".wav"), std::string(64, 'x'));
    }
    // Installed a while ago.
    fs::last_write_time(kit / "samples", fs::file_time_type::clock::now() - std::chrono::hours(1));
  }
  for (auto _ : state) {
    auto rows = th::list_installed_kits(root);
    benchmark::DoNotOptimize(rows);
  }
  fs::remove_all(root);
}
BENCHMARK(BM_ThrumelListFiftyKits)->Unit(benchmark::kMillisecond);

void BM_ThrumelResolveSettings(benchmark::State& state) {
  // The mix's pads object is left open here with two keys, "all" and "group:g"; the loop adds 18
  // more to reach 20.
  std::string mix = R"({"name":"Mix","pads":{"all":{"drive":0.1},"group:g":{"room":0.5})";
  const char* refs[] = {"kick", "snare", "36", "38", "42", "hat", "open hat", "crash", "ride", "tom",
                        "low tom", "high tom", "clap", "rim", "perc", "Pad 60", "pad 61", "sd", "bd", "+46"};
  // The leading comma is right even for the first of these, because two keys already stand before
  // it.
  for (int i = 0; i < 18; ++i) mix += std::string(",\"") + refs[i] + "\":{\"level_db\":-1,\"lpf\":8000}";
  // The first brace closes pads, and the last one closes the mix.
  mix += R"(},"bus":{"glue":0.3}})";
  const std::string text = big_kit_json();
  // Dropping the manifest's final brace reopens the outer object, so mixes becomes one more
  // top-level key beside pads; the added "]}" closes both again.
  auto kit = th::parse_kit_manifest(text.substr(0, text.size() - 1) + ",\"mixes\":[" + mix + "]}");
  // A slip in the hand-built JSON ends the benchmark with the parser's own message, before *kit is
  // dereferenced.
  if (!kit) {
    state.SkipWithError(kit.error_text().c_str());
    return;
  }
  // Normalizing changes the kit in place and is done once, so the loop times the resolving alone.
  th::normalize_manifest(*kit);
  const th::State s;
  for (auto _ : state) {
    auto settings = th::resolve_thrumel_settings(s, *kit);
    benchmark::DoNotOptimize(settings);
  }
}
BENCHMARK(BM_ThrumelResolveSettings)->Unit(benchmark::kMicrosecond);

}  // namespace thrumel_kit_bench
