/*
 * Checks how instrument folders on disk become manifests, list entries and search results. Each
 * test writes its own folders below a temporary root, then reads one manifest, lists the whole
 * root or looks up a query, and compares the values, order or error text that come back. Listing
 * builds on reading: a folder whose manifest can't be parsed is left out of the list, while
 * reading it directly reports the fault. Expected sizes come from the files the tests wrote, so
 * nothing may be added to a folder between writing and listing.
 */
#include "engine/devices/sampled/library/library.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "tests/devices/sampled/instrument_fixtures.hpp"

namespace brovane::sampled::library_test {

using instrument_fixtures::TempFolder;
namespace fs = std::filesystem;

// Keeps the order of the entries, so comparing its result checks sorting as well as content.
std::vector<std::string> names(const std::vector<InstrumentEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.name);
  return out;
}

TEST(InstrumentsFolder, EnvironmentFolderIsUsedAsItIs) {
  TempFolder t;
  {
    testing::ScopedEnv env("BROVANE_INSTRUMENTS_DIR", t.root().string());
    EXPECT_EQ(instruments_dir(), t.root());
  }
  // The first override ends with the block above, so from here the folder has to be worked out
  // from the home folder. XDG_CONFIG_HOME points into the temporary root, which keeps the
  // machine's own configuration out of the result.
  testing::ScopedEnv unset("BROVANE_INSTRUMENTS_DIR", std::nullopt);
  testing::ScopedEnv music("XDG_CONFIG_HOME", (t.root() / "config").string());
  testing::ScopedEnv home("HOME", t.root().string());
  EXPECT_EQ(instruments_dir(), t.root() / "Music" / "Brovane" / "Instruments");
  // A Music folder whose path is no text: the temporary folder.
  testing::ScopedEnv tmp("TMPDIR", (t.root() / "tmp").string());
  // The byte 0xff can't occur in UTF-8, so this home path has no valid text form.
  testing::ScopedEnv bad_home("HOME", (t.root() / "bad\xff").string());
  EXPECT_EQ(instruments_dir(), t.root() / "tmp" / "Brovane" / "Instruments");
}

TEST(InstrumentsFolder, ReadingFillsDefaultsNormalisesAndNamesItsFaults) {
  TempFolder t;
  // The zones and layers are listed out of order on purpose: roots 64, 60, 60, 50, and the upper
  // velocities before the lower. Reading must sort them by root and then by position, and layers
  // by velocity. The root 64 zone stays although its one round robin names no file.
  const fs::path nylon = t.instrument("Nylon Guitar", R"({"outputs":[],"articulations":[{"id":"a","kind":"sustain",
    "zones":[{"root":64,"layers":[{"vel":[1,127],"rr":[{"files":{}}]}]},
             {"root":60,"position":{"string":2,"fret":0},"layers":[{"vel":[64,127],"rr":[{"files":{"main":"hi"}}]},
                                                              {"vel":[1,63],"rr":[{"files":{"main":"lo"}}]}]},
             {"root":60,"layers":[{"vel":[1,127],"rr":[{"files":{"main":"plain"}}]}]},
             {"root":50,"layers":[{"vel":[1,127],"rr":[]}]}]}]})");
  const auto m = read_instrument_manifest(nylon);
  ASSERT_TRUE(m) << m.message();
  EXPECT_EQ(m.value().id, "Nylon Guitar");
  EXPECT_EQ(m.value().name, "Nylon Guitar");
  EXPECT_EQ(m.value().outputs, std::vector<std::string>{"main"});
  const auto& zones = m.value().articulations.at(0).zones;
  ASSERT_EQ(zones.size(), 3u);  // the zone of only an empty layer is gone
  EXPECT_EQ(zones[0].layers[0].rr[0].files.at("main"), "plain");  // no position before a position
  EXPECT_EQ(zones[1].layers[0].vel[0], 1);
  EXPECT_EQ(zones[2].root, 64);

  const fs::path empty = t.instrument("Empty", "{}");
  const auto e = read_instrument_manifest(empty);
  ASSERT_TRUE(e) << e.message();
  EXPECT_EQ(e.value().id, "Empty");

  const std::string file = (t.root() / "Bad" / "instrument.json").string();
  // The faulty value 1 is the seventh character of the text, which is the column the message must
  // give.
  t.instrument("Bad", R"({"id":1})");
  EXPECT_EQ(read_instrument_manifest(t.root() / "Bad").message(),
            file + " is not a valid instrument: invalid type: integer `1`, expected a string at line 1 column 7");
  // One byte over the limit. The content is not valid JSON either, so the message shows that the
  // size is what gets reported.
  testing::write_file(t.root() / "Big" / "instrument.json", std::string(kMaxInstrumentJsonBytes + 1, ' '));
  EXPECT_EQ(read_instrument_manifest(t.root() / "Big").message(),
            "cannot read " + (t.root() / "Big" / "instrument.json").string() + ": larger than 16 MiB");
  EXPECT_EQ(read_instrument_manifest(t.root() / "None").message(),
            "cannot read " + (t.root() / "None" / "instrument.json").string() + ": No such file or directory");
  std::string many = R"({"articulations":[)";
  // The loop runs to kMaxArticulations inclusive and so writes one entry too many. The entries are
  // positional arrays instead of objects.
  for (std::size_t i = 0; i <= kMaxArticulations; ++i) many += std::string(i ? "," : "") + R"(["a","","sustain"])";
  t.instrument("Many", many + "]}");
  EXPECT_EQ(read_instrument_manifest(t.root() / "Many").message(),
            (t.root() / "Many" / "instrument.json").string() +
                " is not a valid instrument: more than 32767 articulations");
}

TEST(InstrumentsFolder, ListingFindsFoldersAndGroupsOnly) {
  TempFolder t;
  t.instrument("b-piano", R"({"name":"piano"})");
  t.instrument("a-piano", R"({"name":"Piano"})");
  t.instrument("Strings/Cello", R"({"name":"Cello"})");
  // An unreadable manifest drops this folder and leaves its neighbour Cello in the list.
  t.instrument("Strings/Broken", R"({"name":)");
  // Groups are searched one level deep, so an instrument inside a group within a group is not
  // found.
  t.instrument("Deep/Group/Viola", R"({"name":"Viola"})");
  t.instrument("Broken", "[1,");
  // Broken has an instrument.json, so it counts as an instrument and not as a group, even though
  // it can't be parsed; its subfolders are not searched.
  t.instrument("Broken/Hidden", R"({"name":"Hidden"})");
  fs::create_directories(t.root() / "Linked");
  // A linked instrument.json does not make its folder an instrument.
  fs::create_symlink(t.root() / "a-piano" / "instrument.json", t.root() / "Linked" / "instrument.json");
  testing::write_file(t.root() / "loose.json", "{}");
  // Names are sorted without regard to case; Piano comes before piano because its folder, a-piano,
  // sorts before b-piano.
  EXPECT_EQ(names(list_instruments(t.root())), (std::vector<std::string>{"Cello", "Piano", "piano"}));
  EXPECT_TRUE(list_instruments(t.root() / "missing").empty());
  EXPECT_FALSE(has_instrument_json(t.root() / "Linked"));
  EXPECT_FALSE(has_instrument_json(t.root() / "Strings"));
}

TEST(InstrumentsFolder, ListingIsTheSameOnAnyNumberOfWorkers) {
  TempFolder t;
  // Equal names keep their folders' order; sizes differ so a swapped entry shows.
  const char* folders[] = {"a-keys", "b-keys", "Group/c-keys", "Group/Broken", "d-pad", "Group/Deep/e-lead",
                           "f-bass"};
  const char* manifests[] = {R"({"name":"keys"})", R"({"name":"Keys"})", R"({"name":"KEYS"})", R"({"name":)",
                             R"({"name":"Pad"})",  R"({"name":"Lead"})", R"({"name":"Bass"})"};
  for (std::size_t i = 0; i < std::size(folders); ++i) {
    const fs::path f = t.instrument(folders[i], manifests[i]);
    // Folder i gets i + 1 files of 10 * i + 1 bytes: for i = 2, three files of 21 bytes, 63 in all
    // besides the manifest.
    for (std::size_t k = 0; k <= i; ++k) {
      testing::write_file(f / "samples" / std::to_string(k), std::string(10 * i + 1, 'x'));
    }
    // Settled folders' sizes are known after the first listing; the others are listed each time.
    if (i % 2 == 0) {
      // This has to follow the writes above, since adding a file renews its directory's
      // modification time.
      for (const fs::path& d : {f, f / "samples"}) {
        fs::last_write_time(d, fs::file_time_type::clock::now() - std::chrono::hours(1));
      }
    }
  }
  auto json_bytes = [&](std::size_t i) { return fs::file_size(t.root() / folders[i] / "instrument.json"); };
  const std::vector<InstrumentEntry> one = list_instruments(t.root(), 1);
  ASSERT_EQ(names(one), (std::vector<std::string>{"Bass", "KEYS", "keys", "Keys", "Pad"}));
  // Indexes into folders. Number 3 is missing because it can't be parsed and number 5 because it
  // lies two groups deep.
  const std::size_t order[] = {6, 2, 0, 1, 4};  // "Group" sorts before "a-keys"
  for (std::size_t n = 0; n < one.size(); ++n) {
    const std::size_t i = order[n];
    EXPECT_EQ(one[n].folder, t.root() / folders[i]);
    EXPECT_EQ(one[n].bytes, json_bytes(i) + (i + 1) * (10 * i + 1));
  }
  // The single-worker result is the reference; whole entries are compared, so sizes and folders
  // must match too.
  for (const std::size_t workers : {0u, 2u, 3u, 4u, 16u}) {
    SCOPED_TRACE(workers);
    EXPECT_EQ(list_instruments(t.root(), workers), one);
  }
}

TEST(InstrumentsFolder, EntryCarriesCountsSizesAndThumb) {
  TempFolder t;
  const fs::path f = t.instrument("Harp", R"({"profile":"fretted","fretted":{"strings":[{"name":"E","open":40},
    {"name":"A","open":45}]},"art":{"thumb":"art/t.png"},"range":[40,90],
    "articulations":[{"id":"sus","kind":"sustain","zones":[{"root":60,"layers":[{"vel":[1,100],"rr":[
      {"files":{}},{"files":{}}]}]}]},{"id":"stk","kind":"sustain","mode":"stack"},{"id":"one","kind":"oneshot"},
      {"id":"leg","kind":"legato"}]})");
  testing::write_file(f / "art" / "t.png", std::string(100, 'x'));
  testing::write_file(f / "s" / "deep" / "a.wav", std::string(1000, 'x'));
  TempFolder outside;
  testing::write_file(outside.root() / "big.wav", std::string(5000, 'x'));
  // The 5000 bytes behind this link must stay out of the folder's size.
  fs::create_directory_symlink(outside.root(), f / "linked");
  const InstrumentEntry e = make_instrument_entry(f, read_instrument_manifest(f).value());
  // The stacked sustain and the legato are left out; the plain sustain and the oneshot remain.
  EXPECT_EQ(e.articulations, (std::vector<std::string>{"sus", "one"}));
  EXPECT_EQ(e.strings, (std::vector<std::string>{"E", "A"}));
  // Round robins are counted, even these two that name no files.
  EXPECT_EQ(e.samples, 2u);
  EXPECT_EQ(e.problems, 1u);  // layers stop at 100
  EXPECT_EQ(e.bytes, 100u + 1000u + fs::file_size(f / "instrument.json"));
  EXPECT_EQ(e.thumb, f / "art" / "t.png");
  EXPECT_EQ(e.range, (NotePair{40, 90}));
  // A directory now has the thumbnail's name, and the entry must not offer it as a picture.
  fs::remove(f / "art" / "t.png");
  fs::create_directory(f / "art" / "t.png");
  EXPECT_FALSE(make_instrument_entry(f, read_instrument_manifest(f).value()).thumb);
}

TEST(InstrumentsFolder, QueriesFindByFolderIdOrNameLoosely) {
  TempFolder t;
  t.instrument("Nylon", R"({"id":"nylon_guitar","name":"Classical"})");
  t.instrument("Steel", R"({"id":"steel","name":"Steel Strings"})");
  t.instrument("Oboe", R"({"id":"oboe","name":"Øboe Ünïcode"})");
  const fs::path broken = t.instrument("steel-broken", "{");
  // Normalising drops punctuation and spaces and lowers case beyond ASCII, while digits of other
  // scripts stay.
  EXPECT_EQ(normalise_query("Nylon-Guitar!"), "nylonguitar");
  EXPECT_EQ(normalise_query("ÉTÉ ٣"), "été٣");
  struct Case {
    std::string query;
    std::string id;  // empty: none found
  };
  // A query may match part of an id or name, or be the path of an instrument folder. The path of a
  // folder with a broken manifest finds nothing, and neither does a query with no letters or
  // digits.
  const Case cases[] = {
      {"nylon-guitar", "nylon_guitar"}, {"Nylon Guitar", "nylon_guitar"}, {"NYLONGUITAR", "nylon_guitar"},
      {"guitar", "nylon_guitar"},       {"classical", "nylon_guitar"},    {"strings", "steel"},
      {"øboe ünïcode", "oboe"},         {"o", ""},                        {"!!", ""},
      {"", ""},                         {broken.string(), ""},            {(t.root() / "Steel").string(), "steel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const auto found = find_instrument(t.root(), c.query);
    EXPECT_EQ(found ? found->id : std::string(), c.id);
  }
  // A second id containing "guitar" makes the query that worked above ambiguous, and then nothing
  // is returned instead of the first match.
  t.instrument("Electric", R"({"id":"electric_guitar"})");
  EXPECT_FALSE(find_instrument(t.root(), "guitar"));
}

}  // namespace brovane::sampled::library_test
