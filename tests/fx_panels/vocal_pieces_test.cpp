// The vocal panels' shared pieces: the card layout at the wide/narrow boundary, the
// header's fallbacks as the graph narrows, the note-length texts, the hero knob's drag,
// reset and missing row, and the stepped knob; the two point mappers.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "panels/devices/voice/vocal_card.hpp"
#include "panels/devices/voice/vocal_envelope.hpp"
#include "panels/devices/voice/vocal_knobs.hpp"
#include "panels/devices/voice/vocal_note_length.hpp"
#include "panels/devices/voice/vocal_ride_curve.hpp"
#include "panels/devices/voice/vocal_section_header.hpp"
#include "panels/fx/knob_formatters.hpp"
#include "tests/fx_panels/dynamics_panel_bench.hpp"

namespace brovane::vocal_pieces_test {
namespace {

using testing::begin_of;
using testing::Bench;
using testing::end_of;

constexpr Rgba kAccent = Rgba::hex(0xe3a545);
constexpr Rgba kGrey = Rgba::hex(0x6e757f);

// The side column narrows to 72 % below 780 points: 170 becomes 122.4. The hero knob is 52 % of
// the column, 88.4 for 170, held to at most 112 when wide and 64 when narrow and at least 46 in
// the narrow form. So 250 gives 112 and not 130, and 43.2 gives 46 and not 22.5.
TEST(VocalCard, WideFromSevenHundredEightyPoints) {
  struct Case {
    float width;
    float side;
    bool wide;
    float side_width;
    float hero;
    float knob;
  } cases[] = {
      {1040.0f, 170.0f, true, 170.0f, 88.4f, 40.0f},   // the rider
      {780.0f, 170.0f, true, 170.0f, 88.4f, 40.0f},
      {779.9f, 170.0f, false, 122.4f, 63.648f, 30.0f},
      {1040.0f, 250.0f, true, 250.0f, 112.0f, 40.0f},  // the voice panel: capped
      {700.0f, 250.0f, false, 180.0f, 64.0f, 30.0f},
      {700.0f, 60.0f, false, 43.2f, 46.0f, 30.0f},     // the floor
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    Painter p;
    const VocalCardLayout l = vocal_card(p, {0.0f, 0.0f, c.width, 618.0f}, c.side);
    EXPECT_EQ(l.wide, c.wide);
    EXPECT_NEAR(l.side.width(), c.side_width, 1e-3f);
    EXPECT_NEAR(l.hero_size, c.hero, 1e-3f);
    EXPECT_EQ(l.knob_diameter, c.knob);
    EXPECT_FLOAT_EQ(l.bottom.height(), 42.0f + c.knob);
  }
  Painter p;
  const VocalCardLayout l = vocal_card(p, {0.0f, 0.0f, 1040.0f, 618.0f}, 170.0f);
  // The bottom band is 42 + 40 = 82 points high. Gaps of 8 separate it from the graph and the
  // graph from the side column, within a margin of 12.
  EXPECT_EQ(l.graph, (Rect{12.0f, 12.0f, 850.0f, 516.0f}));
  EXPECT_EQ(l.side, (Rect{858.0f, 12.0f, 1028.0f, 516.0f}));
  EXPECT_EQ(l.bottom, (Rect{12.0f, 524.0f, 1028.0f, 606.0f}));
}

// Draws one header into a harness frame and returns what was painted.
struct HeaderBench {
  UiHarness h{{1200.0f, 100.0f}, testing::quick_fonts()};
  // Text can be measured with the frame's painter, so this runs a frame of its own. Expected
  // widths then come from the same fonts as the drawing.
  float width(std::string_view text) {
    float w = 0.0f;
    h.frame([&](Ui& ui) { w = vocal_caption_width(ui.painter(), text); });
    return w;
  }
  // The result refers to the harness's recorder and is not a copy, so widths are measured before
  // drawing and each result is read before the next frame.
  const PaintRecorder& draw(float graph_width, std::span<const TextTag> tags) {
    h.frame([&](Ui& ui) {
      vocal_section_header(ui.painter(), {10.0f, 20.0f, 10.0f + graph_width, 90.0f}, "LEVEL · RIDE", "LEVEL", tags);
    });
    return h.painted();
  }
};

TEST(VocalSectionHeader, TagsGoFirstThenTheTitleFallsBack) {
  HeaderBench b;
  const TextTag tags[] = {{"IN", Rgba::hex(0x6f7886)}, {"OUT", Rgba::hex(0x4fb3c8)}};
  // A tag costs its text plus 18 points, which hold its swatch and the spacing. The 16 in the
  // cases is the header's padding of 8 on both sides.
  const float tag_room = b.width("IN") + 18.0f + b.width("OUT") + 18.0f;
  const float title = b.width("LEVEL · RIDE");
  const float short_title = b.width("LEVEL");
  ASSERT_GT(title, short_title);
  // "·" is two bytes but one character.
  EXPECT_NEAR(title - b.width("LEVEL x RIDE"), 0.0f, 3.0f);

  const float out_width = b.width("OUT");
  // Between 60 and the full title's room the tags stay and the title takes its short form.
  ASSERT_GT(title + 10.0f, 61.0f);
  ASSERT_LT(short_title + 10.0f, 60.5f);
  struct Case {
    const char* what;
    float width;
    bool tags;
    const char* title;
  } cases[] = {
      {"room for all", 16.0f + tag_room + title + 10.0f, true, "LEVEL · RIDE"},
      {"tags crowd the title to its short form", 16.0f + tag_room + 61.0f, true, "LEVEL"},
      {"60 + tags just fit", 16.0f + tag_room + 60.5f, true, "LEVEL"},
      {"60 + tags reach the room: no tags", 16.0f + tag_room + 60.0f, false, "LEVEL · RIDE"},
      {"the short title only", 16.0f + short_title + 10.0f, false, "LEVEL"},
      {"nothing fits", 16.0f + short_title + 9.0f, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PaintRecorder& rec = b.draw(c.width, tags);
    EXPECT_EQ(rec.texts("IN").size(), c.tags ? 1u : 0u);
    EXPECT_EQ(rec.texts("OUT").size(), c.tags ? 1u : 0u);
    const bool full = c.title != nullptr && std::string_view(c.title) == "LEVEL · RIDE";
    const bool brief = c.title != nullptr && std::string_view(c.title) == "LEVEL";
    EXPECT_EQ(rec.texts("LEVEL · RIDE").size(), full ? 1u : 0u);
    EXPECT_EQ(rec.texts("LEVEL").size(), brief ? 1u : 0u);
  }
  // Tags sit from the right, last first, each with its swatch 3 points left of the text.
  const PaintRecorder& rec = b.draw(600.0f, tags);
  const DrawOp* out = rec.texts("OUT")[0];
  // The header starts at 10, so its right end is 610 and the text of the last tag ends at 602. The
  // tag before it ends 18 points left of where OUT begins.
  EXPECT_NEAR(out->rect.right, 10.0f + 600.0f - 8.0f, 1.0f);
  const float out_left = 602.0f - out_width;
  const DrawOp* in = rec.texts("IN")[0];
  EXPECT_NEAR(in->rect.right, out_left - 18.0f, 1.0f);
  std::vector<Rect> swatches;
  for (const DrawOp* op : rec.of_kind(DrawKind::Rect)) {
    if (op->fill == tags[0].colour || op->fill == tags[1].colour) swatches.push_back(op->rect);
  }
  ASSERT_EQ(swatches.size(), 2u);
  // The swatch of OUT comes first because the tags are drawn from the right. It is 3 points high
  // around y = 30.
  EXPECT_NEAR(swatches[0].right, out_left - 3.0f, 1e-3f);
  EXPECT_FLOAT_EQ(swatches[0].top, 28.5f);
  EXPECT_FLOAT_EQ(swatches[0].bottom, 31.5f);
}

TEST(NoteLengthLabel, Texts) {
  struct Case {
    double beats;
    const char* text;
  } cases[] = {{4.0, "1 bar"},      {8.0, "2 bars"},       {6.0, "1/1."},          {3.0, "1/2."},
               {0.25, "1/16"},      {1.0 / 3.0, "1/12"},   {0.3, "0.30 beats"},    {2.0, "1/2"},
               {2.0 / 3.0, "1/6"},  {1.5, "1/4."},         {0.75, "1/8."},         {0.0, "0.00 beats"},
               {-1.0, "-1.00 beats"}, {0.2, "1/20"}, {12.0, "3 bars"},    {6.0 / 64.0, "1/64."}};
  for (const Case& c : cases) EXPECT_EQ(note_length_label(c.beats), c.text) << c.beats;
}

struct KnobBench : Bench {
  explicit KnobBench(std::string_view device) : Bench(device, {400.0f, 300.0f}) {
    snapshot.plugin_id = std::string(device);
    // The callback holds this and reads param and snapshot anew in each frame, so a test may
    // change them after construction, but the bench must stay where it was built.
    draw = [this](EditorSurface& e, Ui& ui) {
      bottom = vocal_hero_knob(e, ui, column, 100.0f, snapshot, param, "TARGET LEVEL", kAccent, whole_db_text);
    };
  }
  Rect column{0.0f, 0.0f, 200.0f, 300.0f};  // knob centre (100, 96), diameter 100
  std::string param = "target_db";
  PanelSnapshot snapshot;
  float bottom = 0.0f;
};

// The range is 34 dB, from -40 to -6, so 26 points up from the default of -18 add 3.4 dB. With
// shift the same step takes 120 points, a range of 1200. A drag of 400 points down would pass the
// end and is held at -40.
TEST(VocalHeroKnob, DragsTwoHundredSixtyPointsForTheRange) {
  struct Case {
    bool shift;
    float dy;
    double want;
  } cases[] = {{false, -26.0f, -14.6}, {true, -120.0f, -14.6}, {false, 400.0f, -40.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dy);
    KnobBench b("rider");
    b.h.set_shift(c.shift);
    b.drag({100.0f, 96.0f}, {100.0f, 96.0f + c.dy}, 3);
    EXPECT_NEAR(testing::one_gesture(b, "target_db"), c.want, 1e-9);
    EXPECT_FLOAT_EQ(b.bottom, 146.0f);
  }
}

TEST(VocalHeroKnob, DoubleClickAtTheDefaultStillWritesIt) {
  KnobBench b("rider");
  b.hover({100.0f, 96.0f});
  for (int i = 0; i < 2; ++i) {
    b.press();
    b.release();
  }
  const std::size_t k = b.index("target_db");
  // The value is already -18, yet the reset sends a complete gesture. The two presses themselves
  // must leave no gestures of their own, since the list holds just these three events.
  testing::expect_events(b.editor.events(), {begin_of(k), testing::value_of(k, -18.0), end_of(k)});
  EXPECT_EQ(b.editor.get_param("target_db"), -18.0);
}

TEST(VocalHeroKnob, WithoutARowOnlyTheTexts) {
  KnobBench b("rider");
  // No parameter has this id, so there is no knob to draw or drag. The caption and a value of 0 dB
  // remain, and the returned bottom is still 96 + 50 = 146, so whatever is placed below does not
  // move.
  b.param = "nope";
  b.drag({100.0f, 96.0f}, {100.0f, 40.0f}, 3);
  b.click({100.0f, 96.0f});
  EXPECT_TRUE(b.editor.events().empty());
  EXPECT_EQ(b.h.painted().texts("TARGET LEVEL").size(), 1u);
  EXPECT_EQ(b.h.painted().texts("0 dB").size(), 1u);
  EXPECT_TRUE(b.h.painted().of_kind(DrawKind::Circle).empty());
  EXPECT_FLOAT_EQ(b.bottom, 146.0f);
}

TEST(VocalHeroKnob, GreyFlagGreysTheArcAndTheValue) {
  KnobBench b("rider");
  b.snapshot.dimmed = true;
  // At the top of the range the arc has its full length, so an accent-coloured part would surely
  // be there to find if the flag were missed.
  b.editor.set_value("target_db", -6.0);  // full arc
  b.frame();
  const auto texts = b.h.painted().texts("-6 dB");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0]->fill, kGrey);
  EXPECT_EQ(texts[0]->font_size, 18.0f);
  bool grey_arc = false;
  for (const DrawOp* op : b.h.painted().of_kind(DrawKind::Path)) {
    EXPECT_NE(op->stroke.colour, kAccent);
    grey_arc = grey_arc || op->stroke.colour == kGrey;
  }
  EXPECT_TRUE(grey_arc);
}

TEST(VocalKnob, StepsThroughNoteLengths) {
  static constexpr std::array<double, 5> kSteps = {0.5, 1.0, 2.0, 4.0, 8.0};
  struct Case {
    bool shift;
    float dy;
    double want;
    const char* text;
  } cases[] = {{false, -44.0f, 8.0, "2 bars"}, {false, 22.0f, 1.0, "1/4"}, {true, -60.0f, 4.0, "1 bar"},
               {false, 500.0f, 0.5, "1/8"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dy);
    Bench b("halftime");
    PanelSnapshot snapshot;
    snapshot.plugin_id = "halftime";
    b.draw = [&](EditorSurface& e, Ui& ui) {
      vocal_knob(e, ui, 100.0f, 100.0f, 40.0f, snapshot, "length_beats", "LENGTH", kSteps, kAccent);
    };
    b.editor.set_value("length_beats", 2.0);
    b.h.set_shift(c.shift);
    b.drag({100.0f, 100.0f}, {100.0f, 100.0f + c.dy}, 3);
    b.frames(40);  // past the hold after release
    EXPECT_NEAR(testing::one_gesture(b, "length_beats"), c.want, 1e-9);
    EXPECT_EQ(b.h.painted().texts(c.text).size(), 1u);
  }
}

TEST(RideCurvePoints, SpreadAcrossTheLaneAndPinnedAtTheScale) {
  // The 46 points are half the lane's height less a margin of 4, so 3.45 lands on 104 and half of
  // it, 1.725, on 127. Values past the scale are pinned at 104 or 196. NaN and infinity go to the
  // centre line instead, so minus infinity is not drawn as a deep cut.
  const Rect lane{10.0f, 100.0f, 410.0f, 200.0f};  // centre 150, 46 points either way
  const float inf = std::numeric_limits<float>::infinity();
  const float values[] = {0.0f, 3.45f, -10.0f, 100.0f, std::nanf(""), -inf, 1.725f};
  std::vector<Vec2> pts;
  ride_curve_points(values, lane, 3.45f, pts);
  ASSERT_EQ(pts.size(), 7u);
  const float want_y[] = {150.0f, 104.0f, 196.0f, 104.0f, 150.0f, 150.0f, 127.0f};
  for (std::size_t i = 0; i < 7; ++i) {
    EXPECT_NEAR(pts[i].x, 10.0f + 400.0f * static_cast<float>(i) / 6.0f, 1e-3f) << i;
    EXPECT_NEAR(pts[i].y, want_y[i], 1e-3f) << i;
  }
  // One value sits on the left edge; none gives no points.
  ride_curve_points(std::span<const float>(values, 1), lane, 3.45f, pts);
  ASSERT_EQ(pts.size(), 1u);
  EXPECT_EQ(pts[0], (Vec2{10.0f, 150.0f}));
  ride_curve_points({}, lane, 3.45f, pts);
  EXPECT_TRUE(pts.empty());
}

TEST(VoiceEnvelopePoints, ModelAndFormantShift) {
  // The model at its landmarks: the slope alone far from the bumps, the bumps on top.
  EXPECT_NEAR(voice_envelope_db(20.0), -6.0f * std::log2(0.1f), 1e-4f);  // flat below 50 Hz
  // The slope falls 6 dB an octave from 500 Hz. At 8000 Hz that is four octaves, -24 dB, plus the
  // tail of the 2700 Hz bump. At 700 Hz the first bump stands at its full 14 dB.
  EXPECT_NEAR(voice_envelope_db(8000.0), -24.0f + 8.0f * std::exp(-std::pow(std::log2(8000.0f / 2700.0f) / 0.3f, 2.0f)),
              1e-3f);
  EXPECT_NEAR(voice_envelope_db(700.0), -6.0f * std::log2(1.4f) + 14.0f + 10.0f * std::exp(-std::pow(std::log2(700.0f / 1200.0f) / 0.3f, 2.0f)) +
                                            8.0f * std::exp(-std::pow(std::log2(700.0f / 2700.0f) / 0.3f, 2.0f)),
              1e-3f);

  // The 230 points of height show 46 dB, from -24 at the bottom to 22 at the top. The x axis is
  // logarithmic from 80 to 8000 Hz in 120 steps of 5 points, so step 60 is their geometric mean,
  // 800 Hz.
  const Rect graph{100.0f, 50.0f, 700.0f, 280.0f};  // 5 points per dB
  const auto plain = voice_envelope_points(graph, 1.0f);
  EXPECT_EQ(plain.front().x, 100.0f);
  EXPECT_NEAR(plain.back().x, 700.0f, 1e-3f);
  EXPECT_NEAR(plain[60].x, 400.0f, 1e-3f);  // 800 Hz in the middle
  EXPECT_NEAR(plain[60].y, 280.0f - (voice_envelope_db(800.0) + 24.0f) * 5.0f, 1e-3f);
  // A ratio of 100^(1/6) moves the curve by 20 of the 120 steps.
  const auto up = voice_envelope_points(graph, static_cast<float>(std::pow(100.0, 1.0 / 6.0)));
  // The first 20 points take their level from below 80 Hz, where the plain curve has no point to
  // compare with, so the check starts at 20.
  for (std::size_t j = 20; j < kVoiceEnvelopePoints; ++j) EXPECT_NEAR(up[j].y, plain[j - 20].y, 2e-3f) << j;
  // A broken ratio draws the plain curve; a level past the top is held to the edge.
  const auto broken = voice_envelope_points(graph, std::nanf(""));
  for (std::size_t j = 0; j < kVoiceEnvelopePoints; ++j) EXPECT_EQ(broken[j].y, plain[j].y);
  EXPECT_EQ(voice_envelope_y(graph, 40.0f), 50.0f);
  // A level that is not a number goes to the bottom edge, while one of 40 dB is held at the top.
  EXPECT_EQ(voice_envelope_y(graph, std::nanf("")), 280.0f);
  // An empty graph still gives its points, all finite.
  for (const Vec2& v : voice_envelope_points({5.0f, 5.0f, 5.0f, 5.0f}, 1.0f)) EXPECT_TRUE(std::isfinite(v.x + v.y));
}

}  // namespace
}  // namespace brovane::vocal_pieces_test
