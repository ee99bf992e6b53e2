// plughost sees plug-ins only through their files: none of its sources includes a
// header of the engine, the host bridge or the panels (a header-only constant would
// slip past the link check of its CMake target). The exceptions are the recorded-audio
// library (decoding, resampling, WAV writing, sample buffers), a library of its own that
// `plughost decode` uses to try files as the plug-ins read them (and `plughost kitgen` to
// write FLAC samples), the capture library with the JSON layer it stands on, which
// `plughost nam` uses to try NAM captures, and the text library, whose SHA-256 digests
// `plughost kitgen` publishes in the factory packs' index.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace brovane::testing {
namespace {

TEST(PlughostSources, IncludeNoHeaderOfThePlugInLayers) {
  const std::filesystem::path dir = std::filesystem::path(BROVANE_SOURCE_DIR) / "tools" / "plughost";
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
  std::size_t files = 0;
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".cpp" && ext != ".hpp") continue;
    ++files;
    std::ifstream in(entry.path());
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
      if (line.find("#include") == std::string::npos) continue;
      if (line.find("\"engine/assets/") != std::string::npos ||
          line.find("\"engine/devices/dolvek/nam/") != std::string::npos ||
          line.find("\"engine/json/") != std::string::npos || line.find("\"engine/text/") != std::string::npos) {
        continue;
      }
      for (const char* layer : {"\"engine/", "\"clap-plugins/", "\"panels/"}) {
        if (line.find(layer) != std::string::npos) {
          found.push_back(entry.path().filename().string() + ":" + std::to_string(n) + ": " + line);
        }
      }
    }
  }
  EXPECT_GT(files, 20u);
  for (const std::string& f : found) ADD_FAILURE() << f;
}

}  // namespace
}  // namespace brovane::testing
