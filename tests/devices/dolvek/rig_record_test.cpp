// The rig text and the records inside it: round trips, defaults of omitted keys, the
// reader's messages, and the values that must not read.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "engine/devices/dolvek/rig/rig_record.hpp"
#include "engine/devices/dolvek/rig/rig_voicings.hpp"

namespace brovane::dolvek::rig_record_test {
namespace {

using Json = nlohmann::ordered_json;

// The rig goes through serialize_rig and back into an ordered Json, so a test starts from a
// complete text without the optional parts and changes just the key it is about.
Json crunch_json() { return Json::parse(serialize_rig(starting_rig(RigInstrument::guitar, "crunch"))); }

// A report with its twelve required keys.
Json required_report() {
  // The integers 2 and 12 sit in fields that are written back as 2.0 and 12.0. The order of the
  // keys matters too: the array test below turns it into positions.
  return Json{{"score", 71.5},       {"confidence", 0.8},   {"env_err_db", 1.5},     {"dyn_err_db", 0.5},
              {"density_err_db", 2}, {"eq_only_loss", 0.3}, {"loss", 0.2},           {"isolation", "model"},
              {"fitted_with", "di"}, {"used_seconds", 12},  {"source", "Song, 1:02"}, {"fit_seconds", 3.25}};
}

// A rig that reads gives the text (read), which matches no expected message, so an unexpected
// success shows up as a plain mismatch instead of a call to error() on a good result.
std::string fails_with(const Json& rig) {
  const json::Result<Rig> r = parse_rig(rig.dump());
  return r ? std::string("(read)") : r.error().message;
}

TEST(RigRecord, StartingRigsRoundTripWithoutTheirOptionalParts) {
  for (RigInstrument inst : {RigInstrument::guitar, RigInstrument::bass}) {
    // Some ids belong to one instrument only: guitar grit falls back to crunch and bass crunch to
    // driven, so rigs whose voicing differs from the id asked for make the round trip as well.
    for (const char* id : {"clean", "crunch", "grit", "driven", "linear"}) {
      const Rig rig = starting_rig(inst, id);
      const std::string text = serialize_rig(rig);
      const json::Result<Rig> back = parse_rig(text);
      ASSERT_TRUE(back) << back.error_text();
      EXPECT_EQ(*back, rig) << id;
      // Equal rigs are not enough: writing a second time must give the same characters, so the
      // text does not drift from save to save.
      EXPECT_EQ(serialize_rig(*back), text);
      // The closing quote belongs to the search. Without it target would be found in target_rms
      // and nam in name, which these texts do contain.
      for (const char* key : {"\"report\"", "\"target\"", "\"learned\"", "\"nam\""}) {
        EXPECT_EQ(text.find(key), std::string::npos) << key;
      }
      // target_rms closes the object, and its zero is written out as 0.0 instead of being dropped
      // like an absent optional part.
      EXPECT_TRUE(text.ends_with(",\"target_rms\":0.0}")) << text;
    }
  }
  const std::string crunch = serialize_rig(starting_rig(RigInstrument::guitar, "crunch"));
  // Pins the key order and the form of the numbers: format is a bare integer, while the settings
  // keep a decimal point even when whole, as in 30.0.
  EXPECT_TRUE(crunch.starts_with(
      "{\"format\":1,\"name\":\"Crunch guitar\",\"instrument\":\"guitar\",\"voicing\":\"crunch\",\"gain_db\":30.0,"
      "\"tight_hz\":95.0,\"push_db\":5.0,\"sag\":0.3,\"low_clean\":0.0,\"cab_db\":["))
      << crunch;
}

TEST(RigRecord, OmittedAndUnknownKeysAndKeptFormat) {
  Json j = crunch_json();
  j.erase("low_clean");
  j.erase("target_rms");
  // A null counts as absent here because report is optional; the same null in gain_db is an error
  // in ReaderMessages.
  j["report"] = nullptr;
  j["comment"] = {{"any", {1, 2}}};
  // Starting rigs carry format 1, so a 2 that survives shows that the reader keeps the number it
  // finds instead of refusing or resetting it.
  j["format"] = 2;
  const json::Result<Rig> r = parse_rig(j.dump());
  ASSERT_TRUE(r) << r.error_text();
  EXPECT_EQ(r->low_clean, 0.0);
  EXPECT_EQ(r->target_rms, 0.0);
  EXPECT_FALSE(r->report);
  EXPECT_EQ(r->format, 2u);
  EXPECT_TRUE(serialize_rig(*r).starts_with("{\"format\":2,"));
  // Unknown keys are skipped on reading and not carried along, so writing a rig again loses them.
  EXPECT_EQ(serialize_rig(*r).find("comment"), std::string::npos);
}

TEST(RigRecord, ReaderMessages) {
  struct Case {
    const char* what;
    Json rig;
    const char* message;
  };
  auto without = [](std::initializer_list<const char*> keys) {
    Json j = crunch_json();
    for (const char* k : keys) j.erase(k);
    return j;
  };
  auto with = [](const char* key, Json value) {
    Json j = crunch_json();
    j[key] = std::move(value);
    return j;
  };
  Json cab_too_big = crunch_json();
  // 1e39 fits a 64-bit number but exceeds the largest 32-bit float, about 3.4e38, so the failure
  // comes from narrowing and not from the JSON text.
  cab_too_big["cab_db"][3] = 1e39;
  Json report_too_big = with("report", required_report());
  report_too_big["report"]["target_env"] = {1.0, -2e39};
  // Written by hand, since a Json object holds one value per key and could not dump the duplicate.
  const std::string duplicated = "{\"format\":1,\"format\":1}";
  // When several fields are missing, the first in the record's order is named: with name and
  // format both gone, the message is about format. The u32 refuses 1.0 although it is whole, and
  // -1 for its sign.
  const Case cases[] = {
      {"no cab_db", without({"cab_db"}), "missing field `cab_db`"},
      {"no format and name", without({"name", "format"}), "missing field `format`"},
      {"another instrument", with("instrument", "banjo"), "unknown variant `banjo`, expected `guitar` or `bass`"},
      {"format with a fraction", with("format", 1.0), "invalid type: floating point `1.0`, expected u32"},
      {"negative format", with("format", -1), "invalid value: integer `-1`, expected u32"},
      {"null float", with("gain_db", nullptr), "invalid type: null, expected f64"},
      {"cab value beyond f32", cab_too_big, "number out of range"},
      {"envelope value beyond f32", report_too_big, "number out of range"},
      {"not an object", Json("rig"), "invalid type: string \"rig\", expected struct Rig"},
  };
  for (const Case& c : cases) EXPECT_EQ(fails_with(c.rig), c.message) << c.what;
  // Other required fields are missing from this text as well, yet the duplicate is what gets
  // reported, so it has to be noticed before the check for absent fields.
  EXPECT_EQ(parse_rig(duplicated).error().message, "duplicate field `format`");
}

TEST(RigRecord, NonFiniteValuesAreWrittenAsNullAndDoNotReadBack) {
  Rig rig = starting_rig(RigInstrument::guitar, "crunch");
  // JSON has no infinity, so null is written, and gain_db does not accept null. Such a rig can be
  // written, but its text no longer reads.
  rig.gain_db = std::numeric_limits<double>::infinity();
  const std::string text = serialize_rig(rig);
  EXPECT_NE(text.find("\"gain_db\":null"), std::string::npos);
  EXPECT_FALSE(parse_rig(text));
}

TEST(RigRecord, CabinetCurveLengthDecidesUsability) {
  // One below the right length, the length itself and one above. All three must parse; only
  // rig_usable turns away 59 and 61, so a successful read alone does not make a rig usable.
  for (std::size_t n : {59u, 60u, 61u}) {
    Json j = crunch_json();
    j["cab_db"] = std::vector<float>(n, -1.0f);
    const json::Result<Rig> r = parse_rig(j.dump());
    ASSERT_TRUE(r);
    EXPECT_EQ(rig_usable(*r), n == 60);
  }
}

TEST(MatchReport, RequiredKeysOnlyAreWrittenBackWithAllTwentySeven) {
  const json::Result<Report> r = json::read_as<Report>(required_report().dump());
  ASSERT_TRUE(r) << r.error_text();
  // Twelve keys go in and 27 come out in a fixed order. The numbers left out become zero and the
  // lists and strings empty, but scored defaults to true.
  EXPECT_EQ(json::write_as(*r),
            "{\"score\":71.5,\"confidence\":0.8,\"target_env\":[],\"result_env\":[],\"env_err_db\":1.5,"
            "\"dyn_err_db\":0.5,\"density_err_db\":2.0,\"eq_only_loss\":0.3,\"loss\":0.2,\"isolation\":\"model\","
            "\"fitted_with\":\"di\",\"limits\":[],\"used_seconds\":12.0,\"source\":\"Song, 1:02\","
            "\"fit_seconds\":3.25,\"engine\":\"\",\"learn\":\"\",\"score_parametric\":0.0,\"scored\":true,"
            "\"closeness\":\"\",\"score_learned\":0.0,\"learn_steps\":0,\"learn_seconds\":0.0,\"learn_mode\":\"\","
            "\"heldout_parametric\":0.0,\"heldout_learned\":0.0,\"squash_db\":0.0}");
}

TEST(MatchReport, FieldsKeptAndRefused) {
  struct Case {
    const char* key;
    Json value;
    const char* message;  // empty: reads and writes back as `written`
    const char* written;
  };
  // A null in scored is refused although the key may be left out: null and omitted differ for a
  // field that is not optional. Whole numbers gain a decimal point in score but not in
  // learn_steps, which is a u64.
  const Case cases[] = {
      {"score", 80, "", "\"score\":80.0"},
      {"learn_steps", 1200, "", "\"learn_steps\":1200"},
      {"scored", false, "", "\"scored\":false"},
      {"limits", Json::array({"Too little of the guitar (di)"}), "", "\"limits\":[\"Too little of the guitar (di)\"]"},
      {"target_env", Json::array({1.5, -3.25}), "", "\"target_env\":[1.5,-3.25]"},
      {"learn_steps", 2.5, "invalid type: floating point `2.5`, expected u64", ""},
      {"learn_steps", -1, "invalid value: integer `-1`, expected u64", ""},
      {"scored", nullptr, "invalid type: null, expected a boolean", ""},
      {"source", nullptr, "invalid type: null, expected a string", ""},
      {"limits", Json::array({3}), "invalid type: integer `3`, expected a string", ""},
  };
  for (const Case& c : cases) {
    Json j = required_report();
    j[c.key] = c.value;
    const json::Result<Report> r = json::read_as<Report>(j.dump());
    if (*c.message != '\0') {
      ASSERT_FALSE(r) << c.key;
      EXPECT_EQ(r.error().message, c.message) << c.key;
      continue;
    }
    ASSERT_TRUE(r) << c.key << ": " << r.error_text();
    EXPECT_NE(json::write_as(*r).find(c.written), std::string::npos) << c.key;
  }
  Json missing = required_report();
  missing.erase("score");
  missing.erase("source");
  // Both score and source are gone; the earlier of the two is named.
  EXPECT_EQ(json::read_as<Report>(missing.dump()).error().message, "missing field `score`");
  missing = required_report();
  missing.erase("fit_seconds");
  EXPECT_EQ(json::read_as<Report>(missing.dump()).error().message, "missing field `fit_seconds`");
  Json twice = required_report();
  std::string text = twice.dump();
  // Position 1 is just behind the opening brace, so loss is met first with 1 and again later with
  // its own 0.2.
  text.insert(1, "\"loss\":1,");
  EXPECT_EQ(json::read_as<Report>(text).error().message, "duplicate field `loss`");
}

TEST(MatchReport, ArrayFormNeedsTheFifteenthValue) {
  Json values = Json::array();
  const Json report = required_report();
  // The array form goes by position, so the lists that required_report omits must be put where
  // they stand: target_env and result_env after confidence, limits after fitted_with. That makes
  // 12 + 3 = 15 values, and it relies on ordered_json keeping the insertion order.
  for (const auto& [k, v] : report.items()) {
    values.push_back(v);
    if (k == "fitted_with") values.push_back(Json::array());  // limits
    if (k == "confidence") {
      values.push_back(Json::array());
      values.push_back(Json::array());
    }
  }
  ASSERT_EQ(values.size(), 15u);
  const json::Result<Report> full = json::read_as<Report>(values.dump());
  ASSERT_TRUE(full) << full.error_text();
  EXPECT_EQ(full->fit_seconds, 3.25);
  EXPECT_TRUE(full->scored);
  // Index 14 is fit_seconds, the last required value. The twelve fields behind it may be left off
  // the end, but without it the length is refused, and the message then names the full 27.
  values.erase(14);
  EXPECT_EQ(json::read_as<Report>(values.dump()).error().message,
            "invalid length 14, expected struct Report with 27 elements");
}

TEST(LearnedRecord, SoloOnlyWhenTrueAndTheReadersMessages) {
  const Json arch = {{"kind", "gru"}, {"inputs", 2}, {"width", 4}};
  Json learned = {{"arch", arch}, {"in_gain", {1.0, 0.5}}, {"cab_taps", 16}, {"weights", "AAAA"}};
  json::Result<Learned> r = json::read_as<Learned>(learned.dump());
  ASSERT_TRUE(r) << r.error_text();
  EXPECT_FALSE(r->solo);
  EXPECT_EQ(json::write_as(*r),
            "{\"arch\":{\"kind\":\"gru\",\"inputs\":2,\"width\":4,\"kernel\":0,\"dilations\":[]},"
            "\"in_gain\":[1.0,0.5],\"cab_taps\":16,\"weights\":\"AAAA\"}");
  learned["solo"] = true;
  r = json::read_as<Learned>(learned.dump());
  ASSERT_TRUE(r);
  EXPECT_TRUE(json::write_as(*r).ends_with(",\"solo\":true}"));

  struct Case {
    Json value;
    const char* message;
  };
  // An error inside arch comes out before those of the outer record: the arch without kind is
  // reported although cab_taps and weights are missing too. In array form a short list fails by
  // its length, at either level.
  const Case cases[] = {
      {Json{{"arch", {{"kind", "lstm"}, {"inputs", 1}, {"width", 1}}}, {"in_gain", {1}}, {"cab_taps", 16}, {"weights", ""}},
       "unknown variant `lstm`, expected `tcn` or `gru`"},
      {Json{{"arch", arch}, {"cab_taps", 16}}, "missing field `in_gain`"},
      {Json{{"arch", {{"width", 1}}}, {"in_gain", {1}}}, "missing field `kind`"},
      {Json{{"arch", arch}, {"in_gain", {1, 3e39}}, {"cab_taps", 16}, {"weights", ""}}, "number out of range"},
      {Json::array({arch, {1.0}, 16}), "invalid length 3, expected struct Learned with 5 elements"},
      {Json{{"arch", Json::array({"tcn", 1})}, {"in_gain", {1}}, {"cab_taps", 16}, {"weights", ""}},
       "invalid length 2, expected struct Arch with 5 elements"},
  };
  for (const Case& c : cases) EXPECT_EQ(json::read_as<Learned>(c.value.dump()).error().message, c.message) << c.value;
  // Both levels in array form: tcn, 1, 8, 3 and {1, 2} fill kind, inputs, width, kernel and
  // dilations, and the fifth outer value sets solo.
  const json::Result<Learned> arrays =
      json::read_as<Learned>(Json::array({Json::array({"tcn", 1, 8, 3, {1, 2}}), {0.5}, 16, "AAAA", true}).dump());
  ASSERT_TRUE(arrays) << arrays.error_text();
  EXPECT_EQ(arrays->arch.dilations, (std::vector<std::uint32_t>{1, 2}));
  EXPECT_TRUE(arrays->solo);
}

}  // namespace
}  // namespace brovane::dolvek::rig_record_test
