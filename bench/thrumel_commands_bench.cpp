// Thrumel's commands as the kit browser and the pad knobs send them: the kits listing
// over 50 installed kits (offline, as the browser polls it), and one change on all 16 pads.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/commands/thrumel_command.hpp"

namespace brovane::thrumel_commands_bench {
namespace {

namespace fs = std::filesystem;

// A kits folder of `kits` kits of 16 pads, each with a samples folder of 16 small files.
struct BenchKits {
  // The process id keeps two runs at the same time in separate folders. Within one process the
  // path is the same for every BenchKits, so one must be destroyed before the next is built, as
  // the benchmarks' scopes do.
  fs::path root = fs::temp_directory_path() / ("brovane-bench-commands-" + std::to_string(::getpid()));
  explicit BenchKits(int kits) {
    for (int k = 0; k < kits; ++k) {
      const fs::path folder = root / ("kit-" + std::to_string(k));
      fs::create_directories(folder / "samples");
      std::string pads;
      for (int p = 0; p < 16; ++p) {
        const std::string file = "samples/hit-" + std::to_string(p) + ".wav";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement.
        std::ofstream(folder / file) << std::string(4096, 'x');
        // Only pad 0 goes without a leading comma, so the array stays valid JSON. Notes run from
        // 36 to 51.
        pads += (p == 0 ? "" : ",") + std::string("{\"note\":") + std::to_string(36 + p) +
                ",\"name\":\"Pad " + std::to_string(p) + "\",\"layers\":[{\"vel\":[1,127],\"rr\":[{\"files\":{\"close\":\"" +
                file + "\"}}]}]}";
      }
      std::ofstream(folder / "kit.json") << "{\"id\":\"kit-" << k << "\",\"name\":\"Kit " << k
                                         << "\",\"category\":\"acoustic\",\"tags\":[\"a\",\"b\"],\"pads\":[" << pads << "]}";
    }
    ::setenv("BROVANE_KITS_DIR", root.c_str(), 1);
    ::setenv("BROVANE_PACKS_URL", "http://127.0.0.1:9/", 1);
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  ~BenchKits() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

void BM_ThrumelKitsListing(benchmark::State& state) {
  // Built ahead of the loop, so writing 50 kits and 800 sample files stays out of the measured
  // time. The constructor also sets the environment variables, so it must come before the command.
  BenchKits kits(50);
  for (auto _ : state) benchmark::DoNotOptimize(thrumel_kits_command(nlohmann::ordered_json::object()));
}
BENCHMARK(BM_ThrumelKitsListing)->Unit(benchmark::kMillisecond);

void BM_ThrumelPadSetAll(benchmark::State& state) {
  BenchKits kits(1);
  PanelSnapshot loaded;
  run_thrumel_command("thrumel_kit_load", {{"kit", "kit-0"}}, loaded);
  const nlohmann::ordered_json args = {{"pad", "all"}, {"set", {{"level_db", "-1"}, {"pan", 0.25}}}};
  // The trial runs on a copy, leaving `loaded` as the kit load left it for the timed loop.
  PanelSnapshot probe = loaded;
  CommandOutcome first = run_thrumel_command("thrumel_pad_set", args, probe);
  // A refused or partial change could finish quickly and report a meaningless time, so the reply
  // is checked once before timing. The tests go left to right: value() is reached only when there
  // is a reply.
  if (first.is_not_mine() || !first.reply() || first.reply().value()["pads"].size() != 16) {
    state.SkipWithError("the pad change did not reach 16 pads");
    return;
  }
  for (auto _ : state) {
    // Each pass starts from the same loaded state instead of piling change on change. The copy is
    // inside the loop, so its cost is part of the reported time.
    PanelSnapshot snapshot = loaded;
    benchmark::DoNotOptimize(run_thrumel_command("thrumel_pad_set", args, snapshot));
  }
}
BENCHMARK(BM_ThrumelPadSetAll)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace brovane::thrumel_commands_bench
