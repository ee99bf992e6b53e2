// Pill toggle, segmented row and dropdown select: colours, sizes, hover and clicks
// through a real toolkit frame and the recording painter.
#include "panels/widgets/choices.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "bench.hpp"
#include "panels/widgets/buttons.hpp"

namespace brovane {
namespace {

using testing::quick_fonts;

// Finds the first text drawn, or null if there was none. The result points into the recorder's own
// list, so read it before drawing another frame.
const DrawOp* first_text(const PaintRecorder& rec) {
  for (const DrawOp& op : rec.ops()) {
    if (op.kind == DrawKind::Text) return &op;
  }
  return nullptr;
}

// Each accent is drawn with the pointer off the pill and over it, and the same colours are
// expected both times: an on pill doesn't react to hover.
TEST(PillToggle, OnColoursFollowTheAccentOnly) {
  struct Case {
    Rgba accent;
    Rgba fill, border, label;
  } cases[] = {
      {Rgba::hex(0x4fb3c8), Rgba::hex(0x355660), Rgba::hex(0x377886), Rgba::hex(0x8dcedb)},
      {Rgba::hex(0xe06a4a), Rgba::hex(0x61403a), Rgba::hex(0x954934), Rgba::hex(0xeb9e89)},
      {Rgba::hex(0x000000), Rgba::hex(0x1d2024), Rgba::hex(0x040404), Rgba::hex(0x595959)},
      {Rgba::hex(0xffffff), Rgba::hex(0x6a6d70), Rgba::hex(0xa9aaaa), Rgba::hex(0xffffff)},
      // The alpha byte has no effect.
      {Rgba::premultiplied(0x4f, 0xb3, 0xc8, 0), Rgba::hex(0x355660), Rgba::hex(0x377886), Rgba::hex(0x8dcedb)},
  };
  for (const Case& c : cases) {
    UiHarness h({200, 100}, quick_fonts());
    for (bool hovered : {false, true}) {
      h.move_to(hovered ? Vec2{30, 20} : Vec2{150, 80});
      // The recorder holds the last frame, so the second of the two is the one examined. The order
      // is fixed as fill, outline, label.
      h.frames(2, [&](Ui& ui) { pill_toggle(ui, {10, 10, 60, 30}, ui.make_id("pill"), "ON", true, c.accent); });
      const auto& ops = h.painted().ops();
      ASSERT_EQ(ops.size(), 3u);
      EXPECT_EQ(ops[0].fill, c.fill);
      EXPECT_EQ(ops[0].corners, CornerRadii(3.0f));
      EXPECT_EQ(ops[1].stroke.colour, c.border);
      EXPECT_EQ(ops[1].stroke.width, 1.0f);
      EXPECT_EQ(ops[1].align, StrokeAlign::Inside);
      EXPECT_EQ(ops[2].fill, c.label);
    }
  }
}

// The label is 0.56 of the pill's height, held to 9..11: height 10 gives 5.6, raised to 9; height
// 18 gives 10.08; height 30 gives 16.8, cut to 11.
TEST(PillToggle, OffLookHoverAndLabelSize) {
  struct Case {
    float height;
    float size;
  } sizes[] = {{10, 9.0f}, {18, 10.08f}, {30, 11.0f}};
  for (const Case& c : sizes) {
    UiHarness h({200, 100}, quick_fonts());
    h.move_to({150, 90});
    // A rectangle is left, top, right, bottom, so the bottom is 10 plus the wanted height.
    h.frames(2, [&](Ui& ui) { pill_toggle(ui, {10, 10, 60, 10 + c.height}, ui.make_id("pill"), "A", false, {}); });
    const DrawOp* t = first_text(h.painted());
    ASSERT_NE(t, nullptr);
    EXPECT_NEAR(t->font_size, c.size, 1e-5) << c.height;
  }
  UiHarness h({200, 100}, quick_fonts());
  std::vector<Response> rs;
  auto build = [&](Ui& ui) { rs.push_back(pill_toggle(ui, {10, 10, 60, 30}, ui.make_id("pill"), "SOLO", false, Rgba::hex(0xe3a545))); };
  h.move_to({150, 80});
  h.frames(2, build);
  EXPECT_EQ(h.painted().ops()[0].fill, Rgba::hex(0x2a2e33));
  EXPECT_EQ(h.painted().ops()[2].fill, Rgba::hex(0x9aa0a9));
  h.move_to({30, 20});
  h.frames(2, build);
  EXPECT_EQ(h.painted().ops()[0].fill, Rgba::hex(0x363b42));
  EXPECT_EQ(h.painted().ops()[1].stroke.colour, Rgba::hex(0x0a0b0c));
  EXPECT_EQ(h.painted().ops()[2].fill, Rgba::hex(0xd9dce1));
  // Responses from the hover frames are dropped, leaving the press frame and the release frame.
  // Exactly one of the two may report a click.
  rs.clear();
  h.press();
  h.frame(build);
  h.release();
  h.frame(build);
  int clicks = 0;
  for (const Response& r : rs) clicks += r.clicked ? 1 : 0;
  EXPECT_EQ(clicks, 1);
}

// Holds the arguments of one segmented row and collects its answer for every frame drawn. The
// function from build keeps a pointer to this object, so the row must outlive its use, and a
// changed field takes effect at the next frame.
struct Row {
  std::vector<std::string_view> labels;
  std::size_t selected = 0;
  Rect rect{20, 20, 200, 40};
  Rgba accent = Rgba::hex(0x4fb3c8);
  std::vector<std::optional<std::size_t>> answers;
  UiHarness::Build build() {
    return [this](Ui& ui) { answers.push_back(segmented_row(ui, rect, ui.make_id("seg", "mode"), labels, selected, accent)); };
  }
  // Gives the first answer of any frame so far, or nothing if no frame answered. Segment 0 is a
  // valid answer, hence the optional.
  std::optional<std::size_t> clicked() const {
    for (const auto& a : answers) {
      if (a) return a;
    }
    return std::nullopt;
  }
};

TEST(SegmentedRow, SegmentsLabelsAndTheSelection) {
  Row row;
  row.labels = {"Soft", "Warm", "Hard"};
  UiHarness h({300, 100}, quick_fonts());
  h.move_to({290, 90});
  h.frames(2, row.build());
  const auto& ops = h.painted().ops();
  // Background, selected fill and outline, three labels, row outline.
  ASSERT_EQ(ops.size(), 7u);
  EXPECT_EQ(ops[0].fill, Rgba::hex(0x121315));
  // Segment 0 spans x 20 to 80 and y 20 to 40; its fill is inset by 1 on each side, inside the
  // row's outline.
  EXPECT_EQ(ops[1].rect, (Rect{21, 21, 79, 39}));
  EXPECT_EQ(ops[1].fill, Rgba::hex(0x355660));
  EXPECT_EQ(ops[2].stroke.colour, Rgba::hex(0x377886));
  EXPECT_EQ(ops[3].fill, Rgba::hex(0x8dcedb));
  const float centres[3] = {50, 110, 170};  // 60-point segments from x 20
  for (int i = 0; i < 3; ++i) {
    const DrawOp& label = ops[static_cast<std::size_t>(3 + i)];
    EXPECT_NEAR(label.rect.center().x, centres[i], 0.01) << i;
    EXPECT_NEAR(label.font_size, 11.0f, 1e-6);  // 0.56 x 20 = 11.2, capped
  }
  EXPECT_EQ(ops[4].fill, Rgba::hex(0x9aa0a9));
  EXPECT_EQ(ops[6].stroke.colour, Rgba::hex(0x0a0b0c));

  // Hovering an unselected segment: inset fill and a light label; the selected one no change.
  h.move_to({110, 30});
  h.frames(2, row.build());
  // The hover fill is the one extra operation. It comes just before its own label, so segment 1
  // has its fill at index 4 and its label at index 5.
  ASSERT_EQ(h.painted().ops().size(), 8u);
  EXPECT_EQ(h.painted().ops()[4].rect, (Rect{81, 21, 139, 39}));
  EXPECT_EQ(h.painted().ops()[4].fill, Rgba::hex(0x2a2e33));
  EXPECT_EQ(h.painted().ops()[5].fill, Rgba::hex(0xd9dce1));
  h.move_to({50, 30});
  h.frames(2, row.build());
  EXPECT_EQ(h.painted().ops().size(), 7u);
}

// The row is 180 wide with three segments of 60 from x 20, so x 50, 110 and 170 are the centres of
// segments 0, 1 and 2. A selected index past the end means that none is selected.
TEST(SegmentedRow, ClicksAnswerOtherSegmentsOnly) {
  struct Case {
    std::size_t selected;
    float x;
    std::optional<std::size_t> answer;
  } cases[] = {
      {0, 170, 2},                      // segment 2 while 0 is selected
      {0, 50, std::nullopt},            // the selected segment itself
      {3, 50, 0},                       // nothing selected: any segment answers
      {99, 110, 1},
  };
  for (const Case& c : cases) {
    Row row;
    row.labels = {"A", "B", "C"};
    row.selected = c.selected;
    UiHarness h({300, 100}, quick_fonts());
    h.click_at({c.x, 30}, row.build());
    EXPECT_EQ(row.clicked(), c.answer) << c.selected << " at " << c.x;
    if (c.selected >= 3) {
      // The pointer moves off the row first, since a hovered segment would add a fill of its own
      // to the count.
      h.move_to({290, 90});
      h.frames(2, row.build());
      EXPECT_EQ(h.painted().ops().size(), 5u);  // no tint: background, labels, outline
    }
  }
}

TEST(SegmentedRow, EmptyRowAndSmallLabels) {
  Row empty;
  empty.rect = {20, 20, 200, 34};
  UiHarness h({300, 100}, quick_fonts());
  // The click lands inside the row's rectangle, yet with no segments there is nothing to answer.
  // Only the background and the outline are drawn.
  h.click_at({50, 25}, empty.build());
  EXPECT_FALSE(empty.clicked());
  EXPECT_EQ(h.painted().ops().size(), 2u);

  Row small;
  small.labels = {"x"};
  small.rect = {20, 20, 200, 34};
  h.frame(small.build());
  const DrawOp* t = first_text(h.painted());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->font_size, 9.0f);  // 7.84 raised to 9
}

// The same arrangement as Row for a dropdown: one answer is kept per frame, and the object must
// outlive the function from build.
struct Drop {
  std::vector<std::string_view> items;
  std::size_t selected = 0;
  Rect rect{0, 0, 120, 24};
  std::vector<std::optional<std::size_t>> answers;
  UiHarness::Build build() {
    return [this](Ui& ui) { answers.push_back(dropdown_select(ui, rect, ui.make_id("dd", "type"), items, selected)); };
  }
  std::optional<std::size_t> picked() const {
    for (const auto& a : answers) {
      if (a) return a;
    }
    return std::nullopt;
  }
};

TEST(DropdownSelect, ButtonTextTriangleAndHover) {
  Drop d;
  d.items = {"Low shelf", "Peak", "A very long filter type name that cannot fit"};
  UiHarness h({300, 200}, quick_fonts());
  // Index 3 is the first one past the three items and 99 is far past them. Both show a dash
  // instead of reading beyond the list.
  struct Case {
    std::size_t selected;
    std::string shown;
  } cases[] = {{1, "Peak"}, {3, "\u2014"}, {99, "\u2014"}};
  for (const Case& c : cases) {
    d.selected = c.selected;
    h.move_to({250, 150});
    h.frames(2, d.build());
    const auto& ops = h.painted().ops();
    ASSERT_EQ(ops.size(), 4u);
    EXPECT_EQ(ops[0].fill, Rgba::hex(0x2a2e33));
    EXPECT_EQ(ops[1].stroke.colour, Rgba::hex(0x0a0b0c));
    EXPECT_EQ(ops[2].text, c.shown);
    EXPECT_EQ(ops[2].font_size, 11.0f);
    // The triangle points down, 6 wide and 4 high, with its right corner 6 short of the button's
    // right edge at 120.
    EXPECT_EQ(ops[3].points, (std::vector<Vec2>{{108, 10.5f}, {114, 10.5f}, {111, 14.5f}}));
    EXPECT_EQ(ops[3].fill, Rgba::hex(0x9aa0a9));
  }
  // Item 2 is too long for the button. Its text must end by x 106, 2 before the triangle starts at
  // 108.
  d.selected = 2;
  h.frames(2, d.build());
  const DrawOp& cut = h.painted().ops()[2];
  EXPECT_TRUE(cut.text.ends_with("\u2026")) << cut.text;
  EXPECT_GE(cut.rect.left, 7.0f);
  EXPECT_LE(cut.rect.right, 120.0f - 14.0f + 0.01f);
  h.move_to({60, 12});
  h.frames(2, d.build());
  EXPECT_EQ(h.painted().ops()[0].fill, Rgba::hex(0x363b42));
}

TEST(DropdownSelect, AClickOpensTheMenuAndAPickIsReportedOnce) {
  // The menu opens under the button; its lines are one font row (11) plus 4 of spacing
  // apart, starting 8 below the button.
  struct Case {
    float line_y;
    std::size_t answer;
  } cases[] = {{37, 0}, {52, 1}, {67, 2}};
  // The first line starts at 24 + 8 = 32 and is 11 high, so y 37 is near its middle; the next two
  // lie 15 and 30 lower.
  for (const Case& c : cases) {
    Drop d;
    d.items = {"High shelf", "Low shelf", "Bell"};
    d.selected = 1;
    UiHarness h({300, 200}, quick_fonts());
    h.click_at({60, 12}, d.build());
    // One more frame is drawn with the menu open. Opening it must not count as a pick, even though
    // an item is already selected.
    h.frame(d.build());
    EXPECT_FALSE(d.picked());
    // Earlier answers are dropped so that the count below covers the picking click alone.
    d.answers.clear();
    h.click_at({40, c.line_y}, d.build());
    ASSERT_TRUE(d.picked().has_value()) << c.line_y;
    EXPECT_EQ(*d.picked(), c.answer) << c.line_y;  // the selected item answers too
    // Reported in one frame only; the menu is closed afterwards.
    int answers = 0;
    for (const auto& a : d.answers) answers += a ? 1 : 0;
    EXPECT_EQ(answers, 1);
    d.answers.clear();
    // A second click at the same place shows that the menu has closed. The point is below the
    // button, which ends at y 24, so it cannot open the menu again.
    h.click_at({40, c.line_y}, d.build());
    EXPECT_FALSE(d.picked());
  }
}

TEST(DropdownSelect, OutsideClicksAndEmptyListsPickNothing) {
  {
    Drop d;
    d.items = {"One", "Two"};
    UiHarness h({300, 200}, quick_fonts());
    h.click_at({60, 12}, d.build());
    h.click_at({250, 180}, d.build());  // closes the menu
    d.answers.clear();
    // This is where the first item would be if the menu were still open.
    h.click_at({40, 37}, d.build());
    EXPECT_FALSE(d.picked());
  }
  {
    Drop d;
    UiHarness h({300, 200}, quick_fonts());
    h.frame(d.build());
    EXPECT_EQ(h.painted().ops()[2].text, "\u2014");
    h.click_at({60, 12}, d.build());
    // With no items, six clicks at y 30 to 55 sweep the area where menu lines would be, and none
    // may pick anything.
    for (float y = 30; y < 60; y += 5) h.click_at({40, y}, d.build());
    EXPECT_FALSE(d.picked());
  }
}

// A label wider than its control is cut with "…" inside the control's rectangle; one
// that fits is shown whole. Every labelled control (pill, segment, chip) follows it.
TEST(ControlLabels, ALabelThatDoesNotFitIsShortenedInsideItsControl) {
  using Draw = void (*)(Ui&, const Rect&, std::string_view);
  const std::string_view labels[1] = {"Formant follows pitch"};
  struct Case {
    const char* name;
    Draw draw;
  } cases[] = {
      {"pill", [](Ui& ui, const Rect& r, std::string_view t) { pill_toggle(ui, r, ui.make_id("pill"), t, false, {}); }},
      {"segment",
       [](Ui& ui, const Rect& r, std::string_view t) {
         // The row takes a list of labels, so the single label is wrapped in an array that lives
         // through the call.
         const std::string_view one[1] = {t};
         segmented_row(ui, r, ui.make_id("seg"), one, 0, Rgba::hex(0xe3a545));
       }},
      {"chip",
       [](Ui& ui, const Rect& r, std::string_view t) {
         // Unlike the other two, the chip is given a finished response, so the interaction is made
         // here first.
         chip_button(ui, r, ui.interact(r, ui.make_id("chip"), Sense::clicks()), t, false, {});
       }},
  };
  for (const Case& c : cases) {
    // The label is too wide for a control of 60 and fits in one of 300, so each control is tried
    // on both sides of the rule.
    for (const float width : {60.0f, 300.0f}) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(width));
      const Rect r{10, 10, 10 + width, 30};
      UiHarness h({400, 100}, quick_fonts());
      h.frame([&](Ui& ui) { c.draw(ui, r, labels[0]); });
      const DrawOp* t = first_text(h.painted());
      ASSERT_NE(t, nullptr);
      EXPECT_GE(t->rect.left, r.left);
      EXPECT_LE(t->rect.right, r.right);
      if (width < 100.0f) {
        EXPECT_TRUE(t->text.ends_with("\u2026")) << t->text;
        // The ellipsis takes three bytes in UTF-8. With those removed, what is left must be the
        // beginning of the full label, so the cut is made at the end and nothing else is altered.
        EXPECT_TRUE(std::string_view(labels[0]).starts_with(t->text.substr(0, t->text.size() - 3))) << t->text;
      } else {
        EXPECT_EQ(t->text, labels[0]);
      }
    }
  }
}

}  // namespace
}  // namespace brovane
