// The amp matcher's commands on command contexts as the runners lend them: the tone
// offsets and their texts, A/B, the rig list with its filters and skipped presets, and
// which commands and editors the handler claims.
#include "engine/commands/dolvek_command.hpp"

#include <gtest/gtest.h>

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

constexpr const char* kNothing =
    "nothing to set: give gain, bass, mid, treble, presence, tight, cab_blend, level_db or input_db";

PanelSnapshot dolvek_context() {
  PanelSnapshot s;
  s.plugin_id = "dolvek";
  s.device_id = "dolvek";
  s.params = default_param_map(*find_builtin_spec("dolvek"));
  return s;
}

// "failure: <message>", "not mine", or the reply's compact JSON.
std::string run(std::string_view name, const Json& args, PanelSnapshot& s) {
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
    const std::string reply = run("dolvek_set", c.args, s);
    ASSERT_EQ(reply.rfind("{\"edits\":", 0), 0u) << reply;
    EXPECT_EQ(s.params["gain"], c.gain_after);
  }
  PanelSnapshot s = dolvek_context();
  run("dolvek_set", Json{{"level_db", "+20"}}, s);
  EXPECT_EQ(s.params["level_db"], 12.0);
}

TEST(DolvekSet, FailuresLeaveTheContext) {
  const std::string not_number = R"(' is not a number (use 3, "+2" or "-1.5"))";
  struct Case {
    Json args;
    std::string message;
  };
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
    s.params["gain"] = 2;
    const ParamMap before = s.params;
    EXPECT_EQ(run("dolvek_set", c.args, s), "failure: " + c.message);
    EXPECT_EQ(s.params, before);
  }
}

TEST(DolvekSet, ResetAndTheWholeMapInTheReply) {
  PanelSnapshot s = dolvek_context();
  for (auto& [id, v] : s.params) v = id == "ab" ? 1.0 : 5.0;
  const std::string reply = run("dolvek_set", Json{{"reset", true}, {"gain", "+3"}}, s);
  ParamMap want = default_param_map(*find_builtin_spec("dolvek"));
  want["gain"] = 3;
  want["ab"] = 1;
  EXPECT_EQ(s.params, want);
  Json edits = Json::object();
  for (const auto& [id, v] : want) edits[id] = v;
  EXPECT_EQ(reply, json::dump(Json{{"edits", edits}}));
  EXPECT_EQ(s.params["cab_blend"], 1.0);
}

TEST(DolvekAb, TargetAndRig) {
  Rig captured = dolvek::starting_rig(RigInstrument::guitar, "edge");
  captured.target = "AAAA";
  struct Case {
    const char* what;
    std::optional<std::string> state;
    Json args;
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
  ParamMap params;
  ParamMap changes{{"bass", -99}, {"gain", 1}, {"wah", 1}};
  EXPECT_EQ(set_device_params("dolvek", params, changes),
            "'dolvek' has no parameter 'wah'. Valid: gain, bass, mid, treble, presence, tight, cab_blend, level_db, "
            "input_db, ab");
  // Entries before the unknown one are written, limited to their rows.
  EXPECT_EQ(params, (ParamMap{{"bass", -12}, {"gain", 1}}));
}

TEST(DolvekCommands, ClaimsItsNamesInItsEditorOnly) {
  for (const char* name : {"dolvek_sets", "Dolvek_set", "dolvek", "dolvek_"}) {
    PanelSnapshot s = dolvek_context();
    const PanelSnapshot before = s;
    EXPECT_EQ(run(name, Json{{"gain", 3}}, s), "not mine") << name;
    EXPECT_EQ(s.params, before.params);
  }
  for (const char* name : {"dolvek_set", "dolvek_ab", "dolvek_rigs", "dolvek_load", "dolvek_save"}) {
    PanelSnapshot s = dolvek_context();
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
  ASSERT_TRUE(save_user_preset(p));
}

TEST(DolvekRigs, RowsFiltersAndSkippedPresets) {
  testing::TempSettingsDir settings("dolvek-rigs");
  Rig bass = dolvek::starting_rig(RigInstrument::bass, "grit");
  bass.name = "Inner name";
  Rig scored = dolvek::starting_rig(RigInstrument::guitar, "crunch");
  scored.report = dolvek::Report{};
  scored.report->score = 71.5;
  scored.report->source = "";
  Rig unscored = scored;
  unscored.report->scored = false;
  unscored.report->source = "take 3";
  Rig captured = dolvek::starting_rig(RigInstrument::guitar, "clean");
  captured.voicing = "linear";
  captured.nam = dolvek::nam_fixture::make_capture("Linear", dolvek::nam_fixture::Json{{"receptive_field", 4}}, {1, 0, 0, 0});
  Rig short_cab = scored;
  short_cab.cab_db.pop_back();
  save_rig_preset("Bass one", dolvek::serialize_rig(bass));
  save_rig_preset("Scored", dolvek::serialize_rig(scored));
  save_rig_preset("Unscored", dolvek::serialize_rig(unscored));
  save_rig_preset("Captured", dolvek::serialize_rig(captured));
  save_rig_preset("Short cab", dolvek::serialize_rig(short_cab));
  save_rig_preset("Not json", std::string("{rig"));
  save_rig_preset("No state", std::nullopt);

  const Json all = dolvek_rigs_command(Json::object());
  ASSERT_EQ(all["starting_rigs"].size(), 8u);
  const char* names[] = {"Clean guitar", "Edge guitar", "Crunch guitar", "High gain guitar",
                         "Fuzz guitar",  "Clean bass",  "Grit bass",     "Driven bass"};
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(all["starting_rigs"][i]["name"], names[i]);
  EXPECT_EQ(json::dump(all["starting_rigs"][2]),
            R"({"name":"Crunch guitar","instrument":"guitar","voicing":"crunch","about":"two stages; chords stay readable, single notes sing"})");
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
  EXPECT_EQ(run("dolvek_rigs", Json::object(), s), json::dump(all));
}

TEST(DolvekRigs, NoFolderYet) {
  testing::TempSettingsDir settings("dolvek-empty");
  const Json r = dolvek_rigs_command(Json::object());
  EXPECT_EQ(r["user_rigs"], Json::array());
  EXPECT_EQ(r["starting_rigs"].size(), 8u);
}

}  // namespace
}  // namespace brovane::dolvek_command_test
