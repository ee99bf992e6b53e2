/*
 * Checks saving the current Glorn sound as a user preset, both by calling glorn_preset_save with a
 * small factory list and through glorn_command with the shipped bank. The saving tests work in a
 * temporary settings directory and read the result back with find_user_preset, so the store is
 * checked as well as the reply. A successful save also puts the new name into the snapshot's state
 * text, while a refusal has to leave that text alone. The last test takes the writer and reader of
 * the state text by themselves, including texts that give no name.
 */
#include "engine/commands/glorn_commands.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/devices/glorn/glorn_params.hpp"
#include "engine/json/writer.hpp"
#include "engine/presets/user_presets.hpp"
#include "tests/support/temp_settings.hpp"

namespace brovane {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using namespace std::string_view_literals;

// Handed to glorn_preset_save as its factory names, which keeps these cases independent of what
// the shipped bank contains.
constexpr std::string_view kFactory[] = {"Hearth Organ"sv, "Clav Bite"sv};

// Every row at its default.
ParamMap default_params() {
  ParamMap params;
  for (const ParamSpec& row : GLORN_PARAMS) params.emplace(std::string(row.id), row.default_value);
  return params;
}

class GlornPresetSave : public ::testing::Test {
 protected:
  testing::TempSettingsDir dir_{"glorn-save"};
  // Where a saved preset is expected: the name "my bass" ends up as my bass.json in this
  // directory.
  fs::path glorn_dir() const { return dir_.settings() / "presets" / "glorn"; }
};

// An empty failure selects the success checks, and saved is read only there.
struct SaveCase {
  const char* what;
  ordered_json args;
  std::string failure;  // empty: success
  std::string saved;    // the trimmed name
};

TEST_F(GlornPresetSave, NamesAndRefusals) {
  // The factory comparison ignores letter case and outer spaces but needs the whole name, so "
  // clav bite " is refused while "Hearth Organ 2" passes. The message quotes the name untrimmed.
  const SaveCase cases[] = {
      {"surrounding spaces are trimmed", {{"name", "  my bass  "}}, "", "my bass"},
      {"no name", {{"category", "bass"}}, "missing 'name'", ""},
      {"a name that is not a string", {{"name", 3}}, "missing 'name'", ""},
      {"arguments that are not an object", ordered_json::array({"name"}), "missing 'name'", ""},
      {"a factory name in other letter case", {{"name", "HEARTH organ"}},
       "'HEARTH organ' is a factory preset; save yours under another name", ""},
      {"a factory name with spaces, quoted as typed", {{"name", " clav bite "}},
       "' clav bite ' is a factory preset; save yours under another name", ""},
      {"only spaces pass the factory check and fail in the store", {{"name", "   "}}, "the preset needs a name", ""},
      {"a longer name is not a factory name", {{"name", "Hearth Organ 2"}}, "", "Hearth Organ 2"},
  };
  for (const auto& c : cases) {
    PanelSnapshot snapshot;
    snapshot.plugin_id = "glorn";
    // A marker that is not valid state text, so a write by a refused save cannot go unnoticed.
    snapshot.state_text = "before";
    const CommandReply reply = glorn_preset_save(c.args, snapshot, kFactory);
    if (!c.failure.empty()) {
      ASSERT_FALSE(reply.ok()) << c.what;
      EXPECT_EQ(reply.message(), c.failure) << c.what;
      EXPECT_EQ(snapshot.state_text, "before") << c.what;
      continue;
    }
    ASSERT_TRUE(reply.ok()) << c.what << ": " << reply.message();
    const fs::path file = glorn_dir() / (c.saved + ".json");
    // ordered_json keeps insertion order and the comparison is on dumped text, so the order saved,
    // type, file is checked too.
    ordered_json want = ordered_json::object();
    want["saved"] = c.saved;
    want["type"] = "glorn";
    want["file"] = file.string();
    EXPECT_EQ(json::dump(reply.value()), json::dump(want)) << c.what;
    // The expected text comes from the writer itself; its exact form is pinned in
    // StateTextWrittenAndRead.
    EXPECT_EQ(snapshot.state_text, write_glorn_state(c.saved)) << c.what;
    const auto stored = find_user_preset("glorn", c.saved);
    ASSERT_TRUE(stored.has_value()) << c.what;
    EXPECT_EQ(stored->name, c.saved) << c.what;
    EXPECT_EQ(stored->file, file) << c.what;
  }
}

// Through the command, the factory names come from the shipped bank.
TEST_F(GlornPresetSave, TheCommandRefusesTheBanksNames) {
  for (const char* name : {"Acid Wire", "acid WIRE", "Noise Tick"}) {
    PanelSnapshot snapshot;
    snapshot.plugin_id = "glorn";
    snapshot.state_text = "before";
    const CommandOutcome out = glorn_command("glorn_preset_save", {{"name", name}}, snapshot);
    ASSERT_FALSE(out.reply().ok()) << name;
    EXPECT_EQ(out.reply().message(), "'" + std::string(name) + "' is a factory preset; save yours under another name");
    EXPECT_EQ(snapshot.state_text, "before");
    // The refusal must come before anything is stored under that name.
    EXPECT_FALSE(find_user_preset("glorn", name).has_value());
  }
}

TEST_F(GlornPresetSave, WhatThePresetHolds) {
  // The rows are taken by position, so the test does not depend on particular parameter names. The
  // assertion returns before the indexing below if the table is too short.
  ASSERT_GE(GLORN_PARAMS.size(), 3u);
  const ParamSpec& a = GLORN_PARAMS[0];
  const ParamSpec& b = GLORN_PARAMS[1];
  const ParamSpec& c = GLORN_PARAMS[2];

  PanelSnapshot snapshot;
  snapshot.plugin_id = "glorn";
  snapshot.params = default_params();
  snapshot.params[std::string(a.id)] = a.default_value + 0.5;    // kept
  snapshot.params[std::string(b.id)] = b.default_value + 1e-10;  // within 1e-9 of the default
  snapshot.params.erase(std::string(c.id));                      // missing rows are skipped
  snapshot.params["not_a_glorn_row"] = 7.0;                      // not in the table

  // The category is stored in lower case, the about text as given, and the 3 among the tags is
  // dropped because it is not a string.
  const ordered_json args = {{"name", "Fat"},
                             {"category", "Bass"},
                             {"about", "low and wide"},
                             {"tags", ordered_json::array({"mono", 3, "808"})}};
  const CommandReply reply = glorn_preset_save(args, snapshot, kFactory);
  ASSERT_TRUE(reply.ok()) << reply.message();
  // Saved as "Fat" and looked up as "fat": the store finds names regardless of letter case.
  const auto stored = find_user_preset("glorn", "fat");
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->category, "bass");
  EXPECT_EQ(stored->about, "low and wide");
  EXPECT_EQ(stored->tags, (std::vector<std::string>{"mono", "808"}));
  // Of the four edits above one survives. A preset stores differences from the defaults, not the
  // full map.
  EXPECT_EQ(stored->params, (ParamMap{{std::string(a.id), a.default_value + 0.5}}));
  EXPECT_FALSE(stored->state.has_value());

  // A sound at its defaults saves an empty map; tags that are not an array give none.
  snapshot.params = default_params();
  // A category that is not a string is no failure; it is saved as empty, just as the unusable tags
  // are.
  ASSERT_TRUE(glorn_preset_save({{"name", "Plain"}, {"tags", "mono"}, {"category", 5}}, snapshot, kFactory).ok());
  const auto plain = find_user_preset("glorn", "plain");
  ASSERT_TRUE(plain.has_value());
  EXPECT_TRUE(plain->params.empty());
  EXPECT_TRUE(plain->tags.empty());
  EXPECT_EQ(plain->category, "");
}

TEST(GlornPresetEntry, StateTextWrittenAndRead) {
  EXPECT_EQ(write_glorn_state("my bass"), std::optional<std::string>(R"({"preset":"my bass"})"));
  // Quotes in a name have to be escaped, or the text could not be parsed again.
  EXPECT_EQ(write_glorn_state("say \"hi\""), std::optional<std::string>(R"({"preset":"say \"hi\""})"));
  // No name means no state text at all, rather than an object with a null in it.
  EXPECT_EQ(write_glorn_state(std::nullopt), std::nullopt);

  struct Case {
    std::optional<std::string> text;
    std::optional<std::string> name;
  } cases[] = {
      {R"({"preset":"Acid Wire"})", "Acid Wire"},
      {R"( {"other": 1, "preset": "X"}  )", "X"},
      {std::nullopt, std::nullopt},
      {"not json", std::nullopt},
      {R"({"preset":"X"} tail)", std::nullopt},
      {R"({"preset":null})", std::nullopt},
      {R"({"preset":3})", std::nullopt},
      {R"(["preset"])", std::nullopt},
      {"{}", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(read_glorn_state(c.text), c.name) << c.text.value_or("(none)");
}

}  // namespace
}  // namespace brovane
