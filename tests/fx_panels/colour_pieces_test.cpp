// The colour panels' shared pieces: the curve key, the per-thread curve table, the
// parameter switch and the captioned segmented choice.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "engine/assets/random.hpp"
#include "panels/devices/colour/colour_controls.hpp"
#include "panels/devices/colour/curve_cache.hpp"
#include "tests/widgets/bench.hpp"

namespace brovane {
namespace {

using testing::Bench;

TEST(CurveKey, BitPatternsInOrder) {
  // The two zeros compare equal as floats and differ only in the sign bit, so the key has to come
  // from the raw bits and not from the values.
  EXPECT_NE(curve_key_hash({0.0f}), curve_key_hash({-0.0f}));
  EXPECT_NE(curve_key_hash({1.0f, 2.0f}), curve_key_hash({2.0f, 1.0f}));
  EXPECT_EQ(curve_key_hash({1.5f, -3.25f}), curve_key_hash({1.5f, -3.25f}));
  // No length prefix: the key of the bytes themselves, by a separate SipHash-1-3.
  EXPECT_EQ(curve_key_hash(std::span<const float>{}), siphash13(nullptr, 0));
  // Each float goes in low byte first: 1.5 is 0x3fc00000 and -3.25 is 0xc0500000, with nothing
  // between them.
  const std::array<unsigned char, 8> bytes = {0x00, 0x00, 0xc0, 0x3f, 0x00, 0x00, 0x50, 0xc0};  // 1.5, -3.25
  EXPECT_EQ(curve_key_hash({1.5f, -3.25f}), siphash13(bytes.data(), bytes.size()));
}

TEST(CurveCache, HitsRebuildsAndStartsAgainWhenFull) {
  int built = 0;
  // Returns a builder that counts its runs. Both points carry y, so a returned curve shows which
  // builder made it.
  auto build = [&](float y) {
    return [&built, y] {
      ++built;
      return std::vector<Vec2>{{0.0f, y}, {1.0f, y}};
    };
  };
  const std::uint64_t id = 0xc01005;
  const auto first = cached_curve(id, curve_key_hash({1.0f}), build(1.0f));
  // Same id and key, so the builder must not run: a y of 7 here would mean the stored curve was
  // ignored.
  const auto again = cached_curve(id, curve_key_hash({1.0f}), build(7.0f));
  EXPECT_EQ(built, 1);
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(again[1].y, 1.0f);
  EXPECT_EQ(again[0].x, first[0].x);
  const auto changed = cached_curve(id, curve_key_hash({2.0f}), build(2.0f));
  EXPECT_EQ(built, 2);
  EXPECT_EQ(changed[0].y, 2.0f);

  // Past 512 entries the table empties and the next insert starts it again.
  for (std::uint64_t i = 1; curve_cache_size() <= kCurveCacheLimit; ++i) cached_curve(id + i, 0, build(0.0f));
  // The limit is checked before an insert, so the table can hold one entry more than the limit;
  // only the next new curve clears it.
  EXPECT_EQ(curve_cache_size(), kCurveCacheLimit + 1);
  cached_curve(1, 0, build(0.0f));
  EXPECT_EQ(curve_cache_size(), 1u);
  built = 0;
  // This id and key were stored with y 2 before the table emptied. Getting 3 from one build shows
  // that the old entry is really gone.
  EXPECT_EQ(cached_curve(id, curve_key_hash({2.0f}), build(3.0f))[0].y, 3.0f);
  EXPECT_EQ(built, 1);
}

struct ControlBench : Bench {
  explicit ControlBench(std::string_view device) : Bench(device, {400.0f, 200.0f}) { snapshot.plugin_id = device; }
  PanelSnapshot snapshot;
};

TEST(ParamSwitch, ShowsTheCallersStateAndWritesTheOtherOnce) {
  ControlBench b("saturator");
  // On, but not exactly 1: the click must write a plain 0.0, not 1 - 0.7 = 0.3.
  b.editor.set_value("punish", 0.7);
  bool shown = false;
  b.draw = [&](EditorSurface& e, Ui& ui) {
    // Read again in each frame, so the second click sees the 0.0 written by the first and writes
    // 1.0.
    shown = e.get_param("punish") > 0.5;
    param_switch(e, ui, {20, 20, 100, 42}, b.snapshot, "punish", "PUNISH +18", shown, Rgba::hex(0xe04540), "extra drive");
  };
  b.hover({60, 31});
  b.frame();  // hover is known from the second frame on
  EXPECT_TRUE(shown);
  EXPECT_EQ(b.h.output().tooltip.value_or(""), "extra drive");
  b.editor.clear_events();
  b.press();
  b.release();
  const std::size_t i = b.index("punish");
  testing::expect_events(b.editor.events(), {testing::begin_of(i), testing::value_of(i, 0.0), testing::end_of(i)});
  b.editor.clear_events();
  b.click({60, 31});
  testing::expect_events(b.editor.events(), {testing::begin_of(i), testing::value_of(i, 1.0), testing::end_of(i)});
}

TEST(CaptionedSegmented, LightsTheNearestItemAndWritesAClickedOne) {
  constexpr std::array<std::string_view, 4> kItems = {"20 Hz", "30", "60", "100"};
  EXPECT_EQ(segment_index(-1.0), 0u);
  EXPECT_EQ(segment_index(2.6), 3u);
  // NaN needs its own path to item 0, since converting it to an integer is undefined in C++.
  EXPECT_EQ(segment_index(NAN), 0u);
  // Items are 50 wide from x 20; a click on the lit item writes nothing.
  struct Case {
    // The lit item is the value rounded and held in range: -1.0 lights item 0 (x 20 to 70), 2.6
    // lights item 3 (x 170 to 220).
    double value;
    float x;
    bool writes;
  } cases[] = {{-1.0, 45.0f, false}, {-1.0, 195.0f, true}, {2.6, 195.0f, false}, {2.6, 95.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ControlBench b("tubeeq");
    b.editor.set_value("low_freq", c.value);
    b.draw = [&](EditorSurface& e, Ui& ui) {
      captioned_segmented(e, ui, {20, 40, 220, 62}, "low_freq", "LOW FREQUENCY", kItems, Rgba::hex(0xe3a545));
    };
    b.frames(1);
    const auto caption = b.h.painted().texts("LOW FREQUENCY");
    ASSERT_EQ(caption.size(), 1u);
    // The caption sits above the box, whose top is y 40, and starts one point in from its left
    // edge.
    EXPECT_NEAR(caption[0]->rect.left, 21.0f, 0.5f);
    EXPECT_NEAR(caption[0]->rect.center().y, 32.0f, 0.5f);
    b.editor.clear_events();
    b.click({c.x, 51.0f});
    if (c.writes) {
      const std::size_t i = b.index("low_freq");
      // x 195 is (195 - 20) / 50 = 3.5, item 3; x 95 gives 1.5, item 1. The item's index is
      // written, whatever fraction was there before.
      const double want = c.x > 150.0f ? 3.0 : 1.0;
      testing::expect_events(b.editor.events(),
                             {testing::begin_of(i), testing::value_of(i, want), testing::end_of(i)});
    } else {
      EXPECT_TRUE(b.editor.events().empty());
    }
  }
}

}  // namespace
}  // namespace brovane
