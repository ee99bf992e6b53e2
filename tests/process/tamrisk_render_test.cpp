// The chord tool through its plug-in file, rendered by plughost: its output events do
// not depend on the host's block size, and arpeggios keep time across a loop and a
// stopped tempo change.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/validate/validate_run.hpp"

namespace brovane {
namespace {

#ifdef BROVANE_TAMRISK_CLAP

nlohmann::json render_events(const std::string& options) {
  // The process id keeps parallel test processes apart. Within one process the name is reused, so
  // renders must run one after another.
  const std::filesystem::path out = std::filesystem::temp_directory_path() / ("tamrisk-" + std::to_string(::getpid()) + ".json");
  const testing::CommandRun r = testing::run_command(std::string(BROVANE_PLUGHOST) + " render " + BROVANE_TAMRISK_CLAP +
                                                     " --out " + out.string() + " " + options);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  std::ifstream in(out);
  // Parsing without exceptions: broken output gives a discarded value, which is not an array.
  nlohmann::json events = nlohmann::json::parse(in, nullptr, false);
  std::filesystem::remove(out);
  return events;
}

std::vector<std::uint64_t> step_starts(const nlohmann::json& events) {
  std::set<std::uint64_t> t;
  for (const auto& e : events) {
    // 144 is 0x90, a note on on the first channel. The set joins notes that start on one frame and
    // keeps the frames in order.
    if (e["bytes"][0] == 144) t.insert(e["frame"].get<std::uint64_t>());
  }
  return {t.begin(), t.end()};
}

// Blocks of one frame give the reference. Strum and humanize spread the notes of a chord, so
// larger blocks divide them differently.
TEST(TamriskRender, BlockSizesGiveTheSameEvents) {
  const std::string notes =
      "--seconds 1 --note 48:100:0.1:0.6 --note 50:90:0.3:0.9 --param strum_ms=13 --param humanize_ms=7 --param arp=3";
  const nlohmann::json first = render_events(notes + " --block 1");
  ASSERT_TRUE(first.is_array());
  EXPECT_GT(first.size(), 8u);
  for (const char* block : {"7", "256", "1024"}) EXPECT_EQ(render_events(notes + " --block " + block), first) << block;
}

// A step is a quarter beat at 48000 Hz: 6000 frames at tempo 120 and 32000 / 4 = 8000 at 90. With
// the transport stopped the first step falls on the key itself, 0.05 s or frame 2400.
TEST(TamriskRender, ArpeggiosKeepTimeAcrossALoopAndATempoChange) {
  const auto looped = step_starts(render_events("--seconds 3 --note 48:100:0.05:3 --param arp=5 --loop 0:2"));
  ASSERT_EQ(looped.size(), 23u);
  for (std::size_t i = 1; i < looped.size(); ++i) EXPECT_EQ(looped[i] - looped[i - 1], 6000u) << i;
  const auto slow = step_starts(render_events("--seconds 1 --note 48:100:0.05:1 --param arp=5 --tempo 90 --play 0"));
  ASSERT_FALSE(slow.empty());
  EXPECT_EQ(slow.front(), 2400u);
  for (std::size_t i = 1; i < slow.size(); ++i) EXPECT_EQ(slow[i] - slow[i - 1], 8000u) << i;
}

#endif

}  // namespace
}  // namespace brovane
