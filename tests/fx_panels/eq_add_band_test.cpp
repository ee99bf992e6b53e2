// Adding an equalizer band: the command's arguments, and what its reply does to the
// selection and the status line.
#include <gtest/gtest.h>

#include "eq_panel_fixture.hpp"
#include "panels/devices/eq/eq_add_band.hpp"

namespace brovane {
namespace {

using testing::EqBench;

// Checks both ends of adding a band. The first test calls eq_add_band_args directly and compares
// the JSON it builds. The other two put a reply into the bench's editor under the tag eq_band_add,
// run one frame and look at what that frame did to the panel. A usable band number moves the
// selection, a success reply without one clears it, and a failure leaves it alone and shows its
// text.
TEST(EqAddBand, ArgumentsAreSnappedAndHeld) {
  PanelSnapshot snap;
  const struct {
    std::uint8_t type;
    double freq;
    double gain;
    nlohmann::json want;
  } cases[] = {
      {0, 12345.6, 3.04, {{"freq", 12300.0}, {"gain", 3.0}, {"plugin", "plugin"}, {"target", "plugin"}, {"type", "bell"}}},
      {1, 1234.5, -45.0, {{"freq", 1230.0}, {"gain", -30.0}, {"plugin", "plugin"}, {"target", "plugin"}, {"type", "low_shelf"}}},
      {7, 456.5, 0.0, {{"freq", 457.0}, {"gain", 0.0}, {"plugin", "plugin"}, {"target", "plugin"}, {"type", "tilt"}}},
      {3, 45.67, 9.0, {{"freq", 45.7}, {"plugin", "plugin"}, {"slope", 24}, {"target", "plugin"}, {"type", "low_cut"}}},
      {4, 8.0, 9.0, {{"freq", 10.0}, {"plugin", "plugin"}, {"slope", 24}, {"target", "plugin"}, {"type", "high_cut"}}},
      {5, 40000.0, 9.0, {{"freq", 30000.0}, {"plugin", "plugin"}, {"target", "plugin"}, {"type", "notch"}}},
      {6, std::nan(""), 1.0, {{"freq", nullptr}, {"plugin", "plugin"}, {"target", "plugin"}, {"type", "band_pass"}}},
      {2, 5000.0, INFINITY, {{"freq", 5000.0}, {"gain", nullptr}, {"plugin", "plugin"}, {"target", "plugin"}, {"type", "high_shelf"}}},
  };
  for (const auto& c : cases) {
    const nlohmann::json got = eq_add_band_args("plugin", snap, c.type, c.freq, c.gain);
    // The size is compared as well, so a key that does not belong to the type fails here. The cuts
    // carry slope and no gain, while the notch and band pass carry neither.
    ASSERT_EQ(got.size(), c.want.size()) << got.dump();
    for (const auto& [key, value] : c.want.items()) {
      ASSERT_TRUE(got.contains(key)) << key;
      // Snapped numbers are compared with a tolerance, and everything else exactly, including the
      // null expected for a NaN frequency or an infinite gain.
      if (value.is_number()) {
        EXPECT_NEAR(got[key].get<double>(), value.get<double>(), 1e-9) << got.dump();
      } else {
        EXPECT_EQ(got[key], value) << got.dump();
      }
    }
  }
}

// The reply counts bands from 1 and the selection from 0, so 7 selects 6 and 24 selects 23. The
// values 0, 25 and -3 are out of range, and 2.5 and "x" are not whole numbers.
TEST(EqAddBand, ReplySelectsTheNamedBandOrClearsTheSelection) {
  const struct {
    nlohmann::ordered_json reply;
    std::optional<std::size_t> selected;
  } cases[] = {
      {{{"band", 7}}, 6},     {{{"band", 24}}, 23},  {{{"band", 0}}, std::nullopt}, {{{"band", 25}}, std::nullopt},
      {{{"band", 2.5}}, std::nullopt}, {{{"band", "x"}}, std::nullopt}, {{{"prefix", "b7"}}, std::nullopt},
      {nlohmann::ordered_json::array({7}), std::nullopt}, {{{"band", -3}}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply.dump());
    EqBench b;
    // With all 24 bands on, whichever band the reply names can show its strip.
    for (std::size_t i = 0; i < 24; ++i) b.editor.set_value(EqBench::id(i, kEqOn), 1.0);
    // No case expects 2, so a reply that was ignored would show.
    b.eq().selected = 2;
    b.editor.put_reply("eq_band_add", CommandReply::success(c.reply));
    b.frame();
    EXPECT_EQ(b.eq().selected, c.selected);
    // The strip follows in the same frame.
    EXPECT_EQ(b.count("TYPE"), c.selected ? 1u : 0u);
    // The frame has taken the reply, so a later frame cannot apply it a second time.
    EXPECT_FALSE(b.editor.take_reply("eq_band_add"));
  }
}

TEST(EqAddBand, AMessageGoesToTheStatusLineAndKeepsTheSelection) {
  EqBench b;
  b.editor.set_value("b3_on", 1.0);
  b.eq().selected = 2;
  b.editor.set_now(4.0);
  b.editor.put_reply("eq_band_add", CommandReply::failure("all 24 EQ bands are in use"));
  b.frame();
  ASSERT_TRUE(b.editor.status());
  EXPECT_EQ(b.editor.status()->text, "all 24 EQ bands are in use");
  EXPECT_TRUE(b.editor.status()->is_error);
  EXPECT_EQ(b.eq().selected, 2u);
}

}  // namespace
}  // namespace brovane
