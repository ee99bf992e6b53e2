// kit.json read into a Manifest: the exact faults with their places, the record forms,
// and the completion and clean-up of every read kit.
#include <gtest/gtest.h>

#include <string>

#include "engine/devices/thrumel/kit/manifest.hpp"
#include "tests/devices/thrumel/kit_fixtures.hpp"

namespace brovane::thrumel {
namespace manifest_reader_test {

// The outer object counts as one level, so only depth - 1 arrays go inside it: nested(3) gives an
// object whose x is [[]].
std::string nested(int depth) { return "{\"x\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}"; }

TEST(ParseKitManifest, FaultsNameTheRuleAndThePlace) {
  // The texts and columns are matched exactly, so a change of wording or position in the reader
  // breaks this table. A bad number is reported at its last character: in the first row 36.0 fills
  // columns 18 to 21, and the fault is at 21.
  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {R"({"pads":[{"note":36.0}]})", "invalid type: floating point `36.0`, expected u8 at line 1 column 21"},
      {R"({"pads":[{"note":256}]})", "invalid value: integer `256`, expected u8 at line 1 column 20"},
      {R"({"pads":[{"note":-1}]})", "invalid value: integer `-1`, expected u8 at line 1 column 19"},
      {R"({"pads":[{"name":"x"}]})", "missing field `note` at line 1 column 20"},
      {R"({"pads":[{"note":1,"name":"a","name":"b"}]})", "duplicate field `name` at line 1 column 36"},
      {R"({"pads":[{"note":1,"layers":[{"vel":[1]}]}]})",
       "invalid length 1, expected an array of length 2 at line 1 column 38"},
      {R"({"pads":[{"note":1,"layers":[{"vel":[1,2,3]}]}]})", "trailing characters at line 1 column 42"},
      {R"({"pads":[{"note":1,"layers":[{"rr":[]}]}]})", "missing field `vel` at line 1 column 37"},
      {R"({"mixes":[{"about":"x"}]})", "missing field `name` at line 1 column 22"},
      {R"({"pads":[{"note":1,"choke":"3"}]})", "invalid type: string \"3\", expected i64 at line 1 column 30"},
      {R"({"level_db":"3"})", "invalid type: string \"3\", expected f32 at line 1 column 15"},
      {R"({"tags":null})", "invalid type: null, expected a sequence at line 1 column 12"},
      {R"({"pads":[[]]})", "invalid length 0, expected struct PadDef with 6 elements at line 1 column 10"},
      {R"({"mixes":[[]]})", "invalid length 0, expected struct MixDef with 5 elements at line 1 column 11"},
      {R"({"pads":[3]})", "invalid type: integer `3`, expected struct PadDef at line 1 column 10"},
      {R"("kit")", "invalid type: string \"kit\", expected struct Manifest at line 1 column 5"},
      {R"({"x":[1,]})", "trailing comma at line 1 column 9"},
      {"{} {}", "trailing characters at line 1 column 4"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {nested(128), "recursion limit exceeded at line 1 column 132"},
  };
  for (const Case& c : cases) {
    // The nested text runs to hundreds of brackets, so the trace is cut to keep a failure
    // readable.
    SCOPED_TRACE(c.text.substr(0, 60));
    const auto r = parse_kit_manifest(c.text);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error_text(), c.error);
  }
  // One level less than the failing case marks the exact limit. In nested(128) five characters
  // come before the brackets and the 127th bracket opens level 128, hence column 132 in the table.
  EXPECT_TRUE(parse_kit_manifest(nested(127)).ok());
}

TEST(ParseKitManifest, DefaultsArrayFormsAndTolerances) {
  // An empty array is accepted for the whole manifest because every field there has a default. An
  // empty array for a pad is a fault, since note has none.
  for (const char* empty : {"{}", "[]", " \n{}\t"}) {
    const auto m = parse_kit_manifest(empty);
    ASSERT_TRUE(m.ok()) << m.error_text();
    EXPECT_EQ(*m, Manifest{});
    EXPECT_EQ(m->format, 1u);
    EXPECT_EQ(m->mics, std::vector<std::string>{"main"});
  }
  // The parser keeps an explicitly empty list. Only read_kit_manifest replaces it with main, as
  // the end of the completion test shows.
  EXPECT_TRUE(parse_kit_manifest(R"({"mics":[]})")->mics.empty());

  // Puts the tolerated oddities into one text: an integer where a float is expected, a key with
  // the wrong case, and an unknown key given twice. A known field given twice would be a fault.
  const auto m = parse_kit_manifest(R"({
    "level_db": 3, "Note": 1, "extra": {"a": [1, {"b": null}]}, "extra": 2,
    "pads": [
      [36, "Kick"],
      {"note": 200, "choke": null},
      {"note": 38, "choke": 3, "settings": {"lpf": 1, "lpf": 2},
       "layers": [{"vel": [0, 0], "rr": [{"files": {"main": "a.wav", "main": "b.wav"}, "gain_db": -1.5}]}]}
    ]})");
  ASSERT_TRUE(m.ok()) << m.error_text();
  EXPECT_EQ(m->level_db, 3.0f);
  ASSERT_EQ(m->pads.size(), 3u);
  // The array form fills the fields in order, note and then name, and leaves the rest at their
  // defaults.
  EXPECT_EQ(m->pads[0].note, 36);
  EXPECT_EQ(m->pads[0].name, "Kick");
  // 200 is no MIDI note but fits in a byte, so parsing alone keeps it. Reading a kit from its
  // folder drops such a pad.
  EXPECT_EQ(m->pads[1].note, 200);
  EXPECT_FALSE(m->pads[1].choke.has_value());
  EXPECT_EQ(m->pads[2].choke, 3);
  // Settings are a free map, so a repeated key is no fault and the last value wins. The same holds
  // for files below.
  EXPECT_EQ(m->pads[2].settings.at("lpf"), 2.0);
  const LayerDef& l = m->pads[2].layers.at(0);
  // The range is stored as written here, because raising the zero to 1 belongs to
  // read_kit_manifest.
  EXPECT_EQ(l.vel, (std::array<std::uint8_t, 2>{0, 0}));
  EXPECT_EQ(l.rr.at(0).files.at("main"), "b.wav");
  EXPECT_EQ(l.rr.at(0).gain_db, -1.5f);

  // A malformed value is a fault even under an unknown key.
  EXPECT_FALSE(parse_kit_manifest(R"({"extra":[1,2})").ok());
}

TEST(ReadKitManifest, CompletesAndNormalises) {
  kit_fixtures::TempFolder kits;
  // Every entry breaks some rule of a finished kit: nine microphones, pads out of order, a note
  // above 127, a note used twice, reversed or oversized ranges, and layers without takes.
  const auto folder = kits.kit("studio-b", R"({
    "mics": ["m1","m2","m3","m4","m5","m6","m7","m8","m9"],
    "pads": [
      {"note": 40, "name": "late"},
      {"note": 38, "name": "first snare", "layers": [{"vel": [100, 20], "rr": [{}]}]},
      {"note": 200},
      {"note": 38, "name": "second snare"},
      {"note": 36, "layers": [
        {"vel": [90, 200], "rr": [{}]},
        {"vel": [0, 89], "rr": [{}]},
        {"vel": [1, 127], "rr": []}]},
      {"note": 37, "layers": [{"vel": [1, 127], "rr": []}]}
    ]})");
  const auto m = read_kit_manifest(folder);
  ASSERT_TRUE(m.ok()) << m.error_text();
  // With neither given, the id comes from the folder and the name follows it.
  EXPECT_EQ(m->id, "studio-b");
  EXPECT_EQ(m->name, "studio-b");
  // The ninth microphone is cut off and the first eight keep their order.
  EXPECT_EQ(m->mics.size(), 8u);
  EXPECT_EQ(m->mics.back(), "m8");
  // Six pads go in and four come out: note 200 is dropped, and so is the second pad on 38. The
  // others are sorted by note.
  ASSERT_EQ(m->pads.size(), 4u);
  const PadDef& kick = m->pads[0];
  EXPECT_EQ(kick.note, 36);
  EXPECT_EQ(kick.name, "Pad 36");
  // The layer without takes is removed, and the other two are sorted after their bounds are
  // brought into 1 to 127. So 0 to 89 becomes 1 to 89, and 90 to 200 becomes 90 to 127.
  ASSERT_EQ(kick.layers.size(), 2u);
  EXPECT_EQ(kick.layers[0].vel, (std::array<std::uint8_t, 2>{1, 89}));
  EXPECT_EQ(kick.layers[1].vel, (std::array<std::uint8_t, 2>{90, 127}));
  EXPECT_EQ(m->pads[1].note, 37);
  // Losing its only layer does not remove the pad itself.
  EXPECT_TRUE(m->pads[1].layers.empty());
  EXPECT_EQ(m->pads[2].name, "first snare");
  // Reversed bounds of 100 and 20 are swapped, so the layer is kept.
  EXPECT_EQ(m->pads[2].layers.at(0).vel, (std::array<std::uint8_t, 2>{20, 100}));
  EXPECT_EQ(m->pads[3].note, 40);

  const auto bare = read_kit_manifest(kits.kit("bare", "{}"));
  ASSERT_TRUE(bare.ok());
  EXPECT_EQ(bare->id, "bare");
  EXPECT_EQ(bare->name, "bare");
  EXPECT_EQ(bare->mics, std::vector<std::string>{"main"});

  const auto named = read_kit_manifest(kits.kit("folder", R"({"id":"own","mics":[]})"));
  // The missing name is taken from the id own and not from the folder name, so the id has to be
  // settled first.
  EXPECT_EQ(named->name, "own");
  EXPECT_EQ(named->mics, std::vector<std::string>{"main"});
}

TEST(ReadKitManifest, ReadAndParseFailures) {
  kit_fixtures::TempFolder kits;
  const auto missing = read_kit_manifest(kits.root() / "none");
  const std::string file = (kits.root() / "none" / "kit.json").string();
  EXPECT_EQ(missing.error_text(), "cannot read " + file + ": No such file or directory");

  // Here kit.json exists but is a folder, so a check for existence alone would let it through to
  // the read.
  std::filesystem::create_directories(kits.root() / "dir" / "kit.json");
  EXPECT_TRUE(read_kit_manifest(kits.root() / "dir").error_text().starts_with("cannot read "));

  const auto bad = read_kit_manifest(kits.kit("bad", R"({"pads":[{}]})"));
  // Parse faults are wrapped with the path of the file, so the user can tell which kit is broken.
  // The missing note is placed at column 10, just before the closing brace.
  EXPECT_EQ(bad.error_text(),
            (kits.root() / "bad" / "kit.json").string() + " is not a valid kit: missing field `note` at line 1 column 10");
  // The byte E9 is an accented e in Latin-1 but is not valid UTF-8 when a quote follows it.
  EXPECT_TRUE(read_kit_manifest(kits.kit("latin1", "{\"name\":\"Caf\xE9\"}")).error_text().ends_with("valid UTF-8"));
}

TEST(ResolveKitFile, StaysInsideTheKitFolder) {
  // The test does not create this folder, so the expected paths follow from the text alone.
  const std::filesystem::path folder = "/kits/boom";
  struct Case {
    const char* file;
    // Backslashes count as separators, so both spellings of a climb out of the folder are refused.
    // A step up that stays inside is resolved, as in ./a/../b.wav, and an absolute path is
    // returned as it stands.
    const char* path;  // nullptr: refused
  } cases[] = {
      {"samples/kick.wav", "/kits/boom/samples/kick.wav"},
      {"samples\\snare\\hit 1.wav", "/kits/boom/samples/snare/hit 1.wav"},
      {"./a/../b.wav", "/kits/boom/b.wav"},
      {"/usr/share/sounds/x.wav", "/usr/share/sounds/x.wav"},
      {"../other/kick.wav", nullptr},
      {"samples/../../x.wav", nullptr},
      {"..\\..\\etc\\passwd", nullptr},
      {"..", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto r = resolve_kit_file(folder, c.file);
    if (c.path) {
      ASSERT_TRUE(r.ok());
      EXPECT_EQ(r->string(), c.path);
    } else {
      // The message repeats the name as the kit wrote it, backslashes included, and not a
      // normalised path.
      EXPECT_EQ(r.error_text(), std::string(c.file) + ": outside the kit folder");
    }
  }
}

}  // namespace manifest_reader_test
}  // namespace brovane::thrumel
