// Saves of one preset from several command threads at once, with a reader listing all the
// while: the store never shows a half-written or missing preset and never ends with two
// files for one preset.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/presets/user_presets.hpp"
#include "tests/support/temp_settings.hpp"

namespace brovane {
namespace {

namespace fs = std::filesystem;

TEST(PresetSaveRace, OnePresetFromManyThreads) {
  testing::TempSettingsDir dir("preset-race");
  UserPreset first;
  first.name = "Bass";
  first.type = "glorn";
  first.params = {{"a", 0.0}};
  ASSERT_TRUE(save_user_preset(first).ok());

  constexpr int kWriters = 3;
  constexpr int kSaves = 40;
  std::atomic<bool> done{false};
  std::atomic<int> failures{0};
  std::atomic<int> bad_listings{0};

  std::thread reader([&] {
    while (!done.load()) {
      const std::vector<UserPreset> listed = list_user_presets("glorn");
      if (listed.empty()) bad_listings.fetch_add(1);  // the preset vanished for a moment
    }
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < kSaves; ++i) {
        UserPreset p;
        // The same preset, typed in different letter cases by different threads.
        p.name = w == 0 ? "Bass" : (w == 1 ? "bass" : "BASS");
        p.type = "glorn";
        p.params = {{"a", static_cast<double>(w * 1000 + i)}};
        if (!save_user_preset(p).ok()) failures.fetch_add(1);
      }
    });
  }
  for (auto& t : writers) t.join();
  done.store(true);
  reader.join();

  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(bad_listings.load(), 0);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.settings() / "presets" / "glorn")) {
    names.push_back(e.path().filename().string());
  }
  ASSERT_EQ(names.size(), 1u) << "one file for one preset, no temporary left";
  const std::vector<UserPreset> listed = list_user_presets("glorn");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].file.filename().string(), names[0]);
  const double a = listed[0].params.at("a");
  EXPECT_TRUE(a == kSaves - 1 || a == 1000 + kSaves - 1 || a == 2000 + kSaves - 1) << a;
}

}  // namespace
}  // namespace brovane
