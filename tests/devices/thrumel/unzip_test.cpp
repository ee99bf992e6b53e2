// The pack zip reader: names, methods, sizes, truncation and what an archive may claim.
#include <gtest/gtest.h>

#include "engine/devices/thrumel/unzip/unzip.hpp"
#include "tests/devices/thrumel/zip_fixture.hpp"
#include "tests/support/alloc_counter.hpp"

namespace brovane::thrumel {
namespace unzip_test {

using zip_fixture::Entry;
using zip_fixture::make_zip;

// Folds the result into one string, so a case that should fail but unpacks shows up as "ok"
// against the expected message.
std::string failure(std::string_view archive) {
  const auto r = unzip_pack(archive);
  return r ? std::string("ok") : r.message();
}

TEST(UnzipPack, ReadsNamesAndContentInDirectoryOrder) {
  const std::string big(200000, 'x');
  // Mixes a stored entry, two directory names and a deflated entry. The comment has 65535 bytes,
  // the most its 16-bit length field can record, which puts the end record as far from the end of
  // the archive as it can be.
  const std::string archive = make_zip({{"Kit\\kick.wav", "RIFF...", 0},
                                        {"Kit\\", ""},
                                        {"dir/", ""},
                                        {"Kit/a\xff.txt", big, 8, {}, {}, 0100644, 0xdeadbeef}},
                                       {std::string(65535, 'c')});
  const auto r = unzip_pack(archive);
  ASSERT_TRUE(r) << r.message();
  // Four entries went in and two come out: names ending in a slash or a backslash are directories
  // and give no entry.
  ASSERT_EQ(r.value().size(), 2u);
  EXPECT_EQ(r.value()[0].name, "Kit/kick.wav");
  EXPECT_EQ(r.value()[0].data, "RIFF...");
  EXPECT_EQ(r.value()[1].name, "Kit/a\xEF\xBF\xBD.txt");  // invalid UTF-8 as U+FFFD; a wrong CRC passes
  EXPECT_EQ(r.value()[1].data, big);

  // An archive holding just an end record is valid and gives an empty list, not an error.
  const auto empty = unzip_pack(make_zip({}));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty.value().empty());
}

TEST(UnzipPack, Faults) {
  const std::string good = make_zip({{"a.txt", "hello hello hello"}});
  std::string no_local = good;
  // The first byte belongs to the signature of the first local header. The central directory stays
  // intact, so the fault is found when the entry itself is opened.
  no_local[0] = 'X';
  std::string bad_deflate = make_zip({{"d.bin", std::string(1000, 'q')}});
  // The stream starts after the 30-byte local header and the 5-byte name "d.bin". With all bits
  // set, the block type reads as 3, which deflate reserves, so inflating fails.
  bad_deflate[30 + 5] = static_cast<char>(0xff);  // the block type bits of the stream
  bad_deflate[30 + 6] = static_cast<char>(0xff);
  // Each archive breaks one thing. The 65536 spaces are one byte more than a comment can span, and
  // the "t.bin" entry claims 900 for both sizes so that they agree and the check against the
  // archive's end is the one reached.
  const struct {
    const char* what;
    std::string archive;
    std::string message;
  } cases[] = {
      {"too short", "PK", "not a zip archive"},
      {"end record too far from the end", make_zip({}) + std::string(65536, ' '), "not a zip archive"},
      {"zip64", make_zip({}, {"", 0, 0xFFFFFFFFu}), "zip64 archives are not supported"},
      {"more entries than headers", make_zip({{"a", "1", 0}}, {"", 2}), "broken zip central directory"},
      {"directory past the end", make_zip({}, {"", 1, 100000}), "zip is truncated"},
      {"local header missing", no_local, "broken zip entry a.txt"},
      {"bzip2", make_zip({{"b.bin", "zz", 12}}), "b.bin: zip compression method 12 is not supported"},
      {"stored sizes differ", make_zip({{"s.bin", "abc", 0, 3, 4}}), "s.bin: size does not match the archive"},
      {"inflates past its size", make_zip({{"p.bin", std::string(5000, 'a'), 8, {}, 4000}}),
       "p.bin: size does not match the archive"},
      {"inflates short of its size", make_zip({{"q.bin", std::string(10, 'a'), 8, {}, 11}}),
       "q.bin: size does not match the archive"},
      {"data past the end", make_zip({{"t.bin", "abc", 0, 900, 900}}), "zip is truncated"},
      {"symbolic link", make_zip({{"kit/link", "/etc", 0, {}, {}, 0120777}}), "unsafe path in pack: kit/link"},
  };
  for (const auto& c : cases) EXPECT_EQ(failure(c.archive), c.message) << c.what;
  // Only the start of this message is compared; the reason that follows is left open.
  EXPECT_TRUE(failure(bad_deflate).starts_with("cannot inflate d.bin: ")) << failure(bad_deflate);
}

TEST(UnzipPack, ClaimsBeyondTheCapsFailBeforeAnyAllocation) {
  // 10 MB of archive claiming 4 GiB over five entries, and one entry over 1 GiB.
  const std::string filler(10u << 20, 'f');
  std::vector<Entry> claims;
  claims.push_back({"filler.bin", filler, 0});
  // Each claim of 858,993,459 bytes is below 1 GiB, so no entry is too large alone. Two make
  // 1,717,986,918, still under the total allowed for this archive, and the third makes
  // 2,576,980,377, which is over.
  for (int i = 0; i < 5; ++i) claims.push_back({"big" + std::to_string(i), "x", 8, {}, 0x33333333u});
  const std::string archive = make_zip(claims);
  std::uint64_t allocations = 0;
  // Declared outside the counted scope so that it can still be examined after the scope has ended.
  OrMessage<std::vector<ZipEntry>> r = OrMessage<std::vector<ZipEntry>>::failure("");
  {
    testing::AllocationScope scope;
    r = unzip_pack(archive);
    // Read while the scope is still open, and before the assertions, so that their own allocations
    // are not counted.
    allocations = scope.counts().allocations;
  }
  ASSERT_FALSE(r);
  // 200 times 10 MB is passed at the third claim of 858 MB; nothing was inflated.
  EXPECT_EQ(r.message(), "big2: the pack unpacks to too much data");
  EXPECT_LT(allocations, 20u);
  EXPECT_EQ(failure(make_zip({{"huge", "x", 8, {}, (1u << 30) + 1}})), "huge: the pack unpacks to too much data");
}

}  // namespace unzip_test
}  // namespace brovane::thrumel
