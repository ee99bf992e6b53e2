// Zarv's FX view: the chain order and its ties, the drop and move orders sent to the
// engine, the tile grid by width, the open unit and ALSO ON, the knob labels, the
// lamp's one write, and a sweep of sizes.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/devices/zarv/zarv_params.hpp"
#include "panels/devices/zarv/fx/zarv_fx_view.hpp"
#include "tests/zarv_panel/zarv_bench.hpp"

namespace brovane::zarv_fx_view_test {
namespace {

using testing::ZarvBench;

// The order with unit k at place k. With it a unit's index and its place in the chain are the same
// number, so the expected results below can be read straight off the indices.
ZarvFxOrder identity() {
  ZarvFxOrder o{};
  for (std::uint8_t k = 0; k < 17; ++k) o[k] = k;
  return o;
}

// Parameter ids are built from the unit's word: unit 7, whose word is "delay", gives "fx_delay_on"
// here and "fx_delay_pos" below.
std::string on_id(std::size_t u) { return "fx_" + std::string(ZARV_FX_UNITS[u].word) + "_on"; }
std::string pos_id(std::size_t u) { return "fx_" + std::string(ZARV_FX_UNITS[u].word) + "_pos"; }

// A bench that opens on the FX view with a known chain. Tests change single positions or switches
// after construction and before the first frame, so the first drawing already shows them.
struct FxBench : ZarvBench {
  explicit FxBench(Vec2 size = {1280, 778}) : ZarvBench(size) {
    state.view = ZarvView::Fx;
    // Positions in unit order, every unit off.
    for (std::size_t u = 0; u < 17; ++u) {
      // Positions count from 1 while units count from 0, so unit 0 gets 1 and unit 16 gets 17.
      // Until a test changes a position, tile j therefore shows unit j.
      editor.set_value(pos_id(u), static_cast<double>(u + 1));
      editor.set_value(on_id(u), 0);
    }
  }
  // Tiles are measured from the area the panel's own header layout leaves free, so pointer
  // positions taken from tile() follow a change in the header or the tile grid.
  Rect content() const { return zarv_header_layout(panel).content; }
  // Tile at chain position j.
  Rect tile(std::size_t j) const { return zarv_fx_tile(content(), j); }
  // The unit words of the k-th command's "fx_order", first in the chain first. Both at() calls
  // throw when the command or the key is missing, which fails the test at that point.
  std::vector<std::string> sent_order(std::size_t k = 0) const {
    std::vector<std::string> out;
    for (const auto& w : editor.commands().at(k).args.at("fx_order")) out.push_back(w.get<std::string>());
    return out;
  }
};

// Turns unit indices into the words the engine is sent, so an expected order compares directly
// with sent_order().
std::vector<std::string> words(const ZarvFxOrder& o) {
  std::vector<std::string> out;
  for (const auto u : o) out.emplace_back(ZARV_FX_UNITS[u].word);
  return out;
}

// A dropped unit ends at the index its target had, and the units between close the gap. Moving
// right it therefore lands after the target, moving left before it.
TEST(ZarvFxOrder, DropsTakeTheTargetsPlace) {
  const ZarvFxOrder o = identity();
  const auto dist_on_3 = zarv_fx_drop_order(o, 0, 3);
  ASSERT_TRUE(dist_on_3);
  // Taking 0 out shifts 1, 2 and 3 one place left, and 0 goes in at index 3. Unit 4 and later stay
  // put, so five entries show the whole change.
  EXPECT_EQ((std::vector<std::uint8_t>(dist_on_3->begin(), dist_on_3->begin() + 5)),
            (std::vector<std::uint8_t>{1, 2, 3, 0, 4}));
  const auto five_on_2 = zarv_fx_drop_order(o, 5, 2);
  ASSERT_TRUE(five_on_2);
  // Unit 5 goes in at index 2, which pushes 2, 3 and 4 one place right; 6 keeps its place.
  EXPECT_EQ((std::vector<std::uint8_t>(five_on_2->begin(), five_on_2->begin() + 7)),
            (std::vector<std::uint8_t>{0, 1, 5, 2, 3, 4, 6}));
  // A drop on the same place gives an empty optional instead of an unchanged order, so the caller
  // can tell that there is nothing to send.
  EXPECT_FALSE(zarv_fx_drop_order(o, 4, 4));
  // Every order still names all 17 units once.
  for (const auto& r : {*dist_on_3, *five_on_2, *zarv_fx_drop_order(o, 16, 0), *zarv_fx_drop_order(o, 0, 16)}) {
    // A lost or doubled unit would leave a 0 or a 2 in the counts. The moves from end to end, 16
    // to 0 and 0 to 16, shift all the others.
    std::array<int, 17> seen{};
    for (const auto u : r) ++seen[u];
    for (const int s : seen) EXPECT_EQ(s, 1);
  }
}

TEST(ZarvFxOrder, EqualPositionsByIndexInTilesAndSentOrder) {
  FxBench b;
  b.editor.set_value(pos_id(8), 1);  // reverb ties with dist
  b.frame();
  // Both units now stand at position 1. The lower index wins the tie, so dist (0) comes before
  // reverb (8), and unit 1 at position 2 follows them.
  const ZarvFxOrder o = zarv_fx_chain_order(b.editor);
  EXPECT_EQ(o[0], 0);
  EXPECT_EQ(o[1], 8);
  // The tile at position 2 shows "reverb"; dragging it onto dist's tile sends reverb first.
  b.drag(b.tile(1).center(), b.tile(0).center(), 4);
  // A drop sends the whole chain in one command. Its explicit list also settles the tie: reverb is
  // named before dist, although by index dist would win.
  ASSERT_EQ(b.editor.commands().size(), 1u);
  const auto sent = b.sent_order();
  ASSERT_EQ(sent.size(), 17u);
  EXPECT_EQ(sent[0], "reverb");
  EXPECT_EQ(sent[1], "dist");
  EXPECT_EQ(b.editor.commands()[0].command, "synth_patch");
  EXPECT_EQ(b.editor.commands()[0].args.at("track"), "plugin");
}

TEST(ZarvFxOrder, DropOnItselfOrOutsideSendsNothing) {
  FxBench b;
  b.frame();
  // Three points aside the pointer is still over the tile it started on, so the release is a drop
  // on itself. The second drag ends well below the tiles.
  b.drag(b.tile(2).center(), {b.tile(2).center().x + 3, b.tile(2).center().y}, 3);
  b.drag(b.tile(2).center(), {600, 700}, 3);
  EXPECT_TRUE(b.editor.commands().empty());
  // The release has to clear the dragged unit even when nothing was sent, or the drag would carry
  // on into later frames.
  EXPECT_FALSE(b.state.fx_dragged_unit);
}

// The move buttons swap the open unit with its neighbour in the chain. The first unit can't go
// further left and the last can't go further right; in those two cases a click sends nothing.
TEST(ZarvFxView, MoveButtonsSwapAndStopAtTheEnds) {
  const struct {
    std::size_t open;
    std::size_t button;
    bool sends;
  } cases[] = {{0, 0, false}, {16, 1, false}, {3, 0, true}, {3, 1, true}};
  for (const auto& c : cases) {
    FxBench b;
    b.state.fx_open_unit = static_cast<std::uint8_t>(c.open);
    b.frame();
    const Rect c0 = b.content();
    // Repeats the view's layout by hand: a side column of 30% of the width, held between 260 and
    // 380 (1000 gives 300), and gaps of 10. If the view's spacing changes, these sums have to
    // change with it or the clicks miss.
    const float side = std::clamp(0.3f * c0.width(), 260.0f, 380.0f);
    const float right = c0.left + c0.width() - side - 10.0f;
    const float top = c0.top + zarv_fx_tiles(c0.width()).card_height + 10.0f;
    // The buttons start 64 and 36 points left of the card's right edge, 28 apart; adding 12 aims
    // inside them.
    b.click({right - 64.0f + 28.0f * static_cast<float>(c.button) + 12.0f, top + 18.0f});
    ASSERT_EQ(b.editor.commands().size(), c.sends ? 1u : 0u) << c.open << c.button;
    if (c.sends) {
      ZarvFxOrder want = identity();
      // From unit 3 the left button gives 0, 1, 3, 2, 4 and the right one 0, 1, 2, 4, 3.
      std::swap(want[3], want[c.button == 0 ? 2 : 4]);
      EXPECT_EQ(b.sent_order(), words(want));
    }
  }
}

TEST(ZarvFxView, TileRowsByWidth) {
  const struct {
    float w;
    std::size_t cols;
    float h;
  } cases[] = {{1257, 9, 130}, {1258, 17, 80}};
  // The two widths sit on either side of the switch: from 1258 the 17 tiles fit one row, one point
  // less gives two rows of 9 and 8 and a taller card.
  for (const auto& c : cases) {
    const ZarvFxTiles t = zarv_fx_tiles(c.w);
    EXPECT_EQ(t.cols, c.cols);
    EXPECT_FLOAT_EQ(t.card_height, c.h);
  }
}

TEST(ZarvFxView, AllOffOpensReverbAndShowsNoAlsoOn) {
  FxBench b;
  b.frame();
  EXPECT_NE(b.text("EFFECTS  \u00b7  0 ON  \u00b7  THE SIGNAL RUNS LEFT TO RIGHT  \u00b7  DRAG A TILE TO MOVE IT"), nullptr);
  const auto reverb = b.texts("reverb");
  bool title = false;
  // The word is also drawn on the tile, so the 16-point size is what identifies the open unit's
  // title.
  for (const DrawOp* op : reverb) title = title || op->font_size == 16.0f;
  EXPECT_TRUE(title);
  EXPECT_EQ(b.text("ALSO ON  \u00b7  IN SIGNAL ORDER"), nullptr);
  EXPECT_NE(b.text(ZARV_FX_UNITS[8].description), nullptr);

  // Delay open, chorus and comp on: both are listed, in signal order.
  FxBench on;
  for (const std::size_t u : {2, 6, 7}) on.editor.set_value(on_id(u), 1);
  on.state.fx_open_unit = 7;
  on.frame();
  EXPECT_NE(on.text("ALSO ON  \u00b7  IN SIGNAL ORDER"), nullptr);
  // The place is counted from 1, so the delay at index 7 reads 8.
  EXPECT_NE(on.text("8 OF 17"), nullptr);
}

TEST(ZarvFxView, KnobLabelsAndAlsoOnKnobs) {
  // A label drops the "fx_" and unit prefix and a trailing hz or db. The suffix stays when nothing
  // else would be left, as in "HZ" for the shifter.
  EXPECT_EQ(fx_knob_label("fx_eq_low_hz", "eq"), "LOW");
  EXPECT_EQ(fx_knob_label("fx_eq_low_db", "eq"), "LOW");
  EXPECT_EQ(fx_knob_label("fx_eq_mid_q", "eq"), "MID Q");
  EXPECT_EQ(fx_knob_label("fx_shifter_hz", "shifter"), "HZ");
  EXPECT_EQ(fx_knob_label("fx_tape_stop", "tape"), "STOP");
  EXPECT_EQ(fx_knob_label("fx_delay_low_cut", "delay"), "LOW CUT");
  const auto labels = [](std::size_t u) {
    std::vector<std::string> out;
    const std::size_t first = zarv::kFxFirstRow + zarv::kFxUnitBounds[u];
    // The bounds are offsets from the first FX row, and entry u + 1 is where unit u ends. The
    // first two rows of the unit are skipped, so just the rows after them can become knobs.
    for (const auto& e : unit_knob_rows(u, first + 2, zarv::kFxFirstRow + zarv::kFxUnitBounds[u + 1])) out.emplace_back(e.label);
    return out;
  };
  const auto phaser = labels(3);
  EXPECT_EQ(std::count(phaser.begin(), phaser.end(), "STAGES"), 0);
  const auto delay = labels(7);
  for (const char* gone : {"SYNC", "PING PONG"}) EXPECT_EQ(std::count(delay.begin(), delay.end(), gone), 0) << gone;
  EXPECT_EQ(delay.front(), "TIME");
  EXPECT_EQ(labels(14), (std::vector<std::string>{"STOP"}));
}

TEST(ZarvFxView, LampClickThenDoubleClickWritesOneValueAFrame) {
  FxBench b;
  b.frame();
  const Rect t = b.tile(7);  // delay
  const Vec2 lamp{t.left + 12.0f, t.top + 13.0f};
  b.click(lamp);
  b.click(lamp);  // the second click is also the double-click
  const std::size_t idx = b.index("fx_delay_on");
  // Gesture events are recorded as well, so the values are picked out; each has to belong to the
  // delay's switch.
  std::vector<double> values;
  for (const auto& e : b.editor.events()) {
    if (e.kind == UiEventKind::Value) {
      EXPECT_EQ(e.param_index, idx);
      values.push_back(e.value);
    }
  }
  // The unit starts off: the first click writes 1 and the second 0. A third value would mean the
  // double-click had toggled it again.
  EXPECT_EQ(values, (std::vector<double>{1.0, 0.0}));
  EXPECT_EQ(b.state.fx_open_unit, 7);
  // A click on the name opens without switching.
  b.editor.clear_events();
  // Eight points above the tile's bottom edge lies the name, clear of the lamp. The two extra
  // frames give a late write the chance to show up.
  b.click({t.center().x, t.bottom - 8.0f});
  b.frame();
  b.frame();
  EXPECT_TRUE(b.editor.events().empty());
}

// Short cards draw only the whole knob rows and groups that fit; the voice line always.
TEST(ZarvFxView, ShortCardsDropWholeRowsAndKeepTheBottomLine) {
  const struct {
    float height;
    bool bend;     // the third output group
    bool mix;      // the delay's second knob row
  } cases[] = {{778, true, true}, {440, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.height);
    FxBench b({900, c.height});  // five knobs a row: the delay's DIFFUSION and DUCK on the second
    b.editor.set_value(on_id(7), 1);
    b.state.fx_open_unit = 7;
    b.frame();
    // VOICES, LEVEL and TIME have to survive both heights; BEND and DUCK are checked for presence
    // at 778 and for absence at 440.
    EXPECT_NE(b.text("VOICES"), nullptr);
    EXPECT_NE(b.text("LEVEL"), nullptr);
    EXPECT_EQ(b.text("BEND") != nullptr, c.bend);
    EXPECT_NE(b.text("TIME"), nullptr);
    EXPECT_EQ(b.text("DUCK") != nullptr, c.mix);
  }
}

TEST(ZarvFxView, EverySizeDrawsFiniteInsideTheRect) {
  const Vec2 sizes[] = {{0, 0}, {1, 1}, {300, 200}, {779, 429}, {1000, 600}, {1280, 778}, {1600, 900}};
  for (const bool tap : {false, true}) {
    for (const Vec2 size : sizes) {
      SCOPED_TRACE(size.x);
      FxBench b(size);
      for (const std::size_t u : {2, 6, 7, 8}) b.editor.set_value(on_id(u), 1);
      if (tap) b.tap(5, 0.23f, 0.6f, 0.95f);
      b.frame();
      // The second frame draws with the state the first one left behind, so values carried between
      // frames are checked as well.
      b.frame();
      b.expect_finite_inside();
    }
  }
}

}  // namespace
}  // namespace brovane::zarv_fx_view_test
