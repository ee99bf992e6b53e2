// The project state text both ways and the storing of one pad or microphone edit.
#include <gtest/gtest.h>

#include <limits>

#include "engine/devices/thrumel/state/state.hpp"
#include "tests/devices/thrumel/kit_fixtures.hpp"

namespace brovane::thrumel {
namespace state_test {

std::string written(const State& s) { return thrumel_state_to_json(s).value_or("<none>"); }

TEST(ThrumelState, WrittenTexts) {
  State starter;
  starter.kit_id = "boom-room";
  EXPECT_EQ(written(starter), R"({"kit":null,"kit_id":"boom-room","pads":{},"mics":{},"samples":[]})");
  // An edit of -3 against a base of 0 is stored under the pad's note number, and the number is
  // written as -3.0 even though it is whole.
  set_pad_value(starter, 38, kPadLevel, -3, 0);
  EXPECT_EQ(written(starter), R"({"kit":null,"kit_id":"boom-room","pads":{"38":{"level_db":-3.0}},"mics":{},"samples":[]})");

  State raw;
  raw.raw = true;
  EXPECT_EQ(written(raw), R"({"kit":null,"kit_id":null,"pads":{},"mics":{},"samples":[],"raw":true})");

  State order;
  // Pad 100 is set before pad 99, yet the expected text lists 99 first. Pads are written in
  // numeric order; ordering the keys as text would put "100" ahead of "99".
  set_pad_value(order, 100, 1, 0.5, 0);
  set_pad_value(order, 99, 1, -0.25, 0);
  set_mic_value(order, "room", 0, -6.5, 0);
  order.samples.push_back(kit_fixtures::assign(40, "a.wav"));
  order.mix = "Punchy";
  EXPECT_EQ(written(order),
            R"({"kit":null,"kit_id":null,"pads":{"99":{"pan":-0.25},"100":{"pan":0.5}},"mics":{"room":{"level_db":-6.5}},)"
            R"("samples":[{"note":40,"file":"a.wav","mode":"replace","layer":null,"vel":null,"mic":null,"name":null}],"mix":"Punchy"})");
  // Reading the text back must give an equal state, so a field added to the writer has to be added
  // to the reader as well.
  EXPECT_EQ(thrumel_state_from_json(written(order)), order);
  // A default state has no text at all, which pairs with the reader turning a missing text into a
  // default state.
  EXPECT_EQ(written(State{}), "<none>");
}

// Reading is all or nothing. Where a part is malformed, the result is a default State, even if
// other parts were good: a kit_id of "x" beside a sample without a file gives no kit_id. Unknown
// keys are skipped, and an array form is accepted with the kit id as its second element.
TEST(ThrumelState, ReadingKeepsOrDropsTheWholeText) {
  State only_id;
  only_id.kit_id = "x";
  // The text for this state names pad 38 twice. The later object replaces the earlier one whole,
  // so pan stays and level_db is gone; the two are not merged.
  State second_map;
  second_map.pads[38] = {{"pan", 1.0}};
  struct Case {
    std::optional<std::string> text;
    State expected;
  } cases[] = {
      {std::nullopt, State{}}, {"", State{}}, {"null", State{}}, {"[]", State{}}, {"{}", State{}},
      {R"({"kit_id":"x","unknown":[1,2]})", only_id},
      {R"([null,"x"])", only_id},
      {R"({"pads":{"38":{"level_db":1},"38":{"pan":1}}})", second_map},
      {R"({"raw":false})", State{}},
      {R"({"pads":{"036":{}}})", State{}},
      {R"({"pads":{"-1":{}}})", State{}},
      {R"({"pads":{"256":{}}})", State{}},
      {R"({"pads":{"+1":{}}})", State{}},
      {R"({"pads":{"":{}}})", State{}},
      {R"({"pads":{"38":{"pan":null}}})", State{}},
      {R"({"kit_id":"x","samples":[{"note":1}]})", State{}},
      {R"({"kit_id":"x","samples":[{"note":1,"file":"a","vel":[1,2,3]}]})", State{}},
      {R"({"kit":"a","kit":"b"})", State{}},
      {R"({"kit_id":"x"} x)", State{}},
      {R"([null,"x",{},{},[],null,false,1])", State{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.value_or("<no text>"));
    EXPECT_EQ(thrumel_state_from_json(c.text), c.expected);
  }
  // An unusable text reads as the default state, which in turn writes no text.
  EXPECT_EQ(written(thrumel_state_from_json("[]")), "<none>");
}

// The value and the base go through the same limits and rounding before they are compared, and an
// edit equal to its base is removed. With base 0, a gated value of 0.5 rounds to 1 and is stored,
// while 0.4 rounds to 0 and is dropped. For the level, -100 and a base of -48 limit to the same
// number, so nothing is stored.
TEST(SetPadValue, LimitsRoundsAndRemoves) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::size_t index;
    double value;
    double base;
    std::optional<double> stored;
  } cases[] = {
      {"gated rounds up", 9, 0.5, 0, 1.0},
      {"gated rounds down to the base", 9, 0.4, 0, std::nullopt},
      {"level limited", kPadLevel, 40, 0, 12.0},
      {"both limit to the base", kPadLevel, -100, -48, std::nullopt},
      {"choke rounds half away", 16, -0.5, 0, -1.0},
      {"not a number ignored", kPadLevel, nan, 0, 5.0},
      {"infinity ignored", kPadLevel, std::numeric_limits<double>::infinity(), 0, 5.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    State s;
    // The control starts with a stored 5.0, so that a removal can be told from a value that was
    // never there, and an ignored write shows as 5.0 left in place.
    s.pads[38] = {{std::string(PAD_CONTROLS[c.index].id), 5.0}};
    set_pad_value(s, 38, c.index, c.value, c.base);
    if (c.stored) {
      EXPECT_EQ(s.pads.at(38).at(std::string(PAD_CONTROLS[c.index].id)), *c.stored);
    } else {
      // Removing a pad's last edit must remove the pad's key too, or an empty map would stay in
      // the state.
      EXPECT_FALSE(s.pads.contains(38));
    }
  }
  State mic;
  set_mic_value(mic, "main", 1, 0.5, 0);
  // Mute is an on/off value here: 0.7 rounds to 1 and is stored, while the pan of 0.5 keeps its
  // fraction.
  set_mic_value(mic, "main", 2, 0.7, 0);
  EXPECT_EQ(mic.mics.at("main"), (ValueMap{{"mute", 1.0}, {"pan", 0.5}}));
  set_mic_value(mic, "main", 1, 0, 0);
  // The NaN leaves mute at 1. The next call rounds 0.2 to 0, which equals the base, and as pan
  // went the same way before, the whole "main" entry disappears.
  set_mic_value(mic, "main", 2, std::numeric_limits<double>::quiet_NaN(), 0);
  set_mic_value(mic, "main", 2, 0.2, 0);
  EXPECT_FALSE(mic.mics.contains("main"));
  EXPECT_EQ(written(mic), "<none>");
}

TEST(ApplyStateEdits, ExactKeysOverTheValues) {
  State s;
  s.pads[38] = {{"level_db", 40.0}, {"lpf", 300.0}, {"pan", -0.5}};
  s.mics["Room"] = {{"mute", 1.0}, {"gain", 3.0}};
  PadValues base = pad_defaults();
  const PadValues out = apply_state_pad_edits(base, s, 38);
  EXPECT_EQ(out[0], 40.0);  // not clamped here
  EXPECT_EQ(out[1], -0.5);
  // The stored "lpf" entry does not reach the value at index 10, which keeps its default.
  EXPECT_EQ(out[10], base[10]);
  EXPECT_EQ(apply_state_pad_edits(base, s, 36), base);
  // The mute edit replaces the third value, and "gain" changes none of the three. Microphone names
  // match by exact case, so "room" on the next line gets its base back unchanged.
  EXPECT_EQ(apply_state_mic_edits(MicValues{1, 2, 0}, s, "Room"), (MicValues{1, 2, 1}));
  EXPECT_EQ(apply_state_mic_edits(MicValues{1, 2, 0}, s, "room"), (MicValues{1, 2, 0}));
}

}  // namespace state_test
}  // namespace brovane::thrumel
