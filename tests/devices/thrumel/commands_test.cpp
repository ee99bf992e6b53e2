// Thrumel's commands through the engine's dispatcher: loading, saving and installing
// kits, reading control values, and the mix command, on snapshots of a thrumel instance
// over kits the tests write.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "engine/assets/wav_writer.hpp"
#include "engine/commands/dispatch.hpp"
#include "engine/commands/thrumel_command.hpp"
#include "engine/devices/thrumel/library/pack_index.hpp"
#include "engine/devices/thrumel/library/pack_install.hpp"
#include "engine/devices/thrumel/state/state.hpp"
#include "engine/text/sha256.hpp"
#include "tests/devices/thrumel/kit_fixtures.hpp"
#include "tests/devices/thrumel/zip_fixture.hpp"

namespace brovane::thrumel {
namespace commands_test {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using testing::ScopedEnv;

constexpr std::string_view kStudioJson = R"({"id":"studio","name":"Studio Kit","category":"acoustic",
  "mics":["close","room"],
  "mixes":[{"name":"Tight","about":"close and dry","bus":{"glue":0.25}},
           {"name":"Roomy","about":"the room up","bus":{"room":0.3}}],
  "pads":[
    {"note":36,"name":"Kick","settings":{"level_db":-2},"layers":[{"vel":[1,127],"rr":[{"files":{"close":"kick.wav"}}]}]},
    {"note":38,"name":"Snare","layers":[{"vel":[1,127],"rr":[{"files":{"close":"snare.wav"}}]}]}]})";

std::vector<float> hit(double seconds) {
  std::vector<float> out(static_cast<std::size_t>(48000 * seconds));
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / 48000.0;
    out[i] = static_cast<float>(0.5 * std::exp(-t * 30.0) * std::sin(2.0 * M_PI * 220.0 * t));
  }
  return out;
}

// A kits folder (set as the process's) holding the studio kit in "studio-folder", a
// snapshot of a thrumel instance and a closed packs address.
struct Kits {
  kit_fixtures::TempFolder dir{"commands"};
  fs::path kits = dir.root() / "kits";
  fs::path studio = kits / "studio-folder";
  ScopedEnv kits_env{"BROVANE_KITS_DIR", kits.string()};
  PanelSnapshot snapshot;

  Kits() {
    testing::write_file(studio / "kit.json", kStudioJson);
    EXPECT_TRUE(write_wav_file((studio / "kick.wav").string(), {hit(0.2)}, 1, 48000, 24));
    EXPECT_TRUE(write_wav_file((studio / "snare.wav").string(), {hit(0.1)}, 1, 48000, 24));
    snapshot.plugin_id = "thrumel";
    snapshot.device_id = "thrumel";
  }
  CommandReply run(std::string_view name, const Json& args) {
    CommandOutcome out = dispatch_command(name, args, snapshot);
    EXPECT_FALSE(out.is_not_mine()) << name;
    if (out.is_not_mine()) return CommandReply::failure("declined");
    return std::move(out).reply();
  }
  State state() const { return thrumel_state_from_json(snapshot.state_text); }
  void load(const Json& args = {{"kit", "studio"}}) {
    CommandReply r = run("thrumel_kit_load", args);
    ASSERT_TRUE(r) << r.message();
  }
};

TEST(ThrumelCommands, OtherNamesAreDeclinedWithTheSnapshotUntouched) {
  Kits k;
  k.snapshot.state_text = "{\"kit\":\"x\"}";
  k.snapshot.params["glue"] = 0.5;
  const PanelSnapshot before = k.snapshot;
  for (std::string_view name : {"thrumel_extract", "thrumel_extract_status", "Thrumel_mix", "THRUMEL_KIT_LOAD", "thrumel"}) {
    PanelSnapshot copy = k.snapshot;
    EXPECT_TRUE(run_thrumel_command(name, Json::object(), copy).is_not_mine()) << name;
    EXPECT_EQ(copy.state_text, before.state_text);
    EXPECT_EQ(copy.params, before.params);
  }
}

TEST(ThrumelCommands, KitLoadFindsTheKitByIdNameOrFolder) {
  Kits k;
  for (const Json& args : {Json::object(), Json{{"kit", 3}}}) {
    const CommandReply r = k.run("thrumel_kit_load", args);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.message(), "missing 'kit'");
  }
  const CommandReply none = k.run("thrumel_kit_load", {{"kit", " Nowhere Kit"}});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.message(), "no kit ' Nowhere Kit'");
  EXPECT_FALSE(k.snapshot.state_text);
  for (const std::string& ref : {std::string("studio"), std::string("Studio Kit"), k.studio.string()}) {
    k.snapshot.state_text.reset();
    const CommandReply r = k.run("thrumel_kit_load", {{"kit", ref}});
    ASSERT_TRUE(r) << ref << ": " << r.message();
    EXPECT_EQ(r.value().dump(), R"({"id":"studio","kit":"Studio Kit"})");
    const State s = k.state();
    EXPECT_EQ(s.kit, k.studio.string());
    EXPECT_EQ(s.kit_id, "studio");
  }
}

TEST(ThrumelCommands, KitLoadKeepsShapingOnlyWhenAskedWithTrue) {
  Kits k;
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
  for (const Case& c : {Case{true, true}, Case{false, false}, Case{"true", false}, Case{nullptr, false}}) {
    k.snapshot.state_text = text;
    Json args = {{"kit", "studio"}};
    if (!c.keep.is_null()) args["keep_shaping"] = c.keep;
    k.load(args);
    const State s = k.state();
    EXPECT_EQ(s.kit, k.studio.string());
    EXPECT_EQ(s.pads == shaped.pads, c.kept) << c.keep.dump();
    EXPECT_EQ(s.mics == shaped.mics, c.kept);
    EXPECT_EQ(s.raw, c.kept);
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
  s.samples.push_back(kit_fixtures::assign(36, (k.studio / "snare.wav").string()));
  s.samples.push_back(kit_fixtures::assign(40, (k.studio / "kick.wav").string(), "replace", {.name = "Extra"}));
  k.snapshot.state_text = thrumel_state_to_json(s);
  const std::optional<std::string> before = k.snapshot.state_text;

  const CommandReply missing = k.run("thrumel_kit_save", {{"category", "mine"}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.message(), "missing 'name'");
  EXPECT_FALSE(k.run("thrumel_kit_save", {{"name", ""}}));
  EXPECT_EQ(k.snapshot.state_text, before);

  const CommandReply saved = k.run("thrumel_kit_save", {{"name", "My Studio"}, {"category", 7}});
  ASSERT_TRUE(saved) << saved.message();
  const fs::path folder = k.kits / "user" / "my-studio";
  EXPECT_EQ(saved.value().dump(),
            Json({{"id", "my-studio"}, {"pads", 3}, {"path", folder.string()}, {"saved", "My Studio"}}).dump());
  EXPECT_TRUE(saved.value()["pads"].is_number_integer());
  const State after = k.state();
  EXPECT_EQ(after.kit, folder.string());
  EXPECT_EQ(after.kit_id, "my-studio");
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

  const CommandReply missing = k.run("thrumel_pack_install", {{"name", "boom-room"}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.message(), "missing 'id'");
  const CommandReply r = k.run("thrumel_pack_install", {{"id", "boom-room"}});
  ASSERT_TRUE(r) << r.message();
  EXPECT_EQ(r.value().dump(), R"({"installing":"boom-room"})");
  EXPECT_EQ(k.snapshot.state_text, before);
  // The install thread reports in the progress list; wait for its end before the folder goes.
  std::string stage;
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
  const std::string not_number = "' is not a number (use 3, \"+2\" or \"-1.5\")";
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
      ASSERT_FALSE(r) << c.value.dump();
      EXPECT_EQ(r.message(), c.message);
    }
  }
}

TEST(ThrumelMix, NeedsAKit) {
  Kits k;
  const CommandReply r = k.run("thrumel_mix", Json::object());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.message(), "this Thrumel has no kit loaded (thrumel_kit_load)");
  EXPECT_FALSE(k.snapshot.state_text);
}

TEST(ThrumelMix, ChoosesMixesByNameInAnyCase) {
  Kits k;
  k.load();
  const CommandReply roomy = k.run("thrumel_mix", {{"mix", " roomy "}, {"raw", "yes"}});
  ASSERT_TRUE(roomy) << roomy.message();
  EXPECT_EQ(k.state().mix, "Roomy");
  EXPECT_FALSE(k.state().raw);
  EXPECT_EQ(roomy.value()["mix"], "Roomy");
  EXPECT_EQ(roomy.value()["mixes"].dump(),
            R"([{"about":"close and dry","name":"Tight"},{"about":"the room up","name":"Roomy"}])");
  EXPECT_EQ(roomy.value()["settings"]["room"], 0.3);

  const CommandReply tight = k.run("thrumel_mix", {{"mix", "tight"}});
  ASSERT_TRUE(tight);
  EXPECT_FALSE(k.state().mix);
  EXPECT_EQ(tight.value()["mix"], "Tight");

  k.run("thrumel_mix", {{"mix", "Roomy"}});
  const std::optional<std::string> before = k.snapshot.state_text;
  const CommandReply loud = k.run("thrumel_mix", {{"mix", "Loud"}, {"raw", true}});
  ASSERT_FALSE(loud);
  EXPECT_EQ(loud.message(), "Studio Kit has no mix 'Loud'. Mixes: Tight, Roomy");
  EXPECT_EQ(k.snapshot.state_text, before);

  // Raw mode hides the chosen mix without forgetting it.
  const CommandReply raw = k.run("thrumel_mix", {{"mix", 3}, {"raw", true}, {"bus", 2}});
  ASSERT_TRUE(raw);
  EXPECT_TRUE(raw.value()["mix"].is_null());
  EXPECT_EQ(raw.value()["raw"], true);
  EXPECT_EQ(k.state().mix, "Roomy");
  EXPECT_EQ(raw.value()["settings"]["room"], 0.0);
  const CommandReply back = k.run("thrumel_mix", {{"raw", false}});
  EXPECT_EQ(back.value()["mix"], "Roomy");
}

TEST(ThrumelMix, BusValuesAreSetAsSeenThroughTheMix) {
  Kits k;
  k.load();
  k.run("thrumel_mix", {{"mix", "Roomy"}});
  k.snapshot.params["room"] = 0.1;
  const CommandReply r = k.run("thrumel_mix", {{"bus", {{"room", "+0.1"}, {"polyphony", 100}, {"level_db", 0.125}}}});
  ASSERT_TRUE(r) << r.message();
  // Seen 0.4 becomes 0.5, stored under the mix's offset of 0.3.
  EXPECT_NEAR(k.snapshot.params.at("room"), 0.2, 1e-12);
  EXPECT_EQ(k.snapshot.params.at("polyphony"), 64.0);
  const Json& settings = r.value()["settings"];
  ASSERT_EQ(settings.size(), 16u);
  EXPECT_EQ(settings["room"], 0.5);
  EXPECT_EQ(settings["level_db"], 0.13);
  std::vector<std::string> keys;
  for (auto it = settings.begin(); it != settings.end(); ++it) keys.push_back(it.key());
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_EQ(r.value().dump().substr(0, 7), "{\"mix\":");

  const ParamMap before = k.snapshot.params;
  const std::optional<std::string> state_before = k.snapshot.state_text;
  const CommandReply bad = k.run("thrumel_mix", {{"mix", "Tight"}, {"bus", {{"level_db", -6}, {"Room", 1}}}});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.message(),
            "the kit bus has no 'Room'. Bus: level_db, glue, room, room_size, room_decay_s, humanize_ms, "
            "humanize_vel, layer_xfade, polyphony, rr_mode, bus_low_db, bus_mid_db, bus_presence_db, "
            "bus_air_db, parallel, bus_drive");
  const CommandReply nan = k.run("thrumel_mix", {{"bus", {{"glue", 0.5}, {"room", "loud"}}}});
  ASSERT_FALSE(nan);
  EXPECT_EQ(nan.message(), "room: 'loud' is not a number (use 3, \"+2\" or \"-1.5\")");
  EXPECT_EQ(k.snapshot.params, before);
  EXPECT_EQ(k.snapshot.state_text, state_before);
}

TEST(ThrumelMix, AKitWithoutMixesAnswersNullAndAnEmptyList) {
  Kits k;
  testing::write_file(k.kits / "plain" / "kit.json", R"({"id":"plain","name":"Plain","pads":[]})");
  k.load({{"kit", "plain"}});
  const CommandReply r = k.run("thrumel_mix", Json::object());
  ASSERT_TRUE(r) << r.message();
  EXPECT_TRUE(r.value()["mix"].is_null());
  EXPECT_EQ(r.value()["mixes"], Json::array());
  const CommandReply none = k.run("thrumel_mix", {{"mix", "Tight"}});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.message(), "Plain has no mixes");
}

// A pack server folder with an index of the given packs, each archive published as given.
struct PackFolder {
  fs::path root;
  std::string base() const { return "file://" + root.string() + "/"; }
  void publish(const std::vector<PackInfo>& packs) const { testing::write_file(root / "index.json", serialize_pack_list(packs)); }
};

PackInfo pack(std::string id, std::string name, std::string category, std::vector<std::string> tags = {}) {
  PackInfo p;
  p.id = std::move(id);
  p.name = std::move(name);
  p.category = std::move(category);
  p.tags = std::move(tags);
  p.bytes = 3 * 1048576 + 104858;  // 3.1 MB
  return p;
}

std::vector<std::string> ids(const Json& rows) {
  std::vector<std::string> out;
  for (const Json& r : rows) out.push_back(r["id"].get<std::string>());
  return out;
}

struct ListedKits : Kits {
  ListedKits() {
    testing::write_file(kits / "electro" / "kit.json",
                        R"({"id":"electro","name":"Electro Box","category":"Electronic","tags":["synth","808"],
                            "about":"machine drums","license":"CC-BY zebra","credit":"by Quux","pads":[]})");
    testing::write_file(kits / "user" / "mine" / "kit.json",
                        R"({"id":"mine","name":"Mine","category":"acoustic","about":"made at home","pads":[]})");
  }
  Json kits_reply(const Json& args) {
    const CommandReply r = run("thrumel_kits", args);
    EXPECT_TRUE(r);
    return r ? r.value() : Json();
  }
};

TEST(ThrumelKits, QueryAndCategoryNarrowTheInstalledKits) {
  ListedKits k;
  ScopedEnv packs("BROVANE_PACKS_URL", "http://127.0.0.1:9/");
  struct Case {
    Json args;
    std::vector<std::string> found;
  };
  const Case cases[] = {
      {Json::object(), {"electro", "studio", "mine"}},
      {{{"query", "  STUDIO \t  acou"}}, {"studio"}},
      {{{"query", "box 808"}}, {"electro"}},     // name and tags
      {{{"query", "chine lectro"}}, {"electro"}},  // inside longer words
      {{{"query", "zebra"}}, {}},                 // the licence is not searched
      {{{"query", "quux"}}, {}},                  // nor the credit
      {{{"query", 5}}, {"electro", "studio", "mine"}},
      {{{"category", "USER"}}, {"mine"}},
      {{{"category", "acoustic"}}, {"studio", "mine"}},
      {{{"category", ""}}, {}},
  };
  for (const Case& c : cases) {
    const Json reply = k.kits_reply(c.args);
    EXPECT_EQ(ids(reply["installed"]), c.found) << c.args.dump();
  }
  const Json all = k.kits_reply(Json::object());
  const Json& studio = all["installed"][1];
  EXPECT_EQ(studio.dump(),
            Json({{"about", ""}, {"category", "acoustic"}, {"credit", ""}, {"disk_mb", 0.0}, {"id", "studio"},
                  {"license", ""}, {"mics", {"close", "room"}}, {"name", "Studio Kit"}, {"pads", 2},
                  {"path", k.studio.string()}, {"source", ""}, {"tags", Json::array()}, {"user", false}})
                .dump());
  EXPECT_EQ(all["installed"][2]["user"], true);
  EXPECT_FALSE(all.contains("note"));
  EXPECT_EQ(all["downloadable"], Json::array());
}

TEST(ThrumelKits, PacksThatAreInstalledAreNotDownloadable) {
  ListedKits k;
  const PackFolder server{k.dir.root() / "server"};
  server.publish({pack("studio-folder", "Other Studio", "acoustic"), pack("electro", "Electro", "electronic"),
                  pack("fresh-pack", "Fresh Pack", "Acoustic", {"brushes"})});
  ScopedEnv packs("BROVANE_PACKS_URL", server.base());
  const Json online = k.kits_reply({{"online", true}});
  EXPECT_FALSE(online.contains("note"));
  ASSERT_EQ(ids(online["downloadable"]), std::vector<std::string>{"fresh-pack"});
  EXPECT_EQ(online["downloadable"][0].dump(),
            R"({"about":"","category":"Acoustic","credit":"","download_mb":3.1,"id":"fresh-pack","license":"","name":"Fresh Pack","tags":["brushes"]})");
  EXPECT_EQ(ids(k.kits_reply({{"category", "acoustic"}, {"query", "BRUSH"}})["downloadable"]),
            std::vector<std::string>{"fresh-pack"});
  EXPECT_EQ(k.kits_reply({{"category", "electronic"}})["downloadable"], Json::array());

  // The index gone: the note, and the list from the cache.
  fs::remove(server.root / "index.json");
  const Json offline_net = k.kits_reply({{"online", true}});
  ASSERT_TRUE(offline_net.contains("note"));
  EXPECT_EQ(offline_net["note"].get<std::string>().rfind("could not fetch the pack list: ", 0), 0u);
  EXPECT_EQ(ids(offline_net["downloadable"]), std::vector<std::string>{"fresh-pack"});
}

TEST(ThrumelKits, WithoutACacheOrNetworkTheListIsEmpty) {
  kit_fixtures::TempFolder dir{"nocache"};
  const fs::path missing = dir.root() / "not-there";
  ScopedEnv kits_env("BROVANE_KITS_DIR", missing.string());
  ScopedEnv packs("BROVANE_PACKS_URL", "http://127.0.0.1:9/");
  const Json offline = thrumel_kits_command(Json::object());
  EXPECT_EQ(offline.dump(), Json({{"downloadable", Json::array()}, {"folder", missing.string()}, {"in_memory", Json::array()},
                                  {"installed", Json::array()}, {"installing", Json::array()}})
                                .dump());
  const Json online = thrumel_kits_command({{"online", true}});
  ASSERT_TRUE(online.contains("note"));
  EXPECT_EQ(online["note"].get<std::string>().rfind("could not fetch the pack list: ", 0), 0u);
  EXPECT_EQ(online["downloadable"], Json::array());
}

// Polls the kits command until the id's installation has ended.
Json until_installed(Kits& k, const std::string& id, bool failed) {
  Json reply;
  for (int i = 0; i < 4000; ++i) {
    const CommandReply r = k.run("thrumel_kits", Json::object());
    if (!r) return Json();
    reply = r.value();
    bool running = false;
    bool has_failed = false;
    for (const Json& row : reply["installing"]) {
      if (row["id"] == id) (row["stage"] == "failed" ? has_failed : running) = true;
    }
    bool listed = false;
    for (const Json& row : reply["installed"]) listed = listed || row["id"] == id;
    if (failed ? has_failed : (listed && !running)) return reply;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ADD_FAILURE() << "the installation of " << id << " did not end";
  return reply;
}

TEST(ThrumelKits, FinishedInstallsLeaveTheListAndFailedOnesStay) {
  Kits k;
  const PackFolder server{k.dir.root() / "server"};
  const std::string zip = zip_fixture::make_zip(
      {{"kit.json", R"({"id":"boom-room","name":"Boom Room","pads":[{"note":36,"layers":[{"vel":[1,127],"rr":[{"files":{"close":"kick.wav"}}]}]}]})"},
       {"kick.wav", *testing::read_file(k.studio / "kick.wav")}});
  testing::write_file(server.root / "boom-room.zip", zip);
  PackInfo info = pack("boom-room", "Boom Room", "acoustic");
  info.bytes = zip.size();
  info.sha256 = sha256_hex(zip);
  server.publish({info});
  ScopedEnv packs("BROVANE_PACKS_URL", server.base());
  ASSERT_TRUE(k.run("thrumel_pack_install", {{"id", "boom-room"}}));
  const Json done = until_installed(k, "boom-room", false);
  EXPECT_EQ(done["installing"], Json::array());
  EXPECT_EQ(done["downloadable"], Json::array());
  const std::string kit_json = *testing::read_file(k.kits / "boom-room" / "kit.json");

  std::string damaged = zip;
  damaged[damaged.size() / 2] ^= 0x5a;
  testing::write_file(server.root / "boom-room.zip", damaged);
  ASSERT_TRUE(k.run("thrumel_pack_install", {{"id", "boom-room"}}));
  const Json failed = until_installed(k, "boom-room", true);
  ASSERT_EQ(failed["installing"].size(), 1u);
  const std::string error = failed["installing"][0]["error"].get<std::string>();
  EXPECT_EQ(error.rfind("checksum mismatch: ", 0), 0u) << error;
  EXPECT_NE(error.find("(got " + sha256_hex(damaged) + ")"), std::string::npos) << error;
  EXPECT_EQ(testing::read_file(k.kits / "boom-room" / "kit.json"), kit_json);
  EXPECT_EQ(ids(failed["installed"]), (std::vector<std::string>{"boom-room", "studio"}));
}

}  // namespace commands_test
}  // namespace brovane::thrumel
