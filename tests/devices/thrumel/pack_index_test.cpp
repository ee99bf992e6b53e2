// Downloads and the pack index: schemes, progress, HTTP and HTTPS against a local server
// with its own certificate, and the index with its cache file and memory copy.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/devices/thrumel/library/fetch_url.hpp"
#include "engine/devices/thrumel/library/pack_index.hpp"
#include "tests/devices/thrumel/kit_fixtures.hpp"
#include "tests/devices/thrumel/pack_server.hpp"

namespace brovane::thrumel {
namespace pack_index_test {

using pack_server::Reply;
using pack_server::Server;
using testing::ScopedEnv;
using Calls = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// Fetches with an optional record of the progress calls. The pointer is captured by value, and
// null means that the calls are ignored.
OrMessage<std::string> fetch(const std::string& address, Calls* calls = nullptr, FetchLimits limits = {}) {
  return fetch_url(address, [calls](std::uint64_t got, std::uint64_t total) {
    if (calls) calls->emplace_back(got, total);
  }, limits);
}

// Folds both outcomes into one string. The ok prefix keeps downloaded text from passing for an
// error message, and an unexpected success shows its content in the failure output.
std::string message_of(const OrMessage<std::string>& r) { return r ? "ok: " + r.value() : r.message(); }

TEST(FetchUrl, SchemesAndLocalFiles) {
  // The scheme is matched with its case and both slashes, so an uppercase FILE and a single slash
  // after http: are refused like an unknown scheme.
  for (const char* bad : {"FILE://D:/x", "ftp://x/y", "http:/x", "a"}) {
    EXPECT_EQ(message_of(fetch(bad)), std::string("not a URL: ") + bad);
  }
  kit_fixtures::TempFolder dir("fetch");
  testing::write_file(dir.root() / "ten.bin", "0123456789");
  Calls calls;
  EXPECT_EQ(message_of(fetch("file://" + (dir.root() / "ten.bin").string(), &calls)), "ok: 0123456789");
  // A small local file reports its progress once, with the full size as both numbers.
  EXPECT_EQ(calls, (Calls{{10, 10}}));
  const std::string missing = (dir.root() / "none").string();
  EXPECT_EQ(message_of(fetch("file://" + missing)), "cannot read " + missing + ": No such file or directory");
}

TEST(FetchUrl, HttpProgressStatusAndLimits) {
  Server server;
  std::string body(100000, '\0');
  // Multiplying by 7 steps through all 256 byte values, zeros included, so a transfer that treated
  // the body as text would be caught.
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7);
  server.put("/sized", Reply{200, body});
  Reply chunked{200, body};
  chunked.chunked = true;
  server.put("/chunked", chunked);
  Reply cut{200, body};
  // The connection closes after 40000 of the 100000 bytes, so the body stops short of its length.
  cut.close_after = 40000;
  server.put("/cut", cut);

  Calls calls;
  ASSERT_EQ(fetch(server.base() + "sized", &calls).value(), body);
  ASSERT_FALSE(calls.empty());
  std::uint64_t last = 0;
  for (const auto& [got, total] : calls) {
    EXPECT_EQ(total, 100000u);
    EXPECT_GT(got, last);
    // No step may exceed 64 KiB, so a body of 100000 bytes must be reported in at least two calls.
    EXPECT_LE(got - last, 65536u);
    last = got;
  }
  EXPECT_EQ(last, 100000u);

  calls.clear();
  ASSERT_EQ(fetch(server.base() + "chunked", &calls).value(), body);
  // A chunked reply announces no length, and the total is then reported as 0.
  for (const auto& c : calls) EXPECT_EQ(c.second, 0u);

  const std::string missing = server.base() + "nothing";
  EXPECT_TRUE(message_of(fetch(missing)).starts_with("download failed (" + missing + "): ")) << message_of(fetch(missing));
  EXPECT_TRUE(message_of(fetch(server.base() + "cut")).starts_with("download interrupted: "));
  FetchLimits small;
  // The limit is one byte below the body's size. The message presents it as the size from the
  // index, because an installation passes the expected size this way.
  small.max_bytes = 99999;
  EXPECT_EQ(message_of(fetch(server.base() + "sized", nullptr, small)), "download size 100000 does not match the index (99999)");
}

TEST(FetchUrl, HttpsVerifiesThePeerAndItsName) {
  kit_fixtures::TempFolder dir("tls");
  // This certificate names the loopback IP address that the test servers are reached by, while the
  // next one names some other host.
  const auto good = pack_server::make_certificate(dir.root() / "good", "IP:127.0.0.1");
  const auto other = pack_server::make_certificate(dir.root() / "other", "DNS:other.example");
  Server plain;
  plain.put("/x", Reply{200, "plain"});
  Server tls(&good);
  tls.put("/pack.zip", Reply{200, "secret bytes"});
  // Redirects from HTTPS to the plain server, to test that a download does not drop its encryption
  // on the way.
  tls.put("/down", Reply{302, "", "Location: " + plain.base() + "x\r\n"});
  Reply stalled{200, std::string(5000, 's')};
  stalled.close_after = 100;
  // After 100 of 5000 bytes the server goes quiet but does not hang up, so only a timeout can end
  // the download.
  stalled.stall = true;
  tls.put("/stall", stalled);
  Server wrong_name(&other);
  wrong_name.put("/pack.zip", Reply{200, "secret bytes"});

  {
    // With the variable unset, nothing vouches for the test certificate, so the connection must
    // fail.
    ScopedEnv ca("BROVANE_CA_FILE", std::nullopt);
    EXPECT_TRUE(message_of(fetch(tls.base() + "pack.zip")).starts_with("download failed (")) << "an unknown issuer";
  }
  ScopedEnv ca("BROVANE_CA_FILE", good.cert_file.string());
  EXPECT_EQ(message_of(fetch(tls.base() + "pack.zip")), "ok: secret bytes");
  {
    // The second server's certificate is trusted inside this block, so the name that does not
    // match is the only reason left to refuse it.
    ScopedEnv other_ca("BROVANE_CA_FILE", other.cert_file.string());
    EXPECT_TRUE(message_of(fetch(wrong_name.base() + "pack.zip")).starts_with("download failed (")) << "another name";
  }
  EXPECT_TRUE(message_of(fetch(tls.base() + "down")).starts_with("download failed (")) << "https to http";
  // The plain server saw no request, so the redirect was refused before it was followed and not
  // after the reply.
  EXPECT_EQ(plain.requests("/x"), 0);
  FetchLimits quick;
  // Shortens the wait, so the stalled download fails in about a second.
  quick.response_timeout = std::chrono::milliseconds(800);
  // The reply had already begun, hence interrupted and not failed, which the cases above get when
  // no usable reply arrives.
  EXPECT_TRUE(message_of(fetch(tls.base() + "stall", nullptr, quick)).starts_with("download interrupted: "));
}

// Builds an expected entry whose other fields keep their defaults, as a sparse index entry does
// when read.
PackInfo pack(std::string id, std::string name = {}) {
  PackInfo p;
  p.id = std::move(id);
  p.name = std::move(name);
  return p;
}

std::string pack_json(std::string_view entry) { return "[" + std::string(entry) + "]"; }

TEST(PackIndex, ReadsEntriesStrictly) {
  kit_fixtures::TempFolder dir("index");
  const std::string base = "file://" + dir.root().string() + "/server/";
  // Rewrites the published index and then loads it with the last argument true, which asks the
  // server again and does not settle for a stored list.
  auto load = [&](std::string_view index) {
    testing::write_file(dir.root() / "server" / "index.json", index);
    return load_pack_index(dir.root() / "kits", base, true);
  };
  // The first entry has an unknown key size, which is ignored, so its bytes stay at 0. The second
  // uses the array form, and trailing white space is accepted.
  const auto defaults = load(R"([{"id":"boom-room","size":3}, ["b","B"]] )" "\t\r\n");
  ASSERT_TRUE(defaults) << defaults.message();
  ASSERT_EQ(defaults.value().size(), 2u);
  EXPECT_EQ(defaults.value()[0], pack("boom-room"));
  EXPECT_EQ(defaults.value()[1], pack("b", "B"));
  // The cache file pairs the list with the address it came from. The entries are written out with
  // all their fields, however sparse the index was.
  EXPECT_EQ(testing::read_file(dir.root() / "kits" / ".packs-index.json"),
            "[\"" + base +
                R"(",[{"id":"boom-room","name":"","category":"","tags":[],"about":"","license":"","credit":"","bytes":0,"sha256":""},)"
                R"({"id":"b","name":"B","category":"","tags":[],"about":"","license":"","credit":"","bytes":0,"sha256":""}]])");
  const std::string invalid = "the pack index is not valid: ";
  // Unlike a missing field, a null name is a fault. The last row is an array with ten elements
  // where the record has nine fields.
  for (const char* bad : {R"({"name":"x"})", R"({"id":"a","name":null})", R"({"id":"a","bytes":-1})",
                          R"({"id":"a","bytes":1.5})", R"({"id":"a","id":"b"})", "[]", "3",
                          R"(["a","b","c",[],"e","f","g",1,"i","j"])"}) {
    const auto r = load(pack_json(bad));
    ASSERT_FALSE(r) << bad;
    EXPECT_TRUE(r.message().starts_with(invalid)) << r.message();
  }
  EXPECT_EQ(load(pack_json("[]")).message(),
            invalid + "invalid length 0, expected struct PackInfo with 9 elements at line 1 column 2");
  // The list is complete and valid here, so the fault is the text after it.
  EXPECT_TRUE(load("[] x").message().starts_with(invalid));
  // The failed loads left the last good list in memory and in the cache file.
  const auto offline = load_pack_index(dir.root() / "kits", base, false);
  EXPECT_EQ(offline.value().size(), 2u);
}

TEST(PackIndex, OfflineListsComeFromTheSameAddressOnly) {
  kit_fixtures::TempFolder dir("offline");
  const std::filesystem::path kits = dir.root() / "kits";
  const std::string base = "file://" + dir.root().string() + "/a/";
  testing::write_file(dir.root() / "a" / "index.json", R"([{"id":"one"}])");
  // Nothing has been fetched yet, and an offline load then returns an empty list and not an error.
  EXPECT_TRUE(load_pack_index(kits, base, false).value().empty());
  ASSERT_TRUE(load_pack_index(kits, base, true));
  // With the file gone, the list can only come from the copy held in memory.
  std::filesystem::remove(kits / ".packs-index.json");
  EXPECT_EQ(load_pack_index(kits, base, false).value(), std::vector<PackInfo>{pack("one")}) << "the memory copy";
  // Fetches again so that the cache file exists for the checks on the other address.
  ASSERT_TRUE(load_pack_index(kits, base, true));
  const std::string other = "file://" + dir.root().string() + "/b/";
  // The stored list belongs to the first address, so offering it here would show packs that this
  // server may not have.
  EXPECT_TRUE(load_pack_index(kits, other, false).value().empty()) << "a cache of another address";
  EXPECT_FALSE(load_pack_index(kits, other, true)) << "no index there";
  // The failed load from the other address did not push out the list of the first one.
  EXPECT_EQ(load_pack_index(kits, base, false).value().size(), 1u);
  // The comma operator makes sure the empty index is written before it is loaded.
  const auto empty = (testing::write_file(dir.root() / "a" / "index.json", "[]"), load_pack_index(kits, base, true));
  EXPECT_TRUE(empty.value().empty());
  // A valid empty list replaces the old one in the cache too. Only a failed load keeps the earlier
  // entries.
  EXPECT_EQ(testing::read_file(kits / ".packs-index.json"), "[\"" + base + "\",[]]");
}

}  // namespace pack_index_test
}  // namespace brovane::thrumel
