/*
 * Checks the list of favourite sounds through its commands, its loader and the JSON file it
 * writes. The library is state shared by the whole process: loading records a path, and each later
 * change of a favourite writes to that path. The fixture therefore loads an empty file before each
 * of its tests, while the first-use test needs a process in which nothing has been loaded yet. Old
 * sound ids are renamed both when a file is read and when a command names one, and a table checks
 * that renaming on its own.
 */
#include "engine/sounds/sound_library.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/json/writer.hpp"
#include "tests/support/temp_settings.hpp"

namespace brovane {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using testing::read_file;
using testing::write_file;

// The reply's JSON text, or "failure: <message>", or "not mine".
std::string outcome_text(const CommandOutcome& o) {
  // This question comes first because a reply is read only for a command the library has
  // recognised.
  if (o.is_not_mine()) return "not mine";
  if (!o.reply().ok()) return "failure: " + o.reply().message();
  return json::dump(o.reply().value());
}

// Flattens the outcome to one string, so that a test compares success, failure and refusal alike,
// including the order of the reply's keys.
std::string run(std::string_view name, const ordered_json& args) { return outcome_text(run_sound_command(name, args)); }

// Lists from an earlier test in the same process would otherwise leak into the next one, since the
// library outlives the fixture.
class SoundLibraryTest : public ::testing::Test {
 protected:
  // A library loaded from an empty file of this test's settings folder.
  void SetUp() override {
    // The file must exist and hold valid JSON: a missing or broken file leaves the old lists in
    // place, whereas an empty object clears them.
    write_file(path(), "{}");
    load_sound_library(path());
  }
  fs::path path() const { return dir_.settings() / "sounds.json"; }
  // As a member it is built before SetUp runs, so path() already has a folder to point into.
  testing::TempSettingsDir dir_{"sounds"};
};

// Runs first in a fresh process (ctest starts one per test); skipped when an earlier test
// of the same process already loaded the library.
TEST(SoundLibraryFirstUse, LoadsFromTheSettingsFolder) {
  // A recorded path means a load has happened, and then the load on first use can no longer be
  // seen.
  if (sound_library_path()) GTEST_SKIP() << "the library was loaded by an earlier test";
  testing::TempSettingsDir dir("sounds-first");
  // Mixes old ids, entries of the wrong type and an unknown key, to show what survives the load
  // and the next write.
  write_file(dir.settings() / "sounds.json",
             R"({"favorites":["preset:quorbin:GLORN ORGAN",5,"inst:quorbin"],"folders":["/x",null],"more":1})");
  // Nothing was loaded explicitly, so this command has to trigger the load. The reply includes an
  // instrument although kind asks for presets: with favorites set, kind does not filter.
  EXPECT_EQ(run("sound_list", {{"favorites", true}, {"kind", "preset"}, {"limit", 2000}}),
            R"({"items":[{"id":"preset:glorn:Hearth Organ"},{"id":"inst:glorn"}]})");
  EXPECT_EQ(sound_library_path(), dir.settings() / "sounds.json");
  // The next change writes the migrated ids and keeps the folders.
  run("sound_favorite", {{"id", "inst:zarv"}});
  // The number 5, the null folder and the key "more" are gone, as the file is written anew from
  // the two lists.
  EXPECT_EQ(read_file(dir.settings() / "sounds.json"),
            "{\n  \"favorites\": [\n    \"preset:glorn:Hearth Organ\",\n    \"inst:glorn\",\n    \"inst:zarv\"\n  ],\n"
            "  \"folders\": [\n    \"/x\"\n  ]\n}");
}

// The steps build on each other, each starting from the list the one before left. Adding an id
// that is present moves it to the end, and removing an absent one succeeds without a change. An
// "on" of 0 still adds, since it is not the boolean false.
TEST_F(SoundLibraryTest, FavouriteAddsMovesAndRemoves) {
  const struct {
    ordered_json args;
    std::string reply;
    std::vector<std::string> favorites;
  } steps[] = {
      {{{"id", "preset:zarv:Glass Keys"}}, R"({"favorite":true,"id":"preset:zarv:Glass Keys"})",
       {"preset:zarv:Glass Keys"}},
      {{{"id", "inst:glorn"}, {"on", true}}, R"({"favorite":true,"id":"inst:glorn"})",
       {"preset:zarv:Glass Keys", "inst:glorn"}},
      {{{"id", "preset:zarv:Glass Keys"}}, R"({"favorite":true,"id":"preset:zarv:Glass Keys"})",
       {"inst:glorn", "preset:zarv:Glass Keys"}},
      {{{"id", "inst:nothing"}, {"on", false}}, R"({"favorite":false,"id":"inst:nothing"})",
       {"inst:glorn", "preset:zarv:Glass Keys"}},
      {{{"id", "inst:thrumel"}, {"on", 0}}, R"({"favorite":true,"id":"inst:thrumel"})",
       {"inst:glorn", "preset:zarv:Glass Keys", "inst:thrumel"}},
      {{{"id", "inst:glorn"}, {"on", false}}, R"({"favorite":false,"id":"inst:glorn"})",
       {"preset:zarv:Glass Keys", "inst:thrumel"}},
      {{{"id", "preset:quorbin:clavinet bite"}}, R"({"favorite":true,"id":"preset:glorn:Clav Bite"})",
       {"preset:zarv:Glass Keys", "inst:thrumel", "preset:glorn:Clav Bite"}},
  };
  for (const auto& s : steps) {
    // With the old file gone, a file found after the command can only come from this step.
    fs::remove(path());  // every change writes the whole file, also when nothing changed
    EXPECT_EQ(run("sound_favorite", s.args), s.reply) << s.args.dump();
    EXPECT_EQ(sound_favorites(), s.favorites) << s.args.dump();
    EXPECT_TRUE(fs::is_regular_file(path())) << s.args.dump();
  }
  EXPECT_EQ(run("sound_list", {}),
            R"({"items":[{"id":"preset:zarv:Glass Keys"},{"id":"inst:thrumel"},{"id":"preset:glorn:Clav Bite"}]})");
  EXPECT_EQ(read_file(path()),
            "{\n  \"favorites\": [\n    \"preset:zarv:Glass Keys\",\n    \"inst:thrumel\",\n"
            "    \"preset:glorn:Clav Bite\"\n  ],\n  \"folders\": []\n}");
}

// Arguments that are no object, and an id that is absent or no string, give the same message and
// leave the list empty.
TEST_F(SoundLibraryTest, FavouriteNeedsAnId) {
  const ordered_json cases[] = {
      ordered_json::array({"inst:glorn"}), ordered_json::object(), {{"id", 5}}, {{"id", nullptr}}, "inst:glorn",
  };
  for (const auto& args : cases) EXPECT_EQ(run("sound_favorite", args), "failure: missing 'id'") << args.dump();
  EXPECT_TRUE(sound_favorites().empty());
}

// Names must match to the letter: a capital or a trailing space is enough to be passed over, even
// with a valid id.
TEST_F(SoundLibraryTest, OnlyItsTwoCommands) {
  for (const char* name : {"sound_preview", "sound_preview_stop", "Sound_list", "sound_list ", ""}) {
    EXPECT_EQ(run(name, {{"id", "inst:glorn"}}), "not mine") << name;
  }
}

TEST_F(SoundLibraryTest, WritesThroughARenameNeverInPlace) {
  run("sound_favorite", {{"id", "inst:a"}});
  const std::string before = *read_file(path());
  // A second name for the same file: a write in place would change what it reads.
  fs::create_hard_link(path(), dir_.settings() / "backup.json");
  // A rename gives the name a new file and leaves the old contents under the hard link, so
  // backup.json must still read as before.
  run("sound_favorite", {{"id", "inst:b"}});
  EXPECT_EQ(read_file(dir_.settings() / "backup.json"), before);
  EXPECT_NE(read_file(path()), before);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_.settings())) names.push_back(e.path().filename().string());
  // A directory is listed in no particular order, so the names are sorted before the comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"backup.json", "sounds.json"}));  // no temporary left
}

TEST_F(SoundLibraryTest, WriteFailuresAreSilent) {
  const fs::path blocked = dir_.settings() / "blocked" / "sounds.json";
  // Puts a directory where the file belongs, so it can be neither read as a file nor replaced by
  // one.
  fs::create_directories(blocked / "a directory where the file should be");
  load_sound_library(blocked);  // cannot be read: lists stay, the path is recorded
  // The reply reports success and the list in memory changes, although nothing could be saved.
  EXPECT_EQ(run("sound_favorite", {{"id", "inst:a"}}), R"({"favorite":true,"id":"inst:a"})");
  EXPECT_EQ(sound_favorites(), std::vector<std::string>{"inst:a"});

  // A missing parent folder is created.
  const fs::path nested = dir_.settings() / "new" / "deeper" / "sounds.json";
  load_sound_library(nested);
  run("sound_favorite", {{"id", "inst:b"}});
  EXPECT_TRUE(fs::is_regular_file(nested));
}

TEST_F(SoundLibraryTest, LoadingFiles) {
  const struct {
    const char* what;
    std::optional<std::string> text;  // none: no file
    std::vector<std::string> favorites;
  } cases[] = {
      {"strings kept in order, others skipped", R"({"favorites":["a",1,"b",{"c":1},"c"]})", {"a", "b", "c"}},
      {"a JSON array is two empty lists", "[\"a\"]", {}},
      {"favorites not an array", R"({"favorites":"a"})", {}},
      {"a missing file leaves the lists", std::nullopt, {"kept"}},
      {"invalid JSON leaves the lists", R"({"favorites":["a")", {"kept"}},
      {"a duplicate key keeps the last", R"({"favorites":["x"],"favorites":["y"]})", {"y"}},
      {"ids are migrated", R"({"favorites":["preset:zarv:  wurli ","preset:glorn:GLORN ORGAN","inst:QUORBIN"]})",
       {"preset:zarv:Reed Piano", "preset:glorn:Hearth Organ", "inst:QUORBIN"}},
  };
  for (const auto& c : cases) {
    // Starts each case from one known favourite, so that lists left alone ("kept") can be told
    // from lists emptied.
    write_file(path(), R"({"favorites":["kept"]})");
    load_sound_library(path());
    const fs::path file = dir_.settings() / "case.json";
    // Removes the previous case's file, or the case without text would read that one.
    fs::remove(file);
    if (c.text) write_file(file, *c.text);
    load_sound_library(file);
    EXPECT_EQ(sound_favorites(), c.favorites) << c.what;
    // The path is recorded even when the load fails, so later changes go to the new place.
    EXPECT_EQ(sound_library_path(), file) << c.what;
  }
}

// The device part is matched by exact case, the preset name without regard to case or outer
// spaces. The device is renamed first and the name is then looked up for the new device, so
// "quorbin:Glorn Organ" becomes "glorn:Hearth Organ". Names belong to one device, which is why
// zarv keeps "glorn organ". A name with no replacement keeps its spaces.
TEST(SoundIdMigration, Table) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"inst:quorbin", "inst:glorn"},
      {"inst:Quorbin", "inst:Quorbin"},
      {"inst:glorn", "inst:glorn"},
      {"preset:quorbin:Glorn Organ", "preset:glorn:Hearth Organ"},
      {"preset:quorbin:Pluck", "preset:glorn:Pluck"},
      {"preset:quorbin:", "preset:glorn:"},
      {"preset:glorn:clavinet bite", "preset:glorn:Clav Bite"},
      {"preset:glorn: Pluck ", "preset:glorn: Pluck "},
      {"preset:zarv:Moog Bass", "preset:zarv:Ladder Bass"},
      {"preset:zarv:glorn organ", "preset:zarv:glorn organ"},
      {"preset:dolvek:wurli", "preset:dolvek:wurli"},
      {"preset:QUORBIN:wurli", "preset:QUORBIN:wurli"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(migrate_sound_id(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace brovane
