/*
 * Tests how instrument text becomes a Manifest and what is then said about it. Small builders wrap
 * a fragment of JSON in the levels above it, so that a case spells out little more than the part
 * it is about. The refusal cases compare the start of the parser's message; the check cases go
 * through a helper that parses first and hands the result to check_instrument_manifest. The size
 * limits are tried on a Manifest resized by hand, and the container for a sample's files is
 * filled, copied and moved on its own.
 */
#include "engine/devices/sampled/manifest/manifest.hpp"

#include <gtest/gtest.h>

#include <string>

#include "engine/devices/sampled/manifest/checks.hpp"

namespace brovane::sampled::manifest_test {

// An articulation holding one zone whose body is `zone`.
std::string with_zone(const std::string& zone) {
  // The fragment is pasted in as it is, so a caller may also pass an array or a wrong value. The
  // tail closes the zones, the articulation, the articulations and the root object, in that order.
  return R"({"articulations":[{"id":"a","kind":"sustain","zones":[)" + zone + "]}]}";
}

// Everything around the entry is valid, so a refusal can come from the round robin alone.
std::string rr(const std::string& sample) {
  return with_zone(R"({"root":60,"layers":[{"vel":[1,127],"rr":[)" + sample + "]}]}");
}

TEST(InstrumentManifest, EmptyObjectHasEveryDefault) {
  const auto m = parse_instrument_manifest("{}");
  // The lines below dereference m, so a refusal has to end the test here and show its text.
  ASSERT_TRUE(m) << m.error_text();
  EXPECT_EQ(m->format, 1u);
  EXPECT_EQ(m->profile, "generic");
  EXPECT_EQ(m->outputs, std::vector<std::string>{"main"});
  EXPECT_EQ(m->range, (NotePair{0, 127}));
  EXPECT_EQ(m->level_db, 0.0f);
  EXPECT_TRUE(m->articulations.empty());
  EXPECT_FALSE(m->fretted);
  EXPECT_FALSE(m->art);
}

TEST(InstrumentManifest, RefusalsCarryTheReadersTexts) {
  struct Case {
    std::string text;
    std::string message;  // the start of the error text
  };
  // Arrays may stand for structs, with the fields in order, so a short one is refused by its
  // length. A third number in a pair is refused as trailing characters, not by length. A u8 given
  // as 60.0 has the wrong type although it is whole, while 256 and -1 have the right type and a
  // wrong value. The last case nests 40 arrays under an unknown key: skipped values count towards
  // the depth limit too.
  const Case cases[] = {
      {R"({"fretted":{"frets":20}})", "missing field `strings`"},
      {R"({"articulations":[{"id":"a"}]})", "missing field `kind`"},
      {with_zone(R"({"root":60.0,"layers":[]})"), "invalid type: floating point `60.0`, expected u8"},
      {with_zone(R"({"root":256,"layers":[]})"), "invalid value: integer `256`, expected u8"},
      {with_zone(R"({"root":-1,"layers":[]})"), "invalid value: integer `-1`, expected u8"},
      {R"({"range":[40]})", "invalid length 1, expected an array of length 2"},
      {R"({"range":[40,80,100]})", "trailing characters"},
      {R"({"id":"x","id":"y"})", "duplicate field `id`"},
      {rr(R"({"gain_db":1})"), "missing field `files`"},
      {rr(R"({"files":["a.wav"]})"), "invalid type: sequence, expected a map"},
      {rr(R"({"files":{"main":5}})"), "invalid type: integer `5`, expected a string"},
      {rr(R"({"files":{"main":"a.wav",}})"), "trailing comma"},
      {with_zone(R"([60])"), "invalid length 1, expected struct Zone with 6 elements"},
      {R"({"fretted":[]})", "invalid length 0, expected struct Fretted with 2 elements"},
      {R"({"articulations":[["a"]]})", "invalid length 1, expected struct Articulation with 9 elements"},
      {R"({"articulations":5})", "invalid type: integer `5`, expected a sequence"},
      {R"({"art":"hero"})", "invalid type: string \"hero\", expected struct Art"},
      {R"({"play":{"x":"y"}})", "invalid type: string \"y\", expected f64"},
      {R"({} x)", "trailing characters"},
      {R"({"x":)" + std::string(40, '[') + std::string(40, ']') + "}", "recursion limit exceeded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto m = parse_instrument_manifest(c.text);
    ASSERT_FALSE(m);
    // The message may go on after the expected start. substr stops at the end of a shorter
    // message, which then compares unequal instead of throwing.
    EXPECT_EQ(m.error().message.substr(0, c.message.size()), c.message) << m.error().message;
  }
}

TEST(InstrumentManifest, ArrayFormsNullsAndUnknownKeysRead) {
  // The first layer is an array, `[[1,127],[]]`, giving vel and then rr by position; the second is
  // an object. Both forms may stand in one list.
  const std::string text = R"({"fretted":{"strings":[{"name":"E","open":40}]},"art":null,"x":{"y":[1,{}]},
    "articulations":[{"id":"a","kind":"sustain","extra":1,"zones":[
      {"root":45,"keys":null,"position":[2,5],"layers":[[[1,127],[]],
        {"vel":[1,127],"rr":[{"files":{"main":"a.wav","main":"b.wav","di":"c.wav"},"peak_db":-3}]}]}]}]})";
  const auto m = parse_instrument_manifest(text);
  ASSERT_TRUE(m) << m.error_text();
  ASSERT_TRUE(m->fretted);
  // The text names no frets, so this is the default; `mode` below is one too.
  EXPECT_EQ(m->fretted->frets, 24);
  EXPECT_EQ(m->fretted->strings[0], (StringDef{"E", 40}));
  const Articulation& a = m->articulations.at(0);
  EXPECT_EQ(a.mode, "switch");
  const Zone& z = a.zones.at(0);
  EXPECT_FALSE(z.keys);
  EXPECT_EQ(z.position, (Position{2, 5}));
  ASSERT_EQ(z.layers.size(), 2u);
  EXPECT_TRUE(z.layers[0].rr.empty());
  const Sample& s = z.layers[1].rr.at(0);
  // In name order, the last of a repeated name kept; written back so.
  const std::vector<OutputFiles::value_type> files(s.files.begin(), s.files.end());
  // A repeated name in this map overwrites, a.wav giving way to b.wav, whereas a repeated struct
  // field such as `id` is refused.
  EXPECT_EQ(files, (std::vector<OutputFiles::value_type>{{"di", "c.wav"}, {"main", "b.wav"}}));
  EXPECT_EQ(s.files.at("main"), "b.wav");
  EXPECT_EQ(json::write_as(s.files), R"({"di":"c.wav","main":"b.wav"})");
  EXPECT_EQ(s.peak_db, -3.0f);

  // An empty map is accepted; leaving `files` out is what the reader refuses.
  const auto no_files = parse_instrument_manifest(rr(R"({"files":{}})"));
  ASSERT_TRUE(no_files) << no_files.error_text();
}

// A sample's files held in place and, once they outgrow that, on the heap: every entry
// survives the move out, copies and moves compare equal, and a file replaced in the
// middle keeps the order of the rest. Views of the sample's own texts are taken safely.
TEST(InstrumentManifest, OutputFilesKeepEveryEntryAsTheyGrow) {
  OutputFiles f;
  std::vector<std::pair<std::string, std::string>> want;
  // From h down to a, each new name sorts before all those held, so every insertion goes in at the
  // front.
  for (char c = 'h'; c >= 'a'; --c) {
    // The entry for d is 44 bytes long and the others 7, so a mistake in the offsets of unequal
    // texts would show.
    const std::string name(1, c), file = std::string(c == 'd' ? 40 : 3, c) + ".wav";
    f.insert_or_assign(name, file);
    want.emplace(want.begin(), name, file);
    // The move takes from a copy, which leaves f whole for the next turn of the loop.
    OutputFiles copy = f;
    OutputFiles moved(std::move(copy));
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(moved, f);
    // The entries are also read one by one against a plain vector, since comparing with f alone
    // would pass if both had lost the same entry.
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& [n, file_text] : moved) got.emplace_back(n, file_text);
    EXPECT_EQ(got, want);
    EXPECT_EQ(moved.size(), want.size());
  }
  OutputFiles small;
  small.insert_or_assign("main", "m.wav");
  OutputFiles big = f;
  big = small;  // a short list into a grown one
  EXPECT_EQ(big, small);
  EXPECT_EQ(big.at("main"), "m.wav");
  // f is moved from and then assigned to, so an emptied list has to accept new contents.
  small = std::move(f);
  f = small;
  // The text of d shrinks from 44 bytes to 7; c and e, its neighbours on either side, must still
  // read back whole.
  f.insert_or_assign("d", "new.wav");
  EXPECT_NE(f, small);
  EXPECT_EQ(f.at("d"), "new.wav");
  EXPECT_EQ(f.at("c"), "ccc.wav");
  EXPECT_EQ(f.at("e"), "eee.wav");
  // The insertion may shift or replace the storage the argument points into, so the text has to be
  // taken before that happens.
  f.insert_or_assign("z", f.at("a"));  // a view of its own bytes
  EXPECT_EQ(f.at("z"), "aaa.wav");
  // Eight names from a to h, and z; replacing d added none.
  EXPECT_EQ(f.size(), 9u);
}

TEST(InstrumentManifest, SizeFaultNamesTheFirstListTooLong) {
  Manifest m;
  EXPECT_EQ(manifest_size_fault(m), "");
  // Exactly the limit is still allowed; one more is the first fault.
  m.articulations.resize(kMaxArticulations);
  EXPECT_EQ(manifest_size_fault(m), "");
  m.articulations.resize(kMaxArticulations + 1);
  EXPECT_EQ(manifest_size_fault(m), "more than 32767 articulations");
  m.articulations.resize(2);
  // Neither list passes 65535 alone, but together they hold 70000 zones: the count runs over the
  // whole manifest.
  m.articulations[0].zones.resize(40000);
  m.articulations[1].zones.resize(30000);
  EXPECT_EQ(manifest_size_fault(m), "more than 65535 zones");
  m.articulations[0].zones.resize(1);
  m.articulations[1].zones.resize(1);
  m.articulations[0].zones[0].layers.resize(1);
  m.articulations[0].zones[0].layers[0].rr.resize(kMaxRoundRobins + 1);
  EXPECT_EQ(manifest_size_fault(m), "more than 65535 round robins");
  // With the layer of the first articulation this makes one too many. The excess of round robins
  // is still there, so the test also fixes that layers are named before round robins.
  m.articulations[1].zones[0].layers.resize(kMaxLayers);
  EXPECT_EQ(manifest_size_fault(m), "more than 65535 layers");
}

// ---------------------------------------------------------------- checks

Manifest checked(const std::string& text) {
  // ASSERT cannot be used in a function that returns a value, so a refusal is recorded and an
  // empty Manifest stands in.
  auto m = parse_instrument_manifest(text);
  EXPECT_TRUE(m) << m.error_text();
  return m ? *m : Manifest{};
}

// Splits at semicolons: `1,60;62,127` gives two layers, with vel [1,60] and [62,127]. An empty
// string gives no layer.
std::string layers(const std::string& vel_pairs) {
  std::string out;
  std::size_t start = 0;
  while (start < vel_pairs.size()) {
    const std::size_t end = vel_pairs.find(';', start);
    const std::string pair = vel_pairs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!out.empty()) out += ",";
    out += R"({"vel":[)" + pair + R"(],"rr":[{"files":{}}]})";
    // Without this break, npos + 1 would wrap to 0 and the loop would start over.
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

// zone_tail follows the root number directly, so it must be empty or begin with a comma.
std::string art(const std::string& kind, const std::string& zone_tail, const std::string& vel_pairs,
                unsigned root = 60) {
  return R"({"id":"a","kind":")" + kind + R"(","zones":[{"root":)" + std::to_string(root) + zone_tail +
         R"(,"layers":[)" + layers(vel_pairs) + "]}]}";
}

TEST(InstrumentChecks, EachCheckGivesItsText) {
  // One string, open at 40; the closing comma lets `articulations` follow.
  const std::string strings = R"("fretted":{"strings":[{"name":"E","open":40}]},)";
  struct Case {
    std::string text;
    std::vector<std::string> texts;
  };
  // An empty list means no complaint. `1,60;62,127` leaves 61 uncovered and `2,127` leaves 1. Keys
  // without the root give that text alone, although the layers also stop at 100. Release and noise
  // zones may stop early. String 0 at fret 5 is 40 + 5 = 45, the root, while fret 4 gives 44;
  // without strings the position is not checked. `for` is matched against ids, so the name Main is
  // not found.
  const Case cases[] = {
      {R"({"profile":"Fretted"})", {"unknown profile \"Fretted\" (plays as generic)"}},
      {R"({"profile":"fretted"})", {"fretted profile without strings"}},
      {R"({"profile":"fretted","fretted":{"strings":[]}})", {"fretted profile without strings"}},
      {R"({"profile":"organ","articulations":[)" + art("sustain", "", "1,127") + "]}", {}},
      {R"({"articulations":[)" + art("bowed", "", "1,127") + "]}", {"a: unknown kind \"bowed\""}},
      {R"({"articulations":[)" + art("sustain", "", "1,60;62,127") + "]}",
       {"a zone 60: velocity layers must cover 1..127 without gaps"}},
      {R"({"articulations":[)" + art("sustain", "", "1,100") + "]}", {"a zone 60: velocity layers stop at 100"}},
      {R"({"articulations":[)" + art("sustain", "", "1,127;128,255") + "]}",
       {"a zone 60: velocity layers stop at 255"}},
      {R"({"articulations":[)" + art("sustain", "", "2,127") + "]}",
       {"a zone 60: velocity layers must cover 1..127 without gaps"}},
      {R"({"articulations":[)" + art("sustain", R"(,"keys":[61,64])", "1,100") + "]}",
       {"a zone 60: keys 61..64 do not contain the root"}},
      {R"({"articulations":[)" + art("release", "", "1,64") + "," + art("noise", "", "1,64") + "]}", {}},
      {"{" + strings + R"("articulations":[)" + art("sustain", R"(,"position":[0,5])", "1,127", 45) + "]}", {}},
      {"{" + strings + R"("articulations":[)" + art("sustain", R"(,"position":[0,4])", "1,127", 45) + "]}",
       {"a zone 45: string 0 fret 4 is note 44"}},
      {"{" + strings + R"("articulations":[)" + art("sustain", R"(,"position":[1,5])", "1,127", 45) + "]}",
       {"a zone 45: string 1 does not exist"}},
      {R"({"articulations":[)" + art("sustain", R"(,"position":[0,4])", "1,127", 45) + "]}", {}},
      {R"({"articulations":[{"id":"main","name":"Main","kind":"sustain"},{"id":"leg","kind":"legato","for":"Main"}]})",
       {"leg: `for` names missing articulation Main"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(check_instrument_manifest(checked(c.text)), c.texts);
  }
}

}  // namespace brovane::sampled::manifest_test
