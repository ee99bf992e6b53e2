// Thrumel's mix and kits commands through the engine's dispatcher: choosing mixes,
// listing installed and downloadable kits, and an install's stages polled from a local
// HTTPS server.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/devices/thrumel/library/pack_index.hpp"
#include "engine/devices/thrumel/library/pack_install.hpp"
#include "engine/text/sha256.hpp"
#include "tests/devices/thrumel/commands_fixtures.hpp"
#include "tests/devices/thrumel/pack_server.hpp"
#include "tests/devices/thrumel/zip_fixture.hpp"

namespace brovane::thrumel {
namespace commands_test {

// A refused command must not create a state: the snapshot starts without state text and still has
// none after the error.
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
  // Spaces around the name and its letter case don't count, and the state gets the kit's own
  // spelling, "Roomy". The string "yes" is not a boolean, so raw stays false instead of the
  // command failing.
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
  // Tight is the first mix in the kit's list. Choosing it clears the stored mix, while the reply
  // still names it, so an empty mix in the state has to be read as Tight here.
  EXPECT_FALSE(k.state().mix);
  EXPECT_EQ(tight.value()["mix"], "Tight");

  // Roomy is stored again first, so that a refused command has something to lose. The request for
  // Loud also carries a valid raw, and the unchanged state text shows that neither part was
  // applied.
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
  // With raw on, the mix's 0.3 no longer counts and the room setting shows the plain 0.0. The
  // numbers given for mix and bus in the same call have the wrong type and are passed over.
  EXPECT_EQ(raw.value()["settings"]["room"], 0.0);
  const CommandReply back = k.run("thrumel_mix", {{"raw", false}});
  EXPECT_EQ(back.value()["mix"], "Roomy");
}

TEST(ThrumelMix, BusValuesAreSetAsSeenThroughTheMix) {
  Kits k;
  k.load();
  k.run("thrumel_mix", {{"mix", "Roomy"}});
  // Stored 0.1 plus Roomy's 0.3 is the 0.4 that the user sees, and the relative "+0.1" starts from
  // that figure.
  k.snapshot.params["room"] = 0.1;
  const CommandReply r = k.run("thrumel_mix", {{"bus", {{"room", "+0.1"}, {"polyphony", 100}, {"level_db", 0.125}}}});
  ASSERT_TRUE(r) << r.message();
  // Seen 0.4 becomes 0.5, stored under the mix's offset of 0.3.
  EXPECT_NEAR(k.snapshot.params.at("room"), 0.2, 1e-12);
  // Out of range values are brought to the limit instead of refused: 100 voices become 64.
  EXPECT_EQ(k.snapshot.params.at("polyphony"), 64.0);
  const Json& settings = r.value()["settings"];
  // A reply holds all the bus controls, not just the three that were set. They are the 16 keys
  // named in the error text below.
  ASSERT_EQ(settings.size(), 16u);
  EXPECT_EQ(settings["room"], 0.5);
  // Settings are rounded to two decimals for the reply, so 0.125 reads 0.13.
  EXPECT_EQ(settings["level_db"], 0.13);
  std::vector<std::string> keys;
  for (auto it = settings.begin(); it != settings.end(); ++it) keys.push_back(it.key());
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_EQ(r.value().dump().substr(0, 7), "{\"mix\":");

  const ParamMap before = k.snapshot.params;
  const std::optional<std::string> state_before = k.snapshot.state_text;
  // Bus keys are matched with their case, so 'Room' is unknown although 'room' exists. The valid
  // mix and level_db next to it must not get through either.
  const CommandReply bad = k.run("thrumel_mix", {{"mix", "Tight"}, {"bus", {{"level_db", -6}, {"Room", 1}}}});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.message(),
            "the kit bus has no 'Room'. Bus: level_db, glue, room, room_size, room_decay_s, humanize_ms, "
            "humanize_vel, layer_xfade, polyphony, rr_mode, bus_low_db, bus_mid_db, bus_presence_db, "
            "bus_air_db, parallel, bus_drive");
  // In key order glue comes before room, so a command that wrote values as it read them would
  // leave glue at 0.5 here. All values have to be checked before the first is stored.
  const CommandReply nan = k.run("thrumel_mix", {{"bus", {{"glue", 0.5}, {"room", "loud"}}}});
  ASSERT_FALSE(nan);
  EXPECT_EQ(nan.message(), "room: 'loud' is not a number (use 3, \"+2\" or \"-1.5\")");
  EXPECT_EQ(k.snapshot.params, before);
  EXPECT_EQ(k.snapshot.state_text, state_before);
}

TEST(ThrumelMix, AKitWithoutMixesAnswersNullAndAnEmptyList) {
  Kits k;
  // This manifest has no "mixes" key at all, which must read as an empty list and not as a broken
  // kit.
  testing::write_file(k.kits / "plain" / "kit.json", R"({"id":"plain","name":"Plain","pads":[]})");
  k.load({{"kit", "plain"}});
  const CommandReply r = k.run("thrumel_mix", Json::object());
  ASSERT_TRUE(r) << r.message();
  EXPECT_TRUE(r.value()["mix"].is_null());
  EXPECT_EQ(r.value()["mixes"], Json::array());
  // A kit without mixes gets its own message, as the usual one would end in an empty list of
  // names.
  const CommandReply none = k.run("thrumel_mix", {{"mix", "Tight"}});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.message(), "Plain has no mixes");
}

// A pack server folder with an index of the given packs, each archive published as given.
struct PackFolder {
  fs::path root;
  std::string base() const { return "file://" + root.string() + "/"; }
  // Writes the index alone and no zips, which is enough for tests that list packs without
  // installing them.
  void publish(const std::vector<PackInfo>& packs) const { testing::write_file(root / "index.json", serialize_pack_list(packs)); }
};

PackInfo pack(std::string id, std::string name, std::string category, std::vector<std::string> tags = {}) {
  PackInfo p;
  p.id = std::move(id);
  p.name = std::move(name);
  p.category = std::move(category);
  p.tags = std::move(tags);
  // The sum is 3250586 bytes, which is 3.1 when divided by 1048576 but 3.3 when divided by a
  // million, so the expected download_mb of 3.1 also fixes the unit.
  p.bytes = 3 * 1048576 + 104858;  // 3.1 MB
  return p;
}

// Keeps the order of the rows, so comparing the result with a list checks the sorting too.
std::vector<std::string> ids(const Json& rows) {
  std::vector<std::string> out;
  for (const Json& r : rows) out.push_back(r["id"].get<std::string>());
  return out;
}

// Adds two kits to the studio kit of the base fixture: one beside it and one in the user folder.
// "zebra" and "Quux" stand only in the licence and the credit, so a search that finds them must
// have looked there.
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
    // EXPECT is used because gtest's ASSERT macros need a function that returns void. After a
    // failure the caller gets a null Json.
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
  // A query is split at white space and each word has to occur somewhere in the id, name, tags,
  // category or about text: "chine lectro" finds "machine drums" and "electro". A query that is
  // not a string is ignored. An empty category matches no kit, unlike a missing one. "user"
  // selects by folder, so it finds mine, whose manifest says acoustic. User kits come after the
  // others, which is why mine follows studio.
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
  // Comparing the dumped text is stricter than comparing values: 0.0 and 0 are equal as Json
  // numbers but are written differently. The small test samples round to 0.0 MB.
  EXPECT_EQ(studio.dump(),
            Json({{"about", ""}, {"category", "acoustic"}, {"credit", ""}, {"disk_mb", 0.0}, {"id", "studio"},
                  {"license", ""}, {"mics", {"close", "room"}}, {"name", "Studio Kit"}, {"pads", 2},
                  {"path", k.studio.string()}, {"source", ""}, {"tags", Json::array()}, {"user", false}})
                .dump());
  EXPECT_EQ(all["installed"][2]["user"], true);
  // No note means that no fetch was tried: without "online" the unreachable address goes
  // unnoticed.
  EXPECT_FALSE(all.contains("note"));
  EXPECT_EQ(all["downloadable"], Json::array());
}

TEST(ThrumelKits, PacksThatAreInstalledAreNotDownloadable) {
  ListedKits k;
  const PackFolder server{k.dir.root() / "server"};
  // Two of the three packs must be hidden. "electro" is the id of an installed kit, while
  // "studio-folder" is neither the id nor the name of one, so comparing those alone would not be
  // enough.
  server.publish({pack("studio-folder", "Other Studio", "acoustic"), pack("electro", "Electro", "electronic"),
                  pack("fresh-pack", "Fresh Pack", "Acoustic", {"brushes"})});
  ScopedEnv packs("BROVANE_PACKS_URL", server.base());
  const Json online = k.kits_reply({{"online", true}});
  EXPECT_FALSE(online.contains("note"));
  ASSERT_EQ(ids(online["downloadable"]), std::vector<std::string>{"fresh-pack"});
  EXPECT_EQ(online["downloadable"][0].dump(),
            R"({"about":"","category":"Acoustic","credit":"","download_mb":3.1,"id":"fresh-pack","license":"","name":"Fresh Pack","tags":["brushes"]})");
  // This call doesn't ask to go online, so its rows come from the cache that the online call left.
  // The filters apply to packs as they do to kits, here through the tag "brushes".
  EXPECT_EQ(ids(k.kits_reply({{"category", "acoustic"}, {"query", "BRUSH"}})["downloadable"]),
            std::vector<std::string>{"fresh-pack"});
  EXPECT_EQ(k.kits_reply({{"category", "electronic"}})["downloadable"], Json::array());

  // The index gone: the note, and the list from the cache.
  fs::remove(server.root / "index.json");
  const Json offline_net = k.kits_reply({{"online", true}});
  ASSERT_TRUE(offline_net.contains("note"));
  // rfind with position 0 tests for a prefix. The rest of the note gives the cause, which differs
  // between systems.
  EXPECT_EQ(offline_net["note"].get<std::string>().rfind("could not fetch the pack list: ", 0), 0u);
  EXPECT_EQ(ids(offline_net["downloadable"]), std::vector<std::string>{"fresh-pack"});
}

TEST(ThrumelKits, WithoutACacheOrNetworkTheListIsEmpty) {
  kit_fixtures::TempFolder dir{"nocache"};
  // The folder is never created. Listing has to cope with that and still report the path it looked
  // in.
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
  // With 5 ms between tries this gives an installation at least 20 seconds before the test fails.
  for (int i = 0; i < 4000; ++i) {
    const CommandReply r = k.run("thrumel_kits", Json::object());
    if (!r) return Json();
    reply = r.value();
    bool running = false;
    bool has_failed = false;
    for (const Json& row : reply["installing"]) {
      // The conditional picks which flag to set: a row in stage "failed" sets has_failed, and one
      // in any other stage sets running.
      if (row["id"] == id) (row["stage"] == "failed" ? has_failed : running) = true;
    }
    bool listed = false;
    for (const Json& row : reply["installed"]) listed = listed || row["id"] == id;
    // Being listed is not enough for success, because a kit from an earlier install is listed
    // while its pack is installed again. A failure is recognised by its row, since the old kit may
    // still be there.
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
    // The hook captures this, so the gate can't be copied and the destructor has to take the hook
    // out. The first argument is ignored, so one gate suits one install at a time.
    set_install_stage_hook([this](std::string_view, std::string_view stage) { hold(stage); });
  }
  ~StageGate() { set_install_stage_hook(nullptr); }
  StageGate(const StageGate&) = delete;
  StageGate& operator=(const StageGate&) = delete;

  // Whether the install thread came to wait in `stage` (a minute at most).
  bool reached(std::string_view stage) {
    std::unique_lock lock(mutex_);
    // The condition is checked before waiting, so it makes no difference whether the install
    // thread arrives before or after this call. On a timeout the result is false.
    return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return waiting_ == stage; });
  }
  void release() {
    const std::lock_guard lock(mutex_);
    go_ = true;
    changed_.notify_all();
  }

 private:
  // Runs on the install thread. Resetting go_ on entry makes each stage need its own release, and
  // it also discards a release given too early, so call release() only after reached() returned
  // true. Clearing waiting_ at the end keeps a stage that has been left from being taken for a new
  // stop.
  void hold(std::string_view stage) {
    std::unique_lock lock(mutex_);
    waiting_ = stage;
    go_ = false;
    changed_.notify_all();
    changed_.wait(lock, [&] { return go_; });
    waiting_.clear();
  }
  // Guards waiting_ and go_, which both threads use. They also share the one condition variable,
  // hence notify_all and a condition on every wait.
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
  // The certificate names the address that the client connects to, and BROVANE_CA_FILE lets the
  // client accept it, as no system store knows it.
  const pack_server::Certificate tls = pack_server::make_certificate(k.dir.root() / "tls", "IP:127.0.0.1");
  ScopedEnv ca("BROVANE_CA_FILE", tls.cert_file.string());
  pack_server::Server server(&tls);
  const std::string zip = zip_fixture::make_zip(
      {{"kit.json", R"({"id":"boom-room","name":"Boom Room","pads":[{"note":36,"layers":[{"vel":[1,127],"rr":[{"files":{"close":"kick.wav"}}]}]}]})"},
       {"kick.wav", *testing::read_file(k.studio / "kick.wav")}});
  PackInfo info = pack("boom-room", "Boom Room", "acoustic");
  // Size and digest are those of the real archive, so the first install gets through its verifying
  // stage.
  info.bytes = zip.size();
  info.sha256 = sha256_hex(zip);
  server.put("/index.json", pack_server::Reply{200, serialize_pack_list({info})});
  server.put("/boom-room.zip", pack_server::Reply{200, zip});
  ScopedEnv packs("BROVANE_PACKS_URL", server.base());
  ASSERT_EQ(server.base().rfind("https://127.0.0.1:", 0), 0u);
  {
    // The gate lives in its own block so that the hook is gone before the second install, which
    // would otherwise stop in its first stage with nobody to release it.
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
      // Even while unpacking, the new kit must not be listed, so a half-written folder is not
      // offered for loading.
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
  // XOR with a value other than zero changes the byte in any case, and the length stays as in the
  // index, so it is the digest that has to reveal the damage.
  damaged[damaged.size() / 2] ^= 0x5a;
  server.put("/boom-room.zip", pack_server::Reply{200, damaged});
  ASSERT_TRUE(k.run("thrumel_pack_install", {{"id", "boom-room"}}));
  const Json failed = until_installed(k, "boom-room", true);
  const std::vector<Json> rows = installing_rows(failed, "boom-room");
  ASSERT_EQ(rows.size(), 1u);
  const std::string error = rows[0]["error"].get<std::string>();
  EXPECT_EQ(error.rfind("checksum mismatch: ", 0), 0u) << error;
  EXPECT_NE(error.find("(got " + sha256_hex(damaged) + ")"), std::string::npos) << error;
  // The failed install must leave the kit from the first one as it was, so the archive has to be
  // checked before the old folder is touched.
  EXPECT_EQ(testing::read_file(k.kits / "boom-room" / "kit.json"), kit_json);
  EXPECT_EQ(ids(failed["installed"]), (std::vector<std::string>{"boom-room", "studio"}));
}

}  // namespace commands_test
}  // namespace brovane::thrumel
