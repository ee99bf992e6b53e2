// Record mapping: object and array forms, required and optional fields, type, value and
// length faults with their places, unknown and repeated keys, and the exact bytes the
// writers give for the saved-state and preset layouts.
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/json/record.hpp"
#include "tests/json/kit_fixture.hpp"

namespace brovane::json::record_test {
namespace {

using testing::LayerDef;
using testing::Manifest;
using testing::PadDef;

// Each test maps JSON text onto a C++ struct through a shape, or writes a struct back to text, and
// compares the outcome exactly. Failing inputs sit in tables of name, text and expected error,
// which one helper runs against a given shape. Successful reads are checked field by field. Local
// structs pair with functions that build their shape once, and those shapes serve both reading and
// writing. The expected errors include line and column, so a change in when the reader notices a
// fault breaks these tests even if the wording stays the same.
struct FaultCase {
  const char* what;
  const char* text;
  const char* error;
};

// The shape is a template parameter, so one loop serves records of different types. If a text is
// read without a fault, the ASSERT leaves this helper and the later cases are skipped, while the
// calling test carries on. A wrong message is recorded and the loop continues.
void expect_faults(const auto& shape, std::span<const FaultCase> cases) {
  for (const auto& c : cases) {
    const auto r = read(c.text, shape);
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.error().text(), c.error) << c.what;
  }
}

// Columns count from 1 and follow a pattern. A scalar fault points at the last character of the
// value: in {"note":256} the digits fill columns 9 to 11, so it says 11. A bracket of the wrong
// kind is refused before it is consumed, so [36] starting at column 9 gives 8. A missing field is
// placed one before the closing brace, and a repeated key at its own closing quote, before its
// value is looked at. In the array form the seventh value is one too many for six fields.
const FaultCase kPadFaults[] = {
    {"empty object", "{}", "missing field `note` at line 1 column 1"},
    {"required missing after others", "{\"name\":\"x\"}", "missing field `note` at line 1 column 11"},
    {"key differing in case is unknown", "{\"Note\":36}", "missing field `note` at line 1 column 10"},
    {"float for an integer", "{\"note\":36.0}", "invalid type: floating point `36.0`, expected u8 at line 1 column 12"},
    {"exponent for an integer", "{\"note\":1e2}", "invalid type: floating point `100.0`, expected u8 at line 1 column 11"},
    {"minus zero for an integer", "{\"note\":-0}", "invalid type: floating point `-0.0`, expected u8 at line 1 column 10"},
    {"above the range", "{\"note\":256}", "invalid value: integer `256`, expected u8 at line 1 column 11"},
    {"negative", "{\"note\":-1}", "invalid value: integer `-1`, expected u8 at line 1 column 10"},
    {"string for an integer", "{\"note\":\"36\"}", "invalid type: string \"36\", expected u8 at line 1 column 12"},
    {"string shown escaped", "{\"note\":\"a\\\"b\\n\"}",
     "invalid type: string \"a\\\"b\\n\", expected u8 at line 1 column 16"},
    {"null for an integer", "{\"note\":null}", "invalid type: null, expected u8 at line 1 column 12"},
    {"boolean for an integer", "{\"note\":true}", "invalid type: boolean `true`, expected u8 at line 1 column 12"},
    {"array for an integer", "{\"note\":[36]}", "invalid type: sequence, expected u8 at line 1 column 8"},
    {"object for an integer", "{\"note\":{}}", "invalid type: map, expected u8 at line 1 column 8"},
    {"duplicate key", "{\"note\":36,\"name\":\"a\",\"name\":\"b\"}", "duplicate field `name` at line 1 column 28"},
    {"duplicate reported before a malformed value", "{\"note\":36,\"name\":\"a\",\"name\":}",
     "duplicate field `name` at line 1 column 28"},
    {"malformed unknown value", "{\"note\":36,\"x\":[1,}", "expected value at line 1 column 19"},
    {"string for an optional integer", "{\"note\":36,\"choke\":\"3\"}",
     "invalid type: string \"3\", expected i64 at line 1 column 22"},
    {"choke beyond i64", "{\"note\":36,\"choke\":9223372036854775808}",
     "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 38"},
    {"string for a float", "{\"note\":36,\"level_db\":\"3\"}",
     "invalid type: string \"3\", expected f32 at line 1 column 25"},
    {"null for a map", "{\"note\":36,\"bus\":null}", "invalid type: null, expected a map at line 1 column 21"},
    {"string in a map of floats", "{\"note\":36,\"bus\":{\"a\":\"x\"}}",
     "invalid type: string \"x\", expected f32 at line 1 column 25"},
    {"empty array form", "[]", "invalid length 0, expected struct PadDef with 6 elements at line 1 column 1"},
    {"array form with too many values", "[36,\"k\",null,0,[],{},1]", "trailing characters at line 1 column 22"},
    {"array form with a bad value", "[36,7]", "invalid type: integer `7`, expected a string at line 1 column 5"},
    {"integer for a record", "36", "invalid type: integer `36`, expected struct PadDef at line 1 column 2"},
    {"string for a record", "\"pad\"", "invalid type: string \"pad\", expected struct PadDef at line 1 column 5"},
    {"null for a record", "null", "invalid type: null, expected struct PadDef at line 1 column 4"},
    {"trailing comma in a record", "{\"note\":36,}", "trailing comma at line 1 column 12"},
    {"text after the record", "{\"note\":36} {}", "trailing characters at line 1 column 13"},
};

TEST(JsonRecord, PadFaults) { expect_faults(shape_of<PadDef>(), kPadFaults); }

// The pair has a fixed length: too few values is a length fault, but a third value is reported as
// trailing characters at its first character, column 13 in [1,2,3]. In the list case the empty
// object passes because that record needs no field, so the fault falls on the 3 after it.
const FaultCase kLayerFaults[] = {
    {"pair with one value", "{\"vel\":[1]}", "invalid length 1, expected an array of length 2 at line 1 column 9"},
    {"pair with three values", "{\"vel\":[1,2,3]}", "trailing characters at line 1 column 13"},
    {"pair with trailing comma", "{\"vel\":[1,2,]}", "trailing comma at line 1 column 13"},
    {"pair out of range", "{\"vel\":[1,300]}", "invalid value: integer `300`, expected u8 at line 1 column 13"},
    {"string for a pair", "{\"vel\":\"x\"}", "invalid type: string \"x\", expected an array of length 2 at line 1 column 10"},
    {"missing pair", "{\"rr\":[]}", "missing field `vel` at line 1 column 8"},
    {"record in a list is checked", "{\"vel\":[1,2],\"rr\":[{},3]}",
     "invalid type: integer `3`, expected struct RrDef at line 1 column 23"},
    {"null for a list", "{\"vel\":[1,2],\"rr\":null}", "invalid type: null, expected a sequence at line 1 column 22"},
};

TEST(JsonRecord, LayerFaults) { expect_faults(shape_of<LayerDef>(), kLayerFaults); }

const FaultCase kManifestFaults[] = {
    {"null for a list of texts", "{\"tags\":null}", "invalid type: null, expected a sequence at line 1 column 12"},
    {"u32 above the range", "{\"format\":4294967296}",
     "invalid value: integer `4294967296`, expected u32 at line 1 column 20"},
    {"u32 written with a fraction", "{\"format\":1.0}", "invalid type: floating point `1.0`, expected u32 at line 1 column 13"},
    {"nested fault on a later line",
     "{\n  \"name\": \"Kit\",\n  \"pads\": [\n    {\"note\": 36},\n    {\"name\": \"snare\"}\n  ]\n}",
     "missing field `note` at line 5 column 20"},
    {"fault deep inside", "{\"pads\":[{\"note\":36,\"layers\":[{\"vel\":[1,300]}]}]}",
     "invalid value: integer `300`, expected u8 at line 1 column 43"},
};

TEST(JsonRecord, ManifestFaults) { expect_faults(shape_of<Manifest>(), kManifestFaults); }

TEST(JsonRecord, AbsentFieldsKeepTheirDefaults) {
  // No field of this record is required, so an empty object, an empty array and a padded object
  // must all give a default-constructed value.
  for (const char* text : {"{}", "[]", " { } "}) {
    const auto r = read_as<Manifest>(text);
    ASSERT_TRUE(r.ok()) << text << ": " << r.error_text();
    EXPECT_EQ(*r, Manifest{}) << text;
    EXPECT_EQ(r->format, 1u);
    EXPECT_EQ(r->mics, std::vector<std::string>{"main"});
  }
  // A given list replaces the default one, even when empty.
  const auto empty_mics = read_as<Manifest>("{\"mics\":[]}");
  ASSERT_TRUE(empty_mics.ok());
  EXPECT_TRUE(empty_mics->mics.empty());
}

// One text covers what the reader tolerates: unknown keys of any shape, even repeated, an integer
// for a float, null for an optional, and a record in array form within a list of objects.
TEST(JsonRecord, ReadsEveryFieldKind) {
  const char* text = R"({
    "format": 2, "name": "Kit \u00e9", "tags": ["rock"], "comment": {"any": [1, {"x": null}]},
    "pads": [
      {"note": 36, "name": "kick", "choke": null, "level_db": 3, "bus": {"a": 1, "b": -2.5, "a": 0.5},
       "layers": [{"vel": [0, 0], "rr": [{"files": {"main": "k1.wav", "main": "k2.wav"}, "gain_db": -1.5}]}]},
      {"note": 200, "choke": 3, "comment": 1, "comment": 2},
      [38, "snare"]
    ]
  })";
  const auto r = read_as<Manifest>(text);
  ASSERT_TRUE(r.ok()) << r.error_text();
  EXPECT_EQ(r->format, 2u);
  EXPECT_EQ(r->name, "Kit \xC3\xA9");
  EXPECT_EQ(r->tags, std::vector<std::string>{"rock"});
  ASSERT_EQ(r->pads.size(), 3u);

  const PadDef& kick = r->pads[0];
  EXPECT_EQ(kick.note, 36);
  EXPECT_FALSE(kick.choke.has_value());
  EXPECT_EQ(kick.level_db, 3.0f);
  // In a map a repeated key is not a fault: the later "a" replaces 1 with 0.5. Repeated record
  // fields are refused instead.
  EXPECT_EQ(kick.bus, (std::map<std::string, float>{{"a", 0.5f}, {"b", -2.5f}}));
  ASSERT_EQ(kick.layers.size(), 1u);
  EXPECT_EQ(kick.layers[0].vel, (std::array<std::uint8_t, 2>{0, 0}));
  ASSERT_EQ(kick.layers[0].rr.size(), 1u);
  EXPECT_EQ(kick.layers[0].rr[0].files.at("main"), "k2.wav");
  EXPECT_EQ(kick.layers[0].rr[0].gain_db, -1.5f);

  // The note is limited by its u8 type alone, so 200 is accepted here while 256 is a fault.
  EXPECT_EQ(r->pads[1].note, 200);
  EXPECT_EQ(r->pads[1].choke, std::optional<std::int64_t>(3));

  // The array form stopped after two values, so the remaining fields must equal those of a fresh
  // PadDef.
  PadDef snare;
  snare.note = 38;
  snare.name = "snare";
  EXPECT_EQ(r->pads[2], snare);
}

TEST(JsonRecord, KeysAreMatchedAfterDecoding) {
  // The doubled backslash leaves the escape for the reader, which must decode it to the letter o
  // before looking up the field.
  const auto r = read_as<PadDef>("{\"n\\u006fte\":36}");
  ASSERT_TRUE(r.ok()) << r.error_text();
  EXPECT_EQ(r->note, 36);
}

TEST(JsonRecord, FloatFieldsConvertToTheirWidth) {
  struct FloatCase {
    const char* text;
    float value;
  };
  // The number is the fourth array element, which lands in level_db. Values beyond the float range
  // become infinity instead of a fault: 1e300 and -1e39 overflow, while 3.4028235e38 is still the
  // largest finite float. 1e-50 is too small and becomes zero.
  const FloatCase cases[] = {
      {"[0,\"\",null,0.1]", 0.1f},
      {"[0,\"\",null,-7]", -7.0f},
      {"[0,\"\",null,1e300]", std::numeric_limits<float>::infinity()},
      {"[0,\"\",null,-1e39]", -std::numeric_limits<float>::infinity()},
      {"[0,\"\",null,3.4028235e38]", std::numeric_limits<float>::max()},
      {"[0,\"\",null,1e-50]", 0.0f},
  };
  for (const auto& c : cases) {
    const auto r = read_as<PadDef>(c.text);
    ASSERT_TRUE(r.ok()) << c.text << ": " << r.error_text();
    EXPECT_EQ(r->level_db, c.value) << c.text;
  }
}

TEST(JsonRecord, UnknownValuesHonourTheNestingLimit) {
  // The record is level 1, so an unknown value may hold 126 more levels.
  auto with_unknown = [](int depth) {
    return "{\"x\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
  };
  EXPECT_TRUE(read_as<Manifest>(with_unknown(126)).ok());
  // The prefix {"x": takes five columns, so the 127th bracket, which would open level 128, stands
  // at column 132.
  const auto r = read_as<Manifest>(with_unknown(127));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(), "recursion limit exceeded at line 1 column 132");
}

// A table-of-contents record in the style of the wavetable user tables: a usize, words
// and a required field after optional ones.
enum class Kind { sine, saw, noise };

struct Table {
  std::string name;
  std::size_t frames = 0;
  Kind kind = Kind::sine;
  std::string data;
};

// The shape is built on the first call and kept for the whole run, so returning a reference is
// valid. The order of the calls matters: it sets the positions in the array form and the key order
// when writing.
const Record<Table>& table_shape() {
  static const auto shape =
      Record<Table>("UserTable")
          .optional("name", &Table::name)
          .optional("frames", &Table::frames, usize)
          .optional("kind", &Table::kind,
                    words<Kind>("enum Kind", {{"sine", Kind::sine}, {"saw", Kind::saw}, {"noise", Kind::noise}}))
          .required("data", &Table::data);
  return shape;
}

TEST(JsonRecord, NamedKindsAndWords) {
  // In the array case the third value, kind, may be absent, but the fourth, data, may not. The
  // length reported is the two values found.
  const FaultCase cases[] = {
      {"usize with a fraction", "{\"frames\":2.0,\"data\":\"\"}",
       "invalid type: floating point `2.0`, expected usize at line 1 column 13"},
      {"negative usize", "{\"frames\":-1,\"data\":\"\"}", "invalid value: integer `-1`, expected usize at line 1 column 12"},
      {"unknown word", "{\"kind\":\"drums\",\"data\":\"\"}",
       "unknown variant `drums`, expected one of `sine`, `saw`, `noise` at line 1 column 15"},
      {"number for a word", "{\"kind\":1,\"data\":\"\"}", "invalid type: integer `1`, expected enum Kind at line 1 column 9"},
      {"array stopping before a required value", "[\"t\",2]",
       "invalid length 2, expected struct UserTable with 4 elements at line 1 column 6"},
  };
  expect_faults(table_shape(), cases);

  // A record read from its array form is still written as an object with named keys.
  const auto r = read("[\"t\",2,\"saw\",\"AAAA\"]", table_shape());
  ASSERT_TRUE(r.ok()) << r.error_text();
  EXPECT_EQ(r->frames, 2u);
  EXPECT_EQ(r->kind, Kind::saw);
  EXPECT_EQ(write(table_shape(), *r), "{\"name\":\"t\",\"frames\":2,\"kind\":\"saw\",\"data\":\"AAAA\"}");

  // With two words the message joins them by "or", while the three-word list above says "one of".
  // Only the message is compared here, so it carries no line or column.
  const auto two = words<int>("enum Instrument", {{"guitar", 0}, {"bass", 1}});
  const auto bad = read("\"drums\"", two);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message, "unknown variant `drums`, expected `guitar` or `bass`");
}

struct Zone {
  // The default is not empty, so the null test can tell this value from an empty list.
  std::vector<int> keys{60};
};

TEST(JsonRecord, NullCanStandForTheDefault) {
  // The plain vector shape refuses null. The wrapper accepts it and leaves the member's own
  // initial value, here 60.
  static const auto shape =
      Record<Zone>("Zone").optional("keys", &Zone::keys, or_default(shape_of<std::vector<int>>()));
  EXPECT_EQ(read("{\"keys\":null}", shape)->keys, std::vector<int>{60});
  EXPECT_EQ(read("{\"keys\":[1,2]}", shape)->keys, (std::vector<int>{1, 2}));
  // A broken null must stay a syntax fault and not count as the default. The letters nul end at
  // column 11, so the brace at 12 is where the word fails.
  const auto bad = read("{\"keys\":nul}", shape);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().text(), "expected ident at line 1 column 12");
}

TEST(JsonRecord, CheckedValuesFailAtTheValue) {
  // The check returns an empty text to accept a value and otherwise the message of the fault. The
  // reader adds the place, so 3 in [3] gives "odd" at column 2.
  const auto even = checked(Integer<int>{}, [](const int& v) { return v % 2 == 0 ? std::string() : "odd"; });
  EXPECT_EQ(*read("[4]", array<1>(even)), (std::array<int, 1>{4}));
  const auto r = read("[3]", array<1>(even));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(), "odd at line 1 column 2");
}

// The saved-state layout: compact, keys in declaration order, params ordered by id, the
// state text escaped inside the object, null for no state.
struct Saved {
  std::string format;
  std::uint32_t version = 0;
  std::string plugin;
  std::string engine;
  std::map<std::string, double> params;
  std::optional<std::string> state;
};

// Declaration order is the written key order, so moving a call here changes the bytes of the saved
// state.
const Record<Saved>& saved_shape() {
  static const auto shape = Record<Saved>("Saved")
                                .required("format", &Saved::format)
                                .required("version", &Saved::version)
                                .required("plugin", &Saved::plugin)
                                .optional("engine", &Saved::engine)
                                .required("params", &Saved::params)
                                .optional("state", &Saved::state);
  return shape;
}

TEST(JsonRecord, SavedStateBytes) {
  Saved s;
  s.format = "brovane-plugin";
  s.version = 1;
  s.plugin = "com.brovane.compressor";
  s.engine = "1.0.0";
  // The entries are given out of order on purpose. The map sorts them by byte, which puts "Zed"
  // before "attack_ms", and the NaN is written as null.
  s.params = {{"threshold_db", -18.0}, {"ratio", 4.0}, {"attack_ms", 0.35}, {"bad", std::nan("")},
              {"Zed", 120.0}};
  s.state = "{\"slices\":[1,2]}\n";
  EXPECT_EQ(write(saved_shape(), s),
            "{\"format\":\"brovane-plugin\",\"version\":1,\"plugin\":\"com.brovane.compressor\",\"engine\":\"1.0.0\","
            "\"params\":{\"Zed\":120.0,\"attack_ms\":0.35,\"bad\":null,\"ratio\":4.0,\"threshold_db\":-18.0},"
            "\"state\":\"{\\\"slices\\\":[1,2]}\\n\"}");
  s.state.reset();
  // The NaN entry has to go before the round trip: its null would be refused as an f64, and NaN
  // never compares equal to itself.
  s.params.erase("bad");
  const std::string text = write(saved_shape(), s);
  EXPECT_TRUE(text.ends_with(",\"state\":null}")) << text;

  const auto back = read(text, saved_shape());
  ASSERT_TRUE(back.ok()) << back.error_text();
  EXPECT_EQ(back->params, s.params);
  EXPECT_FALSE(back->state.has_value());
  // Writing the value just read must give the same bytes again.
  EXPECT_EQ(write(saved_shape(), *back), text);
}

TEST(JsonRecord, SavedStateReadingRules) {
  // The negative version is reported although plugin and params are absent too, because missing
  // fields are only noticed at the end of the object.
  const FaultCase cases[] = {
      {"format twice", "{\"format\":\"a\",\"format\":\"b\"}", "duplicate field `format` at line 1 column 22"},
      {"params value not a number", "{\"format\":\"\",\"version\":1,\"plugin\":\"\",\"params\":{\"a\":null}}",
       "invalid type: null, expected f64 at line 1 column 55"},
      {"version negative", "{\"format\":\"\",\"version\":-1}", "invalid value: integer `-1`, expected u32 at line 1 column 25"},
  };
  expect_faults(saved_shape(), cases);

  // Keys may come in any order, an unknown one is skipped, and a newline may follow the record.
  // The absent engine stays empty, and the last value given for "a" wins.
  const auto r = read("{\"comment\":1,\"state\":\"x\",\"params\":{\"a\":1,\"a\":2.5},\"plugin\":\"p\",\"version\":0,"
                      "\"format\":\"brovane-plugin\"}\n",
                      saved_shape());
  ASSERT_TRUE(r.ok()) << r.error_text();
  EXPECT_EQ(r->params, (std::map<std::string, double>{{"a", 2.5}}));
  EXPECT_EQ(r->state, std::optional<std::string>("x"));
  EXPECT_EQ(r->engine, "");
}

// The user-preset layout: two-space pretty text, every key present.
struct Preset {
  std::string name;
  std::string type;
  std::string category;
  std::string about;
  std::vector<std::string> tags;
  std::map<std::string, double> params;
  std::optional<std::string> state;
};

// Optional matters only for reading here: a writer given this shape still puts out category,
// about, tags and state when they hold nothing.
const Record<Preset>& preset_shape() {
  static const auto shape = Record<Preset>("UserPreset")
                                .required("name", &Preset::name)
                                .required("type", &Preset::type)
                                .optional("category", &Preset::category)
                                .optional("about", &Preset::about)
                                .optional("tags", &Preset::tags)
                                .required("params", &Preset::params)
                                .optional("state", &Preset::state);
  return shape;
}

TEST(JsonRecord, PresetPrettyBytes) {
  Preset p;
  p.name = "Warm Pad";
  p.type = "zarv";
  p.params = {{"osc1_level", 1.0}, {"cutoff_hz", 1200.5}};
  // Empty lists stay on one line as [], an absent state is written as null, and the text ends at
  // the brace without a newline.
  EXPECT_EQ(write(preset_shape(), p, Style::pretty),
            "{\n"
            "  \"name\": \"Warm Pad\",\n"
            "  \"type\": \"zarv\",\n"
            "  \"category\": \"\",\n"
            "  \"about\": \"\",\n"
            "  \"tags\": [],\n"
            "  \"params\": {\n"
            "    \"cutoff_hz\": 1200.5,\n"
            "    \"osc1_level\": 1.0\n"
            "  },\n"
            "  \"state\": null\n"
            "}");
  // Now the list is filled and the map emptied, so both containers are seen in their open and
  // closed layouts.
  p.tags = {"soft", "wide"};
  p.params.clear();
  p.state = "rig";
  EXPECT_EQ(write(preset_shape(), p, Style::pretty),
            "{\n"
            "  \"name\": \"Warm Pad\",\n"
            "  \"type\": \"zarv\",\n"
            "  \"category\": \"\",\n"
            "  \"about\": \"\",\n"
            "  \"tags\": [\n"
            "    \"soft\",\n"
            "    \"wide\"\n"
            "  ],\n"
            "  \"params\": {},\n"
            "  \"state\": \"rig\"\n"
            "}");
}

// Optional parts left out when none, and a 32-bit list written with 32-bit digits.
struct Rig {
  std::string name;
  std::vector<float> cab_db;
  // The ordered JSON type keeps the keys of a free-form report in the order they were read.
  std::optional<nlohmann::ordered_json> report;
  double target_rms = 0.0;
};

const Record<Rig>& rig_shape() {
  // omit_if_empty acts on the field declared just before it, so it must stay directly after
  // report. The later target_rms is still written when it is 0.0.
  static const auto shape = Record<Rig>("Rig")
                                .required("name", &Rig::name)
                                .required("cab_db", &Rig::cab_db)
                                .optional("report", &Rig::report)
                                .omit_if_empty()
                                .optional("target_rms", &Rig::target_rms);
  return shape;
}

TEST(JsonRecord, RigOmitsNoneAndKeepsWidths) {
  Rig rig;
  rig.name = "crunch";
  // These go through the 32-bit form: 0.1f is written as 0.1, where widening it to double first
  // would give 0.10000000149011612.
  rig.cab_db = {0.1f, -3.0f, 1e-7f};
  EXPECT_EQ(write(rig_shape(), rig), "{\"name\":\"crunch\",\"cab_db\":[0.1,-3.0,1e-7],\"target_rms\":0.0}");

  // A null report reads as no report, not as a held JSON null.
  const auto r = read("{\"name\":\"x\",\"cab_db\":[],\"report\":null}", rig_shape());
  ASSERT_TRUE(r.ok()) << r.error_text();
  EXPECT_FALSE(r->report.has_value());

  // The report is kept as values, not as source text, so "b" stays before "a" but 2.50 comes back
  // as 2.5.
  const auto kept = read("{\"name\":\"x\",\"cab_db\":[],\"report\":{\"b\":1,\"a\":[2.50]}}", rig_shape());
  ASSERT_TRUE(kept.ok()) << kept.error_text();
  EXPECT_EQ(write(rig_shape(), *kept), "{\"name\":\"x\",\"cab_db\":[],\"report\":{\"b\":1,\"a\":[2.5]},\"target_rms\":0.0}");
}

}  // namespace
}  // namespace brovane::json::record_test
