// Zarv's drawing kit and mark: the segmented cells, tab dots, dropdown text, section card,
// toggle fills, the star and the mark's geometry, with colours as the painter takes them.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "panels/widgets/colour_mix.hpp"
#include "panels/widgets/marks.hpp"
#include "tests/support/png_header.hpp"
#include "tests/zarv_panel/zarv_bench.hpp"

namespace brovane::zarv_kit_test {
namespace {

using testing::Bench;

// A 400 x 300 surface with no drawing of its own. Each test sets draw, which runs on every frame,
// and then reads what that frame recorded.
struct KitBench : Bench {
  KitBench() : Bench("zarv", {400, 300}) {}
};

TEST(ZarvKit, SegmentedCellsAndClicks) {
  // Rects are left, top, right, bottom, so this one is 150 wide. Each of the three cells gets 50
  // and gives up 2 on both sides: 46 wide, starting at 12, 62 and 112.
  const Rect rect{10, 10, 160, 34};
  for (std::size_t i = 0; i < 3; ++i) {
    const Rect cell = zarv_segment_cell(rect, 3, i);
    EXPECT_FLOAT_EQ(cell.width(), 46.0f);
    EXPECT_FLOAT_EQ(cell.left, 10.0f + 50.0f * static_cast<float>(i) + 2.0f);
  }
  static constexpr std::array<std::string_view, 3> kLabels = {"A", "B", "C"};
  KitBench b;
  std::vector<std::optional<std::size_t>> picks;
  // A click takes several frames and its result is returned in one of them, so the result of each
  // frame is kept.
  b.draw = [&](EditorSurface&, Ui& ui) { picks.push_back(zarv_segmented(ui, rect, ui.make_id("seg"), kLabels, 1, zv::kAccent)); };
  b.frame();
  // The selected cell is filled and outlined in the accent; its label mixed toward the light.
  EXPECT_EQ(b.rects_filled(at_alpha(zv::kAccent, 40)).size(), 1u);
  EXPECT_EQ(b.text("B")->fill, move_toward(zv::kAccent, zv::kLit, 0.45f));
  picks.clear();
  b.click(zarv_segment_cell(rect, 3, 1).center());
  // A click on the cell that is already selected reports nothing in any frame, so callers can
  // write each reported pick without comparing it first.
  for (const auto& p : picks) EXPECT_FALSE(p);
  picks.clear();
  b.click(zarv_segment_cell(rect, 3, 2).center());
  // Exactly one frame reports the new cell; a second report would make the caller write the value
  // twice.
  EXPECT_EQ(std::count(picks.begin(), picks.end(), std::optional<std::size_t>(2)), 1);
}

TEST(ZarvKit, TabStripActivityDots) {
  // A level near zero or NaN gives no alpha at all, which means no dot, so a bad reading from the
  // engine draws nothing.
  EXPECT_FALSE(zarv_activity_alpha(0.005f));
  EXPECT_FALSE(zarv_activity_alpha(NAN));
  EXPECT_EQ(zarv_activity_alpha(2.0f), 255);
  // The alpha starts at 0.35 and grows by 0.65 x the level, so the faintest dot is still visible.
  // A level of 2 is held at 1 and gives 255.
  EXPECT_EQ(zarv_activity_alpha(0.5f), 172);  // (0.325 + 0.35) x 255 = 172.1
  static constexpr std::array<std::string_view, 3> kTabs = {"ONE", "TWO", "SIX"};
  const struct {
    std::vector<float> levels;
    std::size_t dots;
  } cases[] = {{{}, 0}, {{0.005f, 0.0f, 0.0f}, 0}, {{2.0f, 0.3f}, 2}};
  // The levels may be fewer than the tabs: an empty list draws no dots, and two levels for three
  // tabs draw two, leaving the last tab bare.
  for (const auto& c : cases) {
    KitBench b;
    b.draw = [&](EditorSurface&, Ui& ui) { zarv_tab_strip(ui, {0, 0, 300, 26}, ui.make_id("tabs"), kTabs, 0, c.levels); };
    b.frame();
    EXPECT_EQ(b.rec().of_kind(DrawKind::Circle).size(), c.dots);
    // The selected tab's underline, 1.5 points, in the accent.
    const auto paths = b.rec().of_kind(DrawKind::Path);
    // One path in the whole strip means that the tabs that aren't selected have no underline. It
    // runs one point above the strip's bottom edge at 26.
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0]->stroke.colour, zv::kAccent);
    EXPECT_FLOAT_EQ(paths[0]->points[0].y, 25.0f);
  }
}

TEST(ZarvKit, DropdownTextAndCardNote) {
  static constexpr std::array<std::string_view, 2> kItems = {"sine", "saw"};
  const struct {
    std::size_t selected;
    Rgba colour;
    const char* text;
    // Index 2 is past the two items, so the box shows a dash instead of reading out of range. With
    // kText as the box colour, a mix toward kText changes nothing. The second row shows the real
    // mix, 35% of the way to kText.
    Rgba drawn;
  } cases[] = {{2, zv::kText, "\u2014", zv::kText},
               {1, zv::kModBlue, "saw", move_toward(zv::kModBlue, zv::kText, 0.35f)}};
  for (const auto& c : cases) {
    KitBench b;
    b.draw = [&](EditorSurface&, Ui& ui) { dropdown_box(ui, {10, 10, 150, 34}, ui.make_id("dd"), kItems, c.selected, c.colour); };
    b.frame();
    ASSERT_NE(b.text(c.text), nullptr);
    EXPECT_EQ(b.text(c.text)->fill, c.drawn);
  }
  // Pins the mixed colour as a number, because the check in the loop uses the same function on
  // both sides and wouldn't notice a change in the mixing or the palette.
  EXPECT_EQ(move_toward(zv::kModBlue, zv::kText, 0.35f), Rgba::hex(0x89c6f9));

  KitBench b;
  Rect content;
  // With an empty title the note starts at the left, 12 points inside the card. The returned
  // content is inset by 10 at the sides, 28 at the top and 8 at the bottom.
  b.draw = [&](EditorSurface&, Ui& ui) { content = paint_section_card(ui.painter(), {20, 20, 220, 160}, "", "NOTE", zv::kAccent); };
  b.frame();
  ASSERT_NE(b.text("NOTE"), nullptr);
  EXPECT_FLOAT_EQ(b.text("NOTE")->rect.left, 32.0f);
  EXPECT_EQ(content, (Rect{30, 48, 210, 152}));
  // The outline is the second rectangle drawn, so this index depends on the paint order. The
  // colour is premultiplied: its channels are already scaled by the alpha of 127.
  EXPECT_EQ(b.rec().of_kind(DrawKind::Rect)[1]->stroke.colour, Rgba::premultiplied(21, 44, 53, 127));
}

TEST(ZarvKit, ToggleOnKeepsItsFillWhenHovered) {
  for (const bool on : {true, false}) {
    KitBench b;
    b.draw = [&](EditorSurface&, Ui& ui) { zarv_toggle_button(ui, {10, 10, 90, 34}, ui.make_id("t"), "ON", on, zv::kModBlue); };
    b.frame();
    // The first rectangle of the frame is the button's fill. It is copied before hover() draws
    // again and replaces the recording.
    const Rgba idle = b.rec().of_kind(DrawKind::Rect)[0]->fill;
    b.hover({50, 20});
    const Rgba hovered = b.rec().of_kind(DrawKind::Rect)[0]->fill;
    EXPECT_EQ(idle, on ? at_alpha(zv::kModBlue, 40) : zv::kBox);
    // Hovering lightens the box when the toggle is off. When it is on, the accent tint has to
    // stay, so that the pointer can't make an active toggle look like an inactive one.
    EXPECT_EQ(hovered, on ? idle : zv::kBoxHovered);
  }
  KitBench b;
  b.draw = [&](EditorSurface&, Ui& ui) { zarv_button(ui, {10, 10, 90, 34}, ui.make_id("b"), "GO", true); };
  b.frame();
  b.hover({50, 20});
  EXPECT_EQ(b.rec().of_kind(DrawKind::Rect)[0]->fill, Rgba::premultiplied(10, 40, 35, 45));
}

TEST(ZarvKit, LampOnAndOff) {
  for (const bool on : {true, false}) {
    KitBench b;
    b.draw = [&](EditorSurface&, Ui& ui) { paint_zarv_lamp(ui, {0, 0, 20, 20}, ui.make_id("l"), on, zv::kAccent); };
    b.frame();
    const auto circles = b.rec().of_kind(DrawKind::Circle);
    // Lit, the lamp has a faint halo painted first and the dot on top; unlit, the dot alone. The
    // dot is therefore the last circle in both cases, with the same radius.
    ASSERT_EQ(circles.size(), on ? 2u : 1u);
    EXPECT_FLOAT_EQ(circles.back()->radius, 3.6f);
    if (on) EXPECT_EQ(circles[0]->fill, at_alpha(zv::kAccent, 35));
  }
}

TEST(ZarvStar, TenPointsClockwiseFromTheTop) {
  // The points alternate between the outer radius and 0.45 of it, here 10 and 4.5. The y axis
  // points down, so the top is at 40.
  const auto pts = favourite_star_points({50, 50}, 10.0f);
  EXPECT_NEAR(pts[0].x, 50.0f, 1e-5f);
  EXPECT_NEAR(pts[0].y, 40.0f, 1e-5f);
  EXPECT_GT(pts[1].x, 50.0f);  // clockwise: to the right next
  EXPECT_NEAR(std::hypot(pts[1].x - 50.0f, pts[1].y - 50.0f), 4.5f, 1e-4f);
  KitBench b;
  b.draw = [&](EditorSurface&, Ui& ui) { paint_favourite_star(ui.painter(), {50, 50}, 7.0f, true, zv::kCream); };
  b.frame();
  const auto meshes = b.rec().of_kind(DrawKind::Mesh);
  ASSERT_EQ(meshes.size(), 1u);
  // Ten outline points and the centre make 11 vertices, and ten triangles around the centre make
  // 30 indices. The star is concave, so it is filled as this fan.
  EXPECT_EQ(meshes[0]->vertices.size(), 11u);
  EXPECT_EQ(meshes[0]->indices.size(), 30u);
  EXPECT_EQ(meshes[0]->indices[29], 1u);  // the last triangle closes on the first point
}

TEST(ZarvMark, WavesMoveAndAWideSquareKeepsARoundBadge) {
  const Vec2 c{100, 50};
  // The 23 points run from 20 left of the centre to 20 right of it, around a base height of 60. At
  // time 0 the wave starts on its base line.
  const auto still = zarv_mark_points(c, 20.0f, 60.0f, 0, 0.0f, 30.0f);
  EXPECT_FLOAT_EQ(still[0].y, 60.0f);  // sin 0
  EXPECT_FLOAT_EQ(still[0].x, 80.0f);
  EXPECT_FLOAT_EQ(still[22].x, 120.0f);
  const auto later = zarv_mark_points(c, 20.0f, 60.0f, 0, 0.3f, 30.0f);
  EXPECT_GT(std::abs(later[0].y - still[0].y), 0.5f);

  KitBench b;
  float t = 0.0f;
  b.draw = [&](EditorSurface&, Ui& ui) { paint_zarv_mark(ui.painter(), {0, 20, 200, 80}, t); };
  b.frame();
  const auto discs = b.rec().of_kind(DrawKind::Circle);
  ASSERT_GE(discs.size(), 2u);
  // The box is 200 wide and 60 high: half the shorter side less half a point gives 29.5.
  EXPECT_FLOAT_EQ(discs[0]->radius, 29.5f);  // the height, not the width
  EXPECT_EQ(discs[0]->points[0], (Vec2{100, 50}));
  EXPECT_EQ(discs[0]->fill, Rgba::premultiplied(0, 1, 0, 12));
  const auto waves = b.rec().of_kind(DrawKind::Path);
  ASSERT_EQ(waves.size(), 3u);
  EXPECT_EQ(waves[0]->points.size(), 23u);
  // Copied, since the next frame records its own drawing. The lambda holds t by reference, so
  // setting t is enough to move the waves.
  const Vec2 first = waves[0]->points[5];
  t = 0.5f;
  b.frame();
  EXPECT_NE(b.rec().of_kind(DrawKind::Path)[0]->points[5].y, first.y);
  // The waves are clipped to 0.85 R around the centre.
  EXPECT_FLOAT_EQ(b.rec().of_kind(DrawKind::Path)[0]->clip.left, 100.0f - 0.85f * 29.5f);
}

}  // namespace
}  // namespace brovane::zarv_kit_test

namespace brovane::zarv_kit_test {
namespace {

TEST(ZarvMark, EmbeddedImageAndTheMovingVectorFormWhenItDoesNotDecode) {
  // The embedded PNG: 512 x 512, 8-bit RGBA.
  const std::optional<testing::PngHeader> png = testing::png_header(embedded_zarv_mark_png());
  ASSERT_TRUE(png);
  EXPECT_EQ(png->width, 512u);
  EXPECT_EQ(png->height, 512u);
  EXPECT_EQ(png->bit_depth, 8u);
  EXPECT_EQ(png->colour_type, 6u);

  // Broken bytes: decoded once per context, the vector mark every frame, its waves moving.
  const std::string_view broken = "\x89PNG\x01\x02\x03";
  // Earlier tests may have decoded the mark already, so the count is compared with its value here
  // and not with zero.
  const std::uint64_t before = zarv_mark_decodes();
  KitBench b;
  float t = 0.0f;
  // The bytes begin like a PNG and then break off, so decoding fails and the drawing falls back to
  // the vector mark.
  b.draw = [&](EditorSurface&, Ui& ui) { load_zarv_mark_from(ui, ui.painter(), {0, 0, 30, 30}, t, broken); };
  std::vector<float> first_wave_y;
  for (int i = 0; i < 3; ++i) {
    b.frame();
    const auto waves = b.rec().of_kind(DrawKind::Path);
    ASSERT_EQ(waves.size(), 3u);
    EXPECT_TRUE(b.rec().of_kind(DrawKind::Image).empty());
    first_wave_y.push_back(waves[0]->points[0].y);
    t += 0.25f;
  }
  // Three frames cost one attempt. The failure is remembered in the context's memory under the id
  // below; without that entry each frame would try to decode again.
  EXPECT_EQ(zarv_mark_decodes(), before + 1);
  EXPECT_NE(first_wave_y[0], first_wave_y[1]);
  EXPECT_NE(first_wave_y[1], first_wave_y[2]);
  const ImageMarkEntry* entry = b.h.context().memory().get<ImageMarkEntry>(WidgetId::root("zarv-mark-texture"));
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->failed);
}

}  // namespace
}  // namespace brovane::zarv_kit_test
