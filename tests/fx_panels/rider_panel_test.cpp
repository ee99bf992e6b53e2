// The vocal rider's panel through the dispatcher and the fake editor at the editor's
// size: where the level lines and the ride lane sit, what dragging TARGET writes as the
// host sees it, the ride lane's scale and readouts, the panel without a tap, the history
// length, the write-lane chip, and every size without a broken vertex.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/build_config.hpp"
#include "engine/devices/voice/rider/rider.hpp"
#include "panels/devices/voice/rider_panel.hpp"
#include "panels/widgets/links.hpp"
#include "tests/fx_panels/dynamics_panel_bench.hpp"

namespace brovane::rider_panel_test {
namespace {

using testing::DynBench;
using testing::strokes;

constexpr Rgba kWhite = Rgba::hex(0xffffff);
constexpr Rgba kGrey = Rgba::hex(0x6e757f);
constexpr Rgba kSecondary = Rgba::hex(0x9aa0a9);

// The level area at 1040 x 618 is 33 .. 350.78 (317.78 pt for 66 dB); the ride lane
// 351.78 .. 516, centre 433.89, 164.22 pt tall.
constexpr float kPerDb = 317.78f / 66.0f;
constexpr float kTargetY = 119.67f;
constexpr float kGateY = 273.74f;

// A tap shaped as the rider writes it: input and output levels, ride gain, its slots.
void rider_tap(DynBench& b, float in, float out, float ride_lane, float ride_now, bool holding, std::size_t n = 600) {
  MeterTapWriter w = meter_tap_new(3, 0);
  for (std::size_t i = 0; i < n; ++i) {
    w.tap->lane(0).push(in);
    w.tap->lane(1).push(out);
    w.tap->lane(2).push(ride_lane);
  }
  w.tap->set_level(kRiderGainSlot, ride_now);
  w.tap->set_level(kRiderGatedSlot, holding ? 1.0f : 0.0f);
  b.tap = w.tap;
}

const DrawOp* dashed_path(const PaintRecorder& rec, Rgba colour) {
  for (const DrawOp* op : rec.of_kind(DrawKind::Path)) {
    if (op->dashed && op->stroke.colour == colour) return op;
  }
  return nullptr;
}

// The side column's ride readout (monospace at 11 points, unlike the knobs' texts).
std::vector<const DrawOp*> readout(const PaintRecorder& rec, std::string_view text) {
  std::vector<const DrawOp*> out;
  for (const DrawOp* op : rec.texts(text)) {
    if (op->font_size == 11.0f) out.push_back(op);
  }
  return out;
}

TEST(RiderPanel, LayoutAndLevelLines) {
  const RiderLayout l = rider_layout(testing::kEditorPanel);
  EXPECT_EQ(l.card.graph, (Rect{12.0f, 12.0f, 850.0f, 516.0f}));
  EXPECT_NEAR(l.levels.top, 33.0f, 1e-3f);
  EXPECT_NEAR(l.levels.bottom, 350.78f, 0.01f);
  EXPECT_NEAR(l.lane.top, 351.78f, 0.01f);
  EXPECT_EQ(l.lane.bottom, 516.0f);
  EXPECT_EQ(l.history, 480u);
  struct Case {
    double db;
    float y;
  } cases[] = {{-18.0, kTargetY}, {-50.0, kGateY}, {-80.0, 350.78f}, {6.0, 33.0f}, {std::nan(""), 33.0f}};
  for (const Case& c : cases) EXPECT_NEAR(rider_level_y(l.levels, c.db), c.y, 0.01f) << c.db;

  DynBench b("rider");
  b.frames(2);
  const auto target = strokes(b.painted(), 1.6f, kRiderAccent);
  ASSERT_EQ(target.size(), 1u);
  EXPECT_NEAR(target[0]->points[0].y, kTargetY, 0.01f);
  const DrawOp* gate = dashed_path(b.painted(), kGrey);
  ASSERT_NE(gate, nullptr);
  EXPECT_NEAR(gate->points[0].y, kGateY, 0.01f);
  EXPECT_EQ(b.count("TARGET -18 DB"), 1u);
  EXPECT_EQ(b.count("GATE -50 DB"), 1u);
  // The gate shade covers the level area below the gate line.
  const auto shade = testing::filled_rects(b.painted(), Rgba::premultiplied(0, 0, 0, 70));
  ASSERT_EQ(shade.size(), 1u);
  EXPECT_NEAR(shade[0]->rect.top, kGateY, 0.01f);
  EXPECT_NEAR(shade[0]->rect.bottom, 350.78f, 0.01f);
}

TEST(RiderPanel, ALowPanelKeepsItsLevelArea) {
  // 30 points under the header: a 40-point lane would leave the level area none; the
  // lane takes half and the lines still drag, 1 dB per h / 66 points.
  const Rect panel{0.0f, 0.0f, 1040.0f, 165.0f};
  const RiderLayout low = rider_layout(panel);
  EXPECT_NEAR(low.lane.height(), 15.0f, 1e-3f);
  EXPECT_NEAR(low.levels.height(), 14.0f, 1e-3f);
  DynBench b("rider", panel);
  b.editor.set_value("target_db", -6.0);
  b.editor.set_value("gate_db", -80.0);
  const float y = rider_level_y(low.levels, -6.0);
  b.drag({500.0f, y}, {500.0f, y + low.levels.height() / 66.0f * 4.0f}, 2);
  EXPECT_NEAR(testing::one_gesture(b, "target_db"), -10.0, 1e-9);
  // With no room at all nothing senses a drag and nothing breaks.
  DynBench none("rider", {0.0f, 0.0f, 1040.0f, 130.0f});
  none.drag({500.0f, 30.0f}, {500.0f, 10.0f}, 2);
  EXPECT_TRUE(none.editor.events().empty());
  testing::expect_finite(none.painted());
}

TEST(RiderPanel, DraggingTargetWritesOneGesture) {
  struct Case {
    bool shift;
    double want;
    float points;
  } cases[] = {{false, -17.0, kPerDb}, {true, -17.5, 2.0f * kPerDb}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shift);
    DynBench b("rider");
    const Vec2 from{500.0f, kTargetY};
    b.hover(from);
    b.frame();
    EXPECT_EQ(b.h.output().cursor, CursorShape::ResizeVertical);
    const auto white = strokes(b.painted(), 2.0f, kWhite);
    ASSERT_EQ(white.size(), 1u);
    EXPECT_NEAR(white[0]->points[0].y, kTargetY, 0.01f);
    EXPECT_EQ(b.painted().texts("TARGET -18 DB")[0]->fill, kWhite);
    b.editor.clear_events();
    b.h.set_shift(c.shift);
    b.drag(from, {from.x, from.y - c.points}, 4);
    b.frames(2);
    EXPECT_NEAR(testing::one_gesture(b, "target_db"), c.want, 1e-9);
  }
  // Between the lines nothing reacts.
  DynBench away("rider");
  away.hover({500.0f, 200.0f});
  away.frame();
  EXPECT_EQ(away.h.output().cursor, CursorShape::Default);
  EXPECT_TRUE(strokes(away.painted(), 2.0f, kWhite).empty());
}

TEST(RiderPanel, RideLaneScaleAndReadouts) {
  // range 2 dB: the lane still spans 3.45 dB, the labels show the range; a ride beyond
  // the scale pins at 0.46 of the lane above the centre.
  DynBench b("rider");
  b.editor.set_value("range_db", 2.0);
  rider_tap(b, 0.1f, 0.12f, 10.0f, 0.04f, false);
  b.frames(2);
  const float c = (351.78f + 516.0f) / 2.0f;
  const float h = 164.22f;
  struct Label {
    const char* text;
    float y;
  } labels[] = {{"-2", std::round(c + 2.0f / 3.45f * 0.46f * h) + 0.5f},
                {"0", std::round(c) + 0.5f},
                {"+2", std::round(c - 2.0f / 3.45f * 0.46f * h) + 0.5f}};
  for (const Label& l : labels) {
    const auto t = b.painted().texts(l.text);
    ASSERT_EQ(t.size(), 1u) << l.text;
    EXPECT_NEAR(t[0]->rect.center().y, l.y - 6.0f, 1.0f) << l.text;
  }
  const auto ride = strokes(b.painted(), 1.8f, kRiderRide);
  ASSERT_EQ(ride.size(), 1u);
  EXPECT_EQ(ride[0]->points.size(), 480u);
  for (const Vec2& p : ride[0]->points) EXPECT_NEAR(p.y, c - 0.46f * h, 0.01f);
  EXPECT_EQ(b.count("RIDING"), 1u);

  struct Readout {
    float ride;
    const char* text;
    Rgba colour;
  } readouts[] = {{0.04f, "0.0 dB", kSecondary},
                  {-3.26f, "-3.3 dB", kRiderRide},
                  {2.0f, "+2.0 dB", kRiderRide},
                  {std::numeric_limits<float>::quiet_NaN(), "0.0 dB", kSecondary}};
  for (const Readout& r : readouts) {
    SCOPED_TRACE(r.text);
    DynBench rb("rider");
    rider_tap(rb, 0.1f, 0.1f, r.ride, r.ride, false);
    rb.frames(2);
    const auto t = readout(rb.painted(), r.text);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0]->fill, r.colour);
    testing::expect_finite(rb.painted());
  }
}

TEST(RiderPanel, WithoutATapHoldsAndDrawsNoTraces) {
  DynBench b("rider");
  b.frames(2);
  EXPECT_EQ(b.count("HOLDING · NO VOICE"), 1u);
  const auto zero = readout(b.painted(), "0.0 dB");
  ASSERT_EQ(zero.size(), 1u);
  EXPECT_EQ(zero[0]->fill, kSecondary);
  EXPECT_TRUE(strokes(b.painted(), 1.6f, kRiderOut).empty());
  EXPECT_TRUE(strokes(b.painted(), 1.8f, kRiderRide).empty());
  EXPECT_TRUE(b.painted().of_kind(DrawKind::Mesh).empty());
  // The meter has no bar: its ride-coloured rect is empty.
  const Rect side = rider_layout(b.panel).card.side;
  std::size_t bars = 0;
  for (const DrawOp* op : testing::filled_rects(b.painted(), kRiderRide)) {
    if (op->rect.top < side.bottom - 38.0f || op->rect.bottom > side.bottom - 28.0f) continue;
    EXPECT_EQ(op->rect.width(), 0.0f);
    ++bars;
  }
  EXPECT_EQ(bars, 1u);
  // The scale and the caption are still there.
  EXPECT_EQ(b.count("RIDE"), 2u);  // the lane's caption and the header tag
  EXPECT_EQ(b.count("+6"), 1u);
}

TEST(RiderPanel, NarrowHistoryAndGreyFlag) {
  DynBench b("rider", {0.0f, 0.0f, 779.0f, 420.0f});
  b.snapshot.dimmed = true;
  rider_tap(b, 0.1f, 0.1f, -2.0f, -2.0f, false);
  b.frames(2);
  const RiderLayout l = rider_layout(b.panel);
  EXPECT_NEAR(l.card.side.width(), 122.4f, 1e-3f);
  EXPECT_EQ(l.history, 300u);
  const auto ride = strokes(b.painted(), 1.8f, kGrey);
  ASSERT_EQ(ride.size(), 1u);
  EXPECT_EQ(ride[0]->points.size(), 300u);
  EXPECT_EQ(strokes(b.painted(), 1.6f, kRiderOut).size(), 1u);  // OUT keeps its colour
  for (const DrawOp& op : b.painted().ops()) {
    EXPECT_NE(op.fill, kRiderAccent);
    EXPECT_NE(op.stroke.colour, kRiderAccent);
    EXPECT_NE(op.stroke.colour, kRiderRide);
  }
}

// Where the kept histories and their points live.
std::vector<const void*> history_storage(DynBench& b, float* newest_ride) {
  std::vector<const void*> at;
  b.h.frame([&](Ui& ui) {
    const RiderHistory& h = rider_history(ui, "plugin");
    for (const auto& lane : h.lanes) at.push_back(lane.data());
    for (const auto* pts : {&h.in, &h.out, &h.ride, &h.centre}) at.push_back(pts->data());
    EXPECT_EQ(h.lanes[2].size(), 480u);
    *newest_ride = h.lanes[2].empty() ? 0.0f : h.lanes[2].back();
  });
  return at;
}

TEST(RiderPanel, SteadyFramesReuseTheirHistories) {
  DynBench b("rider");
  rider_tap(b, 0.1f, 0.1f, 1.0f, 1.0f, false);
  b.frames(2);
  float newest = 0.0f;
  const std::vector<const void*> first = history_storage(b, &newest);
  EXPECT_EQ(newest, 1.0f);
  for (int i = 0; i < 3; ++i) {
    b.tap->lane(2).push(2.5f);
    b.frame();
  }
  EXPECT_EQ(history_storage(b, &newest), first);
  EXPECT_EQ(newest, 2.5f);
}

struct OpenedUrls {
  static std::vector<std::string>& list() {
    static std::vector<std::string> urls;
    return urls;
  }
  static void record(std::string_view url) { list().emplace_back(url); }
};

TEST(RiderPanel, TheChipOpensTheVendorSite) {
  const UrlOpener previous = set_url_opener(&OpenedUrls::record);
  OpenedUrls::list().clear();
  DynBench b("rider");
  const Rect side = rider_layout(b.panel).card.side;
  b.click({(side.left + side.right) / 2.0f, side.bottom - 16.0f});
  set_url_opener(previous);
  ASSERT_EQ(OpenedUrls::list().size(), 1u);
  EXPECT_EQ(OpenedUrls::list()[0], build_config::kVendorSite);
  EXPECT_TRUE(b.editor.events().empty());
}

TEST(RiderPanel, EverySizeWithAndWithoutATapStaysFinite) {
  const Rect sizes[] = {{0, 0, 0, 0}, {0, 0, 40, 30}, {0, 0, 300, 120}, {0, 0, 779, 420}, {0, 0, 1600, 900}};
  for (const Rect& r : sizes) {
    for (int mode = 0; mode < 3; ++mode) {
      SCOPED_TRACE(std::to_string(r.right) + " x " + std::to_string(r.bottom) + " mode " +
                   std::to_string(mode));
      DynBench b("rider", r);
      const float nan = std::numeric_limits<float>::quiet_NaN();
      if (mode == 1) rider_tap(b, 0.3f, 0.2f, -4.0f, -4.0f, false, 100);
      if (mode == 2) rider_tap(b, nan, std::numeric_limits<float>::infinity(), nan, nan, false);
      b.frames(2);
      testing::expect_finite(b.painted());
      for (const DrawOp& op : b.painted().ops()) {
        EXPECT_EQ(op.text.find("nan"), std::string::npos);
      }
    }
  }
}

}  // namespace
}  // namespace brovane::rider_panel_test
