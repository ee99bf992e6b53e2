// Zarv's MOD view: the layout by content size, the matrix columns and scroll bar, the
// rows' picks, depth bar and remove button as the host sees them, and the ADD row.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/devices/zarv/library/param_text.hpp"
#include "engine/devices/zarv/zarv_params.hpp"
#include "panels/devices/zarv/mod/zarv_mod_view.hpp"
#include "tests/zarv_panel/zarv_bench.hpp"

namespace brovane::zarv_mod_view_test {
namespace {

using testing::begin_of;
using testing::end_of;
using testing::value_of;
using testing::ZarvBench;

// Slots count from 0 in these tests but from 1 in the parameter ids: slot 0 with "src" gives
// "mod1_src".
std::string slot_id(std::size_t slot, std::string_view what) {
  return "mod" + std::to_string(slot + 1) + "_" + std::string(what);
}

// The matrix alone in `card`; the snapshot follows the editor's values before each frame.
// The screen is tall enough for the destination list's 143 lines to open below a box.
struct MatrixBench : ZarvBench {
  // The closure runs in every frame, and its order matters: the editor's values go into the
  // snapshot, the live values are read from that, and only then is the matrix drawn from both.
  // Without the first step a value set by a test would not reach the live values. It captures
  // this, so a copied bench would go on drawing the first one's state.
  explicit MatrixBench(Rect card_rect) : ZarvBench({1200, 2700}), card(card_rect) {
    draw = [this](EditorSurface& e, Ui& ui) {
      for (const FakeParam& p : editor.params()) snapshot.params[p.id] = editor.value(*editor.index_of(p.id));
      read_zarv_live(e, snapshot, state, live);
      zarv_mod_matrix(e, ui, state, live, card, "plugin", snapshot);
    };
  }
  // Slot `slot` from `source` to destination index `dst` at `amount`.
  void route(std::size_t slot, double source, double dst, double amount, double via = 0) {
    editor.set_value(slot_id(slot, "src"), source);
    editor.set_value(slot_id(slot, "dst"), dst);
    editor.set_value(slot_id(slot, "amt"), amount);
    editor.set_value(slot_id(slot, "via"), via);
  }
  Rect inner() const { return zarv_section_content(card); }
  ZarvMatrixColumns columns() const { return zarv_matrix_columns(inner()); }
  // Rows are 28 points apart and 24 high, so a centre lies 12 below the row's top; row 1 is at
  // list_top + 40. Here k counts shown rows, not slots, and the scroll offset is not taken into
  // account, so it holds for an unscrolled list only.
  float row_centre(std::size_t k) const { return columns().list_top + 28.0f * static_cast<float>(k) + 12.0f; }
  // Opens the box at `box` and picks its list's line `line`.
  void pick(const Rect& box, std::size_t line) {
    click(box.center());
    frame();
    click({box.left + 20.0f, box.bottom + 14.0f + kLine * static_cast<float>(line)});
  }
  static constexpr float kLine = 15.75f;  // the list's line pitch

  Rect card;
  ZarvLive live;
};

// The cases sit on both sides of the two limits: the cards stack below a width of 900, and the
// strip appears above a height of 620. The narrow 400-point case needs a strip of 36 + 29 * 5 =
// 181 points instead of 94.
TEST(ZarvModLayout, StackingAndTheStrip) {
  const struct {
    float w, h;
    bool stacked, strip;
    float strip_h;
  } cases[] = {{899, 600, true, false, 0}, {900, 600, false, false, 0}, {1140, 620, false, false, 0},
               {1140, 621, false, true, 94}, {400, 700, true, true, 36 + 29 * 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.w * 1000 + c.h);
    const Rect content{10, 50, 10 + c.w, 50 + c.h};
    const ZarvModLayout l = zarv_mod_layout(content);
    EXPECT_EQ(l.stacked, c.stacked);
    EXPECT_EQ(l.strip_shown, c.strip);
    // The strip and a gap of 10 are taken off the bottom before the cards are placed. For 1140 by
    // 621 that is 671 - 94 - 10 = 567.
    const float y1 = c.strip ? content.bottom - c.strip_h - 10.0f : content.bottom;
    if (c.strip) EXPECT_FLOAT_EQ(l.strip.height(), c.strip_h);
    EXPECT_FLOAT_EQ(l.matrix.bottom, y1);
    EXPECT_FLOAT_EQ(l.matrix.right, content.right);
    if (c.stacked) {
      // Stacked means the envelope and the LFO side by side above a full-width matrix. For 899 by
      // 600 the upper pair ends at 50 + (600 - 10) * 0.62 = 415.8.
      EXPECT_FLOAT_EQ(l.envelope.bottom, content.top + (y1 - content.top - 10.0f) * 0.62f);
      EXPECT_FLOAT_EQ(l.lfo.left, l.envelope.right + 10.0f);
      EXPECT_FLOAT_EQ(l.matrix.left, content.left);
    } else {
      // Otherwise the envelope stands above the LFO on the left and the matrix takes the right
      // side. At width 900 it starts at 10 + 890 * 0.54 + 10 = 500.6.
      EXPECT_FLOAT_EQ(l.matrix.left, content.left + (c.w - 10.0f) * 0.54f + 10.0f);
      EXPECT_FLOAT_EQ(l.lfo.top, l.envelope.bottom + 10.0f);
      EXPECT_FLOAT_EQ(l.lfo.bottom, y1);
    }
  }
}

TEST(ZarvModMatrix, ScrollLimitAndThumb) {
  // Twenty rows of 28 points make 560, which is 260 more than the list's 300. The thumb has the
  // visible share of the track, 300 * 300 / 560 = 160.714. For 200 rows that would be about 16, so
  // the minimum of 24 applies. Five rows need only 140 and do not scroll.
  EXPECT_FLOAT_EQ(zarv_matrix_scroll_max(20, 300), 260.0f);
  EXPECT_NEAR(zarv_matrix_thumb(20, 300), 160.714f, 0.001f);
  EXPECT_FLOAT_EQ(zarv_matrix_thumb(200, 300), 24.0f);
  EXPECT_FLOAT_EQ(zarv_matrix_scroll_max(5, 300), 0.0f);

  // 20 rows in a 300-point list, wheeled far down: the offset stops at 260 and the thumb
  // sits at the bottom of its track.
  MatrixBench b({100, 100, 800, 100 + 36 + 300 + 54});
  for (std::size_t s = 0; s < 20; ++s) b.route(s, 5, static_cast<double>(s + 1), 0.3);
  const ZarvMatrixColumns m = b.columns();
  ASSERT_FLOAT_EQ(m.list_bottom - m.list_top, 300.0f);
  b.hover({400, m.list_top + 50});
  b.h.scroll(-40);
  b.frame();
  b.frame();
  EXPECT_FLOAT_EQ(b.state.matrix_scroll, 260.0f);
  bool thumb = false;
  // The thumb is recognised by its fill and its height together, as other rectangles may share the
  // colour.
  for (const DrawOp* op : b.rec().of_kind(DrawKind::Rect)) {
    if (op->fill == zv::kStrokeHovered && std::fabs(op->rect.height() - 160.714f) < 0.01f) {
      thumb = true;
      EXPECT_NEAR(op->rect.bottom, m.list_bottom, 0.01f);
    }
  }
  EXPECT_TRUE(thumb);
  // Only the rows in view are laid out: rows 0..8 are above the list, 9..19 shown.
  EXPECT_EQ(b.texts("lfo1").size(), 11u);
}

TEST(ZarvModMatrix, ViaColumnAndDepthTextFromInnerWidth521) {
  // The card is 20 points wider than the inner width under test. At 520 the VIA column and the
  // depth text are both missing, one point more brings in both, and the heading is there either
  // way.
  for (const float w : {520.0f, 521.0f}) {
    SCOPED_TRACE(w);
    MatrixBench b({100, 100, 100 + w + 20, 500});
    b.route(0, 5, 1, 0.5);
    b.frame();
    const bool wide = w > 520.0f;
    EXPECT_EQ(b.columns().wide, wide);
    EXPECT_EQ(b.text("\u00d7 VIA") != nullptr, wide);
    // Destination value 0 means none, so value 1 stands for the first entry of mod_destinations().
    const std::string depth = zarv::format_mod_depth(zarv::mod_destinations()[0], 0.5);
    EXPECT_EQ(b.text(depth) != nullptr, wide);
    EXPECT_NE(b.text("MODULATION MATRIX  \u00b7  1 OF 32"), nullptr);
  }
}

TEST(ZarvModMatrix, LiveDotIsSourceTimesViaTimesDepth) {
  for (const double via : {0.0, 15.0}) {
    MatrixBench b({100, 100, 900, 500});
    MeterTap& tap = b.tap(1);
    // A source's level sits four places after its index in the tap, hence 4 + 5 for source 5 and 4
    // + 15 for source 15.
    tap.set_level(4 + 5, 0.8f);   // lfo1
    tap.set_level(4 + 15, 0.5f);  // macro1
    b.route(0, 5, 1, 0.5, via);
    b.frame();
    const ZarvMatrixColumns m = b.columns();
    const float c = (m.xa + m.xb) / 2.0f;
    // Without a via the factor is 1: 0.8 * 1 * 0.5 = 0.4. With macro1 at 0.5 it is 0.2. The dot is
    // that share of half the bar's width to the right of its centre.
    const float v = 0.8f * (via == 0 ? 1.0f : 0.5f) * 0.5f;
    const auto dots = b.circles(zv::kLit);
    ASSERT_EQ(dots.size(), 1u);
    EXPECT_NEAR(dots[0]->points[0].x, c + v * (m.xb - m.xa) / 2.0f, 1e-3f) << via;
  }
}

TEST(ZarvModMatrix, DoubleClickSetsAQuarterAndDragMovesByTwoPerWidth) {
  MatrixBench b({100, 100, 900, 500});
  b.route(0, 5, 1, -0.5);
  b.frame();
  const ZarvMatrixColumns m = b.columns();
  const std::size_t idx = b.index("mod1_amt");
  const Vec2 at{(m.xa + m.xb) / 2.0f, b.row_centre(0)};
  // The two clicks together leave a single edit to 0.25, so the first click on its own writes
  // nothing, although it lands at the bar's centre while the depth is -0.5.
  b.click(at);
  b.click(at);
  testing::expect_events(b.editor.events(), {begin_of(idx), value_of(idx, 0.25), end_of(idx)});

  b.editor.clear_events();
  b.frame();
  // The bar's full width stands for 2 units of depth, so a quarter of it adds 0.5: 0.25 becomes
  // 0.75. The drag adds to the present depth; the press at the centre does not first set it to 0.
  const float quarter = (m.xb - m.xa) / 4.0f;  // half a unit of depth
  b.drag(at, {at.x + quarter, at.y}, 4);
  const auto& ev = b.editor.events();
  ASSERT_GE(ev.size(), 3u);
  EXPECT_EQ(ev.front(), begin_of(idx));
  EXPECT_EQ(ev.back(), end_of(idx));
  EXPECT_NEAR(b.editor.get_param("mod1_amt"), 0.75, 1e-9);  // snapped to 0.01
}

TEST(ZarvModMatrix, PicksNoneAndIndexZeroWriteNothingViaNoneDoes) {
  MatrixBench b({100, 100, 900, 500});
  b.route(0, 5, 3, 0.5, 15);
  b.frame();
  const ZarvMatrixColumns m = b.columns();
  // The boxes are worked out again from the columns, starting at the row's top. The source box
  // begins 12 points inside its column.
  const float t = b.row_centre(0) - 12.0f;
  const Rect src{m.xs + 12.0f, t + 1.0f, m.xs + m.source_w, t + 23.0f};
  const Rect via{m.xv, t + 1.0f, m.xv + m.via_w, t + 23.0f};
  const Rect dst{m.xd, t + 1.0f, m.xe, t + 23.0f};
  b.pick(src, 0);
  b.pick(dst, 0);
  EXPECT_TRUE(b.editor.events().empty());
  b.pick(src, 6);
  b.pick(via, 0);
  b.pick(dst, 2);
  const std::size_t s = b.index("mod1_src"), v = b.index("mod1_via"), d = b.index("mod1_dst");
  testing::expect_events(b.editor.events(), {begin_of(s), value_of(s, 6), end_of(s), begin_of(v), value_of(v, 0),
                                             end_of(v), begin_of(d), value_of(d, 2), end_of(d)});
}

TEST(ZarvModMatrix, RemoveSendsTheRowsSourceAndDestination) {
  MatrixBench b({100, 100, 900, 500});
  // Slot 2 is the only one in use, so it appears as the first row. The remove button is therefore
  // looked for in row 0.
  b.route(2, 6, 1, 0.4);
  b.frame();
  const Rect in = b.inner();
  b.click({in.right - 8.0f, b.row_centre(0)});
  ASSERT_EQ(b.editor.commands().size(), 1u);
  const auto& call = b.editor.commands()[0];
  EXPECT_EQ(call.command, "synth_patch");
  // The route is named by its source and destination ids, not by its slot, and an amount of 0
  // takes it away. The parameters themselves get no edits.
  const nlohmann::json want = {
      {"track", "plugin"},
      {"mods", nlohmann::json::array({{{"from", "lfo2"},
                                       {"to", std::string(zarv::param_rows()[zarv::mod_destinations()[0]].id)},
                                       {"amount", 0.0}}})}};
  EXPECT_EQ(call.args, want);
  EXPECT_TRUE(b.editor.events().empty());
}

// A depth of 0 would make the new route silent, so picking a destination sends 0.25 with it; a
// depth already in the slot, such as -0.5, is sent unchanged.
TEST(ZarvModMatrix, AddRowBindsTheFirstFreeSlotAndKeepsANonZeroDepth) {
  const struct {
    bool slot0_used;
    double depth;  // the free slot's present depth
    std::size_t slot;
    double sent;
  } cases[] = {{true, 0.0, 1, 0.25}, {false, 0.0, 0, 0.25}, {true, -0.5, 1, -0.5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slot);
    MatrixBench b({100, 100, 900, 500});
    if (c.slot0_used) b.route(0, 5, 1, 0.5);
    b.editor.set_value(slot_id(c.slot, "amt"), c.depth);
    b.frame();
    const Rect in = b.inner();
    // The row gives 40 points to its label and 4 to the right edge, and the two boxes share the
    // rest. The source box ends 4 points before the destination box starts.
    const float half = (in.width() - 44.0f) / 2.0f;
    const float a = in.bottom - 26.0f;
    b.pick({in.left + 40.0f + half, a, in.left + 40.0f + 2.0f * half, a + 24.0f}, 3);
      const std::size_t d = b.index(slot_id(c.slot, "dst")), amt = b.index(slot_id(c.slot, "amt"));
    // One edit of both keys, in key order ("..._amt" before "..._dst").
    testing::expect_events(b.editor.events(), {begin_of(amt), value_of(amt, c.sent), end_of(amt), begin_of(d),
                                               value_of(d, 3), end_of(d)});
    // The source box of the same row is the free slot's source row.
    b.editor.clear_events();
    // The slot now has a destination but still no source, so it counts as free and the ADD row
    // stays bound to it. That is why this pick goes to the same slot.
    b.pick({in.left + 40.0f, a, in.left + 36.0f + half, a + 24.0f}, 5);
    const std::size_t s = b.index(slot_id(c.slot, "src"));
    testing::expect_events(b.editor.events(), {begin_of(s), value_of(s, 5), end_of(s)});
  }
}

TEST(ZarvModMatrix, AllSlotsUsedShowsOnlyTheMessage) {
  MatrixBench b({100, 100, 900, 500});
  // Sources run from 1 to 22 and then start again, so slot 22 has source 1 and slot 31 has source
  // 10. Neither source nor destination is ever 0, which would leave a slot free.
  for (std::size_t s = 0; s < zarv::kModSlotCount; ++s) b.route(s, 1 + s % 22, 1 + s, 0.1);
  b.frame();
  EXPECT_NE(b.text("All 32 slots are in use: remove a row to add another."), nullptr);
  EXPECT_EQ(b.text("ADD"), nullptr);
  EXPECT_NE(b.text("MODULATION MATRIX  \u00b7  32 OF 32"), nullptr);
}

TEST(ZarvModView, StripChipsAndEverySizeFinite) {
  const Vec2 sizes[] = {{0, 0}, {1, 1}, {300, 200}, {779, 429}, {1000, 700}, {1280, 778}, {1600, 900}};
  for (const bool tap : {false, true}) {
    // The sizes go down to nothing, where a division by a width or height could give a value that
    // is not finite. Each size is drawn with and without a live tap.
    for (const Vec2 size : sizes) {
      SCOPED_TRACE(size.x);
      ZarvBench b(size);
      b.state.view = ZarvView::Mod;
      if (tap) b.tap(5, 0.23f, 0.6f, 0.95f);
      b.editor.set_value("mod1_src", 5);
      b.editor.set_value("mod1_dst", 1);
      b.editor.set_value("mod1_amt", 0.5);
      b.frame();
      b.frame();
      b.expect_finite_inside();
      const ZarvModLayout l = zarv_mod_layout(zarv_header_layout(b.panel).content);
      std::size_t chips = 0;  // the envelope card's tab reads "AMP ENV" too
      for (const DrawOp* op : b.texts("AMP ENV")) chips += l.strip.contains(op->rect.center());
      // The chip is expected once when the strip is shown, but not at widths up to 300. The
      // condition before the question mark takes in both tests.
      EXPECT_EQ(chips, l.strip_shown && size.x > 300 ? 1u : 0u);
    }
  }
}

}  // namespace
}  // namespace brovane::zarv_mod_view_test
