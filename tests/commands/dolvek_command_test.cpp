// The amp matcher's commands on command contexts as the runners lend them: the tone
// offsets and their texts, A/B, the rig list with its filters and skipped presets, and
// which commands and editors the handler claims.
#include "engine/commands/dolvek_command.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/builtin_spec.hpp"
#include "engine/devices/dolvek/rig/rig_voicings.hpp"
#include "engine/json/writer.hpp"
#include "engine/presets/user_presets.hpp"
#include "tests/devices/dolvek/nam_fixture.hpp"
#include "tests/support/temp_settings.hpp"

namespace brovane::dolvek_command_test {
namespace {

using Json = nlohmann::ordered_json;
using dolvek::Rig;
using dolvek::RigInstrument;

// The failure for a call that names no usable control; several rows of the failure test expect it.
constexpr const char* kNothing =
    "nothing to set: give gain, bass, mid, treble, presence, tight, cab_blend, level_db or input_db";

// The state text stays unset, as in a device that has loaded no rig. The parameters start at the
// defaults from the engine's spec.
PanelSnapshot dolvek_context() {
  PanelSnapshot s;
  s.plugin_id = "dolvek";
  s.device_id = "dolvek";
  s.params = default_param_map(*find_builtin_spec("dolvek"));
  return s;
}

// "failure: <message>", "not mine", or the reply's compact JSON.
std::string run(std::string_view name, const Json& args, PanelSnapshot& s) {
  // The handler edits the caller's snapshot directly, so tests read the effect from `s` after the
  // call.
  CommandOutcome out = run_dolvek_command(name, args, s);
  if (out.is_not_mine()) return "not mine";
  if (!out.reply()) return "failure: " + out.reply().message();
  return json::dump(out.reply().value());
}

TEST(DolvekSet, ValuesAndTexts) {
  struct Case {
    const char* what;
    double gain_before;
    Json args;
    double gain_after;
  };
  // A JSON number and a text without a sign are absolute: "3dB" turns 7 into 3. A leading sign
  // makes the text an offset from the current value: "+3" turns 2 into 5 and "-1.5 dB" turns 2
  // into 0.5. Results stop at the top of gain's range, 24.
  const Case cases[] = {
      {"a number", 0, {{"gain", 3}}, 3},
      {"a relative text", 2, {{"gain", "+3"}}, 5},
      {"a negative text with a unit", 2, {{"gain", "-1.5 dB"}}, 0.5},
      {"a unit without a blank", 7, {{"gain", "3dB"}}, 3},
      {"plus signs repeated", 1, {{"gain", "++2"}}, 3},
      {"blanks around", 9, {{"gain", "  3 "}}, 3},
      {"above the range", 0, {{"gain", 40}}, 24},
      {"a relative text above the range", 20, {{"gain", "+10"}}, 24},
      {"null counts as not given", 4, {{"gain", nullptr}, {"mid", 1}}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PanelSnapshot s = dolvek_context();
    s.params["gain"] = c.gain_before;
    // In the null row, mid gives the call something to set; without it the command would fail
    // instead of leaving gain alone.
    const std::string reply = run("dolvek_set", c.args, s);
    // rfind with position 0 matches only at the start, so this is a prefix test; the edits
    // themselves are compared in a later test.
    ASSERT_EQ(reply.rfind("{\"edits\":", 0), 0u) << reply;
    EXPECT_EQ(s.params["gain"], c.gain_after);
  }
  PanelSnapshot s = dolvek_context();
  run("dolvek_set", Json{{"level_db", "+20"}}, s);
  // The range belongs to each control: level_db stops at 12, where gain went up to 24.
  EXPECT_EQ(s.params["level_db"], 12.0);
}

TEST(DolvekSet, FailuresLeaveTheContext) {
  // The shared tail starts with the closing quote, so each row adds only the control's name and
  // the text as it was typed, blanks included.
  const std::string not_number = R"(' is not a number (use 3, "+2" or "-1.5"))";
  struct Case {
    Json args;
    std::string message;
  };
  // A sign needs digits directly after it, so "+ 3" fails. "ab" isn't set by this command, and a
  // reset that isn't a boolean doesn't count, so both end as nothing to set.
  const Case cases[] = {
      {{{"gain", "+"}}, "gain: '+" + not_number},
      {{{"gain", ""}}, "gain: '" + not_number},
      {{{"gain", "dB"}}, "gain: 'dB" + not_number},
      {{{"gain", "+ 3"}}, "gain: '+ 3" + not_number},
      {{{"gain", " x1 "}}, "gain: ' x1 " + not_number},
      {{{"gain", true}}, "gain: give a number"},
      {{{"gain", Json::array({1})}}, "gain: give a number"},
      // The first failing row in table order.
      {{{"mid", "soft"}, {"gain", false}}, "gain: give a number"},
      {{{"ab", 1}}, kNothing},
      {Json::object(), kNothing},
      {Json("gain"), kNothing},
      {{{"reset", "yes"}}, kNothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(json::dump(c.args));
    PanelSnapshot s = dolvek_context();
    // 2 differs from gain's default 0, so a stray reset would show up in the comparison as well as
    // a stray edit.
    s.params["gain"] = 2;
    const ParamMap before = s.params;
    EXPECT_EQ(run("dolvek_set", c.args, s), "failure: " + c.message);
    EXPECT_EQ(s.params, before);
  }
}

TEST(DolvekSet, ResetAndTheWholeMapInTheReply) {
  PanelSnapshot s = dolvek_context();
  // Every control is moved to 5 and ab to 1, so the reset has something to undo. The binding is by
  // reference and writes into the map.
  for (auto& [id, v] : s.params) v = id == "ab" ? 1.0 : 5.0;
  // The reset comes before the offset: "+3" counts from the default 0 and gives 3, not 5 + 3 = 8.
  const std::string reply = run("dolvek_set", Json{{"reset", true}, {"gain", "+3"}}, s);
  ParamMap want = default_param_map(*find_builtin_spec("dolvek"));
  want["gain"] = 3;
  // The reset leaves ab alone, so it keeps the 1 set above.
  want["ab"] = 1;
  EXPECT_EQ(s.params, want);
  Json edits = Json::object();
  // The reply is compared as text and ordered_json keeps insertion order, so the expected object
  // is filled in the map's own order.
  for (const auto& [id, v] : want) edits[id] = v;
  EXPECT_EQ(reply, json::dump(Json{{"edits", edits}}));
  EXPECT_EQ(s.params["cab_blend"], 1.0);
}

TEST(DolvekAb, TargetAndRig) {
  Rig captured = dolvek::starting_rig(RigInstrument::guitar, "edge");
  // Any target on the rig gives A/B something to play, so this state lets the switch go on.
  captured.target = "AAAA";
  struct Case {
    const char* what;
    std::optional<std::string> state;
    Json args;
    // An empty text stands for any successful reply that starts with the edits.
    std::string reply;
    double ab;
  };
  const Case cases[] = {
      {"off on a rig without a target", std::nullopt, {{"target", false}}, "", 0},
      {"on without a state text", std::nullopt, {{"target", true}},
       "failure: this rig has no target section to play (it was loaded, not captured in this project)", 1},
      {"a text", std::nullopt, {{"target", "true"}}, "failure: target: true or false", 1},
      {"missing", std::nullopt, Json::object(), "failure: target: true or false", 1},
      {"on with a target section", dolvek::serialize_rig(captured), {{"target", true}}, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PanelSnapshot s = dolvek_context();
    // Where success is expected, ab starts at the opposite value, so the command has to move it.
    // In the failure rows it starts at 1 and must still be 1 afterwards.
    s.params["ab"] = c.ab == 1 && c.reply.empty() ? 0.0 : 1.0;
    s.state_text = c.state;
    const std::string reply = run("dolvek_ab", c.args, s);
    if (c.reply.empty()) {
      EXPECT_EQ(reply.rfind("{\"edits\":", 0), 0u) << reply;
    } else {
      EXPECT_EQ(reply, c.reply);
    }
    EXPECT_EQ(s.params["ab"], c.ab);
  }
}

TEST(DolvekParams, UnknownIdAndRange) {
  // The map starts empty, so the final comparison shows exactly which entries were written.
  ParamMap params;
  // bass asks for -99 and is written as -12, the bottom of its range; wah is the unknown id that
  // ends the walk.
  ParamMap changes{{"bass", -99}, {"gain", 1}, {"wah", 1}};
  EXPECT_EQ(set_device_params("dolvek", params, changes),
            "'dolvek' has no parameter 'wah'. Valid: gain, bass, mid, treble, presence, tight, cab_blend, level_db, "
            "input_db, ab");
  // Entries before the unknown one are written, limited to their rows.
  EXPECT_EQ(params, (ParamMap{{"bass", -12}, {"gain", 1}}));
}

TEST(DolvekCommands, ClaimsItsNamesInItsEditorOnly) {
  // These differ from real command names by an added letter, a capital or a missing end; the match
  // has to be exact.
  for (const char* name : {"dolvek_sets", "Dolvek_set", "dolvek", "dolvek_"}) {
    PanelSnapshot s = dolvek_context();
    const PanelSnapshot before = s;
    EXPECT_EQ(run(name, Json{{"gain", 3}}, s), "not mine") << name;
    EXPECT_EQ(s.params, before.params);
  }
  for (const char* name : {"dolvek_set", "dolvek_ab", "dolvek_rigs", "dolvek_load", "dolvek_save"}) {
    PanelSnapshot s = dolvek_context();
    // The names are real and the arguments usable, so only the editor is left as the reason to
    // decline.
    s.plugin_id = "compressor";
    s.device_id = "compressor";
    EXPECT_EQ(run(name, Json{{"gain", 3}, {"name", "Crunch guitar"}}, s), "not mine") << name;
    EXPECT_FALSE(s.state_text.has_value());
  }
}

TEST(InstrumentWord, Words) {
  struct Case {
    const char* text;
    std::optional<RigInstrument> want;
  };
  // Case and outer blanks don't matter, and those blanks include a tab and a no-break space.
  // Inside the text the words must match exactly: two blanks in "electric  guitar" already fail.
  const Case cases[] = {
      {"guitar", RigInstrument::guitar}, {"  GTR ", RigInstrument::guitar},
      {"Electric Guitar", RigInstrument::guitar}, {"BASS GUITAR", RigInstrument::bass},
      {"\u00a0bass\t", RigInstrument::bass}, {"basses", std::nullopt},
      {"electric  guitar", std::nullopt}, {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_instrument_word(c.text), c.want) << c.text;
}

// A user preset holding a rig as its state text.
void save_rig_preset(const std::string& name, const std::optional<std::string>& state) {
  UserPreset p;
  p.name = name;
  p.type = "dolvek";
  p.state = state;
  // An ASSERT leaves only this helper, not the test that called it; the failure is still recorded.
  ASSERT_TRUE(save_user_preset(p));
}

TEST(DolvekRigs, RowsFiltersAndSkippedPresets) {
  testing::TempSettingsDir settings("dolvek-rigs");
  Rig bass = dolvek::starting_rig(RigInstrument::bass, "grit");
  // The rig's own name differs from its preset's. The list must show the preset's, "Bass one".
  bass.name = "Inner name";
  Rig scored = dolvek::starting_rig(RigInstrument::guitar, "crunch");
  // The presence of a report is what makes a row read "captured": true.
  scored.report = dolvek::Report{};
  scored.report->score = 71.5;
  // An empty source has to stay an empty text in the list and not turn into null.
  scored.report->source = "";
  Rig unscored = scored;
  // The copied report still holds 71.5, but with scored off the row must show null.
  unscored.report->scored = false;
  unscored.report->source = "take 3";
  Rig captured = dolvek::starting_rig(RigInstrument::guitar, "clean");
  // A rig with a NAM capture is listed with the voicing "nam", whatever this field says. It has no
  // report, so "captured" stays false.
  captured.voicing = "linear";
  captured.nam = dolvek::nam_fixture::make_capture("Linear", dolvek::nam_fixture::Json{{"receptive_field", 4}}, {1, 0, 0, 0});
  Rig short_cab = scored;
  // With one cabinet band missing, the text is valid JSON but no valid rig, so the preset has to
  // be skipped.
  short_cab.cab_db.pop_back();
  save_rig_preset("Bass one", dolvek::serialize_rig(bass));
  save_rig_preset("Scored", dolvek::serialize_rig(scored));
  save_rig_preset("Unscored", dolvek::serialize_rig(unscored));
  save_rig_preset("Captured", dolvek::serialize_rig(captured));
  save_rig_preset("Short cab", dolvek::serialize_rig(short_cab));
  save_rig_preset("Not json", std::string("{rig"));
  save_rig_preset("No state", std::nullopt);

  // Seven presets were saved and four are listed: the short cabinet, the broken JSON and the
  // preset without a state are left out silently.
  const Json all = dolvek_rigs_command(Json::object());
  // An ASSERT, since the loop and the check below index into the array.
  ASSERT_EQ(all["starting_rigs"].size(), 8u);
  const char* names[] = {"Clean guitar", "Edge guitar", "Crunch guitar", "High gain guitar",
                         "Fuzz guitar",  "Clean bass",  "Grit bass",     "Driven bass"};
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(all["starting_rigs"][i]["name"], names[i]);
  EXPECT_EQ(json::dump(all["starting_rigs"][2]),
            R"({"name":"Crunch guitar","instrument":"guitar","voicing":"crunch","about":"two stages; chords stay readable, single notes sing"})");
  // User rows come sorted by name, not in the order they were saved: "Captured" stands before
  // "Scored". The capture's receptive field of 4 shows as "4 taps".
  EXPECT_EQ(json::dump(all["user_rigs"]),
            R"([{"name":"Bass one","instrument":"bass","voicing":"grit","captured":false,"score":null,"source":null,"nam":null},)"
            R"({"name":"Captured","instrument":"guitar","voicing":"nam","captured":false,"score":null,"source":null,"nam":"Linear, 4 taps"},)"
            R"({"name":"Scored","instrument":"guitar","voicing":"crunch","captured":true,"score":71.5,"source":"","nam":null},)"
            R"({"name":"Unscored","instrument":"guitar","voicing":"crunch","captured":true,"score":null,"source":"take 3","nam":null}])");
  EXPECT_EQ(all["folder"], preset_dir("dolvek").string());

  struct Case {
    Json args;
    std::size_t starting, user;
  };
  // The two filters split the full lists: 3 + 5 = 8 starting rigs and 1 + 3 = 4 user rigs. An
  // unknown word, a number or arguments that are no object leave the lists unfiltered.
  const Case cases[] = {
      {{{"instrument", "Bass Guitar"}}, 3, 1}, {{{"instrument", " GTR "}}, 5, 3},
      {{{"instrument", "ukulele"}}, 8, 4},     {{{"instrument", 2}}, 8, 4},
      {Json("bass"), 8, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(json::dump(c.args));
    const Json r = dolvek_rigs_command(c.args);
    EXPECT_EQ(r["starting_rigs"].size(), c.starting);
    EXPECT_EQ(r["user_rigs"].size(), c.user);
  }
  PanelSnapshot s = dolvek_context();
  // The handler must return the same JSON as the direct call.
  EXPECT_EQ(run("dolvek_rigs", Json::object(), s), json::dump(all));
}

TEST(DolvekRigs, NoFolderYet) {
  testing::TempSettingsDir settings("dolvek-empty");
  const Json r = dolvek_rigs_command(Json::object());
  // A preset folder that doesn't exist gives an empty array, not null or a failure.
  EXPECT_EQ(r["user_rigs"], Json::array());
  EXPECT_EQ(r["starting_rigs"].size(), 8u);
}

// The order matches the rig list, and the failure messages below repeat it word for word.
const char* const kStartingNames =
    "Clean guitar, Edge guitar, Crunch guitar, High gain guitar, Fuzz guitar, Clean bass, Grit bass, Driven bass";

// The loaded rig of a context after a successful command.
Rig playing(const PanelSnapshot& s) {
  // A missing state text is parsed as an empty one. If parsing fails, the caller gets a default
  // Rig, so value() is never read from a failed result.
  json::Result<Rig> rig = dolvek::parse_rig(s.state_text.value_or(""));
  return rig.ok() ? rig.value() : Rig{};
}

TEST(DolvekLoad, ByName) {
  testing::TempSettingsDir settings("dolvek-load");
  struct Case {
    const char* rig;
    const char* name;
  };
  // A rig answers to its voicing key or its full name, without regard to capitals or outer blanks,
  // and with a blank or an underscore between words. An instrument alone picks its clean rig, and
  // an empty text the clean guitar.
  const Case cases[] = {
      {"crunch", "Crunch guitar"},    {"CRUNCH Guitar ", "Crunch guitar"}, {"bass", "Clean bass"},
      {"high gain", "High gain guitar"}, {"high_gain", "High gain guitar"}, {"driven", "Driven bass"},
      {"", "Clean guitar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rig);
    PanelSnapshot s = dolvek_context();
    // Both controls are moved first, to show that loading a rig returns ab and the tone offsets to
    // their defaults.
    s.params["ab"] = 1;
    s.params["gain"] = 7;
    EXPECT_EQ(run("dolvek_load", Json{{"rig", c.rig}}, s), json::dump(Json{{"rig", c.name}}));
    EXPECT_EQ(playing(s).name, c.name);
    EXPECT_EQ(s.params, default_param_map(*find_builtin_spec("dolvek")));
  }
  PanelSnapshot s = dolvek_context();
  // The message repeats the name as typed, with its trailing blank. The user list is empty here,
  // so the text ends after the colon.
  EXPECT_EQ(run("dolvek_load", Json{{"rig", "jazz "}}, s),
            std::string("failure: no rig 'jazz '. Starting rigs: ") + kStartingNames + ". User rigs: ");
  EXPECT_FALSE(s.state_text.has_value());
  // None of these holds a usable request: rig has to be a text, and cab a boolean.
  for (const Json& args : {Json::object(), Json{{"rig", 3}}, Json("edge"), Json{{"cab", "yes"}}}) {
    EXPECT_EQ(run("dolvek_load", args, s), "failure: give rig (a rig name) or file (a .nam capture)");
  }
  // "cab" beside a rig, and an empty file, leave the rig form.
  EXPECT_EQ(run("dolvek_load", Json{{"rig", "edge"}, {"cab", true}, {"file", ""}}, s), R"({"rig":"Edge guitar"})");
  // The Edge guitar loaded just before holds no capture, so a call with cab alone has nothing to
  // act on.
  EXPECT_EQ(run("dolvek_load", Json{{"cab", true}}, s),
            "failure: cab alone switches the cabinet after a NAM capture; this Dolvek plays no NAM capture");
}

TEST(DolvekLoad, UserRigsFirstWithTheirValues) {
  testing::TempSettingsDir settings("dolvek-user");
  Rig mine = dolvek::starting_rig(RigInstrument::guitar, "fuzz");
  mine.name = "inside";
  UserPreset p;
  // The name collides with the starting rig "crunch" on purpose: the user's preset must win.
  p.name = "Crunch";
  p.type = "dolvek";
  p.params = {{"gain", 4}, {"mid", -2}};
  p.state = dolvek::serialize_rig(mine);
  ASSERT_TRUE(save_user_preset(p));
  UserPreset broken = p;
  broken.name = "Edge";
  // This preset is found by name, but its state can't be parsed, so the search has to go on to the
  // starting rig.
  broken.state = "not a rig";
  ASSERT_TRUE(save_user_preset(broken));
  UserPreset odd = p;
  odd.name = "Odd";
  // The state here is a good rig; only the parameter is unknown to the device.
  odd.params = {{"wah", 1}};
  ASSERT_TRUE(save_user_preset(odd));

  PanelSnapshot s = dolvek_context();
  s.params["ab"] = 1;
  // The reply gives the name stored inside the rig, not the name of the preset that was asked for.
  EXPECT_EQ(run("dolvek_load", Json{{"rig", "crunch"}}, s), R"({"rig":"inside"})");
  EXPECT_EQ(playing(s), mine);
  // Stored values are laid over the defaults: gain becomes 4 and mid -2, and ab falls back from 1.
  ParamMap want = default_param_map(*find_builtin_spec("dolvek"));
  want["gain"] = 4;
  want["mid"] = -2;
  EXPECT_EQ(s.params, want);
  // A preset whose state is no rig is passed over.
  EXPECT_EQ(run("dolvek_load", Json{{"rig", "edge"}}, s), R"({"rig":"Edge guitar"})");
  // An id the device lacks refuses the load and keeps the context.
  const PanelSnapshot before = s;
  EXPECT_EQ(run("dolvek_load", Json{{"rig", "odd"}}, s),
            "failure: 'dolvek' has no parameter 'wah'. Valid: gain, bass, mid, treble, presence, tight, cab_blend, "
            "level_db, input_db, ab");
  // State text and parameters are both compared, because a load refused for its parameters must
  // not leave the new rig behind either.
  EXPECT_EQ(s.state_text, before.state_text);
  EXPECT_EQ(s.params, before.params);
  // The user list comes from the preset names alone, so Edge and Odd appear although neither loads
  // as a user rig.
  EXPECT_EQ(run("dolvek_load", Json{{"rig", "nothing"}}, s),
            std::string("failure: no rig 'nothing'. Starting rigs: ") + kStartingNames + ". User rigs: Crunch, Edge, Odd");
}

std::string linear_nam_text(const std::string& gear_type) {
  // A small valid capture: a receptive field of 2 needs the two weights given. The metadata name
  // "Tweed" becomes the rig's name.
  return dolvek::nam_fixture::nam_text("Linear", dolvek::nam_fixture::Json{{"receptive_field", 2}}, {0.5f, 0.25f},
                                       dolvek::nam_fixture::Json{{"metadata", {{"name", "Tweed"}, {"gear_type", gear_type}}}});
}

void write_file(const std::filesystem::path& path, const std::string& text) {
  // Binary mode keeps the byte count exact, which the size limit test relies on. The temporary
  // stream closes at the end of the statement, so the file is complete before it is loaded.
  std::ofstream(path, std::ios::binary) << text;
}

TEST(DolvekLoad, FromFileAndTheCabinetAlone) {
  testing::TempFolder dir("dolvek-nam");
  const std::filesystem::path file = dir.root() / "tweed.nam";
  write_file(file, linear_nam_text("amp"));
  PanelSnapshot s = dolvek_context();
  s.params["ab"] = 1;
  // When both are given, the file wins over the rig name. The instrument word is read without
  // regard to capitals.
  EXPECT_EQ(run("dolvek_load", Json{{"file", file.string()}, {"rig", "edge"}, {"instrument", "BASS Guitar"}}, s),
            R"({"rig":"Tweed"})");
  Rig rig = playing(s);
  ASSERT_TRUE(rig.nam.has_value());
  EXPECT_EQ(rig.instrument, RigInstrument::bass);
  // The capture is of an amp, and the rig takes its cabinet curve from the clean starting rig of
  // the chosen instrument.
  EXPECT_EQ(rig.cab_db, dolvek::starting_rig(RigInstrument::bass, "clean").cab_db);
  EXPECT_EQ(s.params, default_param_map(*find_builtin_spec("dolvek")));

  // The cabinet alone: the name and the controls stay, the curve goes flat.
  s.params["gain"] = 5;
  // Gain and ab are moved off their defaults because switching the cabinet alone must keep them,
  // while a full load resets them.
  s.params["ab"] = 1;
  const ParamMap controls = s.params;
  EXPECT_EQ(run("dolvek_load", Json{{"cab", false}}, s), R"({"rig":"Tweed"})");
  EXPECT_EQ(s.params, controls);
  // Flat means zero in each of the kCabBands bands.
  EXPECT_EQ(playing(s).cab_db, std::vector<float>(dolvek::kCabBands, 0.0f));
  // The capture itself must survive the cabinet change.
  EXPECT_EQ(playing(s).nam, rig.nam);

  // An unknown instrument word builds a guitar rig; "~/" opens in HOME.
  testing::ScopedEnv home("HOME", dir.root().string());
  // HOME points to the temporary folder, so this path names the same file as before.
  EXPECT_EQ(run("dolvek_load", Json{{"file", "~/tweed.nam"}, {"instrument", "banjo"}}, s), R"({"rig":"Tweed"})");
  EXPECT_EQ(playing(s).instrument, RigInstrument::guitar);
}

TEST(DolvekLoad, FileFailures) {
  testing::TempFolder dir("dolvek-bad");
  const std::filesystem::path fifo = dir.root() / "pipe.nam";
  // A plain open for reading waits until a FIFO gets a writer. Without a check of the file type
  // first, this row would hang instead of failing.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::filesystem::path exact = dir.root() / "exact.nam";
  const std::filesystem::path over = dir.root() / "over.nam";
  std::string text = linear_nam_text("amp");
  // 67108864 bytes are 64 x 1024 x 1024. Blanks after the closing brace are allowed in JSON, so
  // the padded file is still a valid capture.
  text.resize(67108864, ' ');
  write_file(exact, text);
  // One byte more crosses the limit: the exact size loads and this one is refused.
  text.push_back(' ');
  write_file(over, text);
  write_file(dir.root() / "junk.nam", "{\"architecture\": ");

  struct Case {
    std::string file;
    std::string reply;
  };
  // Without HOME, "~/" can't be expanded, and the failure has to show the path as it was given.
  testing::ScopedEnv no_home("HOME", std::nullopt);
  const Case cases[] = {
      {fifo.string(), "failure: can't read " + fifo.string() + ": not a regular file"},
      {"/dev/zero", "failure: can't read /dev/zero: not a regular file"},
      {over.string(), "failure: that file is far too big for a NAM capture"},
      {exact.string(), R"({"rig":"Tweed"})"},
      {"~/no-such-file.nam", "failure: can't read ~/no-such-file.nam: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    PanelSnapshot s = dolvek_context();
    EXPECT_EQ(run("dolvek_load", Json{{"file", c.file}}, s), c.reply);
  }
  PanelSnapshot s = dolvek_context();
  const std::string junk = run("dolvek_load", Json{{"file", (dir.root() / "junk.nam").string()}}, s);
  // Only the prefix is fixed here, so the wording for broken JSON may change without breaking the
  // test.
  EXPECT_EQ(junk.rfind("failure: ", 0), 0u) << junk;
  // A failed load leaves a fresh context without a state text.
  EXPECT_FALSE(s.state_text.has_value());
}

TEST(DolvekSave, StoresThePlayingRig) {
  testing::TempSettingsDir settings("dolvek-save");
  PanelSnapshot s = dolvek_context();
  s.params["ab"] = 1;
  s.params["gain"] = 6;
  const std::string reply = run("dolvek_save", Json{{"name", "  My Crunch "}}, s);
  // The search ignores capitals; the saved name keeps them and loses only its outer blanks.
  const std::optional<UserPreset> saved = find_user_preset("dolvek", "my crunch");
  ASSERT_TRUE(saved.has_value()) << reply;
  EXPECT_EQ(reply, json::dump(Json{{"saved", "My Crunch"}, {"file", saved->file.string()}}));
  EXPECT_EQ(saved->name, "My Crunch");
  // Category, description and tags are derived from the rig's instrument and voicing; the command
  // received only a name.
  EXPECT_EQ(saved->category, "guitar");
  EXPECT_EQ(saved->about, "Crunch voicing");
  EXPECT_EQ(saved->tags, (std::vector<std::string>{"guitar", "crunch"}));
  // ab isn't stored with the preset, which is why the load below finds it at its default, while
  // gain comes back as 6.
  EXPECT_FALSE(saved->params.contains("ab"));
  EXPECT_EQ(saved->params.at("gain"), 6.0);
  // The context has no state text, so the rig saved is the crunch guitar starting rig. Its inner
  // name is replaced by the preset's name.
  Rig want = dolvek::starting_rig(RigInstrument::guitar, "crunch");
  want.name = "My Crunch";
  EXPECT_EQ(saved->state, dolvek::serialize_rig(want));
  // Loaded back, ab is at its default again.
  EXPECT_EQ(run("dolvek_load", Json{{"rig", "my crunch"}}, s), R"({"rig":"My Crunch"})");
  EXPECT_EQ(s.params.at("ab"), 0.0);
  EXPECT_EQ(s.params.at("gain"), 6.0);

  // A captured rig without its target, a capture's about and tags, the same name in
  // other capitals replacing the first.
  Rig captured = dolvek::starting_rig(RigInstrument::guitar, "high_gain");
  // Target and level are set so that the checks below can show both being dropped from the saved
  // copy.
  captured.target = "AAAA";
  captured.target_rms = 0.3;
  captured.report = dolvek::Report{};
  captured.report->source = "DI take.wav";
  s.state_text = dolvek::serialize_rig(captured);
  run("dolvek_save", Json{{"name", "MY CRUNCH"}}, s);
  // Names that differ only in capitals count as the same preset, so the second save replaces the
  // first and one remains.
  ASSERT_EQ(list_user_presets("dolvek").size(), 1u);
  const UserPreset replaced = list_user_presets("dolvek")[0];
  EXPECT_EQ(replaced.name, "MY CRUNCH");
  EXPECT_EQ(replaced.about, "High gain voicing, captured from DI take.wav");
  // Reading the saved state back shows what the file holds, apart from the context's own state
  // text.
  const Rig back = dolvek::parse_rig(*replaced.state).value();
  EXPECT_FALSE(back.target.has_value());
  EXPECT_EQ(back.target_rms, 0.0);
  // The report stays although the target is gone, so the list can still show the rig as captured.
  EXPECT_EQ(back.report, captured.report);

  Rig nam = dolvek::starting_rig(RigInstrument::bass, "clean");
  // For a rig with a capture, the description and the second tag come from the capture instead of
  // the voicing.
  nam.nam = dolvek::nam_fixture::make_capture("Linear", dolvek::nam_fixture::Json{{"receptive_field", 2}}, {1, 0});
  s.state_text = dolvek::serialize_rig(nam);
  run("dolvek_save", Json{{"name", "Cap"}}, s);
  const UserPreset cap = *find_user_preset("dolvek", "cap");
  EXPECT_EQ(cap.about, "NAM capture (Linear, 2 taps)");
  EXPECT_EQ(cap.tags, (std::vector<std::string>{"bass", "nam"}));

  // Blanks alone are trimmed to an empty name, which has its own message, separate from the one
  // for a missing argument.
  EXPECT_EQ(run("dolvek_save", Json{{"name", "   "}}, s), "failure: the preset needs a name");
  EXPECT_EQ(run("dolvek_save", Json::object(), s), "failure: missing 'name'");
}

TEST(DolvekSave, FailedWriteKeepsTheOldFile) {
  testing::TempSettingsDir settings("dolvek-ro");
  PanelSnapshot s = dolvek_context();
  // The first save has to work, or there would be no old file to protect.
  ASSERT_EQ(run("dolvek_save", Json{{"name", "Keep"}}, s).rfind("{\"saved\"", 0), 0u);
  const UserPreset before = *find_user_preset("dolvek", "keep");
  // The new name's file cannot be put in place: a folder stands there.
  std::filesystem::create_directory(user_preset_path("dolvek", "keep"));
  // Gain changes between the saves, so the comparison below would notice if the second save had
  // reached the old file.
  s.params["gain"] = 9;
  const std::string reply = run("dolvek_save", Json{{"name", "keep"}}, s);
  EXPECT_EQ(reply.rfind("failure: could not write ", 0), 0u) << reply;
  // The search ignores capitals and still finds "Keep". The old file may go only once the new one
  // is in place; deleting it first would lose the preset when the write fails.
  const UserPreset after = *find_user_preset("dolvek", "keep");
  EXPECT_EQ(after.params, before.params);
  EXPECT_EQ(after.name, "Keep");
}

}  // namespace
}  // namespace brovane::dolvek_command_test
