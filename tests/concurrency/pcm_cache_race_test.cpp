// Sample loads from several threads at once, as kit loading runs them: the cache stays
// consistent (no lost or torn entries) under the thread sanitizer.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <thread>
#include <vector>

#include "engine/assets/wav_writer.hpp"
#include "engine/assets/pcm/pcm_cache.hpp"

namespace brovane {
namespace {

TEST(PcmCacheRace, ConcurrentLoadsOfOverlappingFiles) {
  const auto dir = std::filesystem::temp_directory_path() / ("pcm-race-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::vector<std::string> paths;
  for (int f = 0; f < 16; ++f) {
    std::vector<float> x(2000);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = 0.01f * static_cast<float>(f + 1) * std::sin(0.01f * static_cast<float>(i));
    paths.push_back((dir / ("s" + std::to_string(f) + ".wav")).string());
    ASSERT_TRUE(write_wav_file(paths.back(), {x}, 1, 48000.0, 32));
  }
  std::vector<std::thread> threads;
  std::vector<int> failures(6, 0);
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        const std::string& p = paths[static_cast<std::size_t>((t * 5 + round) % 16)];
        const auto got = load_pcm_file(p);
        if (!got || got.value()->path != p || got.value()->buffer.frames != 2000) ++failures[static_cast<std::size_t>(t)];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int f : failures) EXPECT_EQ(f, 0);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace brovane
