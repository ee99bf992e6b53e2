// Installed kits: folders and addresses, slugs and sizes, the listing, finding a kit, the
// project's kit, the starter kit of a new instance and the kit request.
#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "engine/devices/thrumel/library/kit_library.hpp"
#include "engine/devices/thrumel/mod/kit_request.hpp"
#include "tests/devices/thrumel/kit_fixtures.hpp"

namespace brovane::thrumel {
namespace kit_library_test {

namespace fs = std::filesystem;
using testing::ScopedEnv;

// The texts are pasted in without escaping, so they must not hold quotes or backslashes. The
// category is written even when it is empty.
std::string kit_json(std::string_view id, std::string_view name, std::string_view category = "") {
  return "{\"id\":\"" + std::string(id) + "\",\"name\":\"" + std::string(name) + "\",\"category\":\"" +
         std::string(category) + "\"}";
}

std::vector<std::string> ids(const std::vector<KitRow>& rows) {
  std::vector<std::string> out;
  for (const KitRow& r : rows) out.push_back(r.id);
  return out;
}

TEST(KitLibraryPlaces, FoldersAddressesAndHome) {
  {
    // The value is taken as it stands, with its backslashes, on whatever platform the test runs.
    ScopedEnv kits("BROVANE_KITS_DIR", "D:\\kits");
    EXPECT_EQ(thrumel_kits_dir(), fs::path("D:\\kits"));
  }
  {
    kit_fixtures::TempFolder home("home");
    ScopedEnv kits("BROVANE_KITS_DIR", "");  // empty counts as unset
    ScopedEnv h("HOME", home.root().string());
    // Unset so that the configuration of the machine running the test has no say in where the
    // Music folder lies.
    ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(thrumel_kits_dir(), home.root() / "Music" / "Brovane" / "Kits");
    EXPECT_EQ(expand_home_path("~/Music/kit"), home.root().string() + "/Music/kit");
    // Just a leading ~/ is expanded. A lone tilde, one before a backslash, one further in and an
    // empty text come back unchanged.
    for (const char* same : {"~", "~\\Music", "a~/b", ""}) EXPECT_EQ(expand_home_path(same), same);
  }
  // A missing slash at the end is added and one already there is not doubled. An unset or empty
  // value gives the public address, and so does the last case, whose byte FF cannot occur in
  // UTF-8.
  struct Case {
    std::optional<std::string> value;
    const char* url;
  } cases[] = {
      {"http://127.0.0.1:9/mirror", "http://127.0.0.1:9/mirror/"},
      {"http://127.0.0.1:9/mirror/", "http://127.0.0.1:9/mirror/"},
      {std::nullopt, "https://brovane.com/packs/"},
      {"", "https://brovane.com/packs/"},
      {"http://x/\xFF", "https://brovane.com/packs/"},
  };
  for (const Case& c : cases) {
    ScopedEnv url("BROVANE_PACKS_URL", c.value);
    EXPECT_EQ(thrumel_packs_url(), c.url);
  }
}

TEST(Slugify, AsciiLettersAndDigitsJoined) {
  // A run of characters other than ASCII letters and digits becomes one hyphen, and none is left
  // at either end. In "Café Kit" the é and the space form one run, giving "caf-kit"; in "Ünder"
  // the run stands at the start and vanishes.
  struct Case {
    const char* text;
    const char* slug;
  } cases[] = {
      {"Boom Room!", "boom-room"}, {"  --Kit  2 ", "kit-2"}, {"Café Kit", "caf-kit"},
      {"Ünder", "nder"},           {"!!!", ""},              {"  Boom -- Room!! ", "boom-room"},
  };
  for (const Case& c : cases) EXPECT_EQ(slugify(c.text), c.slug) << c.text;
}

TEST(DirSizeBytes, CountsFilesAndEndsLinkLoops) {
  kit_fixtures::TempFolder t;
  EXPECT_EQ(dir_size_bytes(t.root() / "missing"), 0u);
  testing::write_file(t.root() / "s" / "a", std::string(10, 'a'));
  testing::write_file(t.root() / "s" / "b", std::string(20, 'b'));
  testing::write_file(t.root() / "s" / "sub" / "c", std::string(5, 'c'));
  EXPECT_EQ(dir_size_bytes(t.root() / "s"), 35u);
  // The link leads back to the folder being measured. A walk that followed it without remembering
  // where it had been would not end; the size stays 10 + 20 + 5 = 35.
  fs::create_directory_symlink(t.root() / "s", t.root() / "s" / "sub" / "back");
  EXPECT_EQ(dir_size_bytes(t.root() / "s"), 35u);
  // Files that come and go are counted at the next call.
  testing::write_file(t.root() / "s" / "sub" / "d", std::string(100, 'd'));
  EXPECT_EQ(dir_size_bytes(t.root() / "s"), 135u);
  // 135 less the 10 bytes of this file is 125.
  fs::remove(t.root() / "s" / "a");
  EXPECT_EQ(dir_size_bytes(t.root() / "s"), 125u);
  // A link to a folder elsewhere counts that folder; the same folder twice counts once.
  testing::write_file(t.root() / "elsewhere" / "e", std::string(3, 'e'));
  fs::create_directory_symlink(t.root() / "elsewhere", t.root() / "s" / "e1");
  // Both links name one folder, so its 3 bytes are added once: 125 + 3 = 128.
  fs::create_directory_symlink(t.root() / "elsewhere", t.root() / "s" / "sub" / "e2");
  EXPECT_EQ(dir_size_bytes(t.root() / "s"), 128u);
  // A settled folder's files are remembered by its time; one that moves is listed again.
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
  // An hour back makes the folder settled, so the call below may remember its files by this time.
  fs::last_write_time(t.root() / "elsewhere", old);
  EXPECT_EQ(dir_size_bytes(t.root() / "s"), 128u);
  // Adding a file moves the folder's time, which makes the remembered list stale. The next call
  // finds the 4 new bytes: 128 + 4 = 132.
  testing::write_file(t.root() / "elsewhere" / "f", std::string(4, 'f'));
  EXPECT_EQ(dir_size_bytes(t.root() / "s"), 132u);
}

// Sizes known without listing are those of settled folders listed before, and only while
// every folder under them stays unchanged; lists of folders read them the same on any
// number of workers.
TEST(DirSizeBytes, KnownSizesNeedEveryFolderListedAndSettled) {
  kit_fixtures::TempFolder t;
  const fs::path s = t.root() / "s";
  testing::write_file(s / "a", std::string(10, 'a'));
  testing::write_file(s / "sub" / "deep" / "b", std::string(20, 'b'));
  fs::create_directory_symlink(s, s / "sub" / "back");
  testing::write_file(t.root() / "fresh" / "c", std::string(5, 'c'));
  // Has to run after the files are written, since creating an entry in a folder sets the folder's
  // time to now.
  auto settle = [&](const fs::path& folder) {
    fs::last_write_time(folder, fs::file_time_type::clock::now() - std::chrono::hours(1));
  };
  for (const fs::path& f : {s, s / "sub", s / "sub" / "deep"}) settle(f);
  // A folder that does not exist has the known size 0, while one that was never listed has no
  // known size at all.
  EXPECT_EQ(known_dir_size_bytes(t.root() / "missing"), 0u);
  EXPECT_EQ(known_dir_size_bytes(s), std::nullopt);  // never listed
  EXPECT_EQ(dir_size_bytes(s), 30u);
  EXPECT_EQ(known_dir_size_bytes(s), 30u);
  // Leaving links out gives the same 30, because the one link here leads to a folder that is
  // counted anyway.
  EXPECT_EQ(known_dir_size_bytes(s, FolderLinks::skip), 30u);
  EXPECT_EQ(dir_size_bytes(t.root() / "fresh"), 5u);
  EXPECT_EQ(known_dir_size_bytes(t.root() / "fresh"), std::nullopt);  // listed, but just changed

  // The folder s stands in the list twice and must get its full size both times. Its sub folder
  // also comes to 30: 20 bytes in deep, and 10 more from the file a, reached through the link back
  // to s.
  const std::vector<fs::path> folders = {s, t.root() / "fresh", t.root() / "missing", s / "sub", s};
  const std::vector<std::uint64_t> sizes = {30, 5, 0, 30, 30};
  // One worker, fewer workers than folders and more workers than folders must all give the sizes
  // in the order of the list.
  for (const std::size_t workers : {1u, 3u, 8u}) {
    EXPECT_EQ(dir_sizes_bytes(folders, FolderLinks::follow, workers), sizes) << workers;
  }

  // A folder deep inside that changes makes the whole size unknown until listed again.
  testing::write_file(s / "sub" / "deep" / "d", std::string(100, 'd'));
  EXPECT_EQ(known_dir_size_bytes(s), std::nullopt);
  EXPECT_EQ(dir_sizes_bytes({s, s / "sub"}, FolderLinks::follow, 2), (std::vector<std::uint64_t>{130, 130}));

  EXPECT_EQ(folder_size_workers(1), 1u);
  EXPECT_EQ(folder_size_workers(16), kMaxFolderSizeWorkers);
  // A processor count of 0 gets the full number of workers, just as 16 does.
  EXPECT_EQ(folder_size_workers(0), kMaxFolderSizeWorkers);
}

TEST(ListInstalledKits, WhatCountsAndItsOrder) {
  kit_fixtures::TempFolder kits;
  // This name and the next differ in case alone and so tie in the sort. Folder names and ids run
  // in opposite orders, so neither can pass for the name.
  kits.kit("b-folder", kit_json("alpha-1", "alpha"));
  kits.kit("a-folder", kit_json("alpha-2", "Alpha"));
  kits.kit("zed", kit_json("zed", "Zed", "Acoustic"));
  // From here on come things that must not be listed: a folder with the installing prefix, a kit
  // whose pad has no fields, a kit.json that is itself a folder, a kit nested one level too deep
  // and a kit.json lying in the root.
  kits.kit(".installing-foo", kit_json("foo", "Foo"));
  kits.kit("broken", "{\"pads\":[{}]}");
  fs::create_directories(kits.root() / "dir-json" / "kit.json");
  fs::create_directories(kits.root() / "outer" / "inner");
  testing::write_file(kits.root() / "outer" / "inner" / "kit.json", "{}");
  testing::write_file(kits.root() / "kit.json", "{}");
  testing::write_file(kits.root() / "zed" / "samples" / "k.wav", std::string(7, 'x'));
  // The user folder is the exception to the rule on depth: the kits one level inside it are
  // listed.
  kits.kit("user/mine", kit_json("mine", "Mine"));
  kits.kit("user/ab", kit_json("ab", "AB", ""));
  // Each kit's own size, whatever order its folder is read in.
  const std::map<std::string, std::uint64_t> bytes = {
      {"alpha-1", 3}, {"alpha-2", 5}, {"zed", 7}, {"ab", 0}, {"mine", 11}};
  testing::write_file(kits.root() / "b-folder" / "samples" / "k.wav", std::string(3, 'x'));
  testing::write_file(kits.root() / "a-folder" / "samples" / "s" / "k.wav", std::string(5, 'x'));
  testing::write_file(kits.root() / "user" / "mine" / "samples" / "k.wav", std::string(11, 'x'));

  const std::vector<KitRow> rows = list_installed_kits(kits.root());
  const std::vector<std::string> top = {ids(rows)[0], ids(rows)[1]};
  // alpha and Alpha share a key: listing order decides, whatever it is.
  KitWalk walk(kits.root(), false);
  std::vector<std::string> listed;
  // The walk yields kits in the order the folder is read. The sorted list has to keep that order
  // for the two tied names, which is why it is compared with the walk and not with fixed ids.
  while (auto r = walk.next_kit_row()) {
    if (r->id.starts_with("alpha")) listed.push_back(r->id);
  }
  // A walk that has ended stays ended when it is asked again.
  EXPECT_FALSE(walk.next_kit_row());
  EXPECT_EQ(top, listed);
  ASSERT_EQ(ids(rows).size(), 5u);
  EXPECT_EQ((std::vector<std::string>{ids(rows)[2], ids(rows)[3], ids(rows)[4]}),
            (std::vector<std::string>{"zed", "ab", "mine"}));
  // An empty category becomes electronic, and a given one is put in lower case. A user kit is
  // filed under user whatever its kit.json says.
  EXPECT_EQ(rows[0].category, "electronic");
  EXPECT_EQ(rows[2].category, "acoustic");
  // The sizes are those of the samples without kit.json: ab has a kit.json and no samples, and its
  // size is 0.
  for (const KitRow& r : rows) EXPECT_EQ(r.bytes, bytes.at(r.id)) << r.id;
  EXPECT_EQ(rows[3].category, "user");
  EXPECT_TRUE(rows[3].user);
  EXPECT_EQ(rows[3].path, kits.root() / "user" / "ab");
  EXPECT_TRUE(list_installed_kits(kits.root() / "none").empty());
}

TEST(FindThrumelKit, PassesFoldersAndTheUserFlag) {
  kit_fixtures::TempFolder kits;
  kits.kit("a-room", kit_json("a-room", "Acoustic Room"));
  kits.kit("room", kit_json("room", "Room"));
  kits.kit("boom-room", kit_json("boom-room", "Boom Room"));
  const fs::path mine = kits.kit("user/mine", kit_json("mine", "Mine"));
  // An exact id comes first: "room" finds that kit although boom-room contains the word and a-room
  // is listed earlier. Then come looser matches: other case, the name, its slug, the start of an
  // id ("boom-r") and a piece of a name ("oustic"). An empty or blank reference gives the first
  // kit in the listing.
  struct Case {
    std::string reference;
    std::optional<std::string> id;
  } cases[] = {
      {"room", "room"},           {"boom-room", "boom-room"}, {"BOOM-ROOM", "boom-room"},
      {" Boom Room ", "boom-room"}, {"boom room", "boom-room"}, {"Boom Room!", "boom-room"},
      {"boom-r", "boom-room"},    {"oustic", "a-room"},       {"", "a-room"},
      {"   ", "a-room"},          {"nothing", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    const auto row = find_thrumel_kit(kits.root(), c.reference);
    EXPECT_EQ(row ? std::optional<std::string>(row->id) : std::nullopt, c.id);
  }
  EXPECT_FALSE(find_thrumel_kit(kits.root() / "none", ""));

  // A path to a kit folder works as a reference too, and the user flag then follows from where the
  // folder lies.
  const auto by_path = find_thrumel_kit(kits.root(), mine.string());
  ASSERT_TRUE(by_path);
  EXPECT_TRUE(by_path->user);
  EXPECT_FALSE(find_thrumel_kit(kits.root(), (kits.root() / "room").string())->user);

  // A folder whose kit.json cannot be read names no kit, even when its name is installed.
  kit_fixtures::TempFolder elsewhere;
  // The folder is called room like an installed kit. A search that fell back from the path to its
  // last part would wrongly find that one.
  const fs::path broken = elsewhere.kit("room", "{");
  EXPECT_FALSE(find_thrumel_kit(kits.root(), broken.string()));
}

TEST(ResolveStateKit, FolderThenIdThenFolderName) {
  kit_fixtures::TempFolder kits;
  // The function under test takes no folder of kits, so it has to be told through the environment.
  ScopedEnv env("BROVANE_KITS_DIR", kits.root().string());
  const fs::path boom = kits.kit("boom-room", kit_json("boom-room", "Boom Room"));
  kit_fixtures::TempFolder elsewhere;
  const fs::path other = elsewhere.kit("other", kit_json("other", "Other"));
  // A kit path that exists wins even over a different kit_id. When the path is gone the id
  // decides, and without an id the last part of the path is looked up among the installed kits,
  // with either kind of slash and with one at the end.
  struct Case {
    std::optional<std::string> kit;
    std::optional<std::string> kit_id;
    std::optional<fs::path> folder;
  } cases[] = {
      {other.string(), "boom-room", other},
      {"C:\\old\\boom-room", std::nullopt, boom},
      {"/gone/boom-room/", std::nullopt, boom},
      {"/gone/other", "boom-room", boom},
      {"/gone/missing", std::nullopt, std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kit.value_or("-"));
    State s;
    s.kit = c.kit;
    s.kit_id = c.kit_id;
    EXPECT_EQ(resolve_state_kit(s), c.folder);
  }
}

TEST(ThrumelDefaultKit, ChoosesAKitOrAsksForTheStarter) {
  // A loopback address, so no public server is asked. It is also part of the install request
  // compared further down.
  ScopedEnv url("BROVANE_PACKS_URL", "http://127.0.0.1:9/packs/");
  {
    kit_fixtures::TempFolder kits;
    ScopedEnv env("BROVANE_KITS_DIR", kits.root().string());
    // Its name sorts before Studio B, and user/a is acoustic as well, yet neither is chosen: an
    // installed acoustic kit that is not the user's own goes first.
    kits.kit("electro", kit_json("electro-one", "Electro One", "Electronic"));
    const fs::path studio = kits.kit("studio", kit_json("studio-b", "Studio B", "Acoustic"));
    kits.kit("user/a", kit_json("a", "A", "Acoustic"));
    EXPECT_EQ(thrumel_state_from_json(thrumel_default_kit()).kit_id, "studio-b");
    EXPECT_EQ(thrumel_state_from_json(thrumel_default_kit()).kit, studio.string());
  }
  {
    kit_fixtures::TempFolder kits;
    ScopedEnv env("BROVANE_KITS_DIR", kits.root().string());
    // With user kits alone the first by name is taken: Bravo, although Zulu was written first.
    kits.kit("user/zz", kit_json("zz", "Zulu"));
    kits.kit("user/bb", kit_json("bb", "Bravo"));
    EXPECT_EQ(thrumel_state_from_json(thrumel_default_kit()).kit_id, "bb");
  }
  kit_fixtures::TempFolder empty;
  ScopedEnv env("BROVANE_KITS_DIR", empty.root().string());
  const KitInstallRequest starter{empty.root().string(), "http://127.0.0.1:9/packs/", "boom-room"};
  EXPECT_FALSE(requested_kit_installs().contains(starter));
  // The set of requests is shared by the whole process, so the test looks at how much it grows and
  // not at its size.
  const std::size_t before = requested_kit_installs().size();
  // Two new instances ask for the same starter kit, and the set must grow by one, so the kit is
  // fetched once.
  for (int instance = 0; instance < 2; ++instance) {
    // The kit path is null as there is no folder yet, but the id is filled in, so the state can
    // find the kit by its id once it is installed.
    EXPECT_EQ(thrumel_default_kit(), R"({"kit":null,"kit_id":"boom-room","pads":{},"mics":{},"samples":[]})");
  }
  EXPECT_TRUE(requested_kit_installs().contains(starter));
  EXPECT_EQ(requested_kit_installs().size(), before + 1);
  // An installed kit is never requested.
  empty.kit("x", kit_json("present", "Present"));
  auto_install_missing_kit("present");
  EXPECT_EQ(requested_kit_installs().size(), before + 1);
}

TEST(BuildKitRequest, MutedMicsInKitOrder) {
  kit_fixtures::TempFolder kits;
  ScopedEnv env("BROVANE_KITS_DIR", kits.root().string());
  // The kit mutes close in its own mix, and room in the mix named m, where 0.8 is enough to count
  // as muted. Nothing in it mutes oh.
  const fs::path folder = kits.kit("k", R"({"id":"k","mics":["room","close","oh"],
    "mix":{"close":{"mute":1}},
    "mixes":[{"name":"m","mics":{"room":{"mute":0.8}}}]})");
  State s;
  s.kit_id = "k";
  set_mic_value(s, "close", kMicMute, 0, 1);  // the user unmutes close
  // The last argument equals the mute the kit gives the microphone: 0 for oh, which no mix
  // mentions, and 1 for close above.
  set_mic_value(s, "oh", kMicMute, 1, 0);
  s.samples.push_back(kit_fixtures::assign(36, "mine.wav"));
  const auto r = build_kit_request(s, 48000);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->folder, folder);
  // The order is that of the kit's mics list: room, muted by the mix, comes before oh, muted by
  // the user. Close is missing because the user's value overrides the kit's.
  EXPECT_EQ(r->muted_mics, (std::vector<std::string>{"room", "oh"}));
  EXPECT_EQ(r->samples, s.samples);
  EXPECT_EQ(r->sample_rate, 48000);
  // Raw leaves out what the kit's mixes say but keeps the user's own values, so oh stays muted.
  s.raw = true;
  EXPECT_EQ(build_kit_request(s, 44100)->muted_mics, std::vector<std::string>{"oh"});  // no mix: room plays
  // With no kit to be found there is no request at all, rather than one with an empty folder.
  State lost;
  lost.kit_id = "nowhere";
  EXPECT_FALSE(build_kit_request(lost, 48000));
}

}  // namespace kit_library_test
}  // namespace brovane::thrumel
