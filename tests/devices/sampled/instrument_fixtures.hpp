#pragma once
// Instrument folders and sample files written by the tests themselves.
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/wav_writer.hpp"
#include "tests/support/temp_settings.hpp"

namespace brovane::sampled::instrument_fixtures {

class TempFolder : public testing::TempFolder {
 public:
  explicit TempFolder(std::string_view tag = "instruments") : testing::TempFolder(tag) {}

  // An instrument folder at `relative` holding instrument.json with `json`.
  std::filesystem::path instrument(std::string_view relative, std::string_view json) const {
    const std::filesystem::path folder = root() / std::string(relative);
    testing::write_file(folder / "instrument.json", json);
    return folder;
  }
};

// A sine of `freq` Hz, `frames` long, at `rate`, as a 24-bit WAV (mono or two equal channels).
inline void write_sine(const std::filesystem::path& file, double freq, double rate, std::size_t frames,
                       unsigned channels = 1, float level = 0.5f) {
  std::vector<float> x(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    x[i] = level * static_cast<float>(std::sin(2.0 * std::numbers::pi * freq * static_cast<double>(i) / rate));
  }
  std::vector<std::vector<float>> ch(channels, x);
  (void)write_wav_file(file.string(), ch, channels, rate, 24);
}

// One round robin per file on output "main", a zone at `root` with one full layer.
inline std::string one_layer_manifest(std::string_view files_json, unsigned root = 60) {
  return R"({"articulations":[{"id":"a","kind":"sustain","zones":[{"root":)" + std::to_string(root) +
         R"(,"layers":[{"vel":[1,127],"rr":[)" + std::string(files_json) + "]}]}]}]}";
}

}  // namespace brovane::sampled::instrument_fixtures
