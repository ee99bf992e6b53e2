// "sound_favorite" from several command threads at once: no change is lost, in memory or
// in the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "engine/json/document.hpp"
#include "engine/sounds/sound_library.hpp"
#include "tests/support/temp_settings.hpp"

namespace brovane {
namespace {

// Each thread changes only its own ids, so the final set is known however the threads interleave,
// and a missing or extra id means that one thread's update overwrote another's.
TEST(SoundFavoriteRace, EveryThreadsChangesSurvive) {
  testing::TempSettingsDir dir("sounds-race");
  const auto file = dir.settings() / "sounds.json";
  testing::write_file(file, "{}");
  load_sound_library(file);

  constexpr int kThreads = 4;
  constexpr int kIds = 10;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kIds; ++i) {
        const std::string id = "inst:t" + std::to_string(t) + "-" + std::to_string(i);
        run_sound_command("sound_favorite", {{"id", id}});
        // Odd ids are switched off again, so each thread leaves five favorites, 0, 2, 4, 6 and 8,
        // and the four threads leave 20.
        if (i % 2 == 1) run_sound_command("sound_favorite", {{"id", id}, {"on", false}});
        run_sound_command("sound_list", {});
      }
    });
  }
  for (auto& th : threads) th.join();

  std::vector<std::string> expected;
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kIds; i += 2) expected.push_back("inst:t" + std::to_string(t) + "-" + std::to_string(i));
  }
  // Timing decides the order in which favorites were added, so both lists are sorted before they
  // are compared.
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> got = sound_favorites();
  // This copy keeps the unsorted order, because the file must match memory in order as well as in
  // content.
  std::vector<std::string> in_memory = got;
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, expected);

  const auto text = testing::read_file(file);
  ASSERT_TRUE(text.has_value());
  const auto doc = json::parse(*text);
  ASSERT_TRUE(doc.ok()) << doc.error_text();
  EXPECT_EQ((*doc)["favorites"].get<std::vector<std::string>>(), in_memory);  // the file is the last state
}

}  // namespace
}  // namespace brovane
