// The reverb panel through its row of the panel table: the algorithm row and what the
// classic algorithm changes, the window and its time labels, the status text and the
// tail marks from the tap, the compact graph and the short captions, and the display
// values read back from the picture's cache.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "panels/devices/space/reverb_panel.hpp"
#include "panels/devices/space/reverb_view.hpp"
#include "panels/devices/space/space_picture_inputs.hpp"
#include "space_panel_bench.hpp"

namespace brovane::reverb_panel_test {
namespace {

using testing::begin_of;
using testing::end_of;
using testing::expect_events;
using testing::SpaceBench;
using testing::value_of;

using ReverbPanel = testing::SpacePanelTest;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr Rgba kHighs = Rgba::hex(0x4fb3c8);
constexpr Rgba kDucking = Rgba::hex(0xe06a4a);

// At 1040 x 618: the graph (12, 12)-(1028, 429), the algorithm row (20, 38)-(1020, 58),
// the tail area (22, 68)-(994, 413); small knobs 104 apart from x 104 at y 560.
constexpr Rect kTail{22, 68, 994, 413};
Vec2 algo_segment(int k) { return {20.0f + 1000.0f / 6.0f * (static_cast<float>(k) + 0.5f), 48.0f}; }
Vec2 small_knob(int i) { return {104.0f + 104.0f * static_cast<float>(i), 560.0f}; }

// The stroke colours of the paths drawn inside a knob's square.
std::set<std::uint32_t> knob_colours(const SpaceBench& b, Vec2 centre, float d) {
  std::set<std::uint32_t> out;
  const Rect box = Rect::from_center_size(centre, {d + 2.0f, d + 2.0f});
  for (const DrawOp* op : b.rec().of_kind(DrawKind::Path)) {
    if (op->points.empty() || !box.contains(op->points.front())) continue;
    const Rgba c = op->stroke.colour;
    out.insert(static_cast<std::uint32_t>(c.r) << 24 | c.g << 16 | c.b << 8 | c.a);
  }
  return out;
}
// Filled circles of a radius and colour.
std::size_t circles(const SpaceBench& b, float radius, Rgba fill) {
  std::size_t n = 0;
  for (const DrawOp* op : b.rec().of_kind(DrawKind::Circle)) n += op->radius == radius && op->fill == fill ? 1 : 0;
  return n;
}
std::uint32_t key(Rgba c) { return static_cast<std::uint32_t>(c.r) << 24 | c.g << 16 | c.b << 8 | c.a; }

TEST_F(ReverbPanel, AlgorithmRowAndTheClassicKnobs) {
  const Rgba lit = testing::selected_label(kReverbAccent);
  SpaceBench classic("reverb");
  classic.editor.set_value("algo", 0);
  classic.frames(1);
  EXPECT_EQ(classic.text_colour("Classic"), lit);
  EXPECT_NE(classic.text_colour("Plate"), lit);
  EXPECT_TRUE(classic.has("DECAY (SIZE)"));
  EXPECT_EQ(classic.rec().texts("DECAY").size(), 1u);  // the chip row's title only
  SpaceBench plate("reverb");
  plate.frames(1);
  EXPECT_EQ(plate.text_colour("Plate"), lit);
  EXPECT_FALSE(plate.has("DECAY (SIZE)"));
  EXPECT_EQ(plate.rec().texts("DECAY").size(), 2u);
  EXPECT_TRUE(plate.has("1.80 s") || plate.has("1.8 s"));
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    const bool greyed = i >= 4 && i <= 6;  // MOVEMENT, SPEED, EARLY
    const auto c = knob_colours(classic, small_knob(i), 34.0f);
    EXPECT_EQ(c.count(key(fx_colour::kCaption)) == 1 && c.count(key(kReverbAccent)) == 0, greyed);
    if (i != 8) {  // DUCK at 0 has no value arc
      EXPECT_EQ(knob_colours(plate, small_knob(i), 34.0f).count(key(kReverbAccent)), 1u);
    }
  }

  // Segment k writes the algorithm shown there: 1, 2, 3, 4, 5, 0.
  const double shown[] = {1, 2, 3, 4, 5, 0};
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    SpaceBench b("reverb");
    b.editor.set_value("algo", shown[(k + 1) % 6]);
    b.frames(1);
    b.click(algo_segment(k));
    const std::size_t algo = b.index("algo");
    expect_events(b.editor.events(), {begin_of(algo), value_of(algo, shown[k]), end_of(algo)});
  }
}

TEST_F(ReverbPanel, WindowAndTimeLabels) {
  EXPECT_DOUBLE_EQ(reverb_display(2.0, 1.0, 0.0).window_s, 2.5);  // 2.3 rounded up
  struct Case {
    const char* what;
    double decay_s;
    double predelay_ms;
    std::vector<std::string> labels;
    float second_label_at;  // fraction of the window
  } cases[] = {
      {"2 s lows, no pre-delay", 2.0, 0.0, {"0.0 s", "0.5 s", "1.0 s", "1.5 s", "2.0 s"}, 0.5f / 2.5f},
      {"the longest tail", 100.0, 20.0, {"0 s", "20 s", "40 s", "60 s", "80 s", "100 s"}, 20.0f / 120.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SpaceBench b("reverb");
    b.editor.set_value("decay_s", c.decay_s);
    b.editor.set_value("predelay_ms", c.predelay_ms);
    b.editor.set_value("damping", 0.0);
    b.frames(1);
    std::vector<std::string> got;
    for (const DrawOp* op : b.rec().of_kind(DrawKind::Text)) {
      const bool label = op->text.ends_with(" s") && op->family == FontFamily::Monospace && op->font_size == 8.5f;
      if (label) got.push_back(op->text);
    }
    EXPECT_EQ(got, c.labels);
    ASSERT_NE(b.text(c.labels[1]), nullptr);
    EXPECT_NEAR(b.text(c.labels[1])->rect.left, kTail.left + kTail.width() * c.second_label_at + 3.0f, 0.01f);
  }
  SpaceBench b("reverb");
  b.frames(1);
  for (const char* db : {"-20", "-40"}) {
    ASSERT_NE(b.text(db), nullptr) << db;
    EXPECT_NEAR(b.text(db)->rect.right, 1028.0f - 36.0f, 0.6f);
  }
  EXPECT_NEAR(b.text("-20")->rect.center().y, kTail.top + kTail.height() / 3.0f - 6.5f, 0.6f);
}

TEST_F(ReverbPanel, StatusMeterAndTailMarksFollowTheTap) {
  struct Case {
    const char* what;
    float ducking;
    float level;  // lane 1
    bool live;
    const char* status;
    bool marker;
  } cases[] = {
      {"ducking 4 dB", 4.0f, 0.1f, true, "ducking -4 dB", true},
      {"exactly 0.3 dB shows the pre-delay", 0.3f, 0.1f, true, "pre-delay 20 ms", true},
      {"readouts not finite count as 0", kNaN, kNaN, true, "pre-delay 20 ms", false},
      {"below -59 dB no marker", 0.0f, 1e-4f, true, "pre-delay 20 ms", false},
      {"not live", 4.0f, 0.1f, false, "pre-delay 20 ms", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SpaceBench b("reverb");
    b.live = c.live;
    b.new_tap(2, {c.ducking, 0.25f});
    b.fill_lane(1, std::vector<float>(8, c.level));
    b.frames(1);
    EXPECT_EQ(b.text_colour(c.status), c.status[0] == 'd' ? kDucking : fx_colour::kSecondary);
    EXPECT_EQ(circles(b, 4.5f, Rgba::hex(0x0d0e10)), c.marker ? 1u : 0u);
    const auto fill = b.rects_filled(kReverbAccent);
    const bool metered = c.live && std::isfinite(c.level) && c.level > 1e-3f;
    bool meter = false;
    for (const DrawOp* op : fill) {
      // -20 dB: filled from a third of the way down.
      const float third = kTail.top + kTail.height() / 3.0f;
      meter = meter || (op->rect.left == 1002.0f && std::fabs(op->rect.top - third) < 0.01f);
    }
    EXPECT_EQ(meter, metered);
  }
  // The ripple follows the movement, none for classic.
  for (double algo : {1.0, 0.0}) {
    SpaceBench b("reverb");
    b.editor.set_value("algo", algo);
    b.new_tap(2, {0.0f, 0.25f});
    b.fill_lane(1, std::vector<float>(8, 0.1f));
    b.frames(1);
    std::size_t ripple = 0;
    for (const DrawOp* op : b.rec().of_kind(DrawKind::Path)) {
      ripple += op->stroke.colour == Rgba::premultiplied(89, 89, 89, 89);
    }
    EXPECT_EQ(ripple > 0, algo != 0.0) << algo;
  }
  // A synced pre-delay: its note on the knob and its length in the status.
  SpaceBench s("reverb");
  s.editor.set_value("predelay_sync", 0.25);
  s.frames(1);
  EXPECT_TRUE(s.has("pre-delay 125 ms"));
  EXPECT_TRUE(s.has("1/16"));
}

TEST_F(ReverbPanel, CompactGraphAndShortCaptions) {
  SpaceBench compact("reverb", {0, 0, 700, 330});  // graph (8, 8)-(692, 176)
  compact.frames(1);
  EXPECT_EQ(compact.rec().texts("DECAY").size(), 1u);  // the knob's, no chip row
  EXPECT_TRUE(compact.texts_from("LOWS").empty());
  EXPECT_FALSE(compact.has("-20"));
  const auto highs = compact.texts_from("highs ");
  const auto lows = compact.texts_from("lows ");
  ASSERT_EQ(highs.size(), 1u);
  ASSERT_EQ(lows.size(), 1u);
  const DrawOp* h = compact.text(highs[0]);
  const DrawOp* l = compact.text(lows[0]);
  EXPECT_EQ(h->fill, kHighs);
  EXPECT_EQ(l->fill, kReverbAccent);
  EXPECT_NEAR(h->rect.right, 692.0f - 38.0f, 0.6f);
  EXPECT_NEAR(l->rect.right, h->rect.left - 10.0f, 0.6f);
  EXPECT_NEAR(h->rect.center().y, 8.0f + 5.0f + 20.0f + 6.0f + 6.0f, 0.6f);

  struct Case {
    float width;
    bool short_captions;
  } cases[] = {{700, true}, {720, false}, {1040, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    SpaceBench b("reverb", {0, 0, c.width, 420});
    b.frames(1);
    for (const char* label : {"DAMP", "LO CUT", "HI CUT", "MOVE"}) EXPECT_EQ(b.has(label), c.short_captions) << label;
    for (const char* label : {"DAMPING", "LOW CUT", "HIGH CUT", "MOVEMENT"}) EXPECT_EQ(b.has(label), !c.short_captions);
  }
}

// The decays shown come from the reverb's readers when the picture is built and from
// the cached picture afterwards; a change of a value builds it again.
TEST_F(ReverbPanel, DisplayValuesComeBackFromTheCache) {
  SpaceBench b("reverb");
  b.frames(1);
  const std::uint64_t built = space_cache_rebuilds();
  const auto chips = b.texts_from("LOWS ");
  ASSERT_EQ(chips.size(), 1u);
  b.frames(3);
  EXPECT_EQ(space_cache_rebuilds(), built);
  EXPECT_EQ(b.texts_from("LOWS "), chips);
  EXPECT_EQ(b.texts_from("HIGHS ").size(), 1u);
  b.editor.set_value("decay_s", 6.0);
  b.frames(1);
  EXPECT_EQ(space_cache_rebuilds(), built + 1);
  EXPECT_NE(b.texts_from("LOWS "), chips);
}

}  // namespace
}  // namespace brovane::reverb_panel_test
