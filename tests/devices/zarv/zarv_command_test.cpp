// "synth_patch" and "synth_preset_save" through the dispatcher, on a test settings folder:
// user presets before factory ones, the state text they keep, and the replies.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "engine/commands/dispatch.hpp"
#include "engine/commands/zarv_command.hpp"
#include "engine/devices/zarv/library/patch_description.hpp"
#include "engine/devices/zarv/library/zarv_state.hpp"
#include "engine/presets/user_presets.hpp"
#include "tests/support/temp_settings.hpp"

namespace brovane {
namespace zarv_command_test {

using nlohmann::ordered_json;

// Runs the patch and save commands on a PanelSnapshot and checks what each leaves in the parameter
// map, in the state text and in the reply. The snapshot is passed by reference, so what one
// command leaves is the input of the next in the same test. Tests that save or name presets create
// TempSettingsDir before anything else, and it has to outlive their commands. Some tests go
// through the dispatcher; others call the command function with a small bank, so that the factory
// values are known.
const zarv::UserTable kTable{"Glass", "drawn", 1, 1, "AAEAAA=="};

// The expected text comes from the real writer, so whole strings can be compared without spelling
// out the format here. The writer may return nothing; the dereference relies on kTable giving it
// something to write even when preset is nullopt.
std::string state_text(std::optional<std::string> preset) {
  zarv::ZarvState s;
  s.preset = std::move(preset);
  s.user = {kTable};
  return *zarv::write_zarv_state(s);
}

// Each call builds a new snapshot, so lent() also serves as the unchanged reference after a
// command. Its preset name is not in fixture_bank(), so a reply that shows it took it from the
// state text.
PanelSnapshot lent() {
  PanelSnapshot s;
  s.plugin_id = "zarv";
  s.params = {{"glide_ms", 40}, {"mode", 2}};
  s.state_text = state_text("Factory Thing");
  return s;
}

// "My Pad" shares its name with a user preset saved below but has level_db -9 against -3 there, so
// the resulting map shows which of the two was loaded.
zarv::FactoryBank fixture_bank() {
  zarv::FactoryBank bank;
  bank.presets = {{"Init", "keys", "Plain", {"plain"}, {}},
                  {"My Pad", "pad", "The factory one", {"pad"}, {{"level_db", -9}}}};
  return bank;
}

// An unclaimed outcome becomes a failure before reply() is reached, so the mistake is recorded and
// the caller still gets a reply to check.
CommandReply dispatch(const char* name, const char* args, PanelSnapshot& s) {
  CommandOutcome o = dispatch_command(name, ordered_json::parse(args), s);
  EXPECT_FALSE(o.is_not_mine()) << name;
  return o.is_not_mine() ? CommandReply::failure("not claimed") : std::move(o).reply();
}

// The prefix keeps failures apart from successes, since a JSON dump cannot begin with an
// exclamation mark.
std::string reply_text(const CommandReply& r) { return r ? r.value().dump() : "! " + r.message(); }

// ASSERT_TRUE returns from the function it stands in, so this one must be void, and a failed save
// ends the helper but not the calling test.
void save_user(const char* name, ParamMap params, std::optional<std::string> state) {
  UserPreset p;
  p.name = name;
  p.type = "zarv";
  p.params = std::move(params);
  p.state = std::move(state);
  ASSERT_TRUE(save_user_preset(p).ok());
}

// Plugin id and command name must both match: each is wrong once while the other is right, then
// both are right.
TEST(ZarvCommand, ClaimsOnlyItsCommandsForZarv) {
  PanelSnapshot s = lent();
  s.plugin_id = "glorn";
  EXPECT_TRUE(run_zarv_command("synth_patch", ordered_json::object(), s).is_not_mine());
  s.plugin_id = "zarv";
  EXPECT_TRUE(run_zarv_command("synth_presets", ordered_json::object(), s).is_not_mine());
  EXPECT_FALSE(run_zarv_command("synth_patch", ordered_json::object(), s).is_not_mine());
}

TEST(ZarvCommand, UserPresetComesFirstWithItsTablesAndName) {
  testing::TempSettingsDir settings("zarv-cmd");
  save_user("my pad", {{"level_db", -3}, {"voices", 4}}, state_text("Where It Came From"));
  const zarv::FactoryBank bank = fixture_bank();

  PanelSnapshot s = lent();
  // With no state text to start from, the custom table found afterwards can only come from the
  // saved preset.
  s.state_text = std::nullopt;
  const CommandReply r = synth_patch_command(bank, ordered_json::parse(R"({"preset": " My Pad", "params": {"mode": 1}})"), s);
  ASSERT_TRUE(r.ok()) << r.message();
  // Loading replaces the map, so glide_ms 40 from lent() is gone; the request's own params go on
  // top of the preset, which adds mode 1.
  EXPECT_EQ(s.params, (ParamMap{{"level_db", -3}, {"voices", 4}, {"mode", 1}}));
  EXPECT_EQ(r.value()["preset"], "my pad");
  // The stored state says "Where It Came From", but the loaded preset's own name takes its place.
  EXPECT_EQ(s.state_text, state_text("my pad"));

  // With a category only the factory presets are searched.
  s = lent();
  const CommandReply f = synth_patch_command(bank, ordered_json::parse(R"({"preset": "My Pad", "category": "PAD"})"), s);
  ASSERT_TRUE(f.ok()) << f.message();
  EXPECT_EQ(s.params, (ParamMap{{"level_db", -9}}));
  EXPECT_EQ(s.state_text, state_text("My Pad"));  // the custom tables stay
}

TEST(ZarvCommand, FactoryPresetWhenNoUserPresetHasTheName) {
  testing::TempSettingsDir settings("zarv-cmd");
  PanelSnapshot s = lent();
  // The hyphen matches the space in "My Pad", and the reply gives the bank's spelling, not the
  // request's.
  const CommandReply r = synth_patch_command(fixture_bank(), ordered_json::parse(R"({"preset": "my-pad"})"), s);
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ(s.params, (ParamMap{{"level_db", -9}}));
  EXPECT_EQ(r.value()["preset"], "My Pad");
}

TEST(ZarvCommand, InitAndEditsKeepWhatTheyShould) {
  testing::TempSettingsDir settings("zarv-cmd");
  PanelSnapshot s = lent();
  CommandReply r = dispatch("synth_patch", R"({"track": "t", "params": {"level_db": -3}})", s);
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ(r.value()["preset"], "Factory Thing");
  // Without "preset" or "init" the request edits the current map: level_db joins glide_ms and
  // mode.
  EXPECT_EQ(s.params, (ParamMap{{"glide_ms", 40}, {"mode", 2}, {"level_db", -3}}));
  EXPECT_EQ(r.value(), ordered_json(zarv::describe_patch(s.params, std::string_view("Factory Thing"))));

  r = dispatch("synth_patch", R"({"init": true})", s);
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_TRUE(s.params.empty());
  EXPECT_TRUE(r.value()["preset"].is_null());
  // init clears the name and the parameters but keeps the custom table.
  EXPECT_EQ(s.state_text, state_text(std::nullopt));

  // Nothing left to name: no state text at all.
  s.state_text = R"({"preset":"X","user":[]})";
  ASSERT_TRUE(dispatch("synth_patch", R"({"init": true})", s).ok());
  EXPECT_EQ(s.state_text, std::nullopt);
}

TEST(ZarvCommand, SaveStoresTheSoundAndNamesIt) {
  testing::TempSettingsDir settings("zarv-cmd");
  const zarv::FactoryBank bank = fixture_bank();
  PanelSnapshot s = lent();
  struct Refusal {
    const char* args;
    const char* message;
  };
  // The name is matched without its outer spaces, yet the message quotes it as typed. A name of
  // the wrong type and arguments that are no object get the same answer.
  for (const Refusal& c : {Refusal{R"({"name": " Init "})", "' Init ' is a factory preset; save yours under another name"},
                           Refusal{R"({"name": "   "})", "the preset needs a name"},
                           Refusal{R"({"name": 4})", "missing 'name'"}, Refusal{R"([])", "missing 'name'"}}) {
    const CommandReply r = synth_preset_save_command(bank, ordered_json::parse(c.args), s);
    EXPECT_EQ(reply_text(r), std::string("! ") + c.message) << c.args;
  }

  const CommandReply saved = dispatch(
      "synth_preset_save", R"({"name": " Night Bass ", "category": "BASS", "about": "low", "tags": ["a", 3, "b"]})", s);
  ASSERT_TRUE(saved.ok()) << saved.message();
  const std::filesystem::path file = saved.value()["file"].get<std::string>();
  EXPECT_EQ(saved.value(), (ordered_json{{"saved", "Night Bass"}, {"file", file.string()}}));
  const auto stored = find_user_preset("zarv", "night bass");
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->file, file);
  EXPECT_EQ(stored->category, "bass");
  EXPECT_EQ(stored->about, "low");
  EXPECT_EQ(stored->tags, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(stored->params, s.params);
  EXPECT_EQ(stored->state, state_text("Factory Thing"));  // where the sound came from
  // The file keeps the old source name while the panel takes the new one, so the next edit is
  // reported under "Night Bass".
  EXPECT_EQ(s.state_text, state_text("Night Bass"));

  const CommandReply next = dispatch("synth_patch", R"({"params": {"mode": 0}})", s);
  ASSERT_TRUE(next.ok()) << next.message();
  EXPECT_EQ(next.value()["preset"], "Night Bass");
}

TEST(ZarvCommand, BadInputIsAMessageAndArraysChangeNothing) {
  testing::TempSettingsDir settings("zarv-cmd");
  // The unknown parameter is stored without complaint; it is loading the preset that has to report
  // it.
  save_user("odd", {{"bogus", 1}, {"mode", 1}}, std::nullopt);
  struct Case {
    const char* args;
    const char* message;  // "" for a success that changes nothing
  };
  const Case cases[] = {
      {R"([{"init": true}])", ""},
      {R"({"params": "x"})", "'params' must be an object of parameter name to number or name"},
      {R"({"params": {"voices": [4]}})", "voices must be a number or a name"},
      {R"({"params": {"cutof": 1}})", "Zarv has no parameter 'cutof'. Close: filter1_cutoff, filter2_cutoff"},
      {R"({"params": {"level_db": "nan"}})", "level_db must be a finite number"},
      {R"({"mods": [{"from": "lfo1", "amount": 1}]})", "each mod needs \"to\" (a parameter name such as filter1_cutoff)"},
      {R"({"preset": "odd"})", "Zarv has no parameter 'bogus'. Sections: "},
      {R"({"preset": "Nothing"})", "no preset named 'Nothing'. synth_presets lists them by category"},
  };
  for (const Case& c : cases) {
    PanelSnapshot s = lent();
    const CommandReply r = dispatch("synth_patch", c.args, s);
    const std::string got = reply_text(r);
    if (*c.message == '\0') {
      EXPECT_TRUE(r.ok()) << c.args << ": " << got;
      EXPECT_EQ(s.params, lent().params) << c.args;
      EXPECT_EQ(s.state_text, lent().state_text) << c.args;
    } else {
      // Only the start is compared, with 2 added for the "! " prefix, so a row can stop before a
      // long tail such as the list after "Sections: ".
      EXPECT_EQ(got.substr(0, std::strlen(c.message) + 2), std::string("! ") + c.message) << c.args;
    }
  }
  PanelSnapshot s = lent();
  // 1e308 is finite, so unlike "nan" it is accepted, and then limited to 24, the top of the
  // level_db range.
  const CommandReply big = dispatch("synth_patch", R"({"params": {"level_db": 1e308}})", s);
  ASSERT_TRUE(big.ok());
  EXPECT_EQ(s.params.at("level_db"), 24);
}

}  // namespace zarv_command_test
}  // namespace brovane
