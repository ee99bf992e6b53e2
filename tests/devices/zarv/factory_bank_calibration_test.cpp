// The factory bank's calibration (level fit, header rewrite) and the lookups that name
// shipped Zarv presets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/devices/zarv/library/factory_presets.hpp"
#include "engine/devices/zarv/library/json_patch.hpp"
#include "engine/devices/zarv/library/preset_render.hpp"
#include "tests/devices/zarv/factory_bank.hpp"

namespace brovane::zarv {
namespace factory_bank_test {

// The calibration's search lands on the goal from far off and keeps a shipped level.
TEST(ZarvBank, LevelFitKeepsShippedLevels) {
  for (const FactoryPreset* p : {&bank().front(), &bank().back()}) {
    SCOPED_TRACE(p->name);
    const double shipped = p->params.at("level_db");
    const LevelFitResult again = fit_preset_level(factory_bank(), *p, shipped).value();
    EXPECT_TRUE(again.within);
    EXPECT_EQ(again.level_db, shipped);
    const LevelFitResult far = fit_preset_level(factory_bank(), *p, -36.0).value();
    EXPECT_TRUE(far.within);
    EXPECT_NEAR(far.level_db, shipped, 0.25);
  }
}

// The calibration render plays the patch's own wavetables: a saw carries its second
// harmonic (500 Hz band) about 6 dB under the fundamental, where the fallback sine has none.
TEST(ZarvBank, CalibrationRenderPlaysThePatchTables) {
  const FactoryPreset lead{"saw", "lead", "", {}, {}};
  const Features saw = features(render_preset_patch({{"osc1_table", 1.0}}, lead));
  const Features sine = features(render_preset_patch({}, lead));
  EXPECT_GT(saw.bands[12], -12.0);
  EXPECT_LT(sine.bands[12], -40.0);
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The calibration writes measured levels into the headers, keeps comments and line ends,
// changes nothing the second time, and leaves a text it cannot read as it was.
TEST(ZarvBank, CalibrationRewritesHeaderLevelsOnly) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "zarv_calibration_test";
  std::filesystem::create_directories(dir);
  const std::filesystem::path path = dir / "presets.txt";
  const std::string text =
      "# levels below\r\n= Low | bass | A test sine | sub,bass | 9 | extra\r\nosc1: level=0.5\r\n"
      "= High | lead | A test saw | saw,test\r\n@ Low\r\nosc1: table=Saw\r\n";
  { std::ofstream(path, std::ios::binary) << text; }
  const OrMessage<CalibrationSummary> first = calibrate_preset_file(path.string());
  ASSERT_TRUE(first.ok()) << first.message();
  EXPECT_EQ(first.value().presets, 2u);
  EXPECT_EQ(first.value().changed, 2u);
  EXPECT_EQ(first.value().missed, 0u);
  const std::string levelled = read_text(path);
  const auto bank = parse_factory_presets(levelled);
  ASSERT_TRUE(bank.ok()) << bank.message();
  EXPECT_TRUE(levelled.starts_with("# levels below\r\n= Low | bass | A test sine | sub,bass | "));
  EXPECT_NE(levelled.find("\r\n@ Low\r\nosc1: table=Saw\r\n"), std::string::npos);
  EXPECT_EQ(levelled.find("extra"), std::string::npos);
  const FactoryBank levelled_bank{bank.value(), {}};
  for (const FactoryPreset& p : levelled_bank.presets) {
    SCOPED_TRACE(p.name);
    const LevelMeasure m = measure_preset_render(render_factory_preset(levelled_bank, p).value());
    EXPECT_NEAR(m.lufs, kPresetLufs, 0.1);
  }
  const OrMessage<CalibrationSummary> second = calibrate_preset_file(path.string());
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second.value().changed, 0u);
  EXPECT_EQ(read_text(path), levelled);

  const std::string faulty = levelled + "osc9: level=1\r\n";
  { std::ofstream(path, std::ios::binary) << faulty; }
  const OrMessage<CalibrationSummary> failed = calibrate_preset_file(path.string());
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(read_text(path), faulty);
  std::filesystem::remove_all(dir);
}

// The lookups of shipped names. A listed answer is narrowed to the presets present; a case
// whose answers are all still to come is skipped.
TEST(ZarvBank, LookupsFindShippedPresets) {
  enum Kind { kName, kSeveral, kClosest };
  struct Case {
    const char* query;
    Kind kind;
    std::vector<std::string> names;
  } cases[] = {
      {"phaser reese", kName, {"Reese Wide"}},
      {"detuned reese", kClosest, {"Reese", "Classic Reese", "Reese Wide", "Stereo Reese"}},
      {"wobble bass", kClosest, {"Wobble", "Yoy Bass", "Rate Wobble", "Growl", "Wub Sub"}},
      {"reese", kName, {"Reese"}},
      {"REESE-WIDE", kName, {"Reese Wide"}},
      {"  sub sine ", kName, {"Sub Sine"}},
      {"supersaw", kSeveral, {"Wide Supersaw", "Supersaw Lead", "Supersaw Pluck", "Supersaw Pad", "Dark Supersaw",
                              "Supersaw Stab"}},
      {"808", kSeveral, {"808 Long", "808 Punchy", "Kick 808"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    std::vector<std::string> names;
    for (const std::string& n : c.names) {
      if (present(n)) names.push_back(n);
    }
    if (names.empty()) continue;
    const OrMessage<const FactoryPreset*> found = find_preset_by_name(c.query);
    std::string want = names.front();
    if (c.kind != kName && names.size() > 1) {
      std::string list;
      for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
      want = c.kind == kSeveral ? "'" + std::string(c.query) + "' matches several presets: " + list
                                : "no preset named '" + std::string(c.query) + "'. Closest: " + list;
    }
    EXPECT_EQ(found ? found.value()->name : found.message(), want);
  }
  struct Base {
    nlohmann::ordered_json args;
    const char* name;
  } bases[] = {
      {{{"category", "Bass"}}, "Sub Sine"},
      {{{"preset", "Warm Pad"}, {"category", "pad"}}, "Warm Pad"},
  };
  for (const Base& b : bases) {
    if (!present(b.name)) continue;
    const OrMessage<const FactoryPreset*> base = choose_patch_base(factory_bank(), b.args);
    ASSERT_TRUE(base.ok()) << base.message();
    ASSERT_NE(base.value(), nullptr);
    EXPECT_EQ(base.value()->name, b.name);
  }
}

}  // namespace factory_bank_test
}  // namespace brovane::zarv
