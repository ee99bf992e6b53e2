// The vocoder's panel: its layout at the width and height thresholds, the header's line
// and readouts, the tap's reading (band count, smoothing, echoes, lamps, values that are
// not finite), the visual's bars and grid, the note grid, the writes of its controls,
// the mark and caption painters, odd sizes, and the panel over a real run of the vocoder.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "effect_panel_bench.hpp"
#include "engine/build_config.hpp"
#include "tests/support/alloc_counter.hpp"
#include "panels/devices/voice/quile_mark.hpp"
#include "panels/devices/voice/quile_panel.hpp"
#include "panels/devices/voice/quile_scene.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "panels/widgets/links.hpp"

namespace brovane::quile_panel_test {
namespace {

using testing::EffectBench;
using testing::begin_of;
using testing::end_of;
using testing::expect_events;
using testing::value_of;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// The tests pick out the grid's sung-note mark by this exact fill, so a change of the panel's
// colour has to be made here too.
constexpr Rgba kSung = Rgba::hex(0xb9c4d8);
// Shared by unlit lamps and by note names outside the key.
constexpr Rgba kDim = Rgba::hex(0x566176);

// A bench of the vocoder's panel through its table row; the window is taller than the
// panel so the choice menus open below their buttons.
struct QuileBench : EffectBench {
  // The base class takes the panel's rectangle, and only the window is enlarged here. Both sides
  // are held to at least 1 before the 300 are added, so an empty panel still gets a 1 x 301
  // window.
  explicit QuileBench(Rect rect = testing::kDefaultPanel) : EffectBench("vocoder", rect) {
    h.set_size({std::max(rect.right, 1.0f), std::max(rect.bottom, 1.0f) + 300.0f});
  }
  // Worked out afresh from the panel's rectangle, so positions in a test come from the same layout
  // function that LayoutAtItsThresholds checks.
  QuileLayout layout() const { return quile_layout(panel); }
  // The divider's row as the visual places it.
  float divider() const {
    // Repeats the plot's insets, 8 at the top and 16 at the bottom, and puts the divider 44 % of
    // the way down on a whole point. A visual from 100 to 324 has its plot at 108..308 and its
    // divider at 108 + 88 = 196. The bar finders below compare against this value exactly, so it
    // has to follow the visual's own arithmetic.
    const Rect& v = layout().visual;
    const float ty = v.top + 8.0f, by = v.bottom - 16.0f;
    return std::round(ty + (by - ty) * 0.44f);
  }
  // Voice bars (standing on the divider) and carrier bars (hanging under it), left to right.
  std::vector<Rect> voice_bars() const {
    // Bars carry no label in the recording, so they are known by geometry: the foot exactly half a
    // point above the divider, and corners of radius 1. The order is the order of drawing.
    std::vector<Rect> out;
    for (const DrawOp* op : rec().of_kind(DrawKind::Rect)) {
      if (op->rect.bottom == divider() - 0.5f && op->corners == CornerRadii(1.0f)) out.push_back(op->rect);
    }
    return out;
  }
  std::vector<const DrawOp*> carrier_bars() const {
    std::vector<const DrawOp*> out;
    for (const DrawOp* op : rec().of_kind(DrawKind::Rect)) {
      // Echoes start lower than this top edge, so the exact comparison keeps them out and leaves
      // one rectangle per band.
      if (op->rect.top == divider() + 1.5f) out.push_back(op);
    }
    return out;
  }
  // Searches the whole panel. Where the same text can stand in two places, use row_text or a
  // filter on position.
  bool has_text(std::string_view t) const { return !rec().texts(t).empty(); }
  // A text drawn in the carrier and notes row.
  const DrawOp* row_text(std::string_view t) const {
    // A key name such as "D" is also drawn in the note grid, so the match needs its centre
    // strictly between the row's top and bottom.
    const QuileLayout l = layout();
    for (const DrawOp* op : rec().texts(t)) {
      if (op->rect.center().y > l.row_top && op->rect.center().y < l.row_bottom) return op;
    }
    return nullptr;
  }
  // Opens a dropdown whose button spans x0..x1 of the controls row, then clicks item i.
  void pick(float x0, float x1, std::size_t item) {
    // The first click lands in the middle of the button, and the frame after it lets the open menu
    // be drawn before an item is clicked. Items are 15 points apart with the first one centred 13
    // below the row, so item 1 is clicked 28 below it. Callers draw another frame before they read
    // the changed row.
    const QuileLayout l = layout();
    click({(x0 + x1) / 2.0f, (l.row_top + l.row_bottom) / 2.0f});
    frame();
    click({x0 + 30.0f, l.row_bottom + 13.0f + 15.0f * static_cast<float>(item)});
  }
  // Clicks segment i of n in a row spanning x0..x1 at height y.
  void click_segment(float x0, float x1, float y, std::size_t i, std::size_t n) {
    // Aims at the middle of the segment: segment 2 of 4 in a row 200 wide is clicked at x0 + 50 x
    // 2.5 = x0 + 125.
    const float w = (x1 - x0) / static_cast<float>(n);
    click({x0 + w * (static_cast<float>(i) + 0.5f), y});
  }
  // One meter frame is 32 values however many bands are in use, so the default count writes
  // exactly one complete frame. Lane 0 carries the voice and lane 1 the carrier.
  void push_frame(std::size_t lane, float value, std::size_t count = 32) {
    for (std::size_t i = 0; i < count; ++i) tap->lane(lane).push(value);
  }
};

// Replaces the bench's tap as a whole, so call it before the frame that should show the vowel.
void vowel_tap(QuileBench& b) { b.tap = quile_sample_tap(); }

// The cases sit on both sides of the two limits, 780 wide and 400 high. The note grid depends on
// the width alone, while the synth row needs both: at 780 x 399 the grid is drawn and the synth
// row is not.
TEST(QuilePanel, LayoutAtItsThresholds) {
  struct Case {
    float w, h;
    bool wide, tall;
    float margin, header;
    bool grid, synth;
  } cases[] = {
      {779, 500, false, true, 10, 30, false, false},
      {780, 500, true, true, 16, 30, true, true},
      {780, 399, true, false, 16, 20, true, false},
      {780, 400, true, true, 16, 30, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::vector<float>{c.w, c.h}));
    QuileBench b({0, 0, c.w, c.h});
    b.frame();
    const QuileLayout l = b.layout();
    EXPECT_EQ(l.wide, c.wide);
    EXPECT_EQ(l.tall, c.tall);
    EXPECT_EQ(l.margin, c.margin);
    EXPECT_EQ(l.header_height, c.header);
    // A wide panel keeps 164 points at the right for the note grid, so at 780 the visual ends at
    // 780 - 16 - 164 = 600. A narrow one runs to its margin.
    EXPECT_EQ(l.visual.right, c.wide ? c.w - c.margin - 164.0f : c.w - c.margin);
    EXPECT_EQ(b.has_text("NOTES IN KEY"), c.grid);
    EXPECT_EQ(b.has_text("SYNTH WAVE"), c.synth);
    EXPECT_EQ(b.has_text("DETUNE"), c.synth);
  }
  // 780 wide: u = 748 - 36 over 100, the carrier choice 24 units.
  const QuileLayout l = quile_layout({0, 0, 780, 500});
  // The margins leave 780 - 32 = 748 points. With 36 taken off, the remaining 712 are shared out
  // as 100 units.
  EXPECT_NEAR(l.unit, 7.12f, 1e-5f);
  EXPECT_NEAR(24.0f * l.unit, 170.88f, 1e-4f);
}

// Knob centres and sizes read back from the labels the knobs draw under themselves.
TEST(QuilePanel, KnobRowColumnsAndTheSynthFields) {
  // The six knob columns take 6 x 107.6667 = 646 of the 768 points between the margins at 800
  // wide, and 504 of 580 at 600 wide, where the freeze button also gets its shorter label.
  struct Case {
    float w, h;
    float column;
    const char* freeze;
    bool synth;
  } cases[] = {{800, 500, 107.6667f, "FREEZE VOWEL", true}, {600, 500, 84.0f, "FREEZE", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    QuileBench b({0, 0, c.w, c.h});
    b.frame();
    const QuileLayout l = b.layout();
    // The knob's centre line, from which the loop works back to each diameter.
    const float ky = l.knob_top + 12.0f + l.knob_size / 2.0f;
    const char* labels[] = {"FORMANT", "BANDS", "CLARITY", "CONSONANTS", "RELEASE", "MIX"};
    for (int j = 0; j < 6; ++j) {
      const DrawOp* label = b.text(labels[j]);
      ASSERT_NE(label, nullptr) << labels[j];
      EXPECT_NEAR(label->rect.center().x, l.left + c.column * (j + 0.5f), 0.01f) << labels[j];
      // A label is centred 9 points under its knob's lower edge, so the diameter follows from the
      // label's height. With a knob size of 50, FORMANT's label is 37 below the centre line, and 2
      // x (37 - 9) = 56 = 1.12 x 50.
      const float diameter = 2.0f * (label->rect.center().y - 9.0f - ky);
      EXPECT_NEAR(diameter, j == 0 ? 1.12f * l.knob_size : l.knob_size, 0.01f) << labels[j];
    }
    EXPECT_NE(b.text(c.freeze), nullptr);
    EXPECT_EQ(b.has_text("OCTAVE"), c.synth);
  }
  QuileBench b({0, 0, 800, 500});
  b.frame();
  // The same columns in plain numbers: half a column is 53.83 and five and a half are 592.17, both
  // counted from the left margin of 16.
  EXPECT_NEAR(b.text("FORMANT")->rect.center().x - 16.0f, 53.83f, 0.01f);
  EXPECT_NEAR(b.text("MIX")->rect.center().x - 16.0f, 592.17f, 0.01f);
  // right - fx = 440: fields 40 apart, captions at each field's left + 1.
  QuileBench f({0, 0, 16 + 376 + 440 + 16, 500});
  // The panel is 848 wide so that eleven fields of 40 fill the 440 exactly. The first caption then
  // starts at 392 + 1 = 393 and the last at 392 + 400 + 1 = 793.
  f.frame();
  const float fx = 16.0f + 376.0f;
  const char* captions[] = {"DETUNE", "BREATH", "SNAP", "GLIDE", "ATTACK", "SHARP",
                            "LOW", "HIGH", "GATE", "WIDTH", "OUTPUT"};
  for (int j = 0; j < 11; ++j) {
    const DrawOp* caption = f.text(captions[j]);
    ASSERT_NE(caption, nullptr) << captions[j];
    EXPECT_NEAR(caption->rect.left, fx + 40.0f * j + 1.0f, 0.01f) << captions[j];
  }
}

// A sidechain carrier overrides the note mode, which is why the first two rows expect the same
// line with different notes, chord and key. Otherwise the mode picks the sentence, and the chord,
// key, scale or root fill it in. Note 48 reads as C3, so 61 is C#4.
TEST(QuilePanel, HeaderSaysWhatTheVocoderIsDoing) {
  struct Case {
    double carrier, notes, chord, key, scale, root;
    const char* text;
  } cases[] = {
      {1, 0, 0, 0, 0, 48, "The sidechain input speaks the words"},
      {1, 3, 2, 9, 1, 48, "The sidechain input speaks the words"},
      {0, 3, 0, 9, 1, 48, "Chords from A Minor that move only when the melody leaves them"},
      {0, 0, 0, 0, 0, 48, "One note on the sung melody"},
      {0, 0, 2, 0, 0, 48, "Fifths on every sung note, from C Major"},
      {0, 0, 5, 2, 12, 48, "Open chords on every sung note, from D Melodic minor"},
      {0, 1, 3, 0, 0, 48, "One held chord on C3"},
      {0, 1, 3, 0, 0, 61, "One held chord on C#4"},
      {0, 2, 3, 0, 0, 48, "Plays the notes the host sends it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    QuileBench b;
    b.editor.set_value("carrier", c.carrier);
    b.editor.set_value("notes", c.notes);
    b.editor.set_value("chord", c.chord);
    b.editor.set_value("key", c.key);
    b.editor.set_value("scale", c.scale);
    b.editor.set_value("root", c.root);
    // The list fills the tap's readouts from slot 0: the band count, the sung note (0 here, so
    // none) and the played note.
    b.new_tap(2, {20.0f, 0.0f, 60.0f});  // the carrier plays C4
    b.frame();
    const DrawOp* line = b.text(c.text);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->font_size, 11.5f);
    // The played note is hidden while the sidechain speaks.
    EXPECT_EQ(b.has_text("PLAYS"), c.carrier == 0);
    // The played note stays in the tap in every case, so its absence has to come from the carrier
    // choice and not from missing data.
    EXPECT_EQ(b.has_text("C4"), c.carrier == 0);
  }
}

// The header and the grid must let go of the note together, so each moment is checked in both
// places.
TEST(QuilePanel, TheSungNoteStaysHalfASecondInTheHeaderAndTheGrid) {
  QuileBench b;
  b.new_tap(2, {20.0f, 64.2f});  // E4
  const QuileLayout l = b.layout();
  // The mark is a strip 2 points high in the sung colour. The test on its left edge limits the
  // search to the grid, right of the visual.
  const auto marked = [&] {
    for (const DrawOp* op : b.rects_filled(kSung)) {
      if (op->rect.height() == 2.0f && op->rect.left > l.visual.right) return true;
    }
    return false;
  };
  b.frame();
  ASSERT_TRUE(b.has_text("E4"));
  EXPECT_TRUE(b.has_text("SUNG"));
  EXPECT_TRUE(marked());
  // A sung note of 0 means that nothing is sung. From here on only the panel's own hold keeps the
  // note visible.
  b.tap->set_level(1, 0.0f);
  // At 60 frames a second, 29 frames are 0.483 s and the two further ones below make 0.517 s, so
  // the checks stand just before and just after the half second.
  b.frames(29);  // 0.48 s
  EXPECT_TRUE(b.has_text("E4"));
  EXPECT_TRUE(marked());
  b.frames(2);  // 0.52 s
  EXPECT_FALSE(b.has_text("E4"));
  EXPECT_FALSE(b.has_text("SUNG"));
  EXPECT_FALSE(marked());
}

// The tap's slot 0 is cut to a whole number and used when it gives at least 8, with 32 as the
// upper limit. Otherwise the knob's value is rounded and held to at least 8. So 25.9 gives 25,
// while 7.9 falls back to the knob's 30.
TEST(QuileMeter, BandCountComesFromTheTapOrTheBandsKnob) {
  struct Case {
    const char* what;
    bool tap;
    float slot;
    double bands;
    int want;
  } cases[] = {
      {"no tap: the knob, rounded", false, 0, 20, 20},
      {"no tap, 12.4", false, 0, 12.4, 12},
      {"no tap, knob below 8", false, 0, 3, 8},
      {"the tap's count wins", true, 20, 12, 20},
      {"truncated", true, 25.9f, 12, 25},
      {"a slot still 0", true, 0, 14, 14},
      {"a slot below 8", true, 7.9f, 30, 30},
      {"a slot past a frame is held to 32", true, 40, 12, 32},
      {"a NaN slot counts as absent", true, kNaN, 12, 12},
      {"an infinite slot counts as absent", true, kInf, 12, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new record for every case, because its levels carry over between updates and start at 0.
    QuilePanelState state;
    auto tap = meter_tap_new(0, 2).tap;
    tap->set_level(0, c.slot);
    // A full frame of ones, more than most cases may read, so that a band read beyond the count
    // would show up as a 1 in the levels.
    for (int i = 0; i < 32; ++i) tap->lane(0).push(1.0f);
    QuileMeterFrame frame;
    quile_meter_update(state, c.tap ? tap.get() : nullptr, c.bands, 0.016f, frame);
    EXPECT_EQ(frame.bands, c.want);
    // Exactly the bands in use were read.
    for (int i = 0; i < 32; ++i) EXPECT_EQ(state.voice_levels[i], c.tap && i < c.want ? 1.0f : 0.0f) << i;
  }
}

TEST(QuileMeter, LevelsRiseAtOnceFallSmoothlyAndSurviveBadValues) {
  EXPECT_EQ(quile_band_level(1.0f), 1.0f);
  EXPECT_EQ(quile_band_level(2.0f), 1.0f);
  EXPECT_EQ(quile_band_level(0.001f), 0.0f);
  EXPECT_EQ(quile_band_level(0.0f), 0.0f);
  EXPECT_NEAR(quile_band_level(0.0316228f), 0.5f, 1e-5f);
  // Positive infinity also gives 0 instead of a full bar.
  for (float bad : {kNaN, kInf, -kInf}) EXPECT_EQ(quile_band_level(bad), 0.0f);

  QuilePanelState state;
  auto tap = meter_tap_new(0, 2).tap;
  QuileMeterFrame frame;
  // Pushes one complete voice frame, advances the reading by 0.016 s and returns the first band.
  // The record persists between calls, so the order of the checks below matters: each step(1.0f)
  // puts the level back to 1 before the next fall.
  const auto step = [&](float value) {
    for (int i = 0; i < 32; ++i) tap->lane(0).push(value);
    quile_meter_update(state, tap.get(), 20, 0.016f, frame);
    return state.voice_levels[0];
  };
  EXPECT_EQ(step(1.0f), 1.0f);
  // A falling level covers the fraction k of the distance to its target: k = 0.224, so 1 goes to 1
  // - 0.224 = 0.776.
  EXPECT_NEAR(step(0.0f), 0.776f, 1e-6f);  // k = 14 x 0.016
  EXPECT_EQ(step(1.0f), 1.0f);
  // A value that is not finite counts as 0: the level falls and recovers.
  EXPECT_NEAR(step(kNaN), 0.776f, 1e-6f);
  EXPECT_EQ(step(1.0f), 1.0f);
  EXPECT_NEAR(step(kInf), 0.776f, 1e-6f);
  // A long frame gap is capped at k = 1.
  for (int i = 0; i < 32; ++i) tap->lane(0).push(0.0f);
  // Here 14 x 0.1 = 1.4. Without the cap the level would overshoot 0 and end at -0.4.
  quile_meter_update(state, tap.get(), 20, 0.1f, frame);
  EXPECT_EQ(state.voice_levels[0], 0.0f);
}

TEST(QuileMeter, EchoesAreEveryFourthOlderFrameAndVanishWithoutATap) {
  QuilePanelState state;
  auto tap = meter_tap_new(0, 2).tap;
  // Frame f carries level f / 20 in every band.
  for (int f = 0; f <= 20; ++f) {
    // The inverse of the level curve: frame 10 pushes 10^-1.5, which reads back as 0.5, and frame
    // 20 pushes 1.
    const float value = std::pow(10.0f, 3.0f * static_cast<float>(f) / 20.0f - 3.0f);
    for (int i = 0; i < 32; ++i) tap->lane(1).push(value);
  }
  for (int i = 0; i < 5; ++i) tap->lane(1).push(1.0f);  // an incomplete frame is not read
  QuileMeterFrame frame;
  // A single update finds all the echoes, because they are read from the lane's own history and
  // not gathered from call to call.
  quile_meter_update(state, tap.get(), 20, 0.016f, frame);
  EXPECT_NEAR(state.carrier_levels[0], 1.0f, 1e-5f);
  for (std::size_t r = 0; r < kQuileEchoes; ++r) {
    // Echo r is the frame 4 x (r + 1) before the newest complete one: echo 0 is frame 16 with
    // level 0.8, and echo 4 is frame 0 with level 0. The 21 frames pushed above are just enough
    // for the oldest.
    EXPECT_NEAR(frame.echoes[r][0], (16.0f - 4.0f * r) / 20.0f, 1e-5f) << r;
    EXPECT_NEAR(frame.echoes[r][19], (16.0f - 4.0f * r) / 20.0f, 1e-5f) << r;
    EXPECT_EQ(frame.echoes[r][20], 0.0f) << r;  // past the bands in use
  }
  // Without a tap: levels stay, no echoes, lamps and readouts off.
  tap->set_level(7, 1.0f);
  // The frame still holds the echoes of the last update, so this shows that they are cleared and
  // not merely left unfilled. The gate slot was raised first, but it must not be seen without the
  // tap.
  quile_meter_update(state, nullptr, 20, 0.016f, frame);
  EXPECT_NEAR(state.carrier_levels[0], 1.0f, 1e-5f);
  for (const auto& row : frame.echoes) EXPECT_EQ(row[0], 0.0f);
  EXPECT_FALSE(frame.gate);
  EXPECT_EQ(frame.played, 0.0f);
  // A tap of fewer than two lanes reads nothing either.
  auto short_tap = meter_tap_new(0, 1).tap;
  // The temporary vector lives until the end of this statement, long enough for push_run to read
  // it.
  short_tap->lane(0).push_run(std::vector<float>(32, 0.0f).data(), 32);
  quile_meter_update(state, short_tap.get(), 20, 0.016f, frame);
  EXPECT_NEAR(state.carrier_levels[0], 1.0f, 1e-5f);
}

// The gate lamp needs more than 0.5 in slot 7. The consonant lamp needs more than 0.4 in slot 4
// and an open gate as well, so 0.9 stays dark in the first row. The mask arrives as a float in
// slot 3: 5 sets bits 0 and 2, negative or NaN gives no notes, and a value too large for 32 bits
// sets them all.
TEST(QuileMeter, LampsAndTheSoundingMask) {
  struct Case {
    float gate_slot, consonant_slot, mask_slot;
    bool gate, consonant;
    std::uint32_t mask;
  } cases[] = {
      {0.5f, 0.9f, 5.0f, false, false, 5u},
      {0.51f, 0.4f, 2049.0f, true, false, 2049u},
      {0.51f, 0.41f, -3.0f, true, true, 0u},
      {0.2f, 0.9f, kNaN, false, false, 0u},
      {1.0f, 1.0f, 1e12f, true, true, 0xffffffffu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gate_slot);
    QuilePanelState state;
    auto tap = meter_tap_new(0, 2).tap;
    tap->set_level(7, c.gate_slot);
    tap->set_level(4, c.consonant_slot);
    tap->set_level(3, c.mask_slot);
    QuileMeterFrame frame;
    quile_meter_update(state, tap.get(), 20, 0.016f, frame);
    EXPECT_EQ(frame.gate, c.gate);
    EXPECT_EQ(frame.consonant, c.consonant);
    EXPECT_EQ(frame.sounding, c.mask);
  }
  // Drawn: a lit lamp's text and dot in its colour, an unlit one dim.
  QuileBench b;
  // Slot 4 is the consonant and slot 7 the gate, both well above their limits.
  b.new_tap(2, {20, 0, 0, 0, 0.9f, 0, 0, 0.9f});
  b.frame();
  EXPECT_EQ(b.text("GATE OPEN")->fill, Rgba::hex(0x58b98a));
  EXPECT_EQ(b.text("CONSONANT")->fill, Rgba::hex(0x6fe3cc));
  // Only the gate drops. The consonant slot stays at 0.9, yet its lamp has to go dark too.
  b.tap->set_level(7, 0.3f);
  b.frame();
  EXPECT_EQ(b.text("GATE OPEN")->fill, kDim);
  EXPECT_EQ(b.text("CONSONANT")->fill, kDim);
}

// Checks the drawn geometry against the insets and the divider worked out here, first with every
// band full and then with every band silent.
TEST(QuileVisual, BarsEchoesAndTheFormantShift) {
  QuileBench b;
  b.editor.set_value("formant", 12.0);
  b.new_tap(2, {20.0f});
  b.push_frame(0, 1.0f);
  // The oldest echo lies 20 frames behind the newest, so 21 full frames give each of the five
  // echoes something to draw.
  for (int f = 0; f < 21; ++f) b.push_frame(1, 1.0f);
  b.frame();
  const QuileLayout l = b.layout();
  const float ty = l.visual.top + 8.0f, d = b.divider();
  // The plot's horizontal span, 12 points in from both sides. Band e is centred at (e + 0.5) / 20
  // of this width.
  const float x0 = l.left + 12.0f, w = l.visual.right - 12.0f - x0;
  const std::vector<Rect> voice = b.voice_bars();
  ASSERT_EQ(voice.size(), 20u);
  // A full band fills the upper height.
  EXPECT_FLOAT_EQ(voice[0].top, d - 0.5f - (d + 0.5f - ty - 4.0f));
  // Bars one octave right, the last one held at 1.08 of the width (lo 90, hi 9000).
  std::vector<const DrawOp*> carrier = b.carrier_bars();
  ASSERT_EQ(carrier.size(), 20u);
  // The axis is logarithmic over 9000 / 90 = 100, so twelve semitones move a bar by ln 2 / ln 100
  // = 0.1505 of the width.
  const float octave = w * std::log(2.0f) / std::log(100.0f);
  // The last bar is left out because it reaches the limit: 0.975 + 0.1505 = 1.1255 is held at
  // 1.08. Band 18 lands at 1.0755 and still moves by the full octave.
  for (int e = 0; e < 19; ++e) {
    EXPECT_NEAR(carrier[e]->rect.center().x - voice[e].center().x, octave, 1e-3f) << e;
  }
  EXPECT_NEAR(carrier[19]->rect.center().x, x0 + 1.08f * w, 1e-3f);
  // Five echoes under each carrier bar, oldest (faintest, lowest) first.
  const float lh = l.visual.bottom - 16.0f - (d + 0.5f);
  // The first band takes the palette's start, and its echoes use the same colour at lower alphas.
  const Rgba first = quile_palette(0.0f);
  std::vector<const DrawOp*> echoes;
  // Echoes share their bar's centre but start further down, which sets them apart from the bar
  // itself.
  for (const DrawOp* op : b.rec().of_kind(DrawKind::Rect)) {
    if (op->rect.center().x == carrier[0]->rect.center().x && op->rect.top > d + 1.5f) echoes.push_back(op);
  }
  ASSERT_EQ(echoes.size(), 5u);
  const std::uint8_t alphas[] = {9, 12, 15, 18, 21};
  // The drawing order is the reverse of the echo number, so i = 0 is echo 4. With 100 points below
  // the divider, echo 0 starts 7 lower than the bar and echo 4 starts 35 lower; each is 62 high,
  // so the oldest still ends inside the plot.
  for (int i = 0; i < 5; ++i) {
    const int r = 4 - i;
    EXPECT_EQ(echoes[i]->fill, at_alpha(first, alphas[i])) << r;
    EXPECT_NEAR(echoes[i]->rect.top, d + 1.5f + 0.07f * lh * (r + 1), 1e-3f) << r;
    EXPECT_NEAR(echoes[i]->rect.height(), 0.62f * lh, 1e-3f) << r;
  }
  // A silent band: a 1-point voice bar and a 2-point carrier stub; no echoes.
  QuileBench quiet;
  quiet.new_tap(2, {20.0f});
  // An amplitude of 0.001 is the bottom of the level range, so this counts as silence just like
  // the plain 0 in the carrier lane.
  quiet.push_frame(0, 0.001f);
  quiet.push_frame(1, 0.0f);
  quiet.frame();
  ASSERT_EQ(quiet.voice_bars().size(), 20u);
  EXPECT_FLOAT_EQ(quiet.voice_bars()[0].height(), 1.0f);
  // The divider d comes from the first bench, which has the same default panel, so it holds for
  // this one too.
  EXPECT_EQ(quiet.voice_bars()[0].top, d - 1.5f);
  for (const DrawOp* stub : quiet.carrier_bars()) {
    EXPECT_EQ(stub->rect.height(), 2.0f);
    EXPECT_EQ(stub->fill.a, 89);
  }
}

// A line is drawn only strictly inside the range: with the low limit at 200 Hz the "200" label is
// absent, and 10k appears only once the high limit passes it.
TEST(QuileVisual, FrequencyGridInsideTheBandRange) {
  struct Case {
    double lo, hi;
    std::vector<const char*> drawn, not_drawn;
  } cases[] = {
      {90, 9000, {"100", "200", "500", "1k", "2k", "5k"}, {"10k"}},
      {200, 16000, {"500", "1k", "2k", "5k", "10k"}, {"100", "200"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lo);
    QuileBench b;
    b.editor.set_value("low_hz", c.lo);
    b.editor.set_value("high_hz", c.hi);
    b.frame();
    for (const char* t : c.drawn) EXPECT_TRUE(b.has_text(t)) << t;
    for (const char* t : c.not_drawn) EXPECT_FALSE(b.has_text(t)) << t;
  }
}

// A visual with no height for its plot draws no bars, echoes or grid, and nothing breaks.
TEST(QuileVisual, NoPlotWithoutRoom) {
  // The sample tap supplies real levels, so the missing bars are due to the lack of height and not
  // to a lack of data.
  QuileBench b({0, 0, 300, 120});
  vowel_tap(b);
  b.frame();
  const Rect& v = b.layout().visual;
  // Confirms that this panel size really leaves no plot. If the layout gave it height, the checks
  // below would no longer test what they are meant to.
  ASSERT_LE(v.bottom - 16.0f - (v.top + 8.0f), 0.0f);
  EXPECT_TRUE(b.voice_bars().empty());
  EXPECT_FALSE(b.has_text("1k"));
  // The caption does not depend on the plot and stays.
  EXPECT_TRUE(b.has_text("VOICE"));
}

TEST(QuileVisual, PaletteStops) {
  EXPECT_EQ(quile_palette(0.0f), Rgba::hex(0x7b61f2));
  // The plain average of the two end colours would be (117, 162, 223), so this value shows that
  // the palette has a stop of its own in the middle.
  EXPECT_EQ(quile_palette(0.5f), (Rgba{229, 130, 198, 255}));
  EXPECT_EQ(quile_palette(1.0f), Rgba::hex(0x6fe3cc));
  // Positions past 1 are held at the last colour.
  EXPECT_EQ(quile_palette(2.0f), Rgba::hex(0x6fe3cc));
}

// The grid starts at the key's root and dims notes outside the key. With notes from MIDI or an
// external carrier there is no key to follow, so all names are lit; with the external carrier the
// sounding mask is ignored as well.
TEST(QuileNoteGrid, KeyRootFirstLitInKeyActiveWhenSounding) {
  struct Case {
    const char* what;
    double carrier, notes;
    const char* heading;
    std::vector<const char*> lit, dim;
    bool active;
  } cases[] = {
      {"A minor, harmony", 0, 3, "NOTES IN KEY", {"A", "B", "C", "D", "E", "F", "G"}, {"A#", "C#", "D#", "F#", "G#"}, true},
      {"MIDI lights every note", 0, 2, "NOTES", {"A", "A#", "C#", "G#"}, {}, true},
      {"external carrier: all lit, none active", 1, 3, "NOTES", {"A", "A#", "C#", "G#"}, {}, false},
  };
  constexpr Rgba kLitText = Rgba::hex(0x8c97ab);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QuileBench b;
    b.editor.set_value("carrier", c.carrier);
    b.editor.set_value("notes", c.notes);
    b.editor.set_value("key", 9);
    b.editor.set_value("scale", 1);
    // Bit n of the mask is the n-th semitone above C, so bits 9 and 0 are A and C.
    b.new_tap(2, {20, 0, 0, static_cast<float>((1 << 9) | (1 << 0))});  // A and C sound
    b.frame();
    EXPECT_TRUE(b.has_text(c.heading));
    const QuileLayout l = b.layout();
    // The same names can appear in the header or the controls row. The position right of the
    // visual and the font size of 11 single out the grid's cells.
    const auto cell_text = [&](std::string_view name) -> const DrawOp* {
      for (const DrawOp* op : b.rec().texts(name)) {
        if (op->rect.left > l.visual.right && op->font_size == 11.0f) return op;
      }
      return nullptr;
    };
    // The first cell (top left) is the key's root.
    const DrawOp* root = cell_text("A");
    ASSERT_NE(root, nullptr);
    for (const char* name : {"A#", "B"}) EXPECT_LT(root->rect.left, cell_text(name)->rect.left) << name;
    // C is the fourth note from A, and it stands under the root in the next row: the grid has
    // three columns.
    EXPECT_EQ(root->rect.left, cell_text("C")->rect.left);
    EXPECT_LT(root->rect.top, cell_text("C")->rect.top);
    for (const char* name : c.lit) {
      // A sounding cell has dark text on its filled background, provided the case allows active
      // notes; otherwise it keeps the ordinary lit colour.
      const bool sounding = std::string_view(name) == "A" || std::string_view(name) == "C";
      EXPECT_EQ(cell_text(name)->fill, c.active && sounding ? Rgba::hex(0x070a12) : kLitText) << name;
    }
    for (const char* name : c.dim) EXPECT_EQ(cell_text(name)->fill, kDim) << name;
    // The active root's cell is filled in its palette colour.
    bool root_filled = false;
    // Fills left of the grid are ignored, since the visual draws with the same palette.
    for (const DrawOp* op : b.rects_filled(at_alpha(quile_palette(0.0f), 216))) root_filled |= op->rect.left > l.visual.right;
    EXPECT_EQ(root_filled, c.active);
  }
}

TEST(QuileRows, CarrierPickWritesOnceAndTheRowFollows) {
  QuileBench b;
  b.frame();
  const QuileLayout l = b.layout();
  // The carrier button takes the first 24 units of the row, and item 1 is the sidechain input.
  b.pick(l.left, l.left + 24.0f * l.unit, 1);
  const std::size_t carrier = b.index("carrier");
  // One pick is one complete gesture, begin, value and end, with no second write.
  expect_events(b.editor.events(), {begin_of(carrier), value_of(carrier, 1.0), end_of(carrier)});
  b.frame();
  EXPECT_TRUE(b.has_text("Route an instrument to Quile's sidechain (Carrier) input; the voice goes in the main input."));
  EXPECT_FALSE(b.has_text("Melody"));
  EXPECT_FALSE(b.has_text("Triad"));
  EXPECT_TRUE(b.has_text("Carrier: sidechain input"));
  EXPECT_TRUE(b.has_text("CARRIER INPUT, SHAPED"));
}

// Key and scale are written together, after follow_project is switched off, so a pick by hand is
// not left under the project's key. The choice that was not touched is written again with its
// current value.
TEST(QuileRows, KeyAndScaleWriteAllThreeAndDropdownsRepeatAPick) {
  QuileBench b;
  b.editor.set_value("scale", 1);
  b.frame();
  const QuileLayout l = b.layout();
  const float u = l.unit;
  // The row from the left: carrier 24 units, a gap of 6, notes 24 units, a gap of 6, chord 13
  // units, a gap of 6, key 7 units, a gap of 6, then scale. Hence the chord starts at 48 units +
  // 12.
  const float chord = l.left + 48.0f * u + 12.0f, key = chord + 13.0f * u + 6.0f, scale = key + 7.0f * u + 6.0f;
  const std::size_t fp = b.index("follow_project"), k = b.index("key"), s = b.index("scale");
  b.pick(key, key + 7.0f * u, 9);  // "A"
  expect_events(b.editor.events(), {begin_of(fp), value_of(fp, 0.0), end_of(fp), begin_of(k), value_of(k, 9.0),
                                    end_of(k), begin_of(s), value_of(s, 1.0), end_of(s)});
  b.editor.clear_events();
  b.pick(scale, scale + 15.0f * u, 4);  // "Phrygian"
  // The key is still 9 here, because the first pick's write was kept by the editor.
  expect_events(b.editor.events(), {begin_of(fp), value_of(fp, 0.0), end_of(fp), begin_of(k), value_of(k, 9.0),
                                    end_of(k), begin_of(s), value_of(s, 4.0), end_of(s)});
  // The chord already selected, picked again, is written again.
  b.editor.clear_events();
  const std::size_t c = b.index("chord");
  b.pick(chord, chord + 13.0f * u, 3);
  expect_events(b.editor.events(), {begin_of(c), value_of(c, 3.0), end_of(c)});
  // The notes row writes only another segment.
  b.editor.clear_events();
  // Adjacent gaps cancel out, so the notes row is exactly 24 units wide and each of its four
  // segments 6 units.
  const float seg0 = l.left + 24.0f * u + 6.0f, seg1 = l.left + 48.0f * u + 6.0f, ym = (l.row_top + l.row_bottom) / 2.0f;
  // Unlike a dropdown, a segment that is already selected writes nothing.
  b.click_segment(seg0, seg1, ym, 3, 4);  // "Harmony", selected
  EXPECT_TRUE(b.editor.events().empty());
  b.click_segment(seg0, seg1, ym, 1, 4);
  const std::size_t n = b.index("notes");
  expect_events(b.editor.events(), {begin_of(n), value_of(n, 1.0), end_of(n)});
}

// The opener is a plain function that cannot capture a local, so the addresses it receives are
// gathered here. The list outlives a test and has to be cleared before use.
std::vector<std::string_view> g_opened;
// Keeps the view and not the characters, so the address must still exist when the test reads it.
void remember_url(std::string_view address) { g_opened.push_back(address); }

// The note mode decides what stands after the notes row. Each mode gets its own bench so that no
// state carries over.
TEST(QuileRows, NotesModesChangeTheRow) {
  {
    // Hold chord: the root field between the chord and the key.
    QuileBench b;
    b.editor.set_value("notes", 1);
    b.editor.set_value("key", 2);
    b.frame();
    const DrawOp* chord = b.text("Triad");
    const DrawOp* root = b.text("C3");
    ASSERT_NE(chord, nullptr);
    ASSERT_NE(root, nullptr);
    const QuileLayout l = b.layout();
    // The root field adds 8 units and a gap of 6 between chord and key, which moves the key right
    // by that much compared with Melody below.
    const float key_left = l.left + 48.0f * l.unit + 12.0f + 13.0f * l.unit + 6.0f + 8.0f * l.unit + 6.0f;
    EXPECT_LT(chord->rect.right, root->rect.left);
    EXPECT_LT(root->rect.right, key_left);
    // The key is set to D because its name can be found by row_text. The button's text starts 7
    // points inside its left edge.
    ASSERT_NE(b.row_text("D"), nullptr);
    EXPECT_NEAR(b.row_text("D")->rect.left, key_left + 7.0f, 0.5f);
  }
  {
    // Melody: the key follows the chord directly.
    QuileBench b;
    b.editor.set_value("notes", 0);
    b.editor.set_value("key", 2);
    b.frame();
    const QuileLayout l = b.layout();
    ASSERT_NE(b.row_text("D"), nullptr);
    EXPECT_NEAR(b.row_text("D")->rect.left, l.left + 48.0f * l.unit + 12.0f + 13.0f * l.unit + 6.0f + 7.0f, 0.5f);
  }
  // MIDI: two texts and the link in place of chord, key and scale; the link opens the
  // vendor's site.
  QuileBench b;
  b.editor.set_value("notes", 2);
  b.frame();
  EXPECT_FALSE(b.has_text("Triad"));
  EXPECT_FALSE(b.has_text("Major"));
  const DrawOp* from_host = b.text("Notes: from the host");
  const DrawOp* song = b.text("Chords read from the song:");
  const DrawOp* link = b.text("Open in Brovane");
  // All three texts must exist before their rectangles are compared, since a missing one is a null
  // pointer.
  ASSERT_TRUE(from_host && song && link);
  EXPECT_NEAR(song->rect.left, from_host->rect.right + 14.0f, 0.01f);
  EXPECT_NEAR(link->rect.left, song->rect.right + 5.0f, 0.01f);
  g_opened.clear();
  // The opener is swapped only around the click and put back before the checks, because a failed
  // ASSERT leaves the test at once and would otherwise leave the recording function installed.
  const UrlOpener before = set_url_opener(remember_url);
  b.click(link->rect.center());
  set_url_opener(before);
  ASSERT_EQ(g_opened.size(), 1u);
  EXPECT_EQ(g_opened[0], build_config::kVendorSite);
}

TEST(QuileRows, WaveAndOctaveRows) {
  QuileBench b;
  b.editor.set_value("octave", -2);
  b.frame();
  const QuileLayout l = b.layout();
  // The segments fill the space from sy + 12 to the panel's bottom, so their middle is 11 points
  // above the bottom.
  const float sy = l.bottom - 34.0f, y = (sy + 12.0f + l.bottom) / 2.0f;
  // "-2" selected: drawn in the lit label colour, the others not.
  const DrawOp* first = b.text("-2");
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first->fill, b.text("+1")->fill);
  const std::size_t wave = b.index("wave"), octave = b.index("octave");
  b.click_segment(l.left, l.left + 200.0f, y, 2, 4);  // "Pulse"
  expect_events(b.editor.events(), {begin_of(wave), value_of(wave, 2.0), end_of(wave)});
  b.editor.clear_events();
  // Five segments of 30 points stand for -2 to +2, so the value is the index minus 2: index 3
  // writes +1 and is clicked 212 + 105 = 317 from the left.
  b.click_segment(l.left + 212.0f, l.left + 362.0f, y, 3, 5);  // "+1"
  expect_events(b.editor.events(), {begin_of(octave), value_of(octave, 1.0), end_of(octave)});
  b.editor.clear_events();
  // Puts the value back after the click above. Setting it directly is no user gesture and must
  // leave the event list empty.
  b.editor.set_value("octave", -2);
  b.click_segment(l.left + 212.0f, l.left + 362.0f, y, 0, 5);  // the selected "-2"
  EXPECT_TRUE(b.editor.events().empty());
}

// The dot lies 7 points left of the given centre, and all three arcs are centred on the dot, not
// on that centre. Their radii grow in steps of 4.5.
TEST(QuileMark, DotThreeArcsAndTheirStrengths) {
  struct Case {
    Rgba colour;
    Rgba inner;
  } cases[] = {
      {Rgba::hex(0xee8fc6), Rgba::hex(0xee8fc6)},
      {Rgba::premultiplied(100, 50, 20, 128), Rgba{100, 50, 20, 255}},  // translucent dot, opaque inner arc
  };
  for (const Case& c : cases) {
    testing::Bench b("vocoder", {100, 60});
    b.draw = [&](EditorSurface&, Ui& ui) { quile_mark(ui.painter(), 40.0f, 30.0f, c.colour); };
    b.frame();
    const auto dots = b.h.painted().of_kind(DrawKind::Circle);
    ASSERT_EQ(dots.size(), 1u);
    EXPECT_EQ(dots[0]->points[0], (Vec2{33.0f, 30.0f}));
    EXPECT_EQ(dots[0]->radius, 2.0f);
    EXPECT_EQ(dots[0]->fill, c.colour);
    const auto arcs = b.h.painted().of_kind(DrawKind::Path);
    ASSERT_EQ(arcs.size(), 3u);
    const float radii[] = {5.5f, 10.0f, 14.5f};
    // Only the inner arc keeps the colour at full opacity. The other two take fixed alphas,
    // whatever the alpha of the colour passed in.
    const Rgba colours[] = {c.inner, at_alpha(c.colour, 183), at_alpha(c.colour, 112)};
    for (int a = 0; a < 3; ++a) {
      ASSERT_EQ(arcs[a]->points.size(), 13u);
      EXPECT_EQ(arcs[a]->stroke.width, 1.4f);
      EXPECT_EQ(arcs[a]->stroke.colour, colours[a]);
      // Thirteen points run from 0.85 radians above the horizontal to 0.85 below, so point 6 lies
      // level with the dot. For radius 10 the first point is about 6.6 right of the dot and 7.5
      // above it.
      const Vec2 top = arcs[a]->points[0], mid = arcs[a]->points[6], end = arcs[a]->points[12];
      EXPECT_NEAR(mid.x, 33.0f + radii[a], 1e-4f);
      EXPECT_NEAR(mid.y, 30.0f, 1e-4f);
      EXPECT_NEAR(top.x, 33.0f + radii[a] * std::cos(0.85f), 1e-4f);
      EXPECT_NEAR(top.y, 30.0f - radii[a] * std::sin(0.85f), 1e-4f);
      EXPECT_NEAR(end.y, 30.0f + radii[a] * std::sin(0.85f), 1e-4f);
    }
  }
}

// The anchor's low byte is horizontal (0 left, 1 centre, 2 right) and its high byte vertical (0
// top, 1 middle, 2 bottom). A low byte beyond 2 counts as right, as 0x0205 shows.
TEST(QuileMark, CaptionAnchorsSizeAndSpacing) {
  testing::Bench b("vocoder", {300, 100});
  struct Case {
    std::uint16_t anchor;
    float x_edge;  // 0 left, 0.5 centre, 1 right at x
    float y_edge;
  } cases[] = {{0x0000, 0, 0}, {0x0001, 0.5f, 0}, {0x0102, 1, 0.5f}, {0x0205, 1, 1}, {0x0100, 0, 0.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.anchor);
    Rect got;
    // The callback runs inside frame() and writes to this pass's rectangle by reference, so each
    // pass has to install a new one before it draws.
    b.draw = [&](EditorSurface&, Ui& ui) {
      got = spaced_caption(ui.painter(), 150.0f, 50.0f, c.anchor, "GATE OPEN", Rgba::hex(0x58b98a));
    };
    b.frame();
    const auto texts = b.h.painted().texts("GATE OPEN");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->font_size, 8.8f);
    EXPECT_EQ(texts[0]->letter_spacing, 1.5f);
    EXPECT_EQ(texts[0]->rect, got);
    // With a width near 0 all three horizontal anchors would agree, and the edge checks would
    // prove nothing.
    ASSERT_GT(got.width(), 10.0f);
    // A caption 60 wide that is anchored at its right has its left edge at 90, and 90 + 1 x 60
    // gives back 150.
    EXPECT_NEAR(got.left + c.x_edge * got.width(), 150.0f, 1e-3f);
    EXPECT_NEAR(got.top + c.y_edge * got.height(), 50.0f, 1e-3f);
  }
  // Starts with a width of 8, so the 0 expected below has to come from the returned rectangle.
  Rect empty{1, 1, 9, 9};
  b.draw = [&](EditorSurface&, Ui& ui) { empty = spaced_caption(ui.painter(), 150.0f, 50.0f, 0x0102, "", kDim); };
  b.frame();
  EXPECT_TRUE(b.h.painted().ops().empty());
  EXPECT_EQ(empty.width(), 0.0f);
}

// The sizes run from nothing at all, through a panel without a plot and one just below both layout
// limits, to a large one. Divisions and logarithms of a vanishing width or height would show up
// here.
TEST(QuilePanel, OddSizesDrawFinitely) {
  const Rect sizes[] = {{0, 0, 0, 0}, {0, 0, 40, 30}, {0, 0, 300, 120}, {0, 0, 779, 399}, {0, 0, 1600, 900}};
  for (const Rect& r : sizes) {
    for (bool with_tap : {false, true}) {
      SCOPED_TRACE(::testing::PrintToString(std::vector<float>{r.right, r.bottom, with_tap ? 1.0f : 0.0f}));
      QuileBench b(r);
      if (with_tap) vowel_tap(b);
      // The second frame also draws from the levels and timers that the first one left behind.
      b.frames(2);
      testing::expect_finite(b.rec());
    }
  }
}

// A sung vowel through the vocoder: the voice bars peak at the vowel's formants and the
// header shows the sung note.
TEST(QuilePanel, OverARunOfTheVocoder) {
  QuileBench b;
  // The tap is made with the bench's own editor, so the run and the panel go by the same settings.
  b.tap = quile_offline_tap(b.editor, 0.32);
  ASSERT_NE(b.tap, nullptr);
  b.frame();
  EXPECT_TRUE(b.has_text("SUNG"));
  EXPECT_TRUE(b.has_text("A3"));
  const std::vector<Rect> bars = b.voice_bars();
  // The band loops below index up to 19, so the test has to stop here if the count differs.
  ASSERT_EQ(bars.size(), 20u);
  // Band centres lo (hi / lo)^((e + 0.5) / 20): the tallest bar lies between 600 and 800
  // Hz, and it stands well above the bands far from both formants.
  const auto centre_hz = [](int e) { return 90.0 * std::pow(100.0, (e + 0.5) / 20.0); };
  int tallest = 0;
  // The strict comparison keeps the lower band when two are equally high.
  for (int e = 0; e < 20; ++e) {
    if (bars[e].height() > bars[tallest].height()) tallest = e;
  }
  // Bands 8 and 9 are centred near 637 and 802 Hz and both pass. Their neighbours, near 506 and
  // 1010 Hz, do not.
  EXPECT_GT(centre_hz(tallest), 550.0);
  EXPECT_LT(centre_hz(tallest), 850.0);
  // Band 2 is centred near 160 Hz and band 18 near 6370 Hz.
  EXPECT_GT(bars[tallest].height(), 2.0f * bars[2].height());
  EXPECT_GT(bars[tallest].height(), 2.0f * bars[18].height());
}

// Once the record is set up, reading a full tap allocates nothing.
TEST(QuileMeter, SteadyReadsAllocateNothing) {
  QuilePanelState state;
  std::shared_ptr<MeterTap> tap = quile_sample_tap();
  // The highest band count makes every update read whole frames.
  tap->set_level(0, 32.0f);
  QuileMeterFrame frame;
  // This first update takes place outside the count, so that anything the record sets up once is
  // not held against the steady reads.
  quile_meter_update(state, tap.get(), 20, 0.016f, frame);
  testing::AllocationScope scope;
  for (int i = 0; i < 3; ++i) {
    // The std::array is a temporary without heap storage, so the push adds nothing of its own to
    // the count. A vector here would spoil it.
    tap->lane(0).push_run(std::array<float, 32>{}.data(), 32);
    quile_meter_update(state, tap.get(), 20, 0.016f, frame);
  }
  EXPECT_EQ(scope.counts().allocations, 0u);
  // Frees are counted too, so memory released from before the scope would also be noticed.
  EXPECT_EQ(scope.counts().frees, 0u);
}

}  // namespace
}  // namespace brovane::quile_panel_test
