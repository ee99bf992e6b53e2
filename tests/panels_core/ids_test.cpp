/*
 * Checks the hashes that identify widgets and panels. The hasher is first tested against published
 * vectors, then the ids built from it must be equal for equal input and distinct for a set of
 * inputs that are easy to confuse. The panel key must react to its values, their number, the
 * rectangle and the last argument. Distinctness is tested by inserting into a set, which refuses a
 * value it already holds.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "panels/kit/frames.hpp"
#include "panels/ui/id.hpp"

namespace brovane {
namespace {

// The reference vectors of the SipHash paper (SipHash-2-4, key 00..0f): the same
// rounds drive the 1-3 variant the ids use.
TEST(SipHash, MatchesTheReferenceVectors) {
  // Builds the key bytes 00 to 0f as two little-endian words: k0 becomes 0x0706050403020100 and k1
  // becomes 0x0f0e0d0c0b0a0908.
  std::uint64_t k0 = 0, k1 = 0;
  for (int i = 0; i < 8; ++i) {
    k0 |= static_cast<std::uint64_t>(i) << (8 * i);
    k1 |= static_cast<std::uint64_t>(i + 8) << (8 * i);
  }
  SipHasher<2, 4> empty(k0, k1);
  EXPECT_EQ(empty.finish(), 0x726fdb47dd0e0e31ull);
  SipHasher<2, 4> fifteen(k0, k1);
  // Fifteen single-byte writes fill one 8-byte block and leave a tail of 7, so both the buffering
  // between writes and the final padding are exercised.
  for (unsigned char b = 0; b < 15; ++b) fifteen.write(&b, 1);
  EXPECT_EQ(fifteen.finish(), 0xa129ca6149be45e5ull);
  // Feeding in pieces gives the same hash as feeding at once.
  unsigned char bytes[15];
  for (unsigned char b = 0; b < 15; ++b) bytes[b] = b;
  SipHasher<2, 4> whole(k0, k1);
  whole.write(bytes, 15);
  // This is the second finish() on the same hasher, so finish() must leave the state unchanged.
  EXPECT_EQ(whole.finish(), fifteen.finish());
}

TEST(WidgetIds, SameTupleSameIdAndDistinctOtherwise) {
  const WidgetId area = WidgetId::root("plugin");
  // Both sides are built from scratch, so the id can depend only on the contents of the tuple and
  // not on which object made it.
  EXPECT_EQ(area.with("knob", "plugin", "ratio"), WidgetId::root("plugin").with("knob", "plugin", "ratio"));
  const std::vector<WidgetId> ids = {
      area.with("knob", "plugin", "ratio"),
      area.with("knob", "plugin", "attack_ms"),
      area.with("plugin", "knob", "ratio"),  // order matters
      area.with("knobplugin", "ratio"),      // no concatenation collisions
      area.with("a", 1),
      area.with("a1"),
      area.with("a", 1, 0),
      WidgetId::root("other").with("knob", "plugin", "ratio"),  // parent matters
      area,
  };
  std::set<std::uint64_t> seen;
  for (WidgetId id : ids) {
    EXPECT_TRUE(seen.insert(id.value()).second);
    EXPECT_NE(id.folded(), 0u);
  }
}

TEST(PanelKeys, EveryInputChangesTheKey) {
  EXPECT_EQ(id_hash_str_u8("plugin", 10), id_hash_str_u8("plugin", 10));
  EXPECT_NE(id_hash_str_u8("plugin", 0), id_hash_str_u8("plugin", 1));
  EXPECT_NE(id_hash_str_u8("plugin", 0), id_hash_str_u8("plugim", 0));

  const std::uint64_t values[] = {1, 2, 3};
  const Rect r{0, 0, 600, 400};
  const std::uint64_t base = hash_panel_id(values, r, 7);
  EXPECT_EQ(base, hash_panel_id(values, r, 7));
  const std::uint64_t other_values[] = {1, 2, 4};
  const std::uint64_t fewer[] = {1, 2};
  std::set<std::uint64_t> keys = {base};
  // The set starts with the base key, so each key must differ from the base and from the other
  // variants. The rectangle with -0.0f compares equal to r as floats, yet it must give another
  // key: the hash goes by the bits and not by the numeric value.
  for (std::uint64_t k : {hash_panel_id(other_values, r, 7), hash_panel_id(fewer, r, 7),
                          hash_panel_id(values, Rect{0, 0, 600, 401}, 7),
                          hash_panel_id(values, Rect{-0.0f, 0, 600, 400}, 7),
                          hash_panel_id(values, r, 8)}) {
    EXPECT_TRUE(keys.insert(k).second);
  }
}

}  // namespace
}  // namespace brovane
