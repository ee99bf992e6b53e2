// The playing surfaces: the pad grid's rows, labels, marks and fills, the keys strip's
// titles, octave buttons, key map and pads layout, and the now-playing card.
#include <gtest/gtest.h>

#include "panels/widgets/colour_mix.hpp"
#include "tests/tamrisk_panel/tamrisk_bench.hpp"

namespace brovane::tamrisk_play_test {
namespace {

using testing::TamriskBench;
using testing::value_of;

// Draws the pad grid, the keys strip or the now-playing card alone and finds its parts again among
// the recorded draw operations by exact fill, stroke, radius or text. Each frame copies the fake
// editor's parameters into the snapshot, refreshes the set view and calls the one drawing
// function. Glow, suggestions, held slot and sounding notes are written straight into the bench by
// the tests, so they must be set before the frame that is to show them.
constexpr Rgba kMain = Rgba::hex(0x4fb3c8);
constexpr Rgba kColour = Rgba::hex(0x9a7bd8);
constexpr Rgba kIdle = Rgba::hex(0x2a2e33);

// A bench drawing one view alone into `rect`, the set view refreshed first.
struct ViewBench : TamriskBench {
  enum class View { Pads, Keys, Now };
  // The lambda captures this, so a bench has to stay where it was built: a copy would still draw
  // from the first object's members.
  ViewBench(View v, Rect r, bool compact_) : TamriskBench({1600, 900}), view(v), area(r), compact(compact_) {
    draw = [this](EditorSurface& e, Ui& ui) {
      // Copied on each frame so that a set_value on the editor reaches the view at the next frame.
      // The ids come from the editor's own list, so the index lookup can be dereferenced.
      for (const FakeParam& p : editor.params()) snapshot.params[p.id] = editor.value(*editor.index_of(p.id));
      refresh_set_view(state.view, snapshot);
      if (view == View::Pads) tamrisk_pad_grid(e, ui, area, "plugin", state, compact);
      if (view == View::Keys) tamrisk_keys_strip(e, ui, area, "plugin", state, keys, compact);
      if (view == View::Now) tamrisk_now_playing(ui.painter(), area, state, sounding, compact);
    };
  }
  // Finds pads by their fill, idle moved by t towards the accent: 0.1 is a pad at rest and 0.65
  // one at full glow. The match is exact, so a pad in another state drops out of the list.
  std::vector<const DrawOp*> pad_fills(Rgba accent, float t) const { return rects_filled(move_toward(kIdle, accent, t)); }
  View view;
  Rect area;
  bool compact;
  std::array<bool, 128> keys{};
  std::array<bool, 128> sounding{};
};

using View = ViewBench::View;

// Counts rows of pads: pads of one row share the same top, so exact float comparison is enough.
std::size_t distinct_tops(const std::vector<const DrawOp*>& ops) {
  std::vector<float> tops;
  for (const DrawOp* op : ops) {
    if (std::find(tops.begin(), tops.end(), op->rect.top) == tops.end()) tops.push_back(op->rect.top);
  }
  return tops.size();
}

TEST(TamriskPads, RowsAndDividerByWidth) {
  struct Case {
    float w;
    bool compact;
    std::size_t rows;
    bool divider;
  };
  for (const Case c : {Case{899, false, 2, false}, Case{900, false, 1, true}, Case{900, true, 1, false}}) {
    ViewBench b(View::Pads, {10, 10, 10 + c.w, 130}, c.compact);
    b.frame();
    const auto main = b.pad_fills(kMain, 0.1f), colour = b.pad_fills(kColour, 0.1f);
    ASSERT_EQ(main.size(), 7u) << c.w;
    ASSERT_EQ(colour.size(), 5u) << c.w;
    std::vector<const DrawOp*> all = main;
    all.insert(all.end(), colour.begin(), colour.end());
    EXPECT_EQ(distinct_tops(all), c.rows) << c.w;
    // Holds just in the single row, where both groups share one width; in two rows each group
    // fills its own line.
    if (c.rows == 1) EXPECT_FLOAT_EQ(main[0]->rect.width(), 1.25f * colour[0]->rect.width());
    bool divider = false;
    for (const DrawOp* op : b.rec().of_kind(DrawKind::Path)) divider |= op->stroke.colour == Rgba::hex(0x2c3035);
    EXPECT_EQ(divider, c.divider) << c.w << " compact " << c.compact;
  }
}

TEST(TamriskPads, NumeralAndBottomLineThresholds) {
  // Two rows: main pads (W - 30) / 7 wide, (H - 5) / 2 high.
  struct Case {
    float w, h;
    bool compact;
    bool numeral, bottom;
  };
  // Width 562 makes main pads 76 wide and 569 makes them 77, where the numeral appears. Height 145
  // makes rows of 70 and 147 rows of 71, the limit for the bottom line in compact mode; the last
  // case shows that the full mode draws it at 70 too.
  const std::vector<Case> cases = {
      {30 + 7 * 76, 300, false, false, true}, {30 + 7 * 77, 300, false, true, true},
      {730, 5 + 2 * 70, true, true, false},   {730, 5 + 2 * 71, true, true, true},
      {730, 5 + 2 * 70, false, true, true},
  };
  for (const Case& c : cases) {
    ViewBench b(View::Pads, {10, 10, 10 + c.w, 10 + c.h}, c.compact);
    b.frame();
    const Rect pad0 = b.pad_fills(kMain, 0.1f)[0]->rect;
    const std::string& numeral = b.state.view.rows[0].numeral;
    bool numeral_drawn = false;
    // Another pad may carry the same numeral, so the text has to lie between the first pad's edges
    // to count.
    for (const DrawOp* op : b.texts(numeral)) numeral_drawn |= op->rect.right <= pad0.right && op->rect.left >= pad0.left;
    EXPECT_EQ(numeral_drawn, c.numeral) << c.w << " x " << c.h;
    std::size_t dots = 0;
    // The bottom line is recognised by its origin dot of radius 3, one on each of the 12 pads.
    for (const DrawOp* op : b.rec().of_kind(DrawKind::Circle)) dots += op->radius == 3.0f ? 1 : 0;
    EXPECT_EQ(dots, c.bottom ? 12u : 0u) << c.w << " x " << c.h << " compact " << c.compact;
  }
}

TEST(TamriskPads, SuggestionMarksGlowOutlinesAndFills) {
  ViewBench b(View::Pads, {10, 10, 1210, 130}, false);
  // List order is rank: the first entry is marked NEXT and the others OR. Slot 4 is pad 5, slot 14
  // the first colour pad and slot 0 pad 1.
  b.state.suggestions = {{4, "the dominant resolves"}, {14, "a genre staple"}, {0, "root down a fifth"}};
  b.state.glow[6] = 1.0f;
  // Takes the pointer off the pads, so that hovering cannot change a fill the test looks up.
  b.h.leave();
  b.frame();
  std::vector<const DrawOp*> next, other, playing;
  for (const DrawOp* op : b.rec().of_kind(DrawKind::Rect)) {
    if (op->stroke.width == 2.0f && op->stroke.colour == at_alpha(Rgba::hex(0x58b98a), 242)) next.push_back(op);
    if (op->stroke.width == 1.3f && op->stroke.colour == at_alpha(Rgba::hex(0x58b98a), 153)) other.push_back(op);
    if (op->stroke.width == 1.5f && op->stroke.colour == lighten_toward_white(kMain, 0.3f)) playing.push_back(op);
  }
  ASSERT_EQ(next.size(), 1u);
  ASSERT_EQ(other.size(), 2u);
  ASSERT_EQ(playing.size(), 1u);
  // Pad 7 glows and so is missing here. As it is the last main pad, the indexes of the other six
  // still equal their slots.
  const auto main = b.pad_fills(kMain, 0.1f);
  const auto colour = b.pad_fills(kColour, 0.1f);
  EXPECT_EQ(next[0]->rect, main[4]->rect);     // pad 5
  EXPECT_EQ(other[0]->rect, main[0]->rect);    // pad 1, drawn first
  EXPECT_EQ(other[1]->rect, colour[0]->rect);  // C1
  EXPECT_EQ(b.texts("NEXT").size(), 1u);
  EXPECT_EQ(b.texts("OR").size(), 2u);
  EXPECT_EQ(b.pad_fills(kMain, 0.65f).size(), 1u);  // the glowing pad 7
  EXPECT_EQ(main.size(), 6u);
}

TEST(TamriskPads, OriginDots) {
  ViewBench b(View::Pads, {10, 10, 1210, 130}, false);
  b.frame();
  // The rows exist only after the first frame. The edited tags survive the second one because the
  // view is rebuilt only when the snapshot changes.
  b.state.view.rows[0].tag = "secondary";
  b.state.view.rows[1].tag = "diatonic";
  b.frame();
  std::vector<Rgba> dots;
  for (const DrawOp* op : b.rec().of_kind(DrawKind::Circle)) dots.push_back(op->fill);
  ASSERT_EQ(dots.size(), 12u);
  EXPECT_EQ(dots[0], Rgba::hex(0xc97a3a));
  EXPECT_EQ(dots[1], Rgba::hex(0x6e757f));
}

TEST(TamriskKeys, TitlesNumbersAndRange) {
  struct Case {
    double base;
    std::string title;
  };
  // The strip spans 24 notes: 48 to 71 is C3 to B4, and 104 to 127 is Ab7 to G9, ending on the
  // highest MIDI note.
  for (const Case& c : {Case{48, "KEYS  \u00b7  C3\u2013B4"}, Case{104, "KEYS  \u00b7  Ab7\u2013G9"}}) {
    ViewBench b(View::Keys, {10, 10, 900, 200}, false);
    b.editor.set_value("base_note", c.base);
    b.frame();
    EXPECT_EQ(b.texts(c.title).size(), 1u) << c.base;
  }
  ViewBench b(View::Keys, {10, 10, 900, 200}, false);
  b.frame();
  std::size_t low = 0, high = 0;
  for (const DrawOp* op : b.rec().of_kind(DrawKind::Text)) {
    if (op->text.size() == 1 && op->text[0] >= '1' && op->text[0] <= '7') {
      low += op->fill == Rgba::hex(0x3a6f80) ? 1 : 0;
      high += op->fill == Rgba::hex(0x555a63) ? 1 : 0;
    }
  }
  EXPECT_EQ(low, 7u);
  EXPECT_EQ(high, 7u);
}

TEST(TamriskKeys, OctaveButtonsMoveTheBase) {
  // A step is 12 notes held within 0 to 96: 90 + 12 = 102 is cut to 96, and 5 - 12 to 0. At 96 the
  // button still writes 96.
  const struct {
    double base;
    bool up;
    double written;
  } cases[] = {{90, true, 96}, {96, true, 96}, {5, false, 0}};
  for (const auto& c : cases) {
    ViewBench b(View::Keys, {10, 10, 900, 200}, false);
    b.editor.set_value("base_note", c.base);
    b.frame();
    // L comes to 668, which puts the up click at x 650 and the down click at 628.
    const float L = 900 - 108 - 6 - 118;
    b.editor.clear_events();
    b.click({c.up ? L - 18 : L - 40, 10 + 12});
    const std::size_t i = b.index("base_note");
    bool found = false;
    for (const UiEventRecord& e : b.editor.events()) found |= e == value_of(i, c.written);
    EXPECT_TRUE(found) << c.base;
  }
}

TEST(TamriskKeys, KeyMapFromTheBaseNote) {
  ViewBench b(View::Keys, {10, 10, 710, 200}, false);
  b.editor.set_value("base_note", 50);  // D
  b.frame();
  const Rect c{18, 34, 702, 194};
  int whites = 0;
  // Counts the white keys among the 24 notes by pitch class. Two octaves hold 14 from any base, so
  // a key is 684 / 14, about 48.9 wide.
  for (int n = 50; n <= 73; ++n) whites += (n % 12 == 1 || n % 12 == 3 || n % 12 == 6 || n % 12 == 8 || n % 12 == 10) ? 0 : 1;
  const float o = c.width() / static_cast<float>(whites);
  const auto press_white = [&](int k) {
    // Six pixels above the bottom edge is below the black keys, so the press lands on the white
    // one.
    b.hover({c.left + (k + 0.5f) * o, c.bottom - 6});
    b.press();
    b.release();
    // Press and release send one command each, so the last but one is the press.
    return b.commands_named("tamrisk_audition")[b.commands_named("tamrisk_audition").size() - 2].args["slot"].get<int>();
  };
  EXPECT_EQ(press_white(0), 0);   // D: main 1
  EXPECT_EQ(press_white(1), 1);   // E: main 2
  // Slots go by the distance from the base and not by key colour: offset 3 is a black key when
  // counting from C, so this white F plays a colour slot.
  EXPECT_EQ(press_white(2), 15);  // F, offset 3: colour 2
  // F's number is slot 15 mod 7 + 1.
  bool two = false;
  // Main 2 and rich 2 show a "2" as well, so the position, within the third white key, tells which
  // one this is.
  for (const DrawOp* op : b.texts("2")) two |= op->rect.center().x > c.left + 2 * o && op->rect.center().x < c.left + 3 * o;
  EXPECT_TRUE(two);
}

TEST(TamriskKeys, CompactTitleControlsNeedWidth) {
  for (const float w : {560.0f, 561.0f}) {
    ViewBench b(View::Keys, {10, 10, 10 + w, 150}, true);
    b.frame();
    EXPECT_EQ(b.texts_starting("Others").size(), w > 560.0f ? 1u : 0u) << w;
  }
}

TEST(TamriskKeys, PadsLayout) {
  ViewBench b(View::Keys, {10, 10, 600, 260}, false);
  b.editor.set_value("layout", 1.0);
  // The pads start at note 36, so note 48 is pad 48 - 36 = 12.
  b.keys[48] = true;  // pad 12: rich 1
  b.frame();
  EXPECT_EQ(b.texts("PADS  \u00b7  16 FROM C1").size(), 1u);
  EXPECT_TRUE(b.texts("\u2212").empty());
  EXPECT_FALSE(b.texts("C2").empty());
  // The lit fill is idle moved 0.6 of the way to the main accent; red, for one, is 42 + 0.6 * 37,
  // about 64.
  const auto lit = b.rects_filled(Rgba::hex(0x407e8c));
  ASSERT_EQ(lit.size(), 1u);
  // Cleared first, so that the one lit pad below can come only from the glow.
  b.keys[48] = false;
  b.state.glow[14] = 0.6f;  // pad 7: colour 1
  b.frame();
  ASSERT_EQ(b.rects_filled(Rgba::hex(0x407e8c)).size(), 1u);
  EXPECT_NE(b.rects_filled(Rgba::hex(0x407e8c))[0]->rect, lit[0]->rect);
}

TEST(TamriskKeys, AHeldSlotLightsItsTriggerKey) {
  ViewBench b(View::Keys, {10, 10, 900, 200}, false);
  b.frame();
  // No key is down and nothing glows, so the held record alone has to light the key.
  b.state.held = HeldAudition{14, WidgetId(1)};
  b.frame();
  const auto lit = b.rects_filled(Rgba::hex(0x745fa1));
  ASSERT_EQ(lit.size(), 1u);
  // Fourteen white keys share the inner width of 874. The first black key is centred half a pixel
  // left of the border between the first two.
  const float o = (892.0f - 18.0f) / 14.0f;
  EXPECT_NEAR(lit[0]->rect.center().x, 18.0f + o - 0.5f, 1e-3);  // C#3, the first black key
}

TEST(TamriskNowPlaying, TextsAndBrightness) {
  ViewBench b(View::Now, {10, 10, 410, 210}, false);
  b.frame();
  ASSERT_NE(b.text("\u2014"), nullptr);
  EXPECT_EQ(b.text("\u2014")->fill, Rgba::hex(0x9aa0a9));
  EXPECT_NE(b.text("Play a key or a pad"), nullptr);
  EXPECT_TRUE(b.rects_filled(Rgba::hex(0xe3a545)).size() <= 1u);  // the card's tick only
  // Kept as a baseline, since the tick shares its colour with lit keys: an equal count later means
  // that no key was lit.
  const std::size_t ticks = b.rects_filled(Rgba::hex(0xe3a545)).size();

  b.state.active_slot = 2;
  // A reference into the view that is read after later frames too. It stays valid because the
  // snapshot does not change and the rows are not rebuilt.
  const tamrisk::ChordMapRow& row = b.state.view.rows[2];
  b.sounding[row.notes[0]] = true;
  b.frame();
  ASSERT_NE(b.text(row.symbol), nullptr);
  EXPECT_EQ(b.text(row.symbol)->fill, Rgba::hex(0xd9dce1));
  EXPECT_NE(b.text(row.numeral + "  \u00b7  " + row.origin), nullptr);

  b.sounding = {};
  b.frame();  // released: the chord stays, dimmed
  EXPECT_EQ(b.text(row.symbol)->fill, Rgba::hex(0x9aa0a9));
  b.sounding[100] = true;  // outside the keyboard: bright, no key lit
  b.frame();
  EXPECT_EQ(b.text(row.symbol)->fill, Rgba::hex(0xd9dce1));
  EXPECT_EQ(b.rects_filled(Rgba::hex(0xe3a545)).size(), ticks);
  b.state.active_slot = 40;  // past the rows: the empty texts
  b.frame();
  EXPECT_NE(b.text("Play a key or a pad"), nullptr);
}

}  // namespace
}  // namespace brovane::tamrisk_play_test
