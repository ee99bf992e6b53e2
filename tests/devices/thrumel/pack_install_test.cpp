// Installing packs: the lookup, the checks, the unpacking, the swap into place, and that
// a failure leaves the installed kit as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/devices/device_services.hpp"
#include "engine/devices/thrumel/library/kit_library.hpp"
#include "engine/devices/thrumel/library/pack_index.hpp"
#include "engine/devices/thrumel/library/pack_install.hpp"
#include "engine/text/unicode.hpp"
#include "tests/devices/thrumel/kit_fixtures.hpp"
#include "tests/devices/thrumel/pack_server.hpp"
#include "tests/devices/thrumel/zip_fixture.hpp"

namespace brovane::thrumel {
namespace pack_install_test {

namespace fs = std::filesystem;
using zip_fixture::Entry;
using zip_fixture::make_zip;

// The smallest kit that plays one sample. The file argument lets a test point that sample outside
// the kit.
std::string kit_json(std::string_view id, std::string_view file = "samples/kick.wav") {
  return "{\"id\":\"" + std::string(id) + R"(","name":"Boom Room","pads":[{"note":36,"layers":[{"vel":[1,127],"rr":[{"files":{"close":")" +
         std::string(file) + "\"}}]}]}]}";
}

// A kits folder, and pack server folders: every publication is a server folder of its
// own, since an installation trusts the index it fetched from an address before.
struct Packs {
  // Stays ahead of kits, which is built from it during initialisation.
  kit_fixtures::TempFolder dir{"install"};
  fs::path kits = dir.root() / "kits";
  // Address of the latest publication, which install reads. A test may overwrite it to point at a
  // missing server.
  std::string base;
  PackInfo info;
  int servers = 0;

  // Publishes the archive under `id` with its true size and digest, then `change` on its
  // index entry.
  template <class F>
  void publish(const std::string& id, const std::string& zip, F change) {
    const fs::path server = dir.root() / ("server" + std::to_string(++servers));
    base = "file://" + server.string() + "/";
    testing::write_file(server / (id + ".zip"), zip);
    // Starts from a fresh entry, so a change made for an earlier publication does not carry over.
    info = PackInfo{};
    info.id = id;
    info.name = id_to_words(id);
    info.bytes = zip.size();
    info.sha256 = sha256_hex(zip);
    // Runs after the archive is stored and its true figures are entered. A changed id therefore
    // alters the index only, and the zip keeps its first name.
    change(info);
    testing::write_file(server / "index.json", serialize_pack_list({info}));
  }
  void publish(const std::string& id, const std::string& zip) {
    publish(id, zip, [](PackInfo&) {});
  }
  OrMessage<fs::path> install(std::string_view id) const { return install_pack(kits, base, id); }
  // Every file under the kits folder with its bytes.
  std::map<std::string, std::string> tree() const {
    std::map<std::string, std::string> out;
    // The error code keeps a missing kits folder from throwing, and the result is then an empty
    // map.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(kits, ec); !ec && it != fs::recursive_directory_iterator(); ++it) {
      // The cached index holds the address of its server, which differs with each publication, so
      // it would make two equal trees look different.
      if (it->is_regular_file() && it->path().filename() != ".packs-index.json") {
        out[fs::relative(it->path(), kits).string()] = *testing::read_file(it->path());
      }
    }
    return out;
  }
};

std::string good_zip(std::string_view id, std::string_view kick = "BOOM") {
  return make_zip({{"kit.json", kit_json(id)}, {"samples/kick.wav", std::string(kick)}});
}

TEST(PackInstall, InstallsReplacesAndSkipsTheClutter) {
  Packs p;
  // The kit sits one folder down, and that folder becomes the root of the installed kit. What lies
  // beside it is left out, as are the metadata entries that macOS adds to archives.
  const std::string zip = make_zip({{"__MACOSX/._kit.json", "junk"},
                                    {"Boom Room/kit.json", kit_json("boom-room")},
                                    {"Boom Room/samples/kick.wav", "BOOM"},
                                    {"Boom Room/samples/._kick.wav", "junk"},
                                    {"outside.txt", "not the kit's"}});
  // The digest in the index must match without regard to case or to the white space around it.
  p.publish("boom-room", zip, [](PackInfo& i) { i.sha256 = "  " + to_upper_full(i.sha256) + " \t"; });
  const auto first = p.install("boom-room");
  ASSERT_TRUE(first) << first.message();
  EXPECT_EQ(first.value(), p.kits / "boom-room");
  EXPECT_EQ(p.tree(), (std::map<std::string, std::string>{{"boom-room/kit.json", kit_json("boom-room")},
                                                          {"boom-room/samples/kick.wav", "BOOM"}}));
  // A root kit.json wins over one a folder down; a second install replaces the first.
  p.publish("boom-room", make_zip({{"X/kit.json", kit_json("x")}, {"kit.json", kit_json("boom-room")},
                                   {"samples/kick.wav", "BOOM 2"}}));
  ASSERT_TRUE(p.install("boom-room"));
  // With a kit.json at the root, X is an ordinary folder and is unpacked with the rest. The old
  // kick is gone, so the second kit replaced the first as a whole.
  EXPECT_EQ(p.tree(), (std::map<std::string, std::string>{{"boom-room/X/kit.json", kit_json("x")},
                                                          {"boom-room/kit.json", kit_json("boom-room")},
                                                          {"boom-room/samples/kick.wav", "BOOM 2"}}));
}

TEST(PackInstall, EveryFailureKeepsTheInstalledKit) {
  Packs p;
  p.publish("boom-room", good_zip("boom-room"));
  ASSERT_TRUE(p.install("boom-room"));
  const auto installed = p.tree();
  // The kick differs from the installed one, so a swap that went through despite the failure would
  // show in the tree.
  const std::string good = good_zip("boom-room", "NEW");
  auto with = [&](std::string zip, auto change) { p.publish("boom-room", zip, change); };
  auto keep = [](PackInfo&) {};
  const std::string digest = sha256_hex(good);
  const struct {
    const char* what;
    // Runs inside the loop and not while the table is built, so each case publishes its own server
    // folder just before its installation.
    std::function<void()> arrange;
    // Part of the expected message. The size case leaves it empty because its whole text is
    // compared separately below.
    std::string message;
  } cases[] = {
      {"no index", [&] { with(good, keep); p.base = "file://" + (p.dir.root() / "gone").string() + "/"; },
       "gone/index.json: No such file or directory"},
      {"no archive", [&] { with(good, keep); fs::remove(p.dir.root() / ("server" + std::to_string(p.servers)) / "boom-room.zip"); },
       "boom-room.zip: No such file or directory"},
      {"missing", [&] { with(good, [](PackInfo& i) { i.id = "other"; }); }, "no pack 'boom-room' in the index. Packs: other"},
      {"size", [&] { with(good, [](PackInfo& i) { i.bytes += 1; }); }, ""},
      {"digest", [&] { with(good, [](PackInfo& i) { i.sha256 = std::string(64, '0'); }); },
       "checksum mismatch: the download is damaged or not the published pack (got " + digest + ")"},
      {"not a zip", [&] { with("garbage", keep); }, "not a zip archive"},
      {"no kit.json", [&] { with(make_zip({{"a/b/kit.json", kit_json("boom-room")}}), keep); }, "the pack has no kit.json"},
      {"parent", [&] { with(make_zip({{"kit.json", kit_json("boom-room")}, {"../x", "x"}}), keep); }, "unsafe path in pack: ../x"},
      {"root", [&] { with(make_zip({{"kit.json", kit_json("boom-room")}, {"/x", "x"}}), keep); }, "unsafe path in pack: /x"},
      {"drive", [&] { with(make_zip({{"kit.json", kit_json("boom-room")}, {"C:/x", "x"}}), keep); }, "unsafe path in pack: C:/x"},
      {"deep", [&] { with(make_zip({{"kit.json", kit_json("boom-room")}, {"a/../../x", "x"}}), keep); },
       "unsafe path in pack: a/../../x"},
      {"link", [&] { with(make_zip({{"kit.json", kit_json("boom-room")}, {"s", "/etc", 0, {}, {}, 0120777}}), keep); },
       "unsafe path in pack: s"},
      {"kit file leaves", [&] { with(make_zip({{"kit.json", kit_json("boom-room", "../../etc/passwd")}}), keep); },
       "unsafe path in pack: ../../etc/passwd"},
      {"bad kit", [&] { with(make_zip({{"kit.json", "{"}}), keep); }, "is not a valid kit"},
      {"slash id", [&] { with(good, [](PackInfo& i) { i.id = "a/b"; i.name = "boom-room"; }); }, "pack id 'a/b' is not a folder name"},
      {"dot id", [&] { with(good, [](PackInfo& i) { i.id = ".."; i.name = "boom-room"; }); }, "pack id '..' is not a folder name"},
      {"user id", [&] { with(good, [](PackInfo& i) { i.id = "user"; i.name = "boom-room"; }); }, "pack id 'user' is not a folder name"},
  };
  for (const auto& c : cases) {
    // The cases with a bad id carry boom-room as their display name. The lookup thus still finds
    // them, and the refusal comes from the id and not from a missing entry.
    c.arrange();
    const auto r = p.install("boom-room");
    ASSERT_FALSE(r) << c.what;
    if (std::string_view(c.what) == "size") {
      // The index claims one byte more than the archive has, and both numbers must appear in the
      // message.
      EXPECT_EQ(r.message(), "download size " + std::to_string(good.size()) + " does not match the index (" +
                                 std::to_string(good.size() + 1) + ")");
    } else {
      EXPECT_NE(r.message().find(c.message), std::string::npos) << c.what << ": " << r.message();
    }
    auto now = p.tree();
    // A failed attempt may leave its working folder behind, so only the rest of the tree has to be
    // unchanged.
    std::erase_if(now, [](const auto& kv) { return kv.first.starts_with(".installing-"); });
    EXPECT_EQ(now, installed) << c.what;
    // tree() sees nothing above the kits folder, so a file that escaped to its parent needs a
    // check of its own.
    EXPECT_FALSE(fs::exists(p.dir.root() / "x")) << c.what;
  }
}

TEST(PackInstall, ByDisplayNameOverHttpWithRowsAndAnnouncements) {
  Packs p;
  pack_server::Server server;
  const std::string zip = good_zip("boom-room");
  PackInfo info;
  info.id = "boom-room";
  info.name = "Boom Room";
  info.bytes = zip.size();
  server.put("/index.json", pack_server::Reply{200, serialize_pack_list({info})});
  server.put("/boom-room.zip", pack_server::Reply{200, zip});
  // The display name in capitals shows that a pack can be asked for by name and without regard to
  // case.
  const std::string key = "BOOM ROOM";
  // The counter is shared by the process and may already have moved, so the checks compare
  // differences.
  const std::uint64_t before = kit_library_generation().load();
  start_pack_install(p.kits, server.base(), key);
  std::map<std::string, InstallProgress> rows;
  // The installation runs in the background. The loop waits up to 400 * 25 ms = 10 s for the row
  // to leave the downloading stage.
  for (int i = 0; i < 400; ++i) {
    rows = install_progress_rows();
    if (rows.count(key) && rows[key].stage != "downloading") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  // Indexing adds an empty row if none exists, so a timeout ends as a readable failure and not as
  // a crash.
  ASSERT_EQ(rows[key].stage, "done") << rows[key].error.value_or("");
  EXPECT_EQ(rows[key].name, "Boom Room");
  // The progress is kept under the text that was asked for and under the pack's own id, so a
  // caller who knows either one can follow it.
  EXPECT_EQ(rows["boom-room"].stage, "done");
  EXPECT_EQ(rows["boom-room"].path, p.kits / "boom-room");
  EXPECT_EQ(rows[key].bytes, zip.size());
  EXPECT_EQ(rows[key].total, zip.size());
  // One announcement comes for each of the two rows. The installation by id at the end of this
  // test has one row and raises the counter by 1.
  EXPECT_EQ(kit_library_generation().load(), before + 2);
  EXPECT_EQ(server.requests("/boom-room.zip"), 1);

  // A connection closed mid-download keeps the kit; the cached index serves the lookup.
  pack_server::Reply cut{200, good_zip("boom-room", "NEWER")};
  // Ten bytes are not even a full zip header, so nothing of this reply can be unpacked.
  cut.close_after = 10;
  server.put("/boom-room.zip", cut);
  const auto r = install_pack(p.kits, server.base(), "boom-room");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.message().starts_with("download interrupted: ")) << r.message();
  // Still one request after two installations, so the second lookup used the stored list.
  EXPECT_EQ(server.requests("/index.json"), 1);
  EXPECT_EQ(testing::read_file(p.kits / "boom-room" / "samples" / "kick.wav"), "BOOM");
  const std::uint64_t mid = kit_library_generation().load();
  // Called directly, the job runs to its end before returning, so its row can be read without
  // waiting.
  run_pack_install_job(p.kits, server.base(), "nope");
  // The missing flag sets a pack that the index does not have apart from a download that went
  // wrong, though both end as failed.
  EXPECT_EQ(install_progress_rows()["nope"].missing, true);
  EXPECT_EQ(install_progress_rows()["nope"].stage, "failed");
  // A failed installation changes no kit, so the library must not be announced as changed.
  EXPECT_EQ(kit_library_generation().load(), mid);
  server.put("/boom-room.zip", pack_server::Reply{200, zip});
  run_pack_install_job(p.kits, server.base(), "boom-room");
  EXPECT_EQ(kit_library_generation().load(), mid + 1) << "asked by its id: one announcement";
}

TEST(PackInstall, AKilledSwapIsRecovered) {
  Packs p;
  p.publish("boom-room", good_zip("boom-room"));
  // An earlier process moved the old kit aside and died before the new one was in place.
  testing::write_file(p.kits / ".replaced-boom-room" / "kit.json", kit_json("boom-room"));
  // A half-filled working folder from the same broken run, which must not end up in the next
  // installation.
  testing::write_file(p.kits / ".installing-boom-room" / "half", "x");
  // The kit's own folder is missing, so the copy that was set aside is moved back to its place.
  recover_swap(p.kits / "boom-room");
  EXPECT_TRUE(fs::exists(p.kits / "boom-room" / "kit.json"));
  EXPECT_FALSE(fs::exists(p.kits / ".replaced-boom-room"));
  ASSERT_TRUE(p.install("boom-room"));
  // Neither the stale content nor the working folder itself outlives a successful installation.
  EXPECT_FALSE(fs::exists(p.kits / ".installing-boom-room"));
  EXPECT_EQ(testing::read_file(p.kits / "boom-room" / "samples" / "kick.wav"), "BOOM");
}

TEST(PackInstall, ProgressRowsAsJson) {
  InstallProgress row;
  row.id = "boom-room";
  row.name = "Boom Room";
  row.bytes = 5;
  row.total = 10;
  // The keys come out in alphabetical order, and unset fields are written as null, so a reader of
  // the rows finds the same keys in each of them.
  EXPECT_EQ(json::write_as(serialize_install_progress(row).value()),
            R"({"bytes":5,"error":null,"id":"boom-room","missing":false,"name":"Boom Room","path":null,"stage":"downloading","total":10})");
  // A POSIX path may hold any byte but JSON text must be valid Unicode, so this has to end as an
  // error and not as damaged output.
  row.path = fs::path("/kits/\xff");
  EXPECT_EQ(serialize_install_progress(row).message(), "path contains invalid UTF-8 characters");
}

TEST(PackInstall, WordsDigestsAndSafePaths) {
  EXPECT_EQ(id_to_words("boom-room"), "Boom Room");
  // Hyphens and underscores both separate words, and a run of them leaves no empty word.
  EXPECT_EQ(id_to_words("a--b_c"), "A B C");
  // The published SHA-256 test value for this input, which checks the digest against the standard
  // and not against itself.
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(safe_relative_path("a/./b\\c.wav"), fs::path("a/b/c.wav"));
  // The rule is stricter than the one for files named in a kit: a/../b is refused although it
  // would stay inside. The control character is written as two literals because b is a hex digit
  // and would otherwise join the escape.
  for (const char* bad : {"", ".", "/x", "\\x", "C:/x", "C:x", "\\\\server\\share\\x", "//server/x", "a/../b", "..",
                          "a\x01" "b", "a\tb"}) {
    EXPECT_EQ(safe_relative_path(bad), std::nullopt) << bad;
  }
  // The explicit length carries the zero byte into the check. As a plain C string the name would
  // end there and pass as a.
  EXPECT_EQ(safe_relative_path(std::string_view("a\0b", 3)), std::nullopt);
}

}  // namespace pack_install_test
}  // namespace brovane::thrumel

namespace brovane::thrumel {
namespace pack_install_test {

TEST(AutoInstallMissingKit, ANewInstanceFetchesTheStarterKitOnce) {
  Packs p;
  p.publish("boom-room", good_zip("boom-room"));
  // Both variables must be set before the default kit is asked for, since they decide which folder
  // is searched and which server the pack comes from.
  testing::ScopedEnv kits("BROVANE_KITS_DIR", p.kits.string());
  testing::ScopedEnv url("BROVANE_PACKS_URL", p.base);
  // The kits folder is still empty, so the state can only name the starter kit by its id while the
  // download runs in the background.
  EXPECT_EQ(thrumel_state_from_json(thrumel_default_kit()).kit_id, "boom-room");
  auto row = [] { return install_progress_rows()["boom-room"]; };
  // Each pass reads a fresh copy of the rows and stops at success or failure, with a limit of
  // about 10 s.
  for (int i = 0; i < 400 && row().stage != "done" && row().stage != "failed"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ASSERT_EQ(row().stage, "done") << row().error.value_or("");
  EXPECT_TRUE(fs::exists(p.kits / "boom-room" / "kit.json"));
  // A request is remembered by folder, address and id together, so the same pack from another
  // server or for another folder counts as a new one.
  EXPECT_EQ(requested_kit_installs().count({p.kits.string(), p.base, "boom-room"}), 1u);
  // Found now: the next instance starts with the installed kit and asks for nothing.
  EXPECT_EQ(thrumel_state_from_json(thrumel_default_kit()).kit, (p.kits / "boom-room").string());
}

}  // namespace pack_install_test
}  // namespace brovane::thrumel
