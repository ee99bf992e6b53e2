// Zarv's table previews: built-in tables from the catalogue, custom tables decoded once per
// key into the panel's cache, and the key read from the state text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/devices/zarv/wavetable/wavetable_store.hpp"
#include "engine/text/base64.hpp"
#include "panels/devices/zarv/synth/zarv_table_names.hpp"

namespace brovane::zarv_table_preview_test {
namespace {

// `frames` frames of two partials each, harmonic 1 at `low` and harmonic 2 at `high`.
zarv::UserTable custom(std::string name, std::uint64_t frames, std::uint16_t low, std::uint16_t high) {
  // Each partial takes four bytes: its 16-bit level, low byte first, then two zero bytes. 60000 is
  // 0xEA60, so it is stored as 60 EA 00 00.
  std::vector<std::uint8_t> bytes;
  for (std::uint64_t f = 0; f < frames; ++f) {
    for (const std::uint16_t m : {low, high}) bytes.insert(bytes.end(), {std::uint8_t(m & 0xff), std::uint8_t(m >> 8), 0, 0});
  }
  // The text is padded to a multiple of four characters, whether or not the encoder pads. Two
  // frames of two partials are 16 bytes, which need 22 characters and so end at 24.
  std::string data = base64_encode(bytes);
  while (data.size() % 4 != 0) data.push_back('=');
  return zarv::UserTable{std::move(name), "", frames, 2, std::move(data)};
}

void read_state(ZarvPanelState& state, const std::vector<std::optional<zarv::UserTable>>& slots) {
  // The counter is static, so it rises across calls and across tests, and no two calls hand over
  // the same generation.
  static std::uint64_t generation = 0;
  refresh_zarv_state_cache(state, "t", zarv::write_zarv_state(zarv::ZarvState{std::nullopt, slots}), ++generation);
}

TEST(ZarvTablePreview, EmptyCustomSlotsPreviewTheFirstTable) {
  ZarvPanelState state;
  read_state(state, {custom("Grit", 2, 60000, 0)});
  // Custom slots start at index 160, so 160 is the one filled slot, 161 the missing second one and
  // 999 lies far beyond both. The comparisons are of pointers, not of contents.
  const zarv::WavetablePreviewPtr first = zarv::wavetable_catalogue(0);
  EXPECT_EQ(zarv_table_preview(state, 0), first);
  EXPECT_EQ(zarv_table_preview(state, 161), first);
  EXPECT_EQ(zarv_table_preview(state, 999), first);
  EXPECT_EQ(zarv_table_name(state, 161), "User 2");
  EXPECT_NE(zarv_table_preview(state, 160), first);
  EXPECT_EQ(zarv_table_preview(state, 160), zarv_table_preview(state, 160));  // decoded once
  EXPECT_EQ(zarv_table_preview(state, 52), zarv::wavetable_catalogue(52));
}

TEST(ZarvTablePreview, AnyChangeOfTheTableGivesANewPreview) {
  const zarv::UserTable base = custom("Grit", 2, 60000, 0);
  zarv::UserTable same_length = custom("Grit", 2, 0, 60000);  // other partials, equal data length
  ASSERT_EQ(same_length.data.size(), base.data.size());
  zarv::UserTable more_partials = base;
  more_partials.harm = 1;
  zarv::UserTable longer = base;
  longer.data += "AAAA";  // bytes past the partials' reach
  // Every case differs from `base` in one property, except that a third frame also lengthens the
  // data, from 24 characters to 32.
  const struct {
    const char* what;
    zarv::UserTable table;
  } cases[] = {{"name", custom("Grist", 2, 60000, 0)},
               {"frames", custom("Grit", 3, 60000, 0)},
               {"data length", longer},
               {"data", same_length},
               {"partials", more_partials}};
  for (const auto& c : cases) {
    ZarvPanelState state;
    read_state(state, {base});
    const zarv::WavetablePreviewPtr before = zarv_table_preview(state, 160);
    read_state(state, {c.table});
    const zarv::WavetablePreviewPtr after = zarv_table_preview(state, 160);
    EXPECT_NE(after, before) << c.what;
    EXPECT_NE(state.user_table_keys[0], zarv_user_table_key(base)) << c.what;
    // Decoded straight from the table without the panel's state, so a new pointer that still held
    // the old contents would fail here.
    const zarv::WavetablePreview want = zarv::user_table_preview(c.table);
    EXPECT_EQ(after->frames, want.frames) << c.what;
    EXPECT_EQ(after->samples, want.samples) << c.what;
  }
}

TEST(ZarvTablePreview, TheCacheHoldsThirteenKeysThenStartsAgain) {
  ZarvPanelState state;
  // Every name is new and so is every key, though one slot is in use throughout. The sizes run 1
  // to 13 for k = 0 to 12, and at k = 13 the cache is emptied before the new entry goes in,
  // leaving 1.
  for (std::uint16_t k = 0; k < 14; ++k) {
    read_state(state, {custom("T" + std::to_string(k), 1, 1000, 0)});
    zarv_table_preview(state, 160);
    EXPECT_EQ(state.table_previews.size(), k < 13 ? k + 1u : 1u) << k;
  }
  read_state(state, {std::nullopt});
  zarv_table_preview(state, 160);
  EXPECT_EQ(state.table_previews.size(), 1u);  // an empty slot decodes nothing
}

}  // namespace
}  // namespace brovane::zarv_table_preview_test
