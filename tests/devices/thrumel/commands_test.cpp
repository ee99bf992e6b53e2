// Thrumel's commands through the engine's dispatcher: loading, saving and installing
// kits (an install's stages polled from a local HTTPS server), reading control values,
// and the mix command, on snapshots of a thrumel instance over kits the tests write.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <sys/stat.h>

#include "engine/assets/wav_writer.hpp"
#include "engine/commands/dispatch.hpp"
#include "engine/commands/thrumel_command.hpp"
#include "engine/devices/thrumel/library/pack_index.hpp"
#include "engine/devices/thrumel/library/pack_install.hpp"
#include "engine/devices/thrumel/mod/controls.hpp"
#include "engine/devices/thrumel/state/state.hpp"
#include "engine/text/sha256.hpp"
#include "tests/devices/thrumel/kit_fixtures.hpp"
#include "tests/devices/thrumel/pack_server.hpp"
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

std::string thrumel_command_test_keys() {
  std::string out;
  for (const ParamSpec& row : PAD_CONTROLS) out.append(out.empty() ? "" : ", ").append(row.id);
  return out;
}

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

// Holds the install thread in each stage it enters until the test has looked.
class StageGate {
 public:
  StageGate() {
    set_install_stage_hook([this](std::string_view, std::string_view stage) { hold(stage); });
  }
  ~StageGate() { set_install_stage_hook(nullptr); }
  StageGate(const StageGate&) = delete;
  StageGate& operator=(const StageGate&) = delete;

  // Whether the install thread came to wait in `stage` (a minute at most).
  bool reached(std::string_view stage) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return waiting_ == stage; });
  }
  void release() {
    const std::lock_guard lock(mutex_);
    go_ = true;
    changed_.notify_all();
  }

 private:
  void hold(std::string_view stage) {
    std::unique_lock lock(mutex_);
    waiting_ = stage;
    go_ = false;
    changed_.notify_all();
    changed_.wait(lock, [&] { return go_; });
    waiting_.clear();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string waiting_;
  bool go_ = false;
};

// The rows of `reply`'s installing list with the id.
std::vector<Json> installing_rows(const Json& reply, std::string_view id) {
  std::vector<Json> out;
  for (const Json& row : reply["installing"]) {
    if (row["id"] == id) out.push_back(row);
  }
  return out;
}

TEST(ThrumelKits, InstallsShowTheirStagesOverHttpsAndFailedOnesStay) {
  Kits k;
  const pack_server::Certificate tls = pack_server::make_certificate(k.dir.root() / "tls", "IP:127.0.0.1");
  ScopedEnv ca("BROVANE_CA_FILE", tls.cert_file.string());
  pack_server::Server server(&tls);
  const std::string zip = zip_fixture::make_zip(
      {{"kit.json", R"({"id":"boom-room","name":"Boom Room","pads":[{"note":36,"layers":[{"vel":[1,127],"rr":[{"files":{"close":"kick.wav"}}]}]}]})"},
       {"kick.wav", *testing::read_file(k.studio / "kick.wav")}});
  PackInfo info = pack("boom-room", "Boom Room", "acoustic");
  info.bytes = zip.size();
  info.sha256 = sha256_hex(zip);
  server.put("/index.json", pack_server::Reply{200, serialize_pack_list({info})});
  server.put("/boom-room.zip", pack_server::Reply{200, zip});
  ScopedEnv packs("BROVANE_PACKS_URL", server.base());
  ASSERT_EQ(server.base().rfind("https://127.0.0.1:", 0), 0u);
  {
    StageGate gate;
    ASSERT_TRUE(k.run("thrumel_pack_install", {{"id", "boom-room"}}));
    for (const std::string_view stage : {"downloading", "verifying", "unpacking"}) {
      ASSERT_TRUE(gate.reached(stage)) << stage;
      const CommandReply r = k.run("thrumel_kits", Json::object());
      ASSERT_TRUE(r) << r.message();
      const std::vector<Json> rows = installing_rows(r.value(), "boom-room");
      ASSERT_EQ(rows.size(), 1u) << stage;
      EXPECT_EQ(rows[0]["stage"], stage);
      EXPECT_EQ(rows[0]["name"], "Boom Room");
      EXPECT_EQ(ids(r.value()["installed"]), std::vector<std::string>{"studio"}) << stage;
      gate.release();
    }
  }
  const Json done = until_installed(k, "boom-room", false);
  EXPECT_TRUE(installing_rows(done, "boom-room").empty());
  EXPECT_EQ(done["downloadable"], Json::array());
  EXPECT_EQ(server.requests("/boom-room.zip"), 1);
  const std::string kit_json = *testing::read_file(k.kits / "boom-room" / "kit.json");

  std::string damaged = zip;
  damaged[damaged.size() / 2] ^= 0x5a;
  server.put("/boom-room.zip", pack_server::Reply{200, damaged});
  ASSERT_TRUE(k.run("thrumel_pack_install", {{"id", "boom-room"}}));
  const Json failed = until_installed(k, "boom-room", true);
  const std::vector<Json> rows = installing_rows(failed, "boom-room");
  ASSERT_EQ(rows.size(), 1u);
  const std::string error = rows[0]["error"].get<std::string>();
  EXPECT_EQ(error.rfind("checksum mismatch: ", 0), 0u) << error;
  EXPECT_NE(error.find("(got " + sha256_hex(damaged) + ")"), std::string::npos) << error;
  EXPECT_EQ(testing::read_file(k.kits / "boom-room" / "kit.json"), kit_json);
  EXPECT_EQ(ids(failed["installed"]), (std::vector<std::string>{"boom-room", "studio"}));
}

Json shaped_of(const CommandReply& r, std::size_t row) { return r.value()["pads"][row]["shaped"]; }

TEST(ThrumelEdits, PadSetChangesPadsFromTheirPresentValues) {
  Kits k;
  k.load();
  // Kick's kit level is -2 dB; snare's the default 0.
  const CommandReply all = k.run("thrumel_pad_set", {{"pad", "ALL"}, {"set", {{"level_db", "-3"}}}});
  ASSERT_TRUE(all) << all.message();
  EXPECT_EQ(all.value().dump(),
            R"({"pads":[{"note":36,"pad":"Kick","shaped":{"level_db":-5.0}},{"note":38,"pad":"Snare","shaped":{"level_db":-3.0}}],"track":""})");
  const CommandReply again = k.run("thrumel_pad_set", {{"pad", "all"}, {"set", {{"level_db", "-3"}}}});
  EXPECT_EQ(shaped_of(again, 0)["level_db"], -8.0);
  const CommandReply outright = k.run("thrumel_pad_set", {{"pad", 38}, {"set", {{"level_db", -3}}}});
  EXPECT_EQ(shaped_of(outright, 0)["level_db"], -3.0);

  const CommandReply twice = k.run("thrumel_pad_set", {{"pads", {"kick", -4, true}}, {"pad", "kick"}, {"set", {{" Tune ", "+1"}}}});
  ASSERT_TRUE(twice) << twice.message();
  ASSERT_EQ(twice.value()["pads"].size(), 2u);
  EXPECT_EQ(shaped_of(twice, 1)["tune_st"], 2.0);
  EXPECT_EQ(k.state().pads.at(36).at("tune_st"), 2.0);

  // Back at the kit's own value the change goes, and with the last one the pad's entry.
  const CommandReply back = k.run("thrumel_pad_set", {{"pad", "snare"}, {"set", {{"level_db", 0}}}});
  EXPECT_EQ(shaped_of(back, 0), Json::object());
  EXPECT_FALSE(k.state().pads.contains(38));
  const CommandReply reset = k.run("thrumel_pad_set", {{"pad", "kick"}, {"reset", true}});
  ASSERT_TRUE(reset) << reset.message();
  EXPECT_EQ(shaped_of(reset, 0).dump(), R"({"level_db":-2.0})");
  EXPECT_TRUE(k.state().pads.empty());
}

TEST(ThrumelEdits, PadSetTypeAndRefusals) {
  Kits k;
  k.load();
  for (const auto& [given, stored] : {std::pair<Json, double>{"TAPE", 1.0}, {2, 2.0}, {"hard", 3.0}}) {
    const CommandReply r = k.run("thrumel_pad_set", {{"pad", "snare"}, {"set", {{"character", given}}}});
    ASSERT_TRUE(r) << r.message();
    EXPECT_EQ(k.state().pads.at(38).at("sat_type"), stored) << given.dump();
  }
  const std::optional<std::string> before = k.snapshot.state_text;
  const std::string keys = thrumel_command_test_keys();
  struct Case {
    Json args;
    std::string message;
  };
  const Case cases[] = {
      {{{"set", {{"level_db", 1}}}}, "say which pad (pad) or pads"},
      {{{"pads", {"kick", "cowbell"}}, {"set", {{"level_db", 1}}}},
       "no pad 'cowbell' in Studio Kit. Pads: Kick (36), Snare (38)"},
      {{{"pad", "kick"}, {"set", Json::object()}}, "nothing to set: set takes " + keys},
      {{{"pad", "kick"}}, "nothing to set: set takes " + keys},
      {{{"pad", "kick"}, {"set", {{"level_db", 1}, {"wobble", 1}}}}, "pads have no control 'wobble'. Controls: " + keys},
      {{{"pad", "kick"}, {"set", {{"AAA", 1}, {"level_db", 1}}}}, "pads have no control 'AAA'. Controls: " + keys},
      {{{"pad", "kick"}, {"set", {{"sat_type", "2"}}}}, "sat_type is one of soft, tape, tube, hard"},
      {{{"pad", "kick"}, {"set", {{"pan", "left"}}}}, "pan: 'left' is not a number (use 3, \"+2\" or \"-1.5\")"},
  };
  for (const Case& c : cases) {
    const CommandReply r = k.run("thrumel_pad_set", c.args);
    ASSERT_FALSE(r) << c.args.dump();
    EXPECT_EQ(r.message(), c.message);
    EXPECT_EQ(k.snapshot.state_text, before);
  }
}

TEST(ThrumelEdits, MicSetTakesNumbersAndSwitchesOnly) {
  Kits k;
  testing::write_file(k.kits / "mics" / "kit.json",
                      R"({"id":"mics","name":"Mics","mics":["Close","Overheads","Overheads Far"],"pads":[]})");
  k.load({{"kit", "mics"}});
  const CommandReply all = k.run("thrumel_mic_set", {{"mic", "ALL"}, {"mute", true}, {"pan", "0.5"}, {"track", "t"}});
  ASSERT_TRUE(all) << all.message();
  EXPECT_EQ(all.value().dump(),
            R"({"mics":[{"level_db":0.0,"mic":"Close","mute":true,"pan":0.0},{"level_db":0.0,"mic":"Overheads","mute":true,"pan":0.0},{"level_db":0.0,"mic":"Overheads Far","mute":true,"pan":0.0}],"track":""})");
  const std::optional<std::string> muted = k.snapshot.state_text;
  ASSERT_TRUE(k.run("thrumel_mic_set", {{"mic", "all"}, {"mute", 1}}));
  EXPECT_EQ(k.snapshot.state_text, muted);
  const CommandReply over = k.run("thrumel_mic_set", {{"mic", "oVER"}, {"level_db", -4.256}, {"pan", -0.125}});
  ASSERT_TRUE(over);
  EXPECT_EQ(over.value()["mics"][1]["level_db"], -4.26);
  EXPECT_EQ(over.value()["mics"][1]["pan"], -0.13);
  EXPECT_EQ(k.state().mics.at("Overheads").at("level_db"), -4.256);
  EXPECT_FALSE(k.state().mics.at("Overheads Far").contains("level_db"));
  const CommandReply none = k.run("thrumel_mic_set", {{"mic", "room"}});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.message(), "Mics has no mic 'room'. Mics: Close, Overheads, Overheads Far");
  EXPECT_EQ(k.run("thrumel_mic_set", {{"level_db", 1}}).message(), "missing 'mic'");
}

struct SampleKits : Kits {
  fs::path clap = dir.root() / "clap.wav";
  fs::path rim = dir.root() / "rim.wav";
  SampleKits() {
    EXPECT_TRUE(write_wav_file(clap.string(), {hit(0.1)}, 1, 48000, 24));
    EXPECT_TRUE(write_wav_file(rim.string(), {hit(0.05)}, 1, 48000, 24));
    load();
  }
  CommandReply assign(Json args) { return run("thrumel_sample_assign", args); }
  static std::string layers(const CommandReply& r) { return r ? r.value()["layers"].dump() : r.message(); }
};

TEST(ThrumelEdits, SampleAssignPutsFilesOnPads) {
  SampleKits k;
  const CommandReply fresh = k.assign({{"pad", 60}, {"file", k.clap.string()}});
  ASSERT_TRUE(fresh) << fresh.message();
  EXPECT_EQ(fresh.value().dump(), R"({"layers":[{"round_robins":1,"vel":[1,127]}],"note":60,"pad":"clap","track":""})");
  EXPECT_EQ(k.state().samples.back().file, fs::canonical(k.clap).string());

  ASSERT_TRUE(k.assign({{"pad", "snare"}, {"file", k.clap.string()}}));
  EXPECT_EQ(SampleKits::layers(k.assign({{"pad", "snare"}, {"file", k.rim.string()}, {"mode", "rr"}})),
            R"([{"round_robins":2,"vel":[1,127]}])");
  EXPECT_EQ(SampleKits::layers(k.assign({{"pad", "snare"}, {"file", k.rim.string()}})), R"([{"round_robins":1,"vel":[1,127]}])");

  EXPECT_EQ(SampleKits::layers(k.assign({{"pad", "kick"}, {"file", k.clap.string()}, {"mode", "add_layer"}, {"vel", {1, 40}}})),
            R"([{"round_robins":1,"vel":[1,40]},{"round_robins":1,"vel":[41,127]}])");
  // Two layers now: layer 0 and 1 both name the first, 9 none, which replaces both.
  EXPECT_EQ(SampleKits::layers(k.assign({{"pad", "kick"}, {"file", k.rim.string()}, {"mode", "rr"}, {"layer", 0}})),
            R"([{"round_robins":2,"vel":[1,40]},{"round_robins":1,"vel":[41,127]}])");
  EXPECT_EQ(SampleKits::layers(k.assign({{"pad", "kick"}, {"file", k.rim.string()}, {"mode", "rr"}, {"layer", 1}})),
            R"([{"round_robins":3,"vel":[1,40]},{"round_robins":1,"vel":[41,127]}])");
  EXPECT_EQ(SampleKits::layers(k.assign({{"pad", "kick"}, {"file", k.rim.string()}, {"mode", "layer"}, {"layer", 9}})),
            R"([{"round_robins":1,"vel":[1,127]}])");

  const CommandReply removed = k.assign({{"pad", 60}, {"remove", true}});
  ASSERT_TRUE(removed) << removed.message();
  EXPECT_EQ(removed.value().dump(), R"({"layers":null,"note":60,"pad":null,"track":""})");
}

TEST(ThrumelEdits, SampleAssignRefusals) {
  SampleKits k;
  const fs::path pipe = k.dir.root() / "pipe.wav";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const fs::path missing = k.dir.root() / "missing.wav";
  const std::optional<std::string> before = k.snapshot.state_text;
  struct Case {
    Json args;
    std::string message;  // a prefix for the decoder's messages
  };
  const std::string no_pad = " in Studio Kit: give a pad name, or a MIDI note number to add a new pad";
  const Case cases[] = {
      {{{"pad", 128}, {"file", k.clap.string()}}, "no pad '128'" + no_pad},
      {{{"pad", "-1"}, {"file", k.clap.string()}}, "no pad '-1'" + no_pad},
      {{{"pad", ""}, {"file", k.clap.string()}}, "no pad ''" + no_pad},
      {{{"pad", "kick"}, {"file", k.clap.string()}, {"mode", "Replace"}}, "mode is replace, layer, rr or add_layer"},
      {{{"pad", "kick"}, {"remove", true}}, "that pad has no user samples"},
      {{{"pad", "kick"}, {"remove", false}}, "missing 'file'"},
      {{{"pad", "kick"}, {"file", pipe.string()}}, "cannot use " + pipe.string() + ": not a regular file"},
      {{{"pad", "kick"}, {"file", missing.string()}}, "cannot use " + missing.string() + ": "},
  };
  for (const Case& c : cases) {
    const CommandReply r = k.assign(c.args);
    ASSERT_FALSE(r) << c.args.dump();
    EXPECT_EQ(r.message().substr(0, c.message.size()), c.message);
    EXPECT_EQ(k.snapshot.state_text, before);
  }
  const CommandReply no_kit = [] {
    PanelSnapshot bare;
    return std::move(dispatch_command("thrumel_pad_set", {{"pad", "all"}, {"reset", true}}, bare)).reply();
  }();
  ASSERT_FALSE(no_kit);
  EXPECT_EQ(no_kit.message(), "this Thrumel has no kit loaded (thrumel_kit_load)");
}

}  // namespace commands_test
}  // namespace brovane::thrumel
