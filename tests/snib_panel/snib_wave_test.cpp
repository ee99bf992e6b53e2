// Snib's waveform box: band geometry and colours, the highlighted cut by key map, labels
// and hover text, the min/max columns, the play line, the texts of an empty box with the
// drop frame, and an overview that fails to load (tried again after 2 s, not every frame).
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/assets/wav_writer.hpp"
#include "engine/dsp/tap.hpp"
#include "tests/snib_panel/snib_bench.hpp"

namespace brovane::snib_wave_test {
namespace {

using testing::SnibBench;

// The fills as the recording holds them, with the colour parts already multiplied by the alpha. In
// the two-band test kEven finds slice 0 and kOdd finds slice 1.
constexpr Rgba kEven = Rgba::premultiplied(18, 20, 25, 140);
constexpr Rgba kOdd = Rgba::premultiplied(8, 9, 11, 63);
constexpr Rgba kHighlight = Rgba::premultiplied(35, 17, 8, 35);
constexpr Rgba kOrange = Rgba::hex(0xff7a3d);

// Slices 0-2.5 and 2.5-10 of 10 s; in a box 600 points wide W = 580 from x = 20.
void two_bands(SnibBench& b) {
  // s is a local copy, so nothing changes in the bench until use() hands it back. The end of slice
  // 0 and the start of slice 1 have to move together, or the bands would overlap or leave a gap.
  snib::State s = b.cut(2);
  s.slices[0].e = 2.5;
  s.slices[1].s = 2.5;
  b.use(s);
  b.overview(10.0);
}

// Picks stroked paths by exact colour and exact width, so a shade or a thickness that is slightly
// off counts as no line at all. The result points at recorded operations and copies none of them.
std::vector<const DrawOp*> lines_coloured(const SnibBench& b, Rgba colour, float width) {
  std::vector<const DrawOp*> out;
  for (const DrawOp* op : b.rec().of_kind(DrawKind::Path)) {
    if (op->stroke.colour == colour && op->stroke.width == width) out.push_back(op);
  }
  return out;
}

// A time t lands at 20 + 580 * t / 10. The shared edge at 2.5 s gives 20 + 145 = 165, so the first
// band must end exactly where the second begins, and 10 s gives the right end at 600.
TEST(SnibWave, BandsFallWhereTheirTimesDo) {
  SnibBench b({620, 400});
  two_bands(b);
  b.frame();
  const auto even = b.rects_filled(kEven);
  const auto odd = b.rects_filled(kOdd);
  ASSERT_EQ(even.size(), 1u);
  ASSERT_EQ(odd.size(), 1u);
  EXPECT_FLOAT_EQ(even[0]->rect.left, 20.0f);
  EXPECT_FLOAT_EQ(even[0]->rect.right, 165.0f);
  EXPECT_FLOAT_EQ(odd[0]->rect.left, 165.0f);
  EXPECT_FLOAT_EQ(odd[0]->rect.right, 600.0f);
  // Band labels: the slice numbers (wide enough), no pitch names without pitches.
  EXPECT_NE(b.text("1"), nullptr);
  EXPECT_NE(b.text("2"), nullptr);
}

// At true scale 0.01 s of 60 s would be 580 * 0.01 / 60, about 0.1 points, too thin to see. The
// band must therefore be widened to 2 points, which is still no room for a label.
TEST(SnibWave, AShortSliceIsTwoPointsWideWithoutALabel) {
  SnibBench b({620, 400});
  snib::State s = b.cut(1, 60.0);
  // Clears what cut() filled in, so that only the times and the name set below can reach the
  // picture.
  s.slices[0] = {};
  s.slices[0].s = 30.0;
  s.slices[0].e = 30.01;
  s.slices[0].name = "blip";
  b.use(s);
  b.overview(60.0);
  b.frame();
  const auto even = b.rects_filled(kEven);
  ASSERT_EQ(even.size(), 1u);
  EXPECT_FLOAT_EQ(even[0]->rect.width(), 2.0f);
  for (const DrawOp* op : b.texts("blip")) EXPECT_NE(op->family, FontFamily::Monospace);  // only the pad's caption
}

// Key map 1 has no single selected cut to show, while 0 and 2 both have one. Each case checks the
// highlight fill, the start line and the label together, so that they cannot drift apart.
TEST(SnibWave, TheSelectedCutIsHighlightedUnlessPadsMode) {
  const struct {
    double keymap;
    bool highlighted;
  } cases[] = {{0, true}, {1, false}, {2, true}};
  for (const auto& c : cases) {
    SnibBench b({620, 400});
    snib::State s = b.cut(5);
    // Pitches are note numbers with 60 as C4, so 64 has to read E4.
    s.slices[3].pitch = 64.0f;
    b.use(s);
    b.overview(10.0);
    b.editor.set_value("keymap", c.keymap);
    // The slice value counts from 0 and the label from 1, so value 3 is the band labelled 4. With
    // five equal cuts it starts at 3/5 of the width, x = 20 + 348 = 368.
    b.editor.set_value("slice", 3);
    b.frame();
    const auto hl = b.rects_filled(kHighlight);
    ASSERT_EQ(hl.size(), c.highlighted ? 1u : 0u) << c.keymap;
    // Band 3's start line and label turn orange with it.
    const float xs = 20.0f + 580.0f * 0.6f;
    bool orange_line = false;
    for (const DrawOp* op : lines_coloured(b, kOrange, 1.0f)) {
      orange_line = orange_line || (op->points.size() >= 2 && std::fabs(op->points[0].x - xs) < 0.01f);
    }
    EXPECT_EQ(orange_line, c.highlighted);
    // Stops the test here when the label is absent, as the next line reads through the pointer.
    ASSERT_NE(b.text("4"), nullptr);
    EXPECT_EQ(b.text("4")->fill == kOrange, c.highlighted);
    EXPECT_NE(b.text("E4"), nullptr);  // its sung note at the bottom
  }
}

// Four cuts of 1 s last 250 ms each. The last spans 0.75 to 1, so its middle is 0.875 of the
// width, x = 527.5. The pitch 60.2 is shown as the nearest note, C4.
TEST(SnibWave, HoveringABandShowsItsTextAndAClickPlaysIt) {
  SnibBench b({620, 400});
  snib::State s = b.cut(4, 1.0);
  s.slices[3].pitch = 60.2f;
  s.slices[3].rev = true;
  s.slices[3].tune = -2.0f;
  b.use(s);
  b.overview(1.0);
  b.editor.set_value("keymap", 1);
  const auto l = b.layout();
  const Vec2 at{20.0f + 580.0f * 0.875f, (l.y0 + 28 + l.wave_bottom) * 0.5f};
  b.hover(at);
  b.frame();
  ASSERT_TRUE(b.h.output().tooltip.has_value());
  EXPECT_EQ(*b.h.output().tooltip, "Cut 4 \u00b7 250 ms \u00b7 sung C4 \u00b7 reversed \u00b7 -2 st \u00b7 click to hear");
  // The click lands where the pointer already hovers. The command carries the slice counted from
  // 0, so the text's "Cut 4" is sent as slice 3.
  b.press();
  b.release();
  const auto plays = b.commands_named("snib_audition");
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0].args, (nlohmann::json{{"target", "plugin"}, {"slice", 3}}));
}

TEST(SnibWave, ColumnsInsideSlicesAreBrightAndSharePointsWhenWide) {
  // 1400 points of width over 1200 points of overview: neighbouring columns repeat a point.
  SnibBench b({1440, 500});
  snib::State s = b.cut(1, 10.0);
  // The slice covers just the first half of the recording, so both the bright and the dim colour
  // have to appear.
  s.slices[0].s = 0.0;
  s.slices[0].e = 5.0;
  b.use(s);
  b.overview(10.0);
  b.frame();
  // One quad per column, one point wide: its corners 0 and 2 give the top and the bottom.
  const auto meshes = b.rec().of_kind(DrawKind::Mesh);
  ASSERT_EQ(meshes.size(), 1u);
  const std::vector<MeshVertex>& v = meshes[0]->vertices;
  // The window's 1440 less a margin of 16 and an inset of 10 on either side leaves 1388 columns,
  // the first at x = 26.
  const float W = 1440 - 32 - 20;
  ASSERT_EQ(v.size(), 4 * static_cast<std::size_t>(W));
  std::size_t inside = 0;
  for (std::size_t k = 0; k < v.size() / 4; ++k) {
    EXPECT_FLOAT_EQ(v[4 * k].pos.x, 26.0f + static_cast<float>(k));
    EXPECT_FLOAT_EQ(v[4 * k + 2].pos.x - v[4 * k].pos.x, 1.0f);
    inside += v[4 * k].colour == Rgba::hex(0x7f8b99);
    // A column that is not bright must have exactly the dim colour, so a third shade fails too.
    if (v[4 * k].colour != Rgba::hex(0x7f8b99)) EXPECT_EQ(v[4 * k].colour, Rgba::premultiplied(44, 49, 53, 89));
  }
  // Half of 1388 columns, 694, lie before the slice's end at 5 s.
  EXPECT_EQ(inside, static_cast<std::size_t>(W / 2));
  // Columns 0 and 1 both cover point 0 (0 * 1200 / 1388 and 1 * 1200 / 1388 are 0).
  EXPECT_FLOAT_EQ(v[0].pos.y, v[4].pos.y);
  EXPECT_FLOAT_EQ(v[2].pos.y, v[6].pos.y);
}

// Without a tap the line rests at the start, x = 20. With one it follows the position, 2.5 s
// giving 165, and it vanishes for a negative position or a dimmed panel.
TEST(SnibWave, ThePlayLine) {
  const struct {
    bool tap;
    float position;
    bool grey;
    std::optional<float> x;
  } cases[] = {{false, 0, false, 20.0f}, {true, 2.5f, false, 165.0f}, {true, -1.0f, false, std::nullopt},
               {true, 2.5f, true, std::nullopt}};
  for (const auto& c : cases) {
    SnibBench b({620, 400});
    two_bands(b);
    if (c.tap) b.set_slots({{5, c.position}});
    b.snapshot.dimmed = c.grey;
    b.frame();
    const auto lines = lines_coloured(b, Rgba::hex(0xeceff2), 1.5f);
    ASSERT_EQ(lines.size(), c.x ? 1u : 0u) << c.position;
    if (c.x) {
      EXPECT_FLOAT_EQ(lines[0]->points[0].x, *c.x);
    }
  }
}

TEST(SnibWave, AnEmptyBoxSaysWhyAndFramesADrag) {
  SnibBench b;
  b.frame();
  EXPECT_NE(b.text("Drop a vocal (or any audio file) here, or open one above"), nullptr);
  // The drop frame is recognised by colour and width together. Counting before and during the drag
  // shows that the drag alone brings it, and that it is drawn once.
  std::size_t dragged = 0;
  for (const DrawOp* op : b.rec().of_kind(DrawKind::Rect)) dragged += op->stroke.colour == kOrange && op->stroke.width == 1.5f;
  EXPECT_EQ(dragged, 0u);
  b.editor.set_files_dragged_over(true);
  b.frame();
  dragged = 0;
  for (const DrawOp* op : b.rec().of_kind(DrawKind::Rect)) {
    if (op->stroke.colour == kOrange && op->stroke.width == 1.5f) {
      ++dragged;
      EXPECT_FLOAT_EQ(op->rect.left, 16 + 3);
      EXPECT_FLOAT_EQ(op->rect.top, 16 + 31);
    }
  }
  EXPECT_EQ(dragged, 1u);
  b.state.cutting = "take.wav";
  b.frame();
  EXPECT_NE(b.text("Cutting take.wav\u2026"), nullptr);
}

// The clock is set by hand, so no real waiting is needed. The load fails at 100.0; 101.5 is still
// inside the 2 s pause and 102.1 is past it.
TEST(SnibWave, AFailedOverviewIsTriedAgainAfterTwoSeconds) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "brovane-snib-wave-test";
  // Clears leftovers first, because a failed assertion below leaves the test before the removal at
  // its end.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "late.wav").string();
  SnibBench b;
  snib::State s = b.cut(2, 1.0);
  s.source = path;
  b.use(s);
  b.editor.set_now(100.0);
  b.frame();
  EXPECT_NE(b.text("Loading the recording\u2026"), nullptr);
  EXPECT_EQ(b.state.failed_source, path);
  // The file appears; within 2 s of the failure it is not read again.
  std::vector<float> tone(48000);
  for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * std::sin(0.05f * static_cast<float>(i));
  // 48000 samples at 48000 Hz make the 1 s that the overview's duration is checked against.
  ASSERT_TRUE(write_wav_file(path, {tone}, 1, 48000.0, 24).ok());
  b.editor.set_now(101.5);
  b.frame();
  EXPECT_FALSE(b.state.overview.has_value());
  b.editor.set_now(102.1);
  b.frame();
  ASSERT_TRUE(b.state.overview.has_value());
  EXPECT_EQ(b.state.overview->data.points.size(), kSnibOverviewPoints);
  EXPECT_NEAR(b.state.overview->data.duration_s, 1.0, 1e-9);
  EXPECT_EQ(b.text("Loading the recording\u2026"), nullptr);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace brovane::snib_wave_test
