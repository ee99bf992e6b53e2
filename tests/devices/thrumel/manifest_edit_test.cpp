// The kit.json and assignment writers, the user's samples laid over a kit's pads, and the
// process-wide cache of read manifests.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "engine/devices/thrumel/kit/manifest.hpp"
#include "engine/devices/thrumel/kit/manifest_cache.hpp"
#include "tests/devices/thrumel/kit_fixtures.hpp"

namespace brovane::thrumel {
namespace manifest_edit_test {

using Vel = std::array<std::uint8_t, 2>;

// Collects the velocity ranges in layer order, so a comparison checks the order of the layers as
// well as their bounds.
std::vector<Vel> ranges(const PadDef& p) {
  std::vector<Vel> out;
  for (const LayerDef& l : p.layers) out.push_back(l.vel);
  return out;
}

// Gives nearly every key a value other than its default, so a field lost in writing would show up
// in the comparison after reading back. The snare covers the opposite case, with an empty group
// and no layers.
const char* kRichKit = R"({
  "format": 2, "id": "studio-b", "name": "Studio B", "category": "Acoustic", "tags": ["wood", "live"],
  "about": "a room", "license": "CC0", "credit": "us", "source": "recorded",
  "mics": ["close", "room"], "level_db": 0.1,
  "pads": [{"note": 36, "name": "Kick", "group": "kick", "choke": 2, "settings": {"lpf": 8000.5},
            "layers": [{"vel": [1, 127], "rr": [{"files": {"close": "k1.wav", "room": "k1r.wav"}, "gain_db": -1.25}]}]},
           {"note": 38, "name": "Snare", "group": "", "layers": []}],
  "mix": {"room": {"level_db": -6}},
  "mixes": [{"name": "Punchy", "about": "", "pads": {"all": {"drive": 0.2}}, "mics": {}, "bus": {"glue": 0.3}}]
})";

TEST(SerializeManifest, ReadsBackEqualAndLeavesOutWhatItMay) {
  const auto rich = parse_kit_manifest(kRichKit);
  ASSERT_TRUE(rich.ok()) << rich.error_text();
  const std::string text = serialize_manifest(*rich);
  // 0.1 has no exact float value. Widened to double and printed in full it would read
  // 0.10000000149011612, so this checks that the short form is written.
  EXPECT_NE(text.find("\"level_db\": 0.1,"), std::string::npos) << text;
  // Pins the two-space indent and the order of the first keys.
  EXPECT_NE(text.find("\n  \"format\": 2,\n  \"id\": \"studio-b\","), std::string::npos) << text;
  const auto back = parse_kit_manifest(text);
  ASSERT_TRUE(back.ok()) << back.error_text();
  EXPECT_EQ(*back, *rich);

  const auto plain = parse_kit_manifest(R"({"pads":[{"note":38,"layers":[{"vel":[1,127],"rr":[{}]}]}]})");
  const std::string plain_text = serialize_manifest(*plain);
  // The quotes in the third entry make it match the key mix itself and not the beginning of mixes.
  for (const char* absent : {"level_db", "settings", "\"mix\"", "mixes"}) {
    EXPECT_EQ(plain_text.find(absent), std::string::npos) << absent << "\n" << plain_text;
  }
  // Not everything at its default is left out: an unset choke is written as null and a zero gain
  // as 0.0.
  EXPECT_NE(plain_text.find("\"choke\": null"), std::string::npos);
  EXPECT_NE(plain_text.find("\"gain_db\": 0.0"), std::string::npos);
  EXPECT_EQ(*parse_kit_manifest(plain_text), *plain);
}

TEST(SerializeAssignList, CompactWithEveryKey) {
  Assign full;
  full.note = 38;
  // The backslashes and inner quotes must be escaped in the JSON and come back unchanged.
  full.file = "C:\\drums\\a \"b\".wav";
  full.mode = "add_layer";
  full.layer = 2;
  full.vel = Vel{60, 90};
  full.mic = "room";
  full.name = "Snare";
  // The first entry leaves its optional fields unset, which must come out as null and not be
  // dropped. The second one sets all seven keys.
  const std::vector<Assign> list = {kit_fixtures::assign(36, "k.wav"), full};
  const std::string text = serialize_assign_list(list);
  EXPECT_EQ(text,
            R"([{"note":36,"file":"k.wav","mode":"replace","layer":null,"vel":null,"mic":null,"name":null},)"
            R"({"note":38,"file":"C:\\drums\\a \"b\".wav","mode":"add_layer","layer":2,"vel":[60,90],"mic":"room","name":"Snare"}])");
  EXPECT_EQ(serialize_assign_list({}), "[]");
  const auto back = json::read_as<std::vector<Assign>>(text);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, list);
  // A record may also be given as an array of its fields in order. One element supplies the note
  // but no file, so the error counts the elements.
  EXPECT_EQ(json::read_as<Assign>("[1]").error_text(),
            "invalid length 1, expected struct Assign with 7 elements at line 1 column 2");
}

TEST(EditKitPads, AddLayerSplitsAndCoversRanges) {
  Manifest kit;
  kit.mics = {"close", "room"};
  PadDef snare = kit_fixtures::pad(38, "Snare");
  snare.layers.push_back(kit_fixtures::layer(1, 127, "close", "old.wav"));
  kit.pads.push_back(snare);

  // Each case lays a new layer over one old layer of 1 to 127. 60 to 90 leaves 1 to 59 and 91 to
  // 127. For 90 to 0 the zero is raised to 1 and the ends swapped, giving 1 to 90. For 1 to 200
  // the top is cut to 127 and nothing of the old layer is left.
  struct Case {
    const char* what;
    std::optional<Vel> vel;
    std::vector<Vel> expected;
  } cases[] = {
      {"inside splits in two", Vel{60, 90}, {{1, 59}, {60, 90}, {91, 127}}},
      {"no range takes the top", std::nullopt, {{1, 99}, {100, 127}}},
      {"reversed and zero clamped", Vel{90, 0}, {{1, 90}, {91, 127}}},
      {"covering replaces", Vel{1, 200}, {{1, 127}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each pass starts again from the same unedited kit, so the cases do not build on each other.
    const Manifest out = edit_kit_pads(kit, {kit_fixtures::assign(38, "new.wav", "add_layer", {.vel = c.vel})});
    ASSERT_EQ(out.pads.size(), 1u);
    EXPECT_EQ(ranges(out.pads[0]), c.expected);
  }
  // The new layer holds the new file; the pieces of the old one keep the old file.
  const Manifest split = edit_kit_pads(kit, {kit_fixtures::assign(38, "new.wav", "add_layer", {.vel = Vel{60, 90}})});
  EXPECT_EQ(split.pads[0].layers[0].rr[0].files.at("close"), "old.wav");
  // The new layer sits in the middle because the result is ordered by velocity: 1 to 59, 60 to 90,
  // 91 to 127.
  EXPECT_EQ(split.pads[0].layers[1].rr[0].files.at("close"), "new.wav");
  EXPECT_EQ(split.pads[0].layers[2].rr[0].files.at("close"), "old.wav");
  EXPECT_EQ(kit.pads[0].layers.size(), 1u);  // the input is untouched
}

TEST(EditKitPads, ModesPadsAndMicrophones) {
  Manifest kit;
  kit.mics = {"close", "room"};
  PadDef snare = kit_fixtures::pad(38, "Snare", "snare");
  snare.layers.push_back(kit_fixtures::layer(1, 63, "close", "soft.wav"));
  snare.layers.push_back(kit_fixtures::layer(64, 127, "close", "hard.wav"));
  kit.pads.push_back(snare);
  kit.pads.push_back(kit_fixtures::pad(42, "Hat"));

  // rr on a missing note: a new perc pad named after the stem, in note order.
  const Manifest rr = edit_kit_pads(kit, {kit_fixtures::assign(40, "/x/Rim Shot.v2.wav", "rr", {.mic = "room"})});
  // The kit had pads on 38 and 42, so the new note 40 must land between them and not at the end.
  ASSERT_EQ(rr.pads.size(), 3u);
  EXPECT_EQ(rr.pads[1].note, 40);
  // Only the last extension is removed, so the dot inside the name stays.
  EXPECT_EQ(rr.pads[1].name, "Rim Shot.v2");
  EXPECT_EQ(rr.pads[1].group, "perc");
  EXPECT_FALSE(rr.pads[1].choke);
  // A pad made for a single sample needs a layer that answers every velocity.
  ASSERT_EQ(ranges(rr.pads[1]), (std::vector<Vel>{{1, 127}}));
  // The file is stored under the requested microphone alone, with no entry for close.
  EXPECT_EQ(rr.pads[1].layers[0].rr[0].files, (std::map<std::string, std::string>{{"room", "/x/Rim Shot.v2.wav"}}));

  // rr and layer on an existing layer; an unknown mic falls back to the first one.
  const Manifest more = edit_kit_pads(kit, {kit_fixtures::assign(38, "a.wav", "rr", {.layer = 0, .mic = "nope"}),
                                            kit_fixtures::assign(38, "b.wav", "layer")});
  // Both edits hit the same pad and are applied one after the other. Neither adds a layer.
  ASSERT_EQ(more.pads[0].layers.size(), 2u);
  EXPECT_EQ(more.pads[0].layers[0].rr.size(), 2u);
  EXPECT_EQ(more.pads[0].layers[0].rr[1].files.at("close"), "a.wav");
  // The layer edit names no index and lands on the upper layer here. Its old take hard.wav is
  // gone, where rr would have added a second take beside it.
  ASSERT_EQ(more.pads[0].layers[1].rr.size(), 1u);
  EXPECT_EQ(more.pads[0].layers[1].rr[0].files.at("close"), "b.wav");
  // A layer index past the end replaces the layers with one full layer.
  EXPECT_EQ(ranges(edit_kit_pads(kit, {kit_fixtures::assign(38, "c.wav", "rr", {.layer = 5})}).pads[0]),
            (std::vector<Vel>{{1, 127}}));

  // replace renames after the stem unless a name is given; unknown modes replace.
  struct Case {
    const char* mode;
    std::optional<std::string> name;
    // The last row shows that a given name also renames the pad in rr mode, which is not limited
    // to replace.
    const char* expected;
  } cases[] = {
      {"replace", std::nullopt, "Snare Hit"},
      {"whatever", std::nullopt, "Snare Hit"},
      {"replace", "Mine", "Mine"},
      {"rr", "Mine", "Mine"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // The stem is cut at backslashes too, so a Windows path gives Snare Hit and not the whole
    // path.
    const Manifest out = edit_kit_pads(kit, {kit_fixtures::assign(38, "C:\\drums\\Snare Hit.wav", c.mode, {.name = c.name})});
    EXPECT_EQ(out.pads[0].name, c.expected);
  }
  // A path ending in a slash has no file name, so a fixed word stands in for it.
  EXPECT_EQ(sample_stem("samples/"), "Sample");
  // A leading dot belongs to the name and does not start an extension.
  EXPECT_EQ(sample_stem(".hidden"), ".hidden");
}

TEST(ManifestCache, RereadsATouchedFileAndEmptiesWhenFull) {
  kit_fixtures::TempFolder kits;
  // The cache is shared by the whole process, so entries from other tests would upset the counts
  // below.
  forget_cached_manifests();
  const auto folder = kits.kit("a", R"({"name":"First"})");
  const auto first = read_kit_manifest_cached(folder);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ((*first)->name, "First");
  testing::write_file(folder / "kit.json", R"({"name":"Second"})");
  const auto t = std::filesystem::last_write_time(folder / "kit.json");
  // Two writes in quick succession can carry the same timestamp, so the time is moved by an hour
  // to be surely different. Moving it back also shows that an older time counts as a change, not
  // just a newer one.
  std::filesystem::last_write_time(folder / "kit.json", t - std::chrono::hours(1));
  EXPECT_EQ((*read_kit_manifest_cached(folder))->name, "Second");
  // Unchanged: the same shared record.
  EXPECT_EQ(read_kit_manifest_cached(folder)->get(), read_kit_manifest_cached(folder)->get());
  EXPECT_EQ((*first)->name, "First");  // holders keep what they had

  // A failed read is not cached. The count of 1 that follows also shows that rereading a folder
  // replaces its entry and does not add another.
  EXPECT_FALSE(read_kit_manifest_cached(kits.root() / "missing").ok());
  EXPECT_EQ(cached_manifest_count(), 1u);

  // Adds 64 folders to the one already cached, which brings the cache to 65 entries.
  for (int i = 1; i < 65; ++i) ASSERT_TRUE(read_kit_manifest_cached(kits.kit("k" + std::to_string(i), "{}")).ok());
  EXPECT_EQ(cached_manifest_count(), 65u);
  // The 66th folder finds the cache full. All entries are dropped before it is stored, so the
  // count falls to 1 and not to 65.
  ASSERT_TRUE(read_kit_manifest_cached(kits.kit("k65", "{}")).ok());
  EXPECT_EQ(cached_manifest_count(), 1u);
  // Leaves nothing behind that points into the temporary folder.
  forget_cached_manifests();
}

}  // namespace manifest_edit_test
}  // namespace brovane::thrumel
