// "eq_band_add": names and numbers for type and placement, clamped values read back in the
// reply, the exact failure texts, and the map left alone on failure.
#include <gtest/gtest.h>

#include <string>

#include "engine/commands/dispatch.hpp"
#include "engine/commands/eq_command.hpp"
#include "engine/json/writer.hpp"

namespace brovane {
namespace {

using nlohmann::ordered_json;

// Runs the command on a throwaway snapshot and folds the three possible outcomes into one string,
// so a test can compare a reply, a failure text or a refusal with a single EXPECT_EQ.
std::string run(const ordered_json& args, ParamMap& params, const char* plugin = "eq") {
  PanelSnapshot snapshot;
  snapshot.plugin_id = plugin;
  snapshot.params = params;
  const CommandOutcome o = run_eq_command("eq_band_add", args, snapshot);
  // Copied back before the outcome is looked at, so an edit made by a call that then fails still
  // reaches the caller's map and shows up in its comparison.
  params = snapshot.params;
  if (o.is_not_mine()) return "not mine";
  if (!o.reply().ok()) return "failure: " + o.reply().message();
  return json::dump(o.reply().value());
}

// The tail of the unknown-type message. Order and spelling are part of the expectation, as it is
// compared as text.
const std::string kTypes = "bell, low_shelf, high_shelf, low_cut, high_cut, notch, band_pass, tilt";

// Bands 1 and 2 are taken, so the next free one is 3. That is where "band":3 and the prefix "b3"
// in the expected replies come from.
ParamMap two_on() { return ParamMap{{"b1_on", 1.0}, {"b2_on", 1.0}}; }

TEST(EqBandAdd, RepliesWithTheStoredBand) {
  struct Case {
    const char* name;
    ordered_json args;
    std::string reply;
  };
  // The replies hold what was stored, not what was asked for: freq 50000 reads back as 30000, gain
  // 45 as 30, dyn_thresh -100 as -90 and slope 30 as 24. A numeric type of 9.6 ends at tilt and a
  // place of -2 at stereo. With no q given, a bell gets 1.0 but a low cut 0.7071.
  const Case cases[] = {
      {"freq only", {{"freq", 250}},
       R"({"band":3,"prefix":"b3","plugin":"plugin","type":"bell","freq":250.0,"gain":0.0,"q":1.0,"slope":12.0,"place":"stereo","dyn_thresh":-30.0,"dyn_range":0.0})"},
      {"low cut by name", {{"type", "Low Cut"}, {"freq", 80}, {"slope", 30}},
       R"({"band":3,"prefix":"b3","plugin":"plugin","type":"low_cut","freq":80.0,"gain":0.0,"q":0.7071067811865476,"slope":24.0,"place":"stereo","dyn_thresh":-30.0,"dyn_range":0.0})"},
      {"numbers clamp", {{"type", 9.6}, {"place", -2}, {"freq", 50000}, {"gain", 45}, {"q", "wide"}},
       R"({"band":3,"prefix":"b3","plugin":"plugin","type":"tilt","freq":30000.0,"gain":30.0,"q":0.5,"slope":12.0,"place":"stereo","dyn_thresh":-30.0,"dyn_range":0.0})"},
      {"centre is mid, nulls are absent",
       {{"type", nullptr}, {"place", "Centre"}, {"freq", 1000}, {"dyn_range", -4.5}, {"dyn_thresh", -100}},
       R"({"band":3,"prefix":"b3","plugin":"plugin","type":"bell","freq":1000.0,"gain":0.0,"q":1.0,"slope":12.0,"place":"mid","dyn_thresh":-90.0,"dyn_range":-4.5})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParamMap m = two_on();
    EXPECT_EQ(run(c.args, m), c.reply);
    // Neither key is in two_on(), so at() throws unless the command wrote both.
    EXPECT_EQ(m.at("b3_on"), 1.0);
    EXPECT_EQ(m.at("b3_bypass"), 0.0);
  }
}

TEST(EqBandAdd, TypeAndPlaceNames) {
  for (const char* name : {"HPF", "high-pass", "low_cut", "hp"}) EXPECT_EQ(parse_band_type(name), EqBandType::LowCut) << name;
  for (const char* name : {"Low Shelf", "low_shelf", "LS"}) EXPECT_EQ(parse_band_type(name), EqBandType::LowShelf) << name;
  // These check just that some type is found, not which one.
  for (const char* name : {"peaking", "band pass", "tilt-shelf"}) EXPECT_TRUE(parse_band_type(name)) << name;
  EXPECT_FALSE(parse_band_type("mid-side"));
  EXPECT_EQ(parse_band_place("SIDES"), EqPlace::Side);
  EXPECT_EQ(parse_band_place("L"), EqPlace::Left);
  EXPECT_FALSE(parse_band_place("center-left"));  // placements keep their punctuation
}

TEST(EqBandAdd, FailuresLeaveTheMapAlone) {
  struct Case {
    const char* name;
    ordered_json args;
    std::string outcome;
  };
  // The last two cases fix the order of the checks. Type "x" with place "y" and no freq has three
  // faults but reports the type; place "y" with no freq reports the place.
  const Case cases[] = {
      {"empty object", ordered_json::object(), "failure: missing number 'freq'"},
      {"not an object", ordered_json::array({1, 2}), "failure: missing number 'freq'"},
      {"freq as text", {{"freq", "1k"}}, "failure: missing number 'freq'"},
      {"unknown type", {{"type", "mid-side"}, {"freq", 100}},
       "failure: unknown band type 'mid-side'. Use one of: " + kTypes},
      {"type as bool", {{"type", true}, {"freq", 100}}, "failure: 'type' must be a name"},
      {"unknown place", {{"place", "center-left"}, {"freq", 100}},
       "failure: unknown placement 'center-left'. Use one of: stereo, left, right, mid, side"},
      {"place as object", {{"place", {{"x", 1}}}, {"freq", 100}}, "failure: 'place' must be a name"},
      {"type before place before freq", {{"type", "x"}, {"place", "y"}}, "failure: unknown band type 'x'. Use one of: " + kTypes},
      {"place before freq", {{"place", "y"}}, "failure: unknown placement 'y'. Use one of: stereo, left, right, mid, side"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParamMap m = two_on();
    EXPECT_EQ(run(c.args, m), c.outcome);
    // Comparing with a fresh two_on() catches added keys as well as changed values.
    EXPECT_EQ(m, two_on());
  }
  // With 24 bands on there is no free number left. The freq is valid, so the full map is the sole
  // cause of the failure.
  ParamMap full;
  for (int b = 1; b <= 24; ++b) full["b" + std::to_string(b) + "_on"] = 1.0;
  const ParamMap before = full;
  EXPECT_EQ(run({{"freq", 100}}, full),
            "failure: all 24 EQ bands are in use \u2014 turn one off first (bN_on = 0)");
  EXPECT_EQ(full, before);
}

TEST(EqBandAdd, OnlyForTheEqualizer) {
  ParamMap m;
  EXPECT_EQ(run({{"freq", 100}}, m, "compressor"), "not mine");
  EXPECT_TRUE(m.empty());
  PanelSnapshot s;
  s.plugin_id = "eq";
  // Two letters longer than the real name: the whole name has to match, not its beginning.
  EXPECT_TRUE(run_eq_command("eq_band_added", {{"freq", 100}}, s).is_not_mine());
  // Through the dispatcher; an older-layout map is converted first.
  s.params = {{"ls_gain", 3.0}};
  const CommandOutcome o = dispatch_command("eq_band_add", {{"freq", 700}}, s);
  ASSERT_FALSE(o.is_not_mine());
  ASSERT_TRUE(o.reply().ok());
  // The new band gets number 1 even though b5_on is 1 afterwards, so the conversion did not occupy
  // band 1.
  EXPECT_EQ(o.reply().value()["band"], 1);
  EXPECT_EQ(s.params.at("b5_on"), 1.0);
  EXPECT_FALSE(s.params.contains("ls_gain"));
}

}  // namespace
}  // namespace brovane
