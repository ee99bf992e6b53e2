/*
 * Checks text measuring, wrapping and the label and header helpers against real fonts. Layout is
 * tested on the galley that layout_text returns, while the painting helpers write into a recorder
 * whose text and path operations are read back in paint order. One font set is shared by the
 * tests, and each recorder belongs to a single test, so counts and indices start from zero. Glyph
 * widths depend on the fonts found, so positions that hinge on a width are worked out from a
 * measured one.
 */
#include "panels/kit/text.hpp"

#include <imgui.h>

#include <gtest/gtest.h>

namespace brovane::text_test {
namespace {

const Fonts& test_fonts() {
  // Built on the first call and deliberately never deleted: the static is only a reference to a
  // heap object, so no destructor runs at exit and the pointers that recorders keep to it stay
  // valid.
  static const Fonts& fonts =
      *new Fonts(FontOptions{.scale = 1.0f, .system_fonts = true, .sizes = {8.8f, 9.0f, 9.5f, 12.0f}});
  return fonts;
}

// The members must stay in this order, because target takes the address of rec and painter takes
// the address of target. A copy would still point into the object it was copied from.
struct Recorded {
  PaintRecorder rec;
  PaintTarget target{nullptr, &rec, &test_fonts()};
  Painter painter{&target, Rect{-1e6f, -1e6f, 1e6f, 1e6f}};
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const DrawOp* op : rec.of_kind(DrawKind::Text)) out.push_back(op->text);
    return out;
  }
};

TEST(TextLayout, MeasureAddsSpacingPerCharacter) {
  const Fonts& f = test_fonts();
  const float plain = measure_text(f, "ABC", FontFamily::Proportional, 9.5f, 0.0f);
  EXPECT_GT(plain, 10.0f);
  // Three characters at 0.9 add 2.7, so the last character gets its spacing too; spacing only the
  // gaps would add 1.8.
  EXPECT_NEAR(measure_text(f, "ABC", FontFamily::Proportional, 9.5f, 0.9f), plain + 2.7f, 1e-4);
  // Characters, not bytes: "µ·" is two characters in four bytes.
  const float two = measure_text(f, "\u00B5\u00B7", FontFamily::Proportional, 9.5f, 0.0f);
  EXPECT_NEAR(measure_text(f, "\u00B5\u00B7", FontFamily::Proportional, 9.5f, 1.0f), two + 2.0f, 1e-4);
  // A laid-out line has the same width as the measure.
  TextRun run;
  run.text = "ABC";
  run.size = 9.5f;
  run.letter_spacing = 0.9f;
  EXPECT_NEAR(layout_text(f, run).size.x, plain + 2.7f, 1e-4);
}

TEST(TextLayout, RowLimitCutsWithTheOverflowMark) {
  const Fonts& f = test_fonts();
  TextRun run;
  run.text = "a fairly long caption that cannot fit";
  run.size = 12.0f;
  run.wrap_width = 60.0f;
  const Galley wrapped = layout_text(f, run);
  EXPECT_GT(wrapped.rows.size(), 2u);
  EXPECT_FALSE(wrapped.elided);
  // The small tolerance allows for float rounding when glyph advances are summed; a row may not
  // exceed the wrap width otherwise.
  for (const GalleyRow& row : wrapped.rows) EXPECT_LE(row.width, 60.0f + 1e-3f);
  EXPECT_EQ(wrapped.rows[0].glyphs.front().code_point, U'a');

  // The same run is used again with one field changed at a time. The limit has to be reset further
  // down, or the line height check would see two rows instead of the full count.
  run.max_rows = 2;
  const Galley two = layout_text(f, run);
  ASSERT_EQ(two.rows.size(), 2u);
  EXPECT_TRUE(two.elided);
  EXPECT_EQ(two.rows[1].glyphs.back().code_point, U'\u2026');
  // The mark counts towards the width: glyphs must give way until the text and the mark together
  // fit in 60.
  EXPECT_LE(two.rows[1].width, 60.0f + 1e-3f);
  // With no line_height set, a row is as tall as the font size, so two rows of 12 give 24.
  EXPECT_FLOAT_EQ(two.size.y, 24.0f);

  run.max_rows.reset();
  run.line_height = 20.0f;
  EXPECT_FLOAT_EQ(layout_text(f, run).size.y, 20.0f * static_cast<float>(wrapped.rows.size()));
}

TEST(Labels, AnchoringMovesTheBlockByItsSize) {
  Recorded r;
  // The returned rectangle is the painted block. Start puts its top left corner on the point (100,
  // 50), and its measured width and height are the basis for the End and centre checks below.
  const Rect start = label_at(r.painter, 100, 50, Align2{Align::Start, Align::Start}, "Gain", Rgba::hex(0xffffff));
  const float w = start.width();
  const float h = start.height();
  EXPECT_FLOAT_EQ(start.left, 100);
  EXPECT_FLOAT_EQ(start.top, 50);
  EXPECT_FLOAT_EQ(h, 9.5f);
  const Rect end = label_at(r.painter, 100, 50, Align2{Align::End, Align::End}, "Gain", Rgba::hex(0xffffff));
  EXPECT_FLOAT_EQ(end.left, 100 - w);
  EXPECT_FLOAT_EQ(end.top, 50 - h);
  EXPECT_FLOAT_EQ(end.right, 100);
  EXPECT_FLOAT_EQ(end.bottom, 50);
  const Rect mid = label_at(r.painter, 100, 50, Align2::centre_centre(), "Gain", Rgba::hex(0xffffff));
  EXPECT_FLOAT_EQ(mid.left, 100 - w / 2);
  EXPECT_FLOAT_EQ(mid.top, 50 - h / 2);
  const auto texts = r.rec.of_kind(DrawKind::Text);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0]->letter_spacing, 0.9f);
  EXPECT_EQ(texts[0]->font_size, 9.5f);
  // Small caps: 8.8 px with 1.5 px spacing; an empty text paints nothing.
  draw_small_caps(r.painter, 0, 0, Align2::left_top(), "IN", Rgba::hex(0xffffff));
  EXPECT_EQ(r.rec.of_kind(DrawKind::Text).back()->letter_spacing, 1.5f);
  const Rect empty = label_at(r.painter, 7, 8, Align2::centre_centre(), "", Rgba::hex(0xffffff));
  EXPECT_TRUE(empty.is_empty());
  // Three labels and one small caps text make four; the empty label returned an empty rectangle
  // and recorded nothing.
  EXPECT_EQ(r.rec.of_kind(DrawKind::Text).size(), 4u);
}

TEST(Labels, ElidedParagraphAndWeighted) {
  Recorded r;
  label_elided(r.painter, {0, 0, 40, 20}, "THRESHOLD AND MORE", 12.0f, Rgba::hex(0xffffff));
  label_elided(r.painter, {0, 0, 400, 20}, "SHORT", 12.0f, Rgba::hex(0xffffff));
  label_elided(r.painter, {0, 0, 0, 20}, "GONE", 12.0f, Rgba::hex(0xffffff));
  const auto t = r.rec.of_kind(DrawKind::Text);
  ASSERT_EQ(t.size(), 3u);
  // The mark is one character but three bytes in UTF-8, hence the last three bytes of the string.
  EXPECT_EQ(t[0]->text.substr(t[0]->text.size() - 3), "\u2026");
  EXPECT_EQ(t[0]->text.rfind("TH", 0), 0u);
  EXPECT_LE(t[0]->rect.width(), 40.0f + 1e-3f);
  // The text is centred vertically in its rectangle: top 0 and bottom 20 put the middle at 10,
  // whatever the row height.
  EXPECT_FLOAT_EQ((t[0]->rect.top + t[0]->rect.bottom) / 2, 10.0f);
  EXPECT_EQ(t[1]->text, "SHORT");
  EXPECT_EQ(t[2]->text, "\u2026");  // wrap width 1 keeps only the mark

  Recorded p;
  const char* words = "ab cd ef";
  const float at4 = paint_paragraph(p.painter, 0, 0, 4, words, 10.0f, Rgba::hex(0xffffff));
  const float at10 = paint_paragraph(p.painter, 0, 0, 10, words, 10.0f, Rgba::hex(0xffffff));
  const float at400 = paint_paragraph(p.painter, 0, 0, 400, words, 10.0f, Rgba::hex(0xffffff));
  EXPECT_FLOAT_EQ(at400, 14.2f);  // one row of 1.42 x size
  EXPECT_GT(at10, at400);
  // The return value is the height used, so equal heights show that widths 4 and 10 break the
  // words into the same rows.
  EXPECT_FLOAT_EQ(at4, at10);  // a width under 10 wraps at 10

  Recorded w;
  draw_weighted_text(w.painter, 0, 0, Align2::left_top(), "Big", 20, 600, Rgba::hex(0xffffff));
  draw_weighted_text(w.painter, 0, 0, Align2::left_top(), "Big", 20, 510, Rgba::hex(0xffffff));
  const auto wt = w.rec.of_kind(DrawKind::Text);
  // Weight 600 selects the bold face and 510 stays regular, so the switch lies somewhere between
  // them. There is no weight in between to draw.
  EXPECT_TRUE(wt[0]->bold);
  EXPECT_FALSE(wt[1]->bold);
  EXPECT_EQ(wt[0]->letter_spacing, 0.0f);
}

TEST(HeaderRows, TagsStopTheRowWhereTheyNoLongerFit) {
  const TextTag tags[] = {{"IN", Rgba::hex(0x6f7886)}, {"OUT", Rgba::hex(0x4fb3c8)}};
  Recorded wide;
  tagged_header_row(wide.painter, {0, 0, 400, 20}, "LEVEL", tags, "-12.0 dB", Rgba::hex(0xd9dce1));
  EXPECT_EQ(wide.texts(), (std::vector<std::string>{"LEVEL", "IN", "OUT", "-12.0 dB"}));
  const auto t = wide.rec.of_kind(DrawKind::Text);
  EXPECT_FLOAT_EQ(t[0]->rect.left, 8.0f);
  // The read-out is aligned to the right with the same inset of 8 as the title on the left: 400 -
  // 8 = 392.
  EXPECT_FLOAT_EQ(t[3]->rect.right, 392.0f);
  EXPECT_EQ(t[3]->family, FontFamily::Monospace);
  EXPECT_EQ(t[1]->fill, Rgba::hex(0x6f7886));

  // The first tag does not fit: only the title, even though the read-out might.
  const float title = measure_text(wide.painter, "LEVEL", FontFamily::Proportional, 9.5f, 0.9f);
  // The width is built from the title as measured with the header's own size and spacing, so the
  // row is too tight for the first tag whichever font is in use.
  const Rect tight{0, 0, 8 + title + 14 + 6 + 8, 20};
  Recorded header;
  tagged_header_row(header.painter, tight, "LEVEL", tags, "1", Rgba::hex(0xd9dce1));
  EXPECT_EQ(header.texts(), (std::vector<std::string>{"LEVEL"}));
  // chip_row keeps room for the read-out: it is painted, with the separator.
  Recorded chips;
  // This row is only 16 wider than the tight one above, yet it shows the read-out, because a tag
  // that does not fit ends the tags and not the whole row.
  chip_row(chips.painter, {0, 0, 8 + title + 14 + 30, 20}, "LEVEL", tags, "1", Rgba::hex(0xd9dce1));
  EXPECT_EQ(chips.texts(), (std::vector<std::string>{"LEVEL", "1"}));
  const auto sep = chips.rec.of_kind(DrawKind::Path);
  ASSERT_EQ(sep.size(), 1u);
  EXPECT_EQ(sep[0]->points[0], (Vec2{0, 20.5f}));
  EXPECT_EQ(sep[0]->stroke.colour, Rgba::hex(0x25282d));
}

}  // namespace
}  // namespace brovane::text_test

namespace brovane::text_test {
namespace {

// The symbols panels print have glyphs of their own (not the fallback) in both families.
TEST(Fonts, SymbolGlyphsAreBaked) {
  const Fonts& f = test_fonts();
  if (f.builtin_only()) GTEST_SKIP() << "no system fonts: the built-in font has no symbols";
  for (FontFamily family : {FontFamily::Proportional, FontFamily::Monospace}) {
    ImFont* font = f.pick(family, 9.5f, false);
    ASSERT_NE(font, nullptr);
    for (char32_t c : {U'\u00B7', U'\u2014', U'\u2026', U'\u00B1', U'\u00B5', U'\u2248', U'\u00B0',
                       U'\u2190', U'\u2192', U'\u2191', U'\u2193', U'\u2212'}) {
      // The lookup without fallback returns null for a missing symbol, where the ordinary one
      // would hand back the replacement glyph and hide the gap. The listed code points are all
      // below U+10000, so the cast keeps them whole even with a 16-bit ImWchar.
      const ImFontGlyph* g = font->FindGlyphNoFallback(static_cast<ImWchar>(c));
      EXPECT_NE(g, nullptr) << "U+" << std::hex << static_cast<unsigned>(c) << " family " << int(family);
    }
  }
  // A bold face is baked beside the regular one.
  EXPECT_NE(f.pick(FontFamily::Proportional, 12.0f, true), f.pick(FontFamily::Proportional, 12.0f, false));
}

}  // namespace
}  // namespace brovane::text_test
