// Glorn's panel look: the live flag, the section frame, the mark, the value texts, the
// knob face, the keyboard strip and the wave pictures.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/devices/glorn/glorn_params.hpp"
#include "panels/devices/glorn/glorn_painters.hpp"
#include "tests/support/png_header.hpp"
#include "tests/glorn_panel/glorn_bench.hpp"

namespace brovane::glorn_painters_test {
namespace {

using testing::GlornBench;

// Runs Glorn's drawing helpers and compares what they return and what they record. The value
// functions are called directly. The painters need a GlornBench: the test stores a lambda in its
// section, frame() runs it, and the recorded draw operations are then read back by text, kind or
// colour. The section has to be set before the frame, and anything the lambda captures by
// reference gets its value only during it. The lookup here dereferences its result unchecked, so
// an id must exist in GLORN_PARAMS.
const ParamSpec& row(std::string_view id) { return GLORN_PARAMS[*glorn_param_row(id)]; }

TEST(GlornLook, LiveFlagNeedsAnAwakeTapAndReadsNonFiniteSlotsAsZero) {
  EXPECT_FALSE(GlornLive{}.live());
  GlornBench b;
  const struct {
    // Slot 14 holds the sleep flag. 0.4 still counts as awake and 0.5 already as asleep; NaN is
    // read as zero and so counts as awake.
    float asleep;
    bool live;
  } cases[] = {{0.4f, true}, {0.5f, false}, {1.0f, false}, {std::nanf(""), true}};
  for (const auto& c : cases) {
    b.slots({{14, c.asleep}, {1, INFINITY}, {4, -INFINITY}});
    const GlornLive live{b.tap.get()};
    EXPECT_EQ(live.live(), c.live) << c.asleep;
    EXPECT_EQ(live.slot(1), 0.0f);
    EXPECT_EQ(live.slot(4), 0.0f);
  }
  // Index kLevelSlots reads as zero, like the non-finite slots above.
  EXPECT_EQ(GlornLive{b.tap.get()}.slot(kLevelSlots), 0.0f);
}

TEST(GlornLook, SectionFrameReturnsItsContentArea) {
  GlornBench b;
  // Filled in by the lambda, so it means something only after frame() has run.
  Rect inner;
  b.section = [&](EditorSurface&, Ui& ui, const PanelSnapshot&, GlornPanelState&, const GlornLive&) {
    inner = glorn_section_frame(ui.painter(), {0, 0, 200, 100}, "MIXER", glorn_ui::kAccent);
  };
  b.frame();
  // The 200 x 100 frame loses 10 on the left and right, 28 at the top for the title and 8 at the
  // bottom: 100 - 8 = 92.
  EXPECT_EQ(inner, (Rect{10, 28, 190, 92}));
  const DrawOp* title = b.text("MIXER");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->fill, glorn_ui::kDim);
}

TEST(GlornMark, EmbeddedImageAndTheVectorFormWhenItCannotBeShown) {
  // The embedded PNG: 512 x 512, 8-bit RGBA.
  const std::optional<testing::PngHeader> png = testing::png_header(embedded_glorn_mark_png());
  ASSERT_TRUE(png);
  EXPECT_EQ(png->width, 512u);
  EXPECT_EQ(png->height, 512u);
  EXPECT_EQ(png->bit_depth, 8u);
  EXPECT_EQ(png->colour_type, 6u);

  // Bytes that do not decode: tried once per context, the vector form every frame (five
  // peach strokes: two rings, the tick and the glyph's two outlines).
  const std::uint8_t broken[] = {0x89, 'P', 'N', 'G', 1, 2, 3};
  // The count comes from a free function and not from the bench, so the test compares with the
  // value found here instead of assuming zero.
  const std::uint64_t before = glorn_mark_decodes();
  GlornBench b;
  b.section = [&](EditorSurface&, Ui& ui, const PanelSnapshot&, GlornPanelState&, const GlornLive&) {
    paint_glorn_mark_from(ui, ui.painter(), {10, 11, 42, 43}, broken);
  };
  // Three frames, because a decode retried on each frame would raise the counter by three instead
  // of one.
  for (int i = 0; i < 3; ++i) {
    b.frame();
    // Counted afresh for each frame; the recording holds the latest frame alone, or the second
    // pass would find ten strokes.
    std::size_t strokes = 0, images = 0;
    for (const DrawOp& op : b.rec().ops()) {
      strokes += op.kind == DrawKind::Path && op.stroke.colour == Rgba::hex(0xffa77e);
      images += op.kind == DrawKind::Image;
    }
    EXPECT_EQ(strokes, 5u);
    EXPECT_EQ(images, 0u);
  }
  EXPECT_EQ(glorn_mark_decodes(), before + 1);
  const GlornMarkEntry* entry = b.h.context().memory().get<GlornMarkEntry>(WidgetId::root("glorn-mark-texture"));
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->failed);
}

TEST(GlornValueText, ByUnit) {
  // The rows sit on the format changes: 999 stays in Hz and 1000 turns to kHz, 9.5 ms keeps a
  // decimal and 250.4 ms drops it. 3.25 dB must give 3.3, though rounding an exact half to even
  // would give 3.2. Zero carries a plus sign. A wave of -2 shows the first name, while 7 shows no
  // text.
  const struct {
    std::string_view id;
    double value;
    std::string_view text;
  } cases[] = {
      {"cutoff", 999, "999 Hz"},     {"cutoff", 1000, "1.00 kHz"},   {"cutoff", 12345, "12.35 kHz"},
      {"glide_ms", 1500, "1.50 s"},  {"glide_ms", 9.5, "9.5 ms"},    {"glide_ms", 250.4, "250 ms"},
      {"env_amount", 0.4, "+40%"},   {"env_amount", -0.25, "-25%"},  {"env_amount", 0.0, "+0%"},
      {"resonance", 0.15, "15%"},    {"level_db", -6, "-6.0 dB"},    {"level_db", 3.25, "+3.3 dB"},
      {"osc1_semi", 7, "+7 st"},     {"osc1_fine", -12, "-12 ct"},   {"osc1_wave", 3, "square"},
      {"osc1_wave", -2, "triangle"}, {"osc1_wave", 7, ""},           {"slope", 3, "24"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(glorn_value_text(row(c.id), c.value), c.text) << c.id << " " << c.value;
  }
}

TEST(GlornKnob, ValueArcOnlyAwayFromZeroAndTrackWidthLimits) {
  const struct {
    float size, value, zero;
    std::size_t paths;  // track, then glow and arc when there is a value arc, then knurl and pointer
    // At size 40 the width 3.4 is 0.085 of the size. The same share would be 1.7 at size 20 and
    // 6.8 at size 80, so those two rows show the limits 2.2 and 4.0.
    float track_width;
  } cases[] = {{20, 0.5f, 0.5f, 1, 2.2f}, {40, 0.7f, 0.5f, 3, 3.4f}, {80, 0.0f, 0.0f, 1, 4.0f}};
  for (const auto& c : cases) {
    GlornBench b;
    b.section = [&](EditorSurface&, Ui& ui, const PanelSnapshot&, GlornPanelState&, const GlornLive&) {
      paint_glorn_knob(ui.painter(), 100, 100, c.size, c.value, c.zero, glorn_ui::kOrange, false, false, 0.0f);
    };
    b.frame();
    const auto paths = b.rec().of_kind(DrawKind::Path);
    // Arcs are the paths with more than two points.
    std::size_t arcs = 0;
    // The knurl and pointer are two-point lines and drop out here. With value equal to zero only
    // the track remains; 0.7 against 0.5 adds the glow and the arc.
    for (const DrawOp* op : paths) arcs += op->points.size() > 2 ? 1 : 0;
    EXPECT_EQ(arcs, c.paths) << c.size;
    ASSERT_FALSE(paths.empty());
    // The track must be drawn first, since paths[0] is taken to be it here and in the width check.
    EXPECT_EQ(paths[0]->points.size(), 69u);
    EXPECT_FLOAT_EQ(paths[0]->stroke.width, c.track_width) << c.size;
  }
}

TEST(GlornKeyboardStrip, WhiteAndBlackKeysAndLabels) {
  // Both ends are inclusive. 60 to 72 is C4 to C5: eight white keys and five black. Starting at 61
  // leaves seven white keys, and C#4 itself is not drawn because no white key stands to its left,
  // so four black keys remain.
  const struct {
    int low, high;
    std::size_t whites, blacks;
    float first_left;
  } cases[] = {{60, 72, 8, 5, 0.0f}, {61, 72, 7, 4, 0.0f}};
  for (const auto& c : cases) {
    GlornBench b;
    b.section = [&](EditorSurface&, Ui& ui, const PanelSnapshot&, GlornPanelState&, const GlornLive&) {
      paint_keyboard_strip(ui.painter(), {0, 0, 160, 40}, c.low, c.high, false, 0, glorn_ui::kAmber);
    };
    b.frame();
    std::size_t whites = 0, blacks = 0;
    float first_black = 1e9f;
    for (const DrawOp* op : b.rec().of_kind(DrawKind::Rect)) {
      // Keys are told apart by fill colour alone, so a change of either colour in the painter must
      // be made here too.
      if (op->fill == Rgba::hex(0xcfc3b6)) ++whites;
      if (op->fill == Rgba::hex(0x1c1714)) {
        ++blacks;
        first_black = std::min(first_black, op->rect.left);
      }
    }
    EXPECT_EQ(whites, c.whites) << c.low;
    EXPECT_EQ(blacks, c.blacks) << c.low;
    // White keys share the width equally and a black key starts 0.3 of a key before the boundary:
    // with eight keys 20 - 6 = 14, with seven about 22.86 - 6.86 = 16.
    const float kw = 160.0f / static_cast<float>(c.whites);
    // The first black key sits after the first white key (C# after C; D# after D).
    EXPECT_FLOAT_EQ(first_black, kw - 0.3f * kw) << c.low;
    EXPECT_EQ(b.text("C5") != nullptr, true);
    EXPECT_EQ(b.text("C4") != nullptr, c.low == 60);
  }
}

TEST(GlornWave, ThumbnailValuesAndMixes) {
  const WaveMix saw{0, 1, 0, 0.5f};
  // The saw rises as 2 x phase - 1, so phase 0.25 gives -0.5 and phase 0 gives -1.
  EXPECT_FLOAT_EQ(glorn_wave_value(saw, 0.25f), -0.5f);
  EXPECT_NEAR(glorn_wave_value(saw, 0.9999f), 1.0f, 1e-3);
  EXPECT_FLOAT_EQ(glorn_wave_value(saw, 0.0f), -1.0f);
  EXPECT_FLOAT_EQ(glorn_wave_value(saw, 0.75f), 0.5f);
  const WaveMix square{0, 0, 1, 0.5f};
  EXPECT_FLOAT_EQ(glorn_wave_value(square, 0.2f), 1.0f);
  EXPECT_FLOAT_EQ(glorn_wave_value(square, 0.7f), -1.0f);

  // Wave 6 moves with the shape: all triangle at 0, half saw and half pulse at 0.5, and at 1 a
  // pulse of width 0.5 - 0.44 = 0.06.
  const struct {
    int wave;
    double shape;
    WaveMix mix;
  } cases[] = {
      {0, 0.5, {1, 0, 0, 0.5f}},     {1, 0.5, {0.5f, 0.5f, 0, 0.5f}}, {3, 0.0, {0, 0, 1, 0.12f}},
      {5, 0.0, {0, 0, 1, 0.03f}},    {4, 1.0, {0, 0, 1, 0.68f}},      {6, 0.5, {0, 0.5f, 0.5f, 0.5f}},
      {6, 0.0, {1, 0, 0, 0.5f}},     {6, 1.0, {0, 0, 1, 0.5f - 1.32f / 3.0f}},
  };
  for (const auto& c : cases) {
    const WaveMix m = glorn_wave_mix(c.wave, c.shape);
    EXPECT_NEAR(m.tri, c.mix.tri, 1e-6) << c.wave << " " << c.shape;
    EXPECT_NEAR(m.saw, c.mix.saw, 1e-6) << c.wave << " " << c.shape;
    EXPECT_NEAR(m.pulse, c.mix.pulse, 1e-6) << c.wave << " " << c.shape;
    EXPECT_NEAR(m.width, c.mix.width, 1e-6) << c.wave << " " << c.shape;
  }

  // Drawn: a saw starts at -0.5 and ends at +0.5 (0.36 of the height per unit), the
  // middle point at -1.
  GlornBench b;
  b.section = [&](EditorSurface&, Ui& ui, const PanelSnapshot&, GlornPanelState&, const GlornLive&) {
    paint_wave_thumbnail(ui.painter(), {0, 0, 96, 100}, saw, glorn_ui::kRed, false);
  };
  b.frame();
  const auto paths = b.rec().of_kind(DrawKind::Path);
  ASSERT_EQ(paths.size(), 1u);  // not animated: no glow copy
  const auto& pts = paths[0]->points;
  ASSERT_EQ(pts.size(), 97u);
  // y grows downwards, so a negative value lies below the middle line at 50: 0.36 x 100 x 0.5 =
  // 18.
  EXPECT_FLOAT_EQ(pts.front().y, 50.0f + 18.0f);
  EXPECT_FLOAT_EQ(pts.back().y, 50.0f - 18.0f);
  // Index 48 is the exact middle of 0 to 96. The three heights fit a trace of one and a half
  // cycles from phase 0.25: the middle reaches phase 1, which wraps to 0 and gives -1, or y = 86.
  EXPECT_FLOAT_EQ(pts[48].y, 50.0f + 36.0f);
}

}  // namespace
}  // namespace brovane::glorn_painters_test
