// Buttons and chips, sample curves, links and file-picker requests, device marks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench.hpp"
#include "panels/widgets/buttons.hpp"
#include "panels/widgets/links.hpp"
#include "panels/widgets/marks.hpp"
#include "panels/widgets/sample_curves.hpp"

namespace brovane {
namespace {

using testing::Bench;
using testing::quick_fonts;

// Members are built in declaration order, and each one points at the one before it, so the order
// must stay. A copy would keep pointing into the original.
struct RecordingPainter {
  PaintRecorder rec;
  PaintTarget target{nullptr, &rec, nullptr};
  Painter p{&target, {0, 0, 400, 400}};
};

// Disabling overrides both hover and press: the disabled primary case sets t to 1 and pressed to
// true and still gets the plain disabled colours. Among these cases only the secondary variant has
// a border. A pressed primary is scaled by 0.82, so red 227 becomes 186.
TEST(ButtonLookTest, VariantsStatesAndHover) {
  struct Case {
    const char* what;
    ButtonVariant variant;
    // The hover amount, from 0 at rest to 1 fully hovered. Colours in between are covered by the
    // animated button test.
    float t;
    bool enabled, pressed;
    bool has_fill;
    Rgba fill;
    bool border;
    Rgba label;
  } cases[] = {
      {"secondary at rest", ButtonVariant::Secondary, 0, true, false, true, Rgba::hex(0x2a2e33), true, Rgba::hex(0xd9dce1)},
      {"secondary hovered", ButtonVariant::Secondary, 1, true, false, true, Rgba::hex(0x363b42), true, Rgba::hex(0xffffff)},
      {"primary at rest", ButtonVariant::Primary, 0, true, false, true, Rgba::hex(0xe3a545), false, Rgba::hex(0x17140e)},
      {"primary hovered", ButtonVariant::Primary, 1, true, false, true, Rgba::hex(0xe7b25f), false, Rgba::hex(0x17140e)},
      {"primary pressed at rest", ButtonVariant::Primary, 0, true, true, true, Rgba{186, 135, 57, 255}, false,
       Rgba::hex(0x17140e)},
      {"ghost at rest", ButtonVariant::Ghost, 0, true, false, false, {}, false, Rgba::hex(0x9aa0a9)},
      {"ghost hovered", ButtonVariant::Ghost, 1, true, false, true, Rgba::hex(0x363b42), false, Rgba::hex(0xd9dce1)},
      {"ghost disabled", ButtonVariant::Ghost, 1, false, false, false, {}, false, Rgba::hex(0x4a4f57)},
      {"danger hovered", ButtonVariant::Danger, 1, true, false, true, Rgba::hex(0x6a4342), false, Rgba::hex(0xe88f86)},
      {"danger at rest", ButtonVariant::Danger, 0, true, false, true, Rgba::hex(0x2a2e33), false, Rgba::hex(0xe06a5e)},
      {"primary disabled, hovered", ButtonVariant::Primary, 1, false, true, true, Rgba::hex(0x202327), false,
       Rgba::hex(0x4a4f57)},
      {"secondary disabled keeps its border", ButtonVariant::Secondary, 0, false, false, true, Rgba::hex(0x202327), true,
       Rgba::hex(0x4a4f57)},
  };
  for (const Case& c : cases) {
    const ButtonLook look = button_look(c.variant, c.t, c.enabled, c.pressed);
    EXPECT_EQ(look.has_fill, c.has_fill) << c.what;
    // Without a fill the colour carries no meaning, so the empty entries of the ghost rows are not
    // compared.
    if (c.has_fill) {
      EXPECT_EQ(look.fill, c.fill) << c.what;
    }
    EXPECT_EQ(look.border, c.border) << c.what;
    EXPECT_EQ(look.label, c.label) << c.what;
  }
}

// The colour moves from #2a2e33 to #363b42 with the hover amount. At 0.5 green is halfway between
// 46 and 59, 52.5, which rounds to 53; at 0.75 it is 55.75, which rounds to 56.
TEST(WxButton, HoverAnimatesOverEightyMillisecondsAndFocusIsOutlined) {
  UiHarness h({200, 100}, quick_fonts());
  h.set_time_step(0.02);
  const Rect r{10, 10, 90, 34};
  Rgba label;
  // The same id is used in each frame, so hover, press and focus carry over from one frame to the
  // next.
  auto build = [&](Ui& ui) {
    const Response resp = ui.interact(r, ui.make_id("btn"), Sense::clicks());
    label = wx_button(ui, r, resp, ButtonVariant::Secondary, true);
  };
  h.move_to({50, 20});
  h.frames(2, build);  // hovered from the second frame: the amount starts moving
  std::vector<Rgba> fills;
  for (int i = 0; i < 5; ++i) {
    h.frame(build);
    // The fill is painted first, so operation 0 is the button's background.
    fills.push_back(h.painted().ops()[0].fill);
  }
  // 0.02 s per frame over 0.08 s: a quarter of the way each frame (0.25 after the
  // first hovered frame), then held.
  EXPECT_EQ(fills[0], (Rgba{48, 53, 59, 255}));  // t = 0.5, halves away from zero
  EXPECT_EQ(fills[1], (Rgba{51, 56, 62, 255}));
  // The amount reaches 1 in the third recorded frame, and the fifth shows that it does not run
  // past it.
  EXPECT_EQ(fills[2], Rgba::hex(0x363b42));
  EXPECT_EQ(fills[4], Rgba::hex(0x363b42));
  EXPECT_EQ(label, Rgba::hex(0xffffff));
  h.press();
  h.frame(build);
  h.release();
  h.frame(build);  // clicked: the button has the focus
  const auto& ops = h.painted().ops();
  // Fill, border, then the focus outline, which is drawn last and lies 1.5 points outside the
  // button.
  ASSERT_EQ(ops.size(), 3u);
  EXPECT_EQ(ops[2].rect, r.expand(1.5f));
  EXPECT_EQ(ops[2].corners, CornerRadii(4.0f));
  EXPECT_EQ(ops[2].stroke.width, 1.5f);
  EXPECT_EQ(ops[2].stroke.colour, Rgba::from_straight(0xe3, 0xa5, 0x45, 191));
}

// Hover mixes an active chip 12 % toward white, so red 79 becomes 100. Pressing scales by 0.8, but
// an active chip starts from the plain accent, so red is 79 * 0.8 = 63 and not 80.
TEST(ChipButton, FillsLabelsAndSizes) {
  const Rgba accent = Rgba::hex(0x4fb3c8);
  struct Case {
    bool active, hovered, pressed;
    Rgba fill;
  } cases[] = {
      {true, true, false, Rgba{100, 188, 207, 255}},
      {true, false, false, accent},
      {false, false, false, Rgba::hex(0x2a2e33)},
      {false, true, false, Rgba::hex(0x363b42)},
      {false, true, true, Rgba{43, 47, 53, 255}},  // #363b42 darkened by 0.2
      {true, true, true, Rgba{63, 143, 160, 255}},
  };
  for (const Case& c : cases) EXPECT_EQ(chip_fill(c.active, c.hovered, c.pressed, accent), c.fill);
  struct Size {
    float height, size;
  } sizes[] = {{20, 11}, {12, 9}, {16, 9.92f}};
  for (const Size& s : sizes) EXPECT_NEAR(chip_label_size(s.height), s.size, 1e-5) << s.height;

  UiHarness h({200, 100}, quick_fonts());
  for (bool active : {false, true}) {
    h.frame([&](Ui& ui) {
      const Rect r{10, 10, 60, 30};
      chip_button(ui, r, ui.interact(r, ui.make_id("chip"), Sense::clicks()), "1/4", active, accent);
    });
    const auto& ops = h.painted().ops();
    // The text is painted last in both states, so back() finds it whether or not there is a
    // border.
    ASSERT_EQ(ops.size(), active ? 2u : 3u);  // an inactive chip has a border
    EXPECT_EQ(ops.back().text, "1/4");
    EXPECT_EQ(ops.back().fill, active ? Rgba::hex(0x17140e) : Rgba::hex(0x9aa0a9));
    EXPECT_EQ(ops[0].corners, CornerRadii(2.0f));
  }
}

// Points are spread evenly from the left edge to the right one, so five samples over 100 points
// lie 25 apart. A single sample sits on the left edge, where a spacing of width / (count - 1)
// would divide by zero.
TEST(SamplePoints, SpreadAndScales) {
  const Rect r{10, 0, 110, 100};
  EXPECT_TRUE(sample_points_bipolar(r, {}, 30.0f).empty());
  const float one[] = {0.0f};
  EXPECT_EQ(sample_points_bipolar(r, one, 30.0f), (std::vector<Vec2>{{10, 50}}));
  const float two[] = {0.0f, 0.0f};
  EXPECT_EQ(sample_points_bipolar(r, two, 30.0f), (std::vector<Vec2>{{10, 50}, {110, 50}}));

  // With a limit of 30, a value of 15 lies half of the upper half above the middle, at y = 50 - 25
  // = 25. Values beyond the limit in either direction stay on the edge.
  const float bipolar[] = {15.0f, 45.0f, -30.0f, 0.0f, -100.0f};
  const std::vector<Vec2> b = sample_points_bipolar(r, bipolar, 30.0f);
  ASSERT_EQ(b.size(), 5u);
  const float xs[] = {10, 35, 60, 85, 110};
  const float ys[] = {25, 0, 100, 50, 100};  // three quarters up, held at the top, bottom, middle, held
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_FLOAT_EQ(b[i].x, xs[i]) << i;
    EXPECT_FLOAT_EQ(b[i].y, ys[i]) << i;
  }

  // A level of 0.001 is -60 dB, 6 dB above the floor of a 66 dB range. Zero and negative levels
  // have no logarithm and land on the bottom edge, while 4.0 is about +12 dB and stays on the top
  // edge.
  const float levels[] = {1.0f, 0.001f, 0.0f, -0.5f, 4.0f};
  const std::vector<Vec2> d = sample_points_db(r, levels, -66.0f, 0.0f);
  ASSERT_EQ(d.size(), 5u);
  EXPECT_NEAR(d[0].y, 0.0f, 1e-4f);               // 0 dB on the top edge
  EXPECT_NEAR(d[1].y, 100.0f - 100.0f / 11.0f, 1e-3f);  // -60 dB: 1/11 of the height up
  EXPECT_EQ(d[2].y, 100.0f);                      // silence counts as -140 dB
  EXPECT_EQ(d[3].y, 100.0f);
  EXPECT_EQ(d[4].y, 0.0f);                        // held at the top
}

// The recorder is a static function with a static list because the opener is installed without any
// object to carry state. Each URL is copied into a string, so it does not depend on the view that
// was passed in.
struct OpenedUrls {
  static std::vector<std::string>& list() {
    static std::vector<std::string> urls;
    return urls;
  }
  static void record(std::string_view url) { list().emplace_back(url); }
};

// The constructor installs the recorder and empties the list, so URLs from an earlier test do not
// count. The destructor puts the previous opener back, also when a failed ASSERT leaves the test
// early.
struct OpenerScope {
  OpenerScope() : previous(set_url_opener(&OpenedUrls::record)) { OpenedUrls::list().clear(); }
  ~OpenerScope() { set_url_opener(previous); }
  UrlOpener previous;
};

// Both links show the same text, and only the salts "footer" and "about" keep their ids apart.
// Without that, hovering one link could colour both.
TEST(PanelLink, HoverUnderlineClickAndSalts) {
  OpenerScope opener;
  UiHarness h({300, 100}, quick_fonts());
  const Rgba colour = Rgba::hex(0x6e757f), hover = Rgba::hex(0xe3a545);
  // Filled in by build, so frames have to run before positions are taken from them.
  Rect a, b;
  auto build = [&](Ui& ui) {
    a = panel_link(ui, 20, 30, Align2::left_centre(), "Brovane", "https://example.org/a", "footer", colour, hover);
    b = panel_link(ui, 20, 70, Align2::left_centre(), "Brovane", "https://example.org/b", "about", colour, hover);
  };
  h.move_to({290, 90});
  h.frames(2, build);
  EXPECT_EQ(h.painted().ops().size(), 2u);
  EXPECT_EQ(h.painted().ops()[0].fill, colour);
  EXPECT_EQ(h.painted().ops()[0].font_size, 11.0f);

  // The hit area reaches 2 points beyond the text: just outside its left edge still hovers.
  h.move_to({a.left - 1.5f, a.center().y});
  h.frames(2, build);
  EXPECT_EQ(h.output().cursor, CursorShape::PointingHand);
  const auto& ops = h.painted().ops();
  // The hovered link adds its underline right after its own text, which moves the second link's
  // text to index 2.
  ASSERT_EQ(ops.size(), 3u);
  EXPECT_EQ(ops[0].fill, hover);
  EXPECT_EQ(ops[1].points, (std::vector<Vec2>{{a.left, a.bottom}, {a.right, a.bottom}}));
  EXPECT_EQ(ops[1].stroke.colour, Rgba::from_straight(0xe3, 0xa5, 0x45, 153));
  EXPECT_EQ(ops[2].fill, colour);  // the other link with the same text is its own widget
  h.move_to({a.left - 2.5f, a.center().y});
  h.frames(2, build);
  EXPECT_EQ(h.output().cursor, CursorShape::Default);

  h.click_at({b.center().x, b.center().y}, build);
  // One point beyond the right edge still opens the first link, so the margin applies to clicks as
  // well as to hover. The list keeps the click order, with the second link first.
  h.click_at({a.right + 1.0f, a.center().y}, build);
  EXPECT_EQ(OpenedUrls::list(), (std::vector<std::string>{"https://example.org/b", "https://example.org/a"}));
}

// The later request replaces the earlier one as a whole: tag, title, filter name and extensions
// all come from the second call.
TEST(FilePicker, TheLastRequestOfAFrameWins) {
  Bench b("amp");
  const std::string_view nam[] = {"nam"};
  const std::string_view audio[] = {"wav", "flac", "aiff", "aif", "mp3", "ogg", "m4a"};
  request_file_picker(b.editor, "dv_pick_nam", "Load a NAM capture", "NAM capture", nam);
  request_file_picker(b.editor, "slice_pick", "Load a recording", "Audio", audio);
  ASSERT_TRUE(b.editor.pending_file_picker());
  const FilePickerRequest& r = *b.editor.pending_file_picker();
  EXPECT_EQ(r.tag, "slice_pick");
  EXPECT_EQ(r.title, "Load a recording");
  EXPECT_EQ(r.filter_name, "Audio");
  EXPECT_EQ(r.extensions, (std::vector<std::string>{"wav", "flac", "aiff", "aif", "mp3", "ogg", "m4a"}));
}

// The mark is centred in the rectangle and scaled by R, half the shorter side: 100 by 60 gives
// centre (50, 30) and R = 30. The ring's radius is R - 0.5.
TEST(DeviceMarks, ThrumelVectorMark) {
  const Rgba accent = Rgba::hex(0xf2b544);
  RecordingPainter rp;
  paint_thrumel_mark(rp.p, {0, 0, 100, 60}, accent);
  const auto& ops = rp.rec.ops();
  ASSERT_EQ(ops.size(), 6u);  // ring, glow, bolt, three sparks
  EXPECT_EQ(ops[0].kind, DrawKind::Circle);
  EXPECT_EQ(ops[0].points[0], (Vec2{50, 30}));
  EXPECT_EQ(ops[0].radius, 29.5f);
  EXPECT_EQ(ops[0].stroke.colour, Rgba::from_straight(0xf2, 0xb5, 0x44, 89));
  EXPECT_EQ(ops[1].fill, Rgba::from_straight(0xf2, 0xb5, 0x44, 45));
  ASSERT_EQ(ops[1].points.size(), 3u);
  EXPECT_NEAR(ops[1].points[0].x, 50 + 0.16f * 30, 1e-4);
  EXPECT_NEAR(ops[1].points[0].y, 30 - 0.78f * 30, 1e-4);
  // Six corners, with the first one repeated at the end to close the outline.
  ASSERT_EQ(ops[2].points.size(), 7u);
  EXPECT_EQ(ops[2].points.front(), ops[2].points.back());
  EXPECT_EQ(ops[2].stroke.width, 1.3f);
  // The first spark's left edge is 0.46 - 0.09 = 0.37 of R right of the centre, at x = 61.1.
  EXPECT_NEAR(ops[3].rect.left, 50 + 0.37f * 30, 1e-4);  // centred on (0.46, -0.30) R, half side 0.09 R
  EXPECT_NEAR(ops[3].rect.top, 30 - 0.39f * 30, 1e-4);
  EXPECT_NEAR(ops[3].rect.right, 50 + 0.55f * 30, 1e-4);
  EXPECT_NEAR(ops[3].rect.bottom, 30 - 0.21f * 30, 1e-4);
  EXPECT_EQ(ops[5].fill, Rgba::from_straight(0xf2, 0xb5, 0x44, 191));

  RecordingPainter zero;
  paint_thrumel_mark(zero.p, {0, 0, 40, 40}, Rgba::transparent());
  // A transparent accent still leaves the bolt at index 2, but with no stroke width.
  EXPECT_EQ(zero.rec.ops()[2].stroke.width, 0.0f);
}

TEST(DeviceMarks, EntriesAreSharedPerContextAndWithoutImagesFallBack) {
  struct Case {
    Rgba accent;
    Rect r;
  } cases[] = {{Rgba::hex(0xf2b544), {0, 0, 40, 40}}, {Rgba::hex(0xf2b544), {0, 0, 64, 64}}, {Rgba::hex(0x6e757f), {0, 0, 64, 64}}};
  UiHarness h({200, 200}, quick_fonts());
  for (const Case& c : cases) {
    h.frame([&](Ui& ui) {
      Ui panel = ui.child(ui.rect(), "panel", 7);
      load_thrumel_mark(panel, panel.painter(), c.r, c.accent);
      load_mark_texture(panel, DeviceMark::Kesh, c.r);
      load_mark_texture(panel, DeviceMark::Tamrisk, c.r);
    });
    // No image is embedded: the vector mark in the accent every time, Kesh and Tamrisk absent.
    const auto& ops = h.painted().ops();
    // Six operations are the vector mark alone, so the other two loads painted nothing.
    ASSERT_EQ(ops.size(), 6u);
    EXPECT_EQ(ops[2].stroke.colour, c.accent);
    EXPECT_EQ(h.painted().of_kind(DrawKind::Image).size(), 0u);
  }
  // One entry per mark for the whole context, under the memory key alone.
  const std::size_t entries = h.context().memory().size();
  h.frame([&](Ui& ui) {
    // A child with another name has other widget ids. An entry keyed by the panel would raise the
    // count here.
    Ui other = ui.child(ui.rect(), "other");
    load_mark_texture(other, DeviceMark::Kesh, {0, 0, 10, 10});
  });
  EXPECT_EQ(h.context().memory().size(), entries);
  EXPECT_NE(h.context().memory().get<MarkTexture>(WidgetId::root("kesh-mark-texture")), nullptr);
  // The image needs three things at once: a loaded texture, a large enough rectangle (64 passes,
  // 40 does not) and exactly the accent #f2b544. Changing the last digit of the accent is enough
  // to fall back to the vector mark.
  EXPECT_FALSE(thrumel_uses_image(MarkTexture{}, {0, 0, 64, 64}, Rgba::hex(0xf2b544)));
  const MarkTexture loaded{42, 256, 256};
  EXPECT_TRUE(thrumel_uses_image(loaded, {0, 0, 64, 64}, Rgba::hex(0xf2b544)));
  EXPECT_FALSE(thrumel_uses_image(loaded, {0, 0, 40, 40}, Rgba::hex(0xf2b544)));
  EXPECT_FALSE(thrumel_uses_image(loaded, {0, 0, 64, 64}, Rgba::hex(0xf2b545)));
}

}  // namespace
}  // namespace brovane
