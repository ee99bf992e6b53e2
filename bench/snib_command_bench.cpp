// The slicer's whole cut of a 3-minute stereo file: the decode, 120 s of analysis, the
// 24-bit copy in the recordings folder and its load into the recording cache.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <system_error>
#include <vector>

#include "engine/assets/wav_writer.hpp"
#include "engine/commands/snib_command.hpp"

namespace brovane::bench_snib_command {
namespace {

// Sung-like notes a quarter second apart over three minutes, stereo at 44.1 kHz.
std::vector<std::vector<float>> snib_bench_song(double rate, double seconds) {
  const auto n = static_cast<std::size_t>(rate * seconds);
  std::vector<float> left(n);
  double phase = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    // A new note starts every 0.5 s. Stepping by 5 modulo 12 visits all twelve semitones before
    // repeating: at t = 1.25, step is 2 and note is 57 + 10 = 67.
    const int step = static_cast<int>(t / 0.5);
    const double note = 57.0 + (step * 5) % 12;
    // Phase accumulates instead of being computed from t, so a change of pitch causes no jump in
    // the wave.
    phase += 2.0 * std::numbers::pi * 440.0 * std::exp2((note - 69.0) / 12.0) / rate;
    const double within = t - step * 0.5;
    double v = 0.0;
    for (int h = 1; h <= 4; ++h) v += std::sin(h * phase) / (h * h);
    // The gain rises over 20 ms and falls to zero at 0.45 s, leaving 50 ms of silence before the
    // next note; max() stops it going negative there. The four harmonics sum to less than 1.43, so
    // the peak stays under 0.58 and the 16-bit source does not clip.
    left[i] = static_cast<float>(0.4 * std::min(1.0, within / 0.02) * std::max(0.0, 1.0 - within / 0.45) * v);
  }
  std::vector<float> right = left;
  for (float& x : right) x *= 0.8f;
  return {std::move(left), std::move(right)};
}

void BM_SnibCutThreeMinutes(benchmark::State& state) {
  std::string pattern = (std::filesystem::temp_directory_path() / "brovane-snib-bench-XXXXXX").string();
  // mkdtemp replaces the X's in pattern in place, so root has to be built from it after this call.
  if (::mkdtemp(pattern.data()) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::filesystem::path root(pattern);
  const std::string source = (root / "song.wav").string();
  const auto song = snib_bench_song(44100.0, 180.0);
  if (!write_wav_file(source, song, 2, 44100.0, 16).ok()) {
    state.SkipWithError("cannot write the source");
    return;
  }
  const std::filesystem::path recordings = root / "recordings";
  ::setenv("BROVANE_SNIBS_DIR", recordings.c_str(), 1);
  const nlohmann::ordered_json args{{"source", source}, {"how", "notes"}, {"slices", 48}};
  for (auto _ : state) {
    // A fresh snapshot each time keeps one cut's state text out of the next.
    PanelSnapshot snapshot;
    snapshot.plugin_id = "snib";
    CommandOutcome outcome = run_snib_command("snib", args, snapshot);
    if (outcome.is_not_mine() || !outcome.reply().ok()) {
      // Break, not return, so the variable is still unset and the folder removed below.
      state.SkipWithError("the cut failed");
      break;
    }
    benchmark::DoNotOptimize(snapshot.state_text);
  }
  ::unsetenv("BROVANE_SNIBS_DIR");
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}
BENCHMARK(BM_SnibCutThreeMinutes)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace brovane::bench_snib_command
