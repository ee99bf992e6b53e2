// The pitch-correction panel through its panel-table row, the headless toolkit and the
// fake editor: the band layout in both widths, the pitch graph's range, rows, bars and
// lines, the cents card's reading, the knob texts under HARD TUNE, the note grid's and key
// controls' writes as the host sees them, the key the engine applies, and hostile input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "effect_panel_bench.hpp"
#include "engine/devices/voice/key_scale.hpp"
#include "panels/devices/voice/tune_graph.hpp"
#include "panels/devices/voice/tune_notes.hpp"
#include "panels/devices/voice/tune_panel.hpp"
#include "panels/widgets/colour_mix.hpp"

namespace brovane::tune_panel_test {
namespace {

using testing::begin_of;
using testing::EffectBench;
using testing::end_of;
using testing::value_of;

constexpr Rgba kAccent = Rgba::hex(0xe3a545);
constexpr Rgba kGrey = Rgba::hex(0x6e757f);
constexpr Rgba kWhite = Rgba::hex(0xffffff);
constexpr Rgba kBlackKey = Rgba::hex(0x151619);
constexpr Rgba kWhiteKey = Rgba::hex(0x2a2d32);
constexpr Rgba kMidi = Rgba::hex(0x4fb3c8);
constexpr Rgba kHatch = Rgba::hex(0x25282d);

// This is a tenth of a point under 780, the width the layout test still finds wide, so benches of
// this size take the narrow form right at its limit.
constexpr Rect kNarrow{0.0f, 0.0f, 779.9f, 618.0f};

// The helpers work out again, from the bands tune_layout returns, where the panel puts its parts,
// and then search the recorded draw operations there or click there. They read painted output, so
// a test sets parameters and tap values first, runs a frame and then asks. When spacing inside the
// panel changes, the numbers here have to change with it.
struct TuneBench : EffectBench {
  explicit TuneBench(Rect rect = testing::kDefaultPanel) : EffectBench("tune", rect) {}

  // The processor's tap: four lanes at 120 values a second and its value slots.
  MeterTap& tune_tap() {
    MeterTap& t = new_tap(4);
    // At this rate the 900 values of the wide graph cover 7.5 s and the 480 of the narrow one 4 s,
    // which is why the range test expects time marks down to -7s and -3s.
    t.lane_rate.store(120.0f);
    return t;
  }
  // Appends the same triple to lanes 0 to 2, oldest first, so the last call holds the newest
  // value. Pitches are MIDI note numbers with fractions, and 0 stands for no pitch. Lane 3 is left
  // alone.
  void push(float sung, float tuned, float target, std::size_t times = 1) {
    for (std::size_t i = 0; i < times; ++i) {
      tap->lane(0).push(sung);
      tap->lane(1).push(tuned);
      tap->lane(2).push(target);
    }
  }
  // Sets the current reading the cents card uses, separate from the lane history that push fills.
  // Slot 3 is the voiced flag: without it the pitches in slots 0 and 1 do not count as a voice.
  void voice(float sung, float target, float moved) {
    tap->set_level(0, sung);
    tap->set_level(1, target);
    tap->set_level(3, 1.0f);
    tap->set_level(6, moved);
  }
  // Clears the flag alone and leaves the pitches in their slots, so a test sees whether the panel
  // goes by the flag and not by leftover numbers.
  void silence() { tap->set_level(3, 0.0f); }
  const TunePanelState& st() const { return state->view.tune.panel; }
  TuneLayout layout() const { return tune_layout(panel); }

  // Filled rectangles from x0 to x1.
  std::vector<const DrawOp*> rects_across(float x0, float x1) const {
    std::vector<const DrawOp*> out;
    for (const DrawOp* op : rec().of_kind(DrawKind::Rect)) {
      // The alpha test drops rectangles that are outlined without a fill, which can share the same
      // edges as a filled row or key.
      if (std::fabs(op->rect.left - x0) < 1e-3f && std::fabs(op->rect.right - x1) < 1e-3f && op->fill.a > 0) {
        out.push_back(op);
      }
    }
    return out;
  }
  // The keyboard keys at the left of the graph, one per semitone row.
  std::vector<const DrawOp*> keys() const {
    const TuneLayout l = layout();
    // The plot begins 38 points into the graph when wide and 30 when narrow. The keys fill that
    // strip less 1 point at the left and 2 at the right, and these edges tell them apart from the
    // full-width row fills.
    const float pl = l.graph.left + (l.wide ? 38.0f : 30.0f);
    return rects_across(l.graph.left + 1.0f, pl - 2.0f);
  }
  // The row fill of MIDI note k in the current range.
  const DrawOp* row_fill(float k) const {
    const TuneLayout l = layout();
    const float pb = l.graph.bottom - 1.0f, pt = l.graph.top + 21.0f;
    // The lowest pitch sits on the plot's bottom edge and y falls as pitch rises. With centre 60,
    // span 14 and a plot 356 points high, low is 53 and a semitone takes 25.43 points, so note 60
    // has its middle 178 points above the bottom. The state must come from the painted frame, or
    // the rows looked for are not the rows drawn.
    const float low = st().graph_center - st().graph_span / 2.0f;
    const float pxps = (pb - pt) / st().graph_span;
    const float mid = pb - (k - low) * pxps;
    for (const DrawOp* op : rects_across(l.graph.left + 1.0f, l.graph.right - 1.0f)) {
      if (std::fabs((op->rect.top + op->rect.bottom) / 2.0f - mid) < 0.01f) return op;
    }
    return nullptr;
  }
  Rect cell(int q) const {
    const TuneLayout l = layout();
    const float tw = l.wide ? 108.0f : 60.0f;
    // Twelve cells share what is left of two columns of tw and a 12-point gap. In the default
    // panel that is (1028 - 216 - 12 - 12) / 12 = 65.67 points a cell, of which the last 3 are the
    // space before the next one.
    const float cw = (l.right - 2.0f * tw - 12.0f - l.left) / 12.0f;
    const float x = l.left + static_cast<float>(q) * cw;
    return {x, l.grid.top, x + cw - 3.0f, l.grid.bottom};
  }
  // A cell can be painted as a fill and as an outline over the same rectangle, and stroke chooses
  // between them. The first match in drawing order wins, so a test that needs an outline of a
  // certain width searches for itself.
  const DrawOp* cell_op(int q, DrawKind kind, bool stroke) const {
    const Rect c = cell(q);
    for (const DrawOp* op : rec().of_kind(kind)) {
      if (op->rect == c && (stroke ? op->stroke.width > 0.0f : op->fill.a > 0)) return op;
    }
    return nullptr;
  }
  // Opens the dropdown of control i, then clicks its item `index`: menu lines are 15
  // points apart from 13 below the button (the harness is made tall enough for them).
  void pick(int control_index, std::size_t index) {
    // Item 13 of a menu lies at 468 + 13 + 195 = 676 in the default panel, below the knob card's
    // bottom at 606, so the harness needs the extra height for the click to land.
    h.set_size({panel.right, 1200.0f});
    const Vec2 button = control(control_index);
    click(button);
    // The menu has to be drawn open once before an item in it can take the second click.
    frames(1);
    click({button.x - 30.0f, layout().controls.bottom + 13.0f + 15.0f * static_cast<float>(index)});
    frames(1);
  }
  Vec2 control(int i) const {
    const TuneLayout l = layout();
    // The five widths add up to 10 units when wide and 9.2 when narrow, with four gaps of 5 points
    // between them. An inner width of 1016 gives 99.6 points a unit, so control 1 starts at 12 +
    // 199.2 + 5 = 216.2. A changed weight in w needs the divisor changed too.
    const float u = (l.inner_width() - 20.0f) / (l.wide ? 10.0f : 9.2f);
    const float w[5] = {2.0f, 1.2f, l.wide ? 2.6f : 2.2f, 1.8f, l.wide ? 2.4f : 2.0f};
    float x = l.left;
    for (int k = 0; k < i; ++k) x += w[k] * u + 5.0f;
    return {x + w[i] * u / 2.0f, (l.controls.top + l.controls.bottom) / 2.0f};
  }
  // Lines of many points in a stroke width (the knobs' short strokes left out).
  std::vector<const DrawOp*> lines(float width) const {
    std::vector<const DrawOp*> out;
    for (const DrawOp* op : paths(0, width)) {
      // A pitch line of 8 values or fewer is dropped as well, so tests that look for one push at
      // least 10.
      if (op->points.size() > 8) out.push_back(op);
    }
    return out;
  }
  // The cents card's big note text.
  bool shows_note(std::string_view t) const {
    // Row names in the graph use the same words, such as "C4", in small type. The font size
    // singles out the card's note, which matters when the card has gone blank and the row name is
    // still there.
    for (const DrawOp* op : rec().texts(t)) {
      if (op->font_size > 30.0f) return true;
    }
    return false;
  }
  // The shown texts of all text ops.
  bool has(std::string_view t) const { return !rec().texts(t).empty(); }
};

// Complete gestures (begin, value, end) of each id with its value, in the editor's order.
void expect_complete(TuneBench& b, const std::vector<std::pair<std::string, double>>& writes) {
  std::vector<UiEventRecord> want;
  for (const auto& [id, v] : writes) {
    const std::size_t k = b.index(id);
    want.push_back(begin_of(k));
    want.push_back(value_of(k, v));
    want.push_back(end_of(k));
  }
  // The editor's whole event list is passed on, so callers clear it first, and a single click must
  // account for all that was written since.
  testing::expect_events(b.editor.events(), want);
}

// The fifteen writes of a custom scale: following off, the key, twelve notes and the scale. The
// mask's states go out as numbers: 0 for off, 1 for on, 2 for bypass.
std::vector<std::pair<std::string, double>> note_writes(int key, int scale, const NoteMask& mask) {
  // set_params_json applies its keys in ascending order.
  std::vector<std::pair<std::string, double>> w = {{"follow_project", 0.0}, {"key", key}};
  std::vector<std::pair<std::string, double>> notes;
  for (std::size_t i = 0; i < 12; ++i) notes.emplace_back(std::string(kNoteParamIds[i]), static_cast<double>(mask[i]));
  // The mask runs by pitch class from C, which is not the order of the ids by name, so the notes
  // are paired with their values first and sorted after. As a block they fall between "key" and
  // "scale".
  std::sort(notes.begin(), notes.end());
  w.insert(w.end(), notes.begin(), notes.end());
  w.emplace_back("scale", scale);
  return w;
}

TEST(TunePanel, BandsKnobsAndFieldsSitWhereTheWidthSays) {
  const TuneLayout w = tune_layout(testing::kDefaultPanel);
  EXPECT_TRUE(w.wide);
  // The bands are stacked with 6 points between them inside a margin of 12: the knobs at 474 to
  // 606, the controls ending at 468, the note grid at 440 and the graph and card at 390.
  EXPECT_EQ(w.knob_card, (Rect{12, 474, 1028, 606}));
  EXPECT_EQ(w.controls, (Rect{12, 446, 1028, 468}));
  EXPECT_EQ(w.grid, (Rect{12, 396, 1028, 440}));
  // The card takes 26 % of the 1016 points: 264.16, so it begins at 1028 - 264.16 = 763.84. The
  // graph ends 6 points before that, at 757.84, with its plot 1 point further in.
  EXPECT_NEAR(w.card.left, 763.84f, 1e-3f);
  EXPECT_EQ(w.card.top, 12.0f);
  EXPECT_EQ(w.card.bottom, 390.0f);
  EXPECT_NEAR(w.graph.right - 1.0f, 756.84f, 1e-3f);
  EXPECT_TRUE(tune_layout({0, 0, 780, 618}).wide);

  TuneBench b;
  b.frames(2);
  // Five centres 142 points apart around the middle of the card: 520 - 2 * 142 = 236. The same
  // centres serve the HARD TUNE test.
  const float knob_x[5] = {236, 378, 520, 662, 804};
  const char* knob_labels[5] = {"RETUNE SPEED", "HUMANIZE", "VIBRATO", "FORMANT", "AMOUNT"};
  for (int i = 0; i < 5; ++i) {
    const DrawOp* label = b.text(knob_labels[i]);
    ASSERT_NE(label, nullptr) << knob_labels[i];
    EXPECT_NEAR(label->rect.center().x, knob_x[i], 0.5f) << knob_labels[i];
    EXPECT_NEAR(label->rect.center().y, 507.0f + 23.0f + 9.0f, 0.5f) << knob_labels[i];
  }
  const char* captions[11] = {"TOLERANCE", "TRANSPOSE", "FINE",    "REFERENCE", "ADD VIBRATO", "VIB RATE",
                              "VIB ONSET", "LOWEST",    "HIGHEST", "MIX",       "OUTPUT"};
  // Eleven field units of (1016 - 24) / 13 and two for the formant toggle.
  const float unit = (1016.0f - 24.0f) / 13.0f;
  // A unit is 76.31 points, and a caption must end 5.5 points before the next slot so that
  // neighbours do not run together. After eleven units comes 24 + 839.4 = 863.4, the left edge of
  // the formant toggle.
  for (int i = 0; i < 11; ++i) {
    const DrawOp* caption = b.text(captions[i]);
    ASSERT_NE(caption, nullptr) << captions[i];
    EXPECT_GE(caption->rect.left, 24.0f + unit * static_cast<float>(i) - 0.5f) << captions[i];
    EXPECT_LE(caption->rect.right, 24.0f + unit * static_cast<float>(i + 1) - 5.5f) << captions[i];
  }
  for (const char* t : {"HARD TUNE", "MIDI TARGET", "Formant follows pitch", "ROOT", "ON", "OFF", "Follow project"}) {
    EXPECT_TRUE(b.has(t)) << t;
  }
  // The formant toggle takes 863..1010 x 576..596, its label whole: a click there writes it.
  b.editor.clear_events();
  b.click({957, 586});
  expect_complete(b, {{"formant_follow", 1.0}});

  TuneBench n(kNarrow);
  n.frames(2);
  const TuneLayout nl = n.layout();
  EXPECT_FALSE(nl.wide);
  EXPECT_EQ(nl.knob_card.height(), 76.0f);
  for (const char* t : {"TOLERANCE", "OUTPUT", "HARD TUNE", "ROOT", "ON", "OFF", "Formant follows pitch"}) {
    EXPECT_FALSE(n.has(t)) << t;
  }
  for (const char* t : {"HARD", "MIDI", "Project key"}) EXPECT_TRUE(n.has(t)) << t;
  // The root's dot under C only.
  int dots = 0;
  // The narrow grid marks the root with a small dot in place of the word, and the radius of 1.5
  // tells it from other circles. For a circle, points[0] is its centre.
  for (const DrawOp* op : n.rec().of_kind(DrawKind::Circle)) {
    if (op->radius == 1.5f) {
      ++dots;
      EXPECT_NEAR(op->points[0].x, n.cell(0).center().x, 1e-3f);
    }
  }
  EXPECT_EQ(dots, 1);
}

TEST(TunePanel, LanesReadNineHundredValuesWideAndFourHundredEightyNarrow) {
  struct Case {
    Rect rect;
    std::size_t points;
    float width;
  } cases[] = {{{0, 0, 780, 618}, 900, 2.2f}, {kNarrow, 480, 1.8f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.points);
    TuneBench b(c.rect);
    b.tune_tap();
    // More values than either window holds go in, so the number of points found shows the panel's
    // window and not how much was pushed.
    b.push(60.0f, 60.0f, 60.0f, 1000);
    b.frames(1);
    const auto tuned = b.lines(c.width);
    ASSERT_EQ(tuned.size(), 1u);
    EXPECT_EQ(tuned[0]->points.size(), c.points);
    EXPECT_EQ(tuned[0]->stroke.colour, kAccent);
    EXPECT_EQ(b.lines(1.2f).size(), 1u);  // the sung line
    EXPECT_EQ(b.lines(1.2f)[0]->points.size(), c.points);
  }
}

TEST(TunePanel, GraphRangeStartsOnTheKeyRootAndFollowsTheVoice) {
  const std::vector<float> none(900, 0.0f);
  std::vector<float> at60(900, 0.0f), at70(900, 70.0f);
  // One voiced value at the very end of a silent lane is enough for the range to take it as a
  // first voice.
  at60.back() = 60.0f;
  struct Step {
    const std::vector<float>* lane;
    float dt;
    float centre, span;
  };
  struct Case {
    const char* what;
    int key;
    bool wide;
    std::vector<Step> steps;
  } cases[] = {
      {"silence since opening: the key root in octave 4", 2, true, {{&none, 0.016f, 62, 14}}},
      {"narrow span", 0, false, {{&none, 0.016f, 60, 11}}},
      {"a first voice jumps, then 4.17 % of the gap a 60 Hz frame, silence keeps it",
       0,
       true,
       {{&at60, 1.0f / 60.0f, 60, 14},
        {&at70, 1.0f / 60.0f, 60.0f + 10.0f / 24.0f, 14},
        {&none, 1.0f / 60.0f, 60.0f + 10.0f / 24.0f, 14}}},
      {"dt held to 0.1 s", 0, true, {{&at60, 0.016f, 60, 14}, {&at70, 0.5f, 62.5f, 14}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The state carries over between the steps of one case but starts fresh for the next, since
    // whether a voice has been seen before decides between a jump and a glide.
    TunePanelState s;
    for (const Step& step : c.steps) {
      tune_graph_range(s, *step.lane, *step.lane, c.key, c.wide, step.dt, 356.0f);
      EXPECT_NEAR(s.graph_center, step.centre, 1e-4f);
      EXPECT_NEAR(s.graph_span, step.span, 1e-4f);
    }
  }

  // Drawn: rows 53 to 67 at 25.43 points; names on rows that are on and clear of the header.
  TuneBench b;
  b.frames(1);
  // A span of 14 semitones has 15 rows because the rows centred on both of its ends are drawn too.
  // A key is 1 point shorter than its row.
  EXPECT_EQ(b.keys().size(), 15u);
  EXPECT_NEAR(b.keys().front()->rect.height() + 1.0f, 356.0f / 14.0f, 1e-3f);
  ASSERT_NE(b.text("C4"), nullptr);
  EXPECT_EQ(b.text("C4")->fill, kAccent);
  EXPECT_TRUE(b.has("F4"));
  EXPECT_FALSE(b.has("G4"));   // row 67's middle is 5 points below the graph's top + 26
  EXPECT_FALSE(b.has("C#4"));  // off in C major
  for (const char* t : {"-1s", "-7s"}) EXPECT_TRUE(b.has(t)) << t;
  EXPECT_FALSE(b.has("-8s"));
  EXPECT_TRUE(b.has("\u2013"));
  EXPECT_TRUE(b.has("no pitch"));

  // Narrow, 11 semitones around 60.3: rows 54 to 66; lines to -3s.
  TuneBench n(kNarrow);
  n.tune_tap();
  // A single value makes the centre jump to 60.3, so the range runs from 54.8 to 65.8. Rounded
  // outwards that is rows 54 to 66, thirteen keys.
  n.push(60.3f, 60.3f, 0.0f);
  n.frames(1);
  EXPECT_EQ(n.keys().size(), 13u);
  EXPECT_TRUE(n.has("-3s"));
  EXPECT_FALSE(n.has("-4s"));
}

TEST(TunePanel, RowsAreColouredByTheNoteMask) {
  TuneBench b;
  b.editor.set_value("follow_project", 0.0);
  // Scale 13 is the custom one, where the note parameters decide the rows. Following is switched
  // off above so that the track's own key and scale count.
  b.editor.set_value("scale", 13.0);
  b.editor.set_value("note_cs", 0.0);
  b.editor.set_value("note_d", 2.0);
  b.frames(1);
  struct Case {
    float row;
    Rgba fill;
  } cases[] = {
      {60, Rgba::premultiplied(34, 29, 21, 255)},  // the root, on
      {61, Rgba::hex(0x0d0e10)},                   // off
      {62, Rgba::hex(0x121316)},                   // bypass
      {64, Rgba::hex(0x16181c)},                   // on
  };
  for (const Case& c : cases) {
    const DrawOp* row = b.row_fill(c.row);
    ASSERT_NE(row, nullptr) << c.row;
    EXPECT_EQ(row->fill, c.fill) << c.row;
  }
  EXPECT_EQ(b.keys()[0]->fill, kWhiteKey);  // 53 is F
  EXPECT_EQ(b.keys()[1]->fill, kBlackKey);
  std::size_t hatch = 0;
  // The hatch is told from other two-point lines by its colour and by rising from its first point
  // to its second.
  for (const DrawOp* op : b.paths(2, 1.0f)) hatch += op->stroke.colour == kHatch && op->points[0].y > op->points[1].y;
  EXPECT_GT(hatch, 20u);  // one bypassed row across the plot, every 9 points
  EXPECT_TRUE(b.has("D4"));
  EXPECT_FALSE(b.has("C#4"));
}

TEST(TunePanel, TargetBarsBandAndDot) {
  struct Case {
    const char* what;
    std::vector<float> target;  // newest last; sung and tuned follow `voiced`
    std::vector<bool> voiced;
    std::size_t bars;
    std::size_t bands;
    bool dot;
  } cases[] = {
      {"a steady target is one bar", {60, 60.005f, 60.01f, 60}, {1, 1, 1, 1}, 1, 1, true},
      {"a drift of 0.004 a value starts a bar every third value",
       {60, 60.004f, 60.008f, 60.012f, 60.016f, 60.02f, 60.024f},
       {1, 1, 1, 1, 1, 1, 1},
       3,
       1,
       true},
      {"single voiced values draw no band; no dot without a newest value",
       {60, 0, 62, 0},
       {1, 0, 1, 0},
       2,
       0,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TuneBench b;
    b.tune_tap();
    for (std::size_t i = 0; i < c.target.size(); ++i) {
      // Sung lies 0.2 semitones above tuned, which gives the band between the two lines a height.
      // The band is the mesh counted below, and it needs at least two voiced values in a row.
      const float v = c.voiced[i] ? 60.2f : 0.0f;
      b.push(v, c.voiced[i] ? 60.0f : 0.0f, c.target[i]);
    }
    b.frames(1);
    EXPECT_EQ(b.rects_filled(at_alpha(kAccent, 33)).size(), c.bars);
    EXPECT_EQ(b.rec().of_kind(DrawKind::Mesh).size(), c.bands);
    std::size_t dots = 0;
    for (const DrawOp* op : b.rec().of_kind(DrawKind::Circle)) dots += op->radius == 4.0f && op->fill == kWhite;
    EXPECT_EQ(dots, c.dot ? 1u : 0u);
  }
}

TEST(TunePanel, CentsCardReadsTheVoice) {
  struct Case {
    float sung, target, moved;
    const char* note;
    const char* cents;
    Rgba colour;
    const char* moved_text;
  } cases[] = {
      {60.0999f, 60.0f, 0.0f, "C4", "+10 cents", Rgba::hex(0x58b98a), "as sung"},
      {62.25f, 62.0f, -0.3f, "D4", "+25 cents", Rgba::hex(0xd8c24a), "as sung"},
      {68.74f, 69.0f, 12.0f, "A4", "-26 cents", Rgba::hex(0xe06a4a), "moved +12"},
      {60.004f, 0.0f, 0.0f, "C4", "in tune", Rgba::hex(0x58b98a), "as sung"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cents);
    TuneBench b;
    b.tune_tap();
    b.voice(c.sung, c.target, c.moved);
    b.frames(1);
    EXPECT_TRUE(b.has(c.note));
    const DrawOp* cents = b.text(c.cents);
    ASSERT_NE(cents, nullptr);
    EXPECT_EQ(cents->fill, c.colour);
    EXPECT_TRUE(b.has(c.moved_text));
    EXPECT_TRUE(b.has("LIVE \u00b7 0.0 ms"));
  }
  // The colour goes by the distance without its sign, and both limits belong to the better colour:
  // 10 is still green and 25 still yellow.
  EXPECT_EQ(tune_cents_colour(10.0f), Rgba::hex(0x58b98a));
  EXPECT_EQ(tune_cents_colour(-25.0f), Rgba::hex(0xd8c24a));
  EXPECT_EQ(tune_cents_colour(25.5f), Rgba::hex(0xe06a4a));

  // The reading follows at 14 per second, holds 0.45 s after the voice, then jumps again.
  TuneBench b;
  b.tune_tap();
  b.voice(60.0f, 60.0f, 0.0f);
  b.frames(1);
  b.voice(60.3f, 60.0f, 0.0f);
  b.frames(1);
  // The first voice was taken over at once as 0 cents. The next frame covers 14 / 60 of the way to
  // 30, which is 7 cents.
  EXPECT_NEAR(b.st().shown_cents, 30.0f * 14.0f / 60.0f, 1e-3f);
  b.silence();
  // Twenty-six frames stay inside the hold of 0.45 s, and the two after them bring the silence to
  // 0.467 s, just past it.
  b.frames(26);  // 0.433 s
  EXPECT_TRUE(b.shows_note("C4"));
  b.frames(2);
  EXPECT_FALSE(b.shows_note("C4"));
  EXPECT_TRUE(b.has("\u2013"));
  EXPECT_TRUE(b.has("no pitch"));
  b.voice(60.3f, 60.0f, 0.0f);
  b.frames(1);
  // Once the hold has run out the old reading is forgotten: the new voice shows its full 30 cents
  // in one frame and does not glide up from 7.
  EXPECT_NEAR(b.st().shown_cents, 30.0f, 1e-3f);
  b.live = false;
  b.silence();
  b.frames(30);
  EXPECT_TRUE(b.has("waiting for a voice"));

  // Mix mode with the high voice looks ahead 10 ms.
  b.editor.set_value("mode", 1.0);
  b.editor.set_value("voice", 2.0);
  b.frames(1);
  EXPECT_TRUE(b.has("MIX \u00b7 10.0 ms"));
}

TEST(TunePanel, HardTuneGreysFourKnobsThatStillWrite) {
  const float knob_x[5] = {236, 378, 520, 662, 804};
  // The value arc of knob i, in its colour.
  const auto arc_colour = [&](const TuneBench& b, int i) -> std::optional<Rgba> {
    for (const DrawOp* op : b.rec().of_kind(DrawKind::Path)) {
      if (op->points.size() < 2 || (op->stroke.colour != kGrey && op->stroke.colour != kAccent)) continue;
      const Vec2 p = op->points[0];
      // The arc starts inside the knob's radius of 23, and with knobs 142 points apart no
      // neighbour can match. If no arc is found the result is empty, which equals neither colour,
      // so the check fails.
      if (std::hypot(p.x - knob_x[i], p.y - 507.0f) < 23.0f) return op->stroke.colour;
    }
    return std::nullopt;
  };
  TuneBench b;
  b.editor.set_value("hard_tune", 1.0);
  b.editor.set_value("formant", 3.0);
  b.editor.set_value("amount", 0.5);
  b.frames(2);
  for (const char* t : {"0 ms", "100 %", "+3.0 st"}) EXPECT_TRUE(b.has(t)) << t;
  EXPECT_EQ(b.rec().texts("0 %").size(), 2u);
  for (int i : {0, 1, 2, 4}) EXPECT_EQ(arc_colour(b, i), std::optional<Rgba>(kGrey)) << i;
  EXPECT_EQ(arc_colour(b, 3), std::optional<Rgba>(kAccent));
  b.editor.clear_events();
  // A greyed knob keeps taking drags: the upward move opens a gesture on speed_ms and raises the
  // stored value, although the text above stays at 0 ms.
  b.drag({236, 507}, {236, 470}, 3);
  ASSERT_FALSE(b.editor.events().empty());
  EXPECT_EQ(b.editor.events().front(), begin_of(b.index("speed_ms")));
  EXPECT_GT(b.editor.get_param("speed_ms"), 20.0);

  struct Case {
    const char* id;
    double value;
    const char* text;
  } cases[] = {{"vibrato", 0.0, "flat"},  {"vibrato", 1.0, "keep"},     {"vibrato", 0.5, "50 %"},
               {"speed_ms", 0.04, "0 ms"}, {"formant", 0.04, "0.0 st"}, {"formant", -1.25, "-1.2 st"}};
  for (const Case& c : cases) {
    TuneBench k;
    k.editor.set_value(c.id, c.value);
    k.frames(1);
    EXPECT_TRUE(k.has(c.text)) << c.id << " " << c.value;
  }
}

TEST(TunePanel, NoteCellsCycleAndWriteTheCustomScale) {
  TuneBench b;
  b.editor.set_value("follow_project", 0.0);
  b.editor.set_value("key", 2.0);
  b.editor.set_value("scale", 0.0);
  b.frames(2);
  NoteMask d_major = scale_mask(2, 0, {});
  b.editor.clear_events();
  b.click(b.cell(6).center());
  // F sharp is on in D major, so the first click turns it off. The edit starts from the notes
  // shown, which is why the whole mask is written along with the custom scale and not the one note
  // alone.
  NoteMask want = d_major;
  want[6] = NoteState::Off;
  expect_complete(b, note_writes(2, 13, want));
  b.frames(1);
  EXPECT_TRUE(b.has("Custom"));
  // Off, then bypass, then on again.
  b.click(b.cell(6).center());
  EXPECT_EQ(b.editor.get_param("note_fs"), 2.0);
  b.click(b.cell(6).center());
  EXPECT_EQ(b.editor.get_param("note_fs"), 1.0);

  // Cell looks at C major: root, other notes, off; hovered lighter; sung, target, MIDI marks.
  TuneBench c;
  c.tune_tap();
  // The sung 64.2 belongs to E and the target 61.6 rounds to 62, so the white outline is expected
  // around D.
  c.voice(64.2f, 61.6f, 0.0f);
  // The held MIDI notes arrive as one bit per pitch class in a float. Bits 7 and 10 make 1152,
  // which a float holds exactly, as it does all 12-bit masks.
  c.tap->set_level(8, static_cast<float>((1u << 7) | (1u << 10)));
  c.hover(c.cell(4).center());
  c.frames(1);
  EXPECT_EQ(c.cell_op(0, DrawKind::Rect, false)->fill, Rgba::premultiplied(120, 96, 59, 255));
  EXPECT_EQ(c.cell_op(2, DrawKind::Rect, false)->fill, Rgba::premultiplied(90, 77, 56, 255));
  EXPECT_EQ(c.cell_op(1, DrawKind::Rect, false)->fill, Rgba::hex(0x0d0e10));
  EXPECT_EQ(c.cell_op(4, DrawKind::Rect, false)->fill, lighten_toward_white(Rgba::premultiplied(90, 77, 56, 255), 0.07f));
  const DrawOp* d_edge = nullptr;
  for (const DrawOp* op : c.rec().of_kind(DrawKind::Rect)) {
    if (op->rect == c.cell(2) && op->stroke.width == 2.0f) d_edge = op;
  }
  ASSERT_NE(d_edge, nullptr);
  EXPECT_EQ(d_edge->stroke.colour, kWhite);
  std::vector<int> midi;
  for (const DrawOp* op : c.rects_filled(kMidi)) {
    for (int q = 0; q < 12; ++q) {
      if (std::fabs(op->rect.left - (c.cell(q).left + 3.0f)) < 1e-3f) midi.push_back(q);
    }
  }
  EXPECT_EQ(midi, (std::vector<int>{7, 10}));
  ASSERT_TRUE(c.h.output().tooltip.has_value());
  EXPECT_EQ(*c.h.output().tooltip,
            "E: on. Click to switch between on (a target), off, and bypass (left as sung).");
}

TEST(TunePanel, KeyScaleFollowAndVoiceControlsWrite) {
  // Picking the key shown while following still turns following off.
  TuneBench b;
  b.frames(2);
  b.editor.clear_events();
  b.pick(1, 0);  // C
  expect_complete(b, {{"follow_project", 0.0}, {"key", 0.0}, {"scale", 0.0}});

  // "Custom" seeds the notes shown; another scale leaves them.
  TuneBench s;
  s.editor.set_value("key", 9.0);
  s.editor.set_value("scale", 1.0);
  s.frames(2);
  s.editor.clear_events();
  // With A minor showing, the custom scale starts out as the notes of A minor, so the choice of
  // menu item alone changes nothing audible in the mask.
  s.pick(2, 13);  // Custom
  expect_complete(s, note_writes(9, 13, scale_mask(9, 1, {})));
  s.editor.clear_events();
  s.pick(2, 3);  // Dorian
  expect_complete(s, {{"follow_project", 0.0}, {"key", 9.0}, {"scale", 3.0}});

  // The follow switch, the voice list and the mode row.
  TuneBench f;
  f.editor.set_value("voice", 5.0);
  f.editor.set_value("mode", -1.0);
  f.frames(2);
  EXPECT_TRUE(f.has("Instrument"));
  f.editor.clear_events();
  const TuneLayout l = f.layout();
  const float u = (l.inner_width() - 20.0f) / 10.0f;
  // The mode row is two units wide, with "Live" in the first and the mix mode in the second. A
  // mode of -1 counts as "Live", and a click on the choice already made must write nothing.
  f.click({l.left + 0.5f * u, f.control(0).y});  // "Live" is already selected
  EXPECT_TRUE(f.editor.events().empty());
  f.click({l.left + 1.5f * u, f.control(0).y});
  expect_complete(f, {{"mode", 1.0}});
  f.editor.clear_events();
  f.click(f.control(3));
  expect_complete(f, {{"follow_project", 0.0}});
  f.editor.clear_events();
  f.pick(4, 2);  // Soprano
  expect_complete(f, {{"voice", 2.0}});
}

TEST(TunePanel, ShowsTheKeyTheEngineApplies) {
  struct Case {
    const char* what;
    ParamMap snapshot;  // host-only values the engine receives
    int root;
    const char* tooltip;
  } cases[] = {
      {"no project key: the track's D major even while following", {{"_pkey", -1.0}}, 2,
       "Use the project's key and scale (the host gives none: the track's key and scale apply)"},
      {"nothing from the host", {}, 2,
       "Use the project's key and scale (the host gives none: the track's key and scale apply)"},
      {"a project key of A minor", {{"_pkey", 9.0}, {"_pscale", 1.0}}, 9,
       "Use the project's key and scale (A minor)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TuneBench b;
    // The track's root D differs from the project's A, so the place of the ROOT word tells which
    // of the two was applied.
    b.editor.set_value("key", 2.0);
    b.snapshot.params = c.snapshot;
    b.hover(b.control(3));
    b.frames(1);
    ParamMap engine = c.snapshot;
    engine["key"] = 2.0;
    // The engine's own resolver gets the same host values plus the track key, which ties the
    // panel's picture to what is heard.
    EXPECT_EQ(resolve_key_scale(engine).key, c.root);
    // The ROOT word sits on the root's cell.
    const DrawOp* root = b.text("ROOT");
    ASSERT_NE(root, nullptr);
    EXPECT_NEAR(root->rect.center().x, b.cell(c.root).center().x, 0.5f);
    ASSERT_TRUE(b.h.output().tooltip.has_value());
    EXPECT_EQ(*b.h.output().tooltip, c.tooltip);
  }
}

TEST(TunePanel, HostileReadingsAndSizesDrawFiniteBoundedFrames) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    float a, b;
  } readings[] = {{"not finite", nan, inf}, {"huge", 1e30f, 2.0f}, {"below zero", -inf, -1e30f}};
  for (const Case& c : readings) {
    SCOPED_TRACE(c.what);
    TuneBench b;
    b.tune_tap();
    // The two halves swap the values between the lanes and together make 900, so the whole wide
    // window is filled with them.
    b.push(c.a, c.b, c.a, 450);
    b.push(c.b, c.a, c.b, 450);
    for (std::size_t i = 0; i < 10; ++i) b.tap->set_level(i, i % 2 ? c.a : c.b);
    b.frames(2);
    testing::expect_finite(b.rec());
    EXPECT_TRUE(std::isfinite(b.st().graph_center) && std::isfinite(b.st().graph_span));
    EXPECT_TRUE(std::isfinite(b.st().shown_cents) && std::isfinite(b.st().shown_note));
    // At most one row per point of the 356-point plot, so a wild range cannot make the number of
    // draw operations explode.
    EXPECT_LE(b.keys().size(), 356u);
  }
  // A plot without height draws no rows.
  TunePanelState s;
  EXPECT_EQ(tune_graph_range(s, {}, {}, 0, true, 0.0f, -5.0f).pxps <= 0.0f, true);

  // 300 x 175 leaves a graph 13 points high: a plot without height.
  const Rect sizes[] = {{0, 0, 0, 0},     {0, 0, 40, 30},    {0, 0, 300, 120},
                        {0, 0, 300, 175}, {0, 0, 779, 420}, {0, 0, 1600, 900}};
  for (const Rect& r : sizes) {
    for (bool with_tap : {false, true}) {
      SCOPED_TRACE(r.right);
      TuneBench b(r);
      b.snapshot.dimmed = true;
      if (with_tap) {
        b.tune_tap();
        b.push(60.0f, 60.5f, 61.0f, 900);
        b.voice(60.0f, 61.0f, 50.0f);
      }
      b.frames(2);
      testing::expect_finite(b.rec());
      if (r.right < 100.0f || r.bottom == 175.0f) {
        EXPECT_EQ(b.keys().size(), 0u);
      }
      if (r.right < 100.0f) {
        EXPECT_TRUE(b.rec().texts("C#").empty());  // a grid without width has no cells
      }
      for (const DrawOp& op : b.rec().ops()) {
        ASSERT_NE(op.fill, kAccent);
        ASSERT_NE(op.stroke.colour, kAccent);
      }
    }
  }
  // The grey flag greys the tuned line and the root's cell tint too.
  TuneBench g;
  g.snapshot.dimmed = true;
  g.tune_tap();
  // Ten values are enough for lines() to accept the path, which must have more than 8 points.
  g.push(60.0f, 60.0f, 60.0f, 10);
  g.frames(1);
  ASSERT_EQ(g.lines(2.2f).size(), 1u);
  EXPECT_EQ(g.lines(2.2f)[0]->stroke.colour, kGrey);
  // The expected tint comes from the panel's own mixing function with grey passed in place of the
  // accent, so the grey flag must reach the mix itself.
  EXPECT_EQ(g.cell_op(0, DrawKind::Rect, false)->fill, tune_cell_fill(NoteState::On, false, true, kGrey));
}

}  // namespace
}  // namespace brovane::tune_panel_test
