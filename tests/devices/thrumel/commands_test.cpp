// Thrumel's commands through the engine's dispatcher: loading, saving and installing
// kits and reading control values, on snapshots of a thrumel instance over kits the
// tests write.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/devices/thrumel/library/pack_index.hpp"
#include "engine/devices/thrumel/library/pack_install.hpp"
#include "engine/text/sha256.hpp"
#include "tests/devices/thrumel/commands_fixtures.hpp"
#include "tests/devices/thrumel/zip_fixture.hpp"

namespace brovane::thrumel {
namespace commands_test {

TEST(ThrumelCommands, OtherNamesAreDeclinedWithTheSnapshotUntouched) {
  Kits k;
  k.snapshot.state_text = "{\"kit\":\"x\"}";
  k.snapshot.params["glue"] = 0.5;
  const PanelSnapshot before = k.snapshot;
  // Command names are matched exactly, so another letter case or a bare "thrumel" is not a command
  // here.
  for (std::string_view name : {"thrumel_extract", "thrumel_extract_status", "Thrumel_mix", "THRUMEL_KIT_LOAD", "thrumel"}) {
    // Each name gets a fresh copy, so a change made by one can't hide behind another.
    PanelSnapshot copy = k.snapshot;
    // Declining is a reply of its own and not an error: it says that the name belongs to somebody
    // else.
    EXPECT_TRUE(run_thrumel_command(name, Json::object(), copy).is_not_mine()) << name;
    EXPECT_EQ(copy.state_text, before.state_text);
    EXPECT_EQ(copy.params, before.params);
  }
}

TEST(ThrumelCommands, KitLoadFindsTheKitByIdNameOrFolder) {
  Kits k;
  // A 'kit' that is not a string counts as missing, with the same message as no argument at all.
  for (const Json& args : {Json::object(), Json{{"kit", 3}}}) {
    const CommandReply r = k.run("thrumel_kit_load", args);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.message(), "missing 'kit'");
  }
  // The message repeats the text exactly as given, with its leading space, and the failed load
  // leaves the snapshot without a state.
  const CommandReply none = k.run("thrumel_kit_load", {{"kit", " Nowhere Kit"}});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.message(), "no kit ' Nowhere Kit'");
  EXPECT_FALSE(k.snapshot.state_text);
  for (const std::string& ref : {std::string("studio"), std::string("Studio Kit"), k.studio.string()}) {
    // Without this reset the state from the previous reference would satisfy the checks below even
    // if the load stored nothing.
    k.snapshot.state_text.reset();
    const CommandReply r = k.run("thrumel_kit_load", {{"kit", ref}});
    ASSERT_TRUE(r) << ref << ": " << r.message();
    EXPECT_EQ(r.value().dump(), R"({"id":"studio","kit":"Studio Kit"})");
    const State s = k.state();
    // Whichever way the kit was named, the state stores its folder path and, beside it, the id.
    EXPECT_EQ(s.kit, k.studio.string());
    EXPECT_EQ(s.kit_id, "studio");
  }
}

TEST(ThrumelCommands, KitLoadKeepsShapingOnlyWhenAskedWithTrue) {
  Kits k;
  // Every part of the state that a load might keep is filled in, so the loop can tell which parts
  // survive.
  State shaped;
  shaped.kit = "/elsewhere";
  shaped.pads[36] = {{"level_db", -6.0}};
  shaped.mics["room"] = {{"mute", 1.0}};
  shaped.samples.push_back(kit_fixtures::assign(40, "/tmp/a.wav"));
  shaped.mix = "Roomy";
  shaped.raw = true;
  const std::string text = *thrumel_state_to_json(shaped);
  struct Case {
    Json keep;
    bool kept;
  };
  // The string "true" does not count as true. The nullptr case stands for leaving the argument
  // out, which also drops the shaping.
  for (const Case& c : {Case{true, true}, Case{false, false}, Case{"true", false}, Case{nullptr, false}}) {
    // Each case starts from the full state again, since a load that drops the shaping would leave
    // nothing for the next one.
    k.snapshot.state_text = text;
    Json args = {{"kit", "studio"}};
    if (!c.keep.is_null()) args["keep_shaping"] = c.keep;
    k.load(args);
    const State s = k.state();
    EXPECT_EQ(s.kit, k.studio.string());
    EXPECT_EQ(s.pads == shaped.pads, c.kept) << c.keep.dump();
    EXPECT_EQ(s.mics == shaped.mics, c.kept);
    EXPECT_EQ(s.raw, c.kept);
    // Assigned samples and the chosen mix go with the old kit even when shaping is kept; pads,
    // mics and raw are what keep_shaping covers.
    EXPECT_TRUE(s.samples.empty());
    EXPECT_FALSE(s.mix);
  }
}

TEST(ThrumelCommands, KitSavePointsTheStateAtTheNewUserKit) {
  Kits k;
  k.load();
  State s = k.state();
  s.pads[38] = {{"tune_st", 2.0}};
  s.mix = "Roomy";
  // Of the two assigned notes one already has a pad and the other adds one, so a kit of 2 pads is
  // saved with 3.
  s.samples.push_back(kit_fixtures::assign(36, (k.studio / "snare.wav").string()));
  s.samples.push_back(kit_fixtures::assign(40, (k.studio / "kick.wav").string(), "replace", {.name = "Extra"}));
  k.snapshot.state_text = thrumel_state_to_json(s);
  const std::optional<std::string> before = k.snapshot.state_text;

  const CommandReply missing = k.run("thrumel_kit_save", {{"category", "mine"}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.message(), "missing 'name'");
  // An empty name is refused like a missing one, and neither attempt may touch the state.
  EXPECT_FALSE(k.run("thrumel_kit_save", {{"name", ""}}));
  EXPECT_EQ(k.snapshot.state_text, before);

  // A category of the wrong type does not stop the save. The id, which is also the folder name,
  // comes from the name in lower case with a hyphen for the space.
  const CommandReply saved = k.run("thrumel_kit_save", {{"name", "My Studio"}, {"category", 7}});
  ASSERT_TRUE(saved) << saved.message();
  const fs::path folder = k.kits / "user" / "my-studio";
  EXPECT_EQ(saved.value().dump(),
            Json({{"id", "my-studio"}, {"pads", 3}, {"path", folder.string()}, {"saved", "My Studio"}}).dump());
  EXPECT_TRUE(saved.value()["pads"].is_number_integer());
  const State after = k.state();
  EXPECT_EQ(after.kit, folder.string());
  EXPECT_EQ(after.kit_id, "my-studio");
  // The samples are now part of the saved kit. Left in the state they would be assigned a second
  // time on top of it. The pad settings and the mix are not absorbed and stay in the state.
  EXPECT_TRUE(after.samples.empty());
  EXPECT_EQ(after.mix, "Roomy");
  EXPECT_EQ(after.pads, s.pads);
}

TEST(ThrumelCommands, PackInstallAnswersAtOnceAndLeavesTheStateAlone) {
  Kits k;
  const fs::path server = k.dir.root() / "server";
  const std::string zip = zip_fixture::make_zip(
      {{"kit.json", R"({"id":"boom-room","name":"Boom Room","pads":[{"note":36,"layers":[{"vel":[1,127],"rr":[{"files":{"close":"kick.wav"}}]}]}]})"},
       {"kick.wav", *testing::read_file(k.studio / "kick.wav")}});
  testing::write_file(server / "boom-room.zip", zip);
  PackInfo info;
  info.id = "boom-room";
  info.name = "Boom Room";
  info.bytes = zip.size();
  info.sha256 = sha256_hex(zip);
  testing::write_file(server / "index.json", serialize_pack_list({info}));
  ScopedEnv packs("BROVANE_PACKS_URL", "file://" + server.string() + "/");
  k.load();
  const std::optional<std::string> before = k.snapshot.state_text;

  // A 'name' does not stand in for the 'id', even when its text is the id of a pack.
  const CommandReply missing = k.run("thrumel_pack_install", {{"name", "boom-room"}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.message(), "missing 'id'");
  const CommandReply r = k.run("thrumel_pack_install", {{"id", "boom-room"}});
  ASSERT_TRUE(r) << r.message();
  EXPECT_EQ(r.value().dump(), R"({"installing":"boom-room"})");
  // Installing does not load: the snapshot keeps pointing at the kit that was in use.
  EXPECT_EQ(k.snapshot.state_text, before);
  // The install thread reports in the progress list; wait for its end before the folder goes.
  std::string stage;
  // Waits at least 10 seconds in all. A pack without a row gives an empty stage and the loop goes
  // on, while "failed" ends it at once so that the check below reports the stage.
  for (int i = 0; i < 2000; ++i) {
    const auto rows = install_progress_rows();
    const auto it = rows.find("boom-room");
    stage = it == rows.end() ? "" : it->second.stage;
    if (stage == "done" || stage == "failed") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(stage, "done");
  EXPECT_TRUE(fs::exists(k.kits / "boom-room" / "kit.json"));
}

TEST(ThrumelCommands, ControlValuesReadNumbersSwitchesAndChanges) {
  struct Case {
    Json value;
    double present;
    std::optional<double> result;
    std::string message = {};
  };
  // Begins with the closing quote, so each case puts the rejected text in front: "level_db: 'dB"
  // plus this.
  const std::string not_number = "' is not a number (use 3, \"+2\" or \"-1.5\")";
  // A string with a leading sign is a change to the present value: "-6 dB" at 1.0 gives -5.0.
  // Without a sign it replaces the value, as JSON numbers do even when negative: -3 at 7.0 gives
  // -3.0. Units after the number are dropped, but "1,5" is refused. A result must be finite:
  // "1e400" is too large for a double, and "+1e308" fits by itself but overflows when added to
  // 1.7e308. Null, arrays and objects get a different message from unreadable text.
  const Case cases[] = {
      {" +2 dB ", -3.0, -1.0},
      {"12", 5.0, 12.0},
      {"-1.5", 0.0, -1.5},
      {"-6 dB", 1.0, -5.0},
      {"++2", 1.0, 3.0},
      {"1e1", 0.0, 10.0},
      {"3ms", 0.0, 3.0},
      {-3, 7.0, -3.0},
      {true, 7.0, 1.0},
      {false, 7.0, 0.0},
      {"dB", 0.0, std::nullopt, "level_db: 'dB" + not_number},
      {"1e400", 0.0, std::nullopt, "level_db: '1e400" + not_number},
      {"+1e308", 1.7e308, std::nullopt, "level_db: '+1e308" + not_number},
      {"", 0.0, std::nullopt, "level_db: '" + not_number},
      {"1,5", 0.0, std::nullopt, "level_db: '1,5" + not_number},
      {nullptr, 0.0, std::nullopt, "level_db: give a number"},
      {Json::array({1}), 0.0, std::nullopt, "level_db: give a number"},
      {Json::object(), 0.0, std::nullopt, "level_db: give a number"},
  };
  for (const Case& c : cases) {
    const OrMessage<double> r = parse_control_value(c.value, c.present, "level_db");
    if (c.result) {
      ASSERT_TRUE(r) << c.value.dump() << ": " << r.message();
      EXPECT_DOUBLE_EQ(r.value(), *c.result) << c.value.dump();
    } else {
      // A case without a result expects a refusal, and then the whole message has to match.
      ASSERT_FALSE(r) << c.value.dump();
      EXPECT_EQ(r.message(), c.message);
    }
  }
}

}  // namespace commands_test
}  // namespace brovane::thrumel
