// The phaser, flanger and tremolo panels through their rows of the panel table at
// 1040 x 618 and 120 BPM: layout, each panel's picture and texts, the tempo-sync picker,
// the rate control, the knobs, the markers and the extra controls.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "effect_panel_bench.hpp"
#include "engine/devices/device_table.hpp"
#include "panels/devices/modulation/flanger_panel.hpp"
#include "panels/devices/modulation/modulation_panel.hpp"
#include "panels/devices/modulation/phaser_panel.hpp"
#include "panels/devices/modulation/tremolo_panel.hpp"
#include "panels/widgets/colour_mix.hpp"

namespace brovane::modulation_panels_test {
namespace {

using testing::EffectBench;
using testing::expect_events;
using testing::begin_of;
using testing::end_of;
using testing::value_of;

// Draws whole phaser, flanger and tremolo panels into a recording and reads back rectangles,
// texts, circles and meshes to compare with expected geometry. Parameters set on the bench's
// editor feed both the panel and a graph that the test builds from the same editor, so the
// expected curve follows the settings. Clicks and drags use fixed positions, valid for the 1040 x
// 618 size, and are checked through the editor's events or values. A frame must be drawn before
// input and again before reading changed texts. Marker positions come from level 0 of the tap, the
// LFO phase.
constexpr Rect kGraph{12, 12, 1028, 429};
// The plot is the graph inset by 48 on the left, 32 at the top and 12 on the other two sides.
constexpr Rect kPlot{60, 44, 1016, 417};

// Picker chips at 1040 wide: six divisions of 55 pt from x 22 at y 469, three feels of
// 110 pt at y 494.
Vec2 division_chip(int k) { return {22.0f + 55.0f * static_cast<float>(k) + 27.5f, 469.0f}; }
// Three feels fill the same 330 pt as the six divisions: 0 is straight, 1 dotted, 2 triplet. The
// centre of chip 2 is 22 + 220 + 55 = 297.
Vec2 feel_chip(int k) { return {22.0f + 110.0f * static_cast<float>(k) + 55.0f, 494.0f}; }
constexpr Vec2 kRateKnob{551.0f, 476.0f};  // phaser: RATE, DEPTH, MIX at a 144 pt pitch

const DrawOp* text_op(const EffectBench& b, std::string_view t) { return b.text(t); }

// Builds the picture without drawing a panel. The empty snapshot, null tap and white colour do not
// affect the curve positions, which is what the callers read.
std::vector<LfoWaveShape> picture(const ModGraph& g) {
  return lfo_wave_shapes(lfo_view_wave(kGraph, mod_view_inputs(g, PanelSnapshot{}, nullptr, Rgba::hex(0xffffff), 1.0f)));
}

// Uses the graph's own axis, so an expected y follows any change of range or of log scale.
float y_of(const ModGraph& g, float v) { return value_axis_y(g.axis, kPlot.top, kPlot.bottom, v); }

TEST(ModulationPanels, FrameLayoutWideAndNarrow) {
  struct Case {
    Rect panel;
    Rect graph;
    float depth_label_y;   // large knob row: centre + r + 10
    float stages_label_y;  // small knob row: centre + r + 9
  } cases[] = {
      {{0, 0, 1040, 618}, kGraph, 443 + 6 + 54 + 10, 537 + 6 + 34 + 9},
      {{0, 0, 700, 420}, {8, 8, 692, 266}, 280 + 6 + 34 + 10, 354 + 6 + 23 + 9},
  };
  // The narrow panel shrinks the large knobs from radius 54 to 34 and the small ones from 34 to
  // 23. The label centres move with them, for example 280 + 6 + 34 + 10 = 330 for DEPTH.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.panel.right);
    EffectBench b("phaser", c.panel);
    b.frames(1);
    const auto bg = b.rects_filled(Rgba::hex(0x0d0e10));
    ASSERT_FALSE(bg.empty());
    EXPECT_EQ(bg[0]->rect, c.graph);
    // The same insets hold at both sizes; the narrow graph gives a plot of {56, 40, 680, 254}.
    EXPECT_EQ(lfo_plot_rect(c.graph), (Rect{c.graph.left + 48, c.graph.top + 32, c.graph.right - 12, c.graph.bottom - 12}));
    ASSERT_NE(text_op(b, "DEPTH"), nullptr);
    EXPECT_NEAR(text_op(b, "DEPTH")->rect.center().y, c.depth_label_y, 0.6f);
    ASSERT_NE(text_op(b, "STAGES"), nullptr);
    EXPECT_NEAR(text_op(b, "STAGES")->rect.center().y, c.stages_label_y, 0.6f);
  }
}

// The picture the panel draws is the tessellated picture of its graph.
TEST(ModulationPanels, DrawnMeshIsTheCachedPicture) {
  for (const char* id : {"phaser", "flanger", "tremolo"}) {
    SCOPED_TRACE(id);
    EffectBench b(id);
    b.frames(2);
    // The graph is read from the editor after the frames, with the settings that the panel drew.
    const ModGraph g = std::string_view(id) == "phaser"    ? phaser_graph(b.editor)
                       : std::string_view(id) == "flanger" ? flanger_graph(b.editor)
                                                           : tremolo_graph(b.editor);
    const StrokeMesh want = lfo_wave_tessellate(
        lfo_wave_shapes(lfo_view_wave(kGraph, mod_view_inputs(g, b.snapshot, nullptr, Rgba::hex(0x57b894), 1.0f))), 1.0f);
    const auto meshes = b.rec().of_kind(DrawKind::Mesh);
    const DrawOp* drawn = nullptr;
    // Other meshes may be on the panel, so the picture is found by its vertex count; the indices
    // and sampled positions then confirm the match.
    for (const DrawOp* m : meshes) drawn = m->vertices.size() == want.vertices.size() ? m : drawn;
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(drawn->indices, want.indices);
    // Every 97th vertex is enough to cover the grid, the fill and the curves. Colours are not
    // compared, so one accent can serve the three devices.
    for (std::size_t i = 0; i < want.vertices.size(); i += 97) EXPECT_EQ(drawn->vertices[i].pos, want.vertices[i].pos);
  }
}

// The same panel on this thread at one pixel scale and then another: the second frame
// draws the picture tessellated for its own scale, not the one cached for the first.
TEST(ModulationPanels, PixelScaleChangeRebuildsThePicture) {
  EffectBench b("phaser");
  b.frames(1);
  // A second harness at scale 2 draws the same panel on the same thread, and so meets the picture
  // cached by the first.
  UiHarness twice({1040.0f, 618.0f}, FontOptions{.scale = 2.0f, .system_fonts = false, .sizes = {9.5f, 11.0f}});
  twice.frame([&](Ui& ui) { b.draw(b.editor, ui); });
  const ModGraph g = phaser_graph(b.editor);
  for (auto [rec, scale] : {std::pair{&b.rec(), 1.0f}, std::pair{&twice.painted(), 2.0f}}) {
    const StrokeMesh want = lfo_wave_tessellate(
        lfo_wave_shapes(lfo_view_wave(kGraph, mod_view_inputs(g, b.snapshot, nullptr, kPhaserAccent, scale))), scale);
    std::size_t found = 0;
    // The picture is recognised by its index list, and exactly one mesh in each recording may
    // match.
    for (const DrawOp* m : rec->of_kind(DrawKind::Mesh)) found += m->indices == want.indices ? 1 : 0;
    EXPECT_EQ(found, 1u) << scale;
  }
}

TEST(PhaserPanel, SweepAtTheDefaultsAndTheNotchText) {
  EffectBench b("phaser");
  b.frames(1);
  const ModGraph g = phaser_graph(b.editor);
  // 800 Hz at depth 0.7 swings 1.75 octaves either way: 800 / 3.364 is about 237.8 and 800 * 3.364
  // about 2691. The right channel runs a quarter cycle ahead and starts at the centre.
  EXPECT_NEAR(g.sampler.point(0.0f, 0), 237.84f, 0.01f);
  EXPECT_NEAR(g.sampler.point(0.5f, 0), 2690.9f, 0.1f);
  EXPECT_NEAR(g.sampler.point(0.0f, 1), 800.0f, 0.01f);
  EXPECT_FLOAT_EQ(g.axis.min, 50.0f);
  EXPECT_FLOAT_EQ(g.axis.max, 16000.0f);
  EXPECT_TRUE(g.axis.log);
  const auto shapes = picture(g);
  ASSERT_EQ(shapes.size(), 9u);
  // Entry 8 of the picture is the left curve and entry 6 the right one; their first points show
  // the channel offset.
  EXPECT_NEAR(shapes[8].points.front().y, y_of(g, 237.84f), 0.01f);
  EXPECT_NEAR(shapes[6].points.front().y, y_of(g, 800.0f), 0.01f);
  EXPECT_NE(text_op(b, "0.40 Hz \u00b7 3 notches"), nullptr);
  for (const char* label : {"100 Hz", "1.00 kHz", "10.0 kHz", "SWEEP", "LEFT", "RIGHT"}) {
    EXPECT_NE(text_op(b, label), nullptr) << label;
  }

  const struct {
    double stages;
    const char* text;
  } notches[] = {{2, "1 notch"}, {3, "1 notch"}, {4, "2 notches"}, {5, "2 notches"}, {12, "6 notches"}};
  // Two stages make one notch, and an odd stage is dropped: 3 stages still give one notch and 5
  // give two. The word is singular for one.
  for (const auto& c : notches) {
    EffectBench n("phaser");
    n.editor.set_value("stages", c.stages);
    n.frames(1);
    EXPECT_NE(text_op(n, std::string("0.40 Hz \u00b7 ") + c.text), nullptr) << c.stages;
  }
}

TEST(FlangerPanel, AxisGridAndThroughZero) {
  struct Case {
    const char* what;
    double delay;
    double depth;
    double tz;
    float lo, hi;
    std::vector<float> grid;
    float at0, at_quarter, lowest;
    const char* title;
  } cases[] = {
      {"defaults", 2.5, 0.8, 0, 0.0f, 2.5f, {0.625f, 1.25f, 1.875f}, 2.5f, 1.5f, 0.5f, "DELAY"},
      {"through zero", 2.5, 0.8, 1, -2.5f, 2.5f, {-1.25f, 0.0f, 1.25f}, -2.0f, 0.0f, -2.0f, "DELAY \u00b7 THROUGH ZERO"},
      {"short delay keeps 0.5 ms", 0.3, 0.8, 0, 0.0f, 0.5f, {0.075f, 0.15f, 0.225f}, 0.3f, 0.18f, 0.06f, "DELAY"},
      {"depth 1 bottoms at 0.02 ms", 2.5, 1.0, 0, 0.0f, 2.5f, {0.625f, 1.25f, 1.875f}, 2.5f, 1.25f, 0.02f, "DELAY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EffectBench b("flanger");
    b.editor.set_value("delay_ms", c.delay);
    b.editor.set_value("depth", c.depth);
    b.editor.set_value("through_zero", c.tz);
    b.frames(1);
    const ModGraph g = flanger_graph(b.editor);
    // The axis runs from 0 to the delay but to no less than 0.5 ms; through zero it is symmetric
    // about 0.
    EXPECT_FLOAT_EQ(g.axis.min, c.lo);
    EXPECT_FLOAT_EQ(g.axis.max, c.hi);
    ASSERT_EQ(g.grid.size(), c.grid.size());
    // Grid lines sit at quarters of the delay, not of the axis: a delay of 0.3 on the 0.5 ms axis
    // gives 0.075, 0.15 and 0.225. Through zero they are at minus half the delay, 0 and half.
    for (std::size_t i = 0; i < c.grid.size(); ++i) EXPECT_NEAR(g.grid[i], c.grid[i], 1e-6f);
    EXPECT_NEAR(g.sampler.point(0.0f, 0), c.at0, 1e-5f);
    // At a quarter cycle half the depth applies: 2.5 * (1 - 0.8 / 2) = 1.5 ms.
    EXPECT_NEAR(g.sampler.point(0.25f, 0), c.at_quarter, 1e-5f);
    // The lowest delay is at half a cycle in the plain mode but at phase 0 through zero, where the
    // sweep starts at -2.5 * 0.8 = -2.
    EXPECT_NEAR(c.tz > 0.5 ? g.sampler.point(0.0f, 0) : g.sampler.point(0.5f, 0), c.lowest, 1e-5f);
    EXPECT_FALSE(b.rec().texts(c.title).empty());
    std::size_t dashed = 0;
    for (const DrawOp* op : b.rec().of_kind(DrawKind::Path)) {
      // Zero lies half way on the symmetric axis, and half way between 44 and 417 is 230.5. The
      // number is exact in float, so the points can be compared with ==.
      if (op->dashed && op->points.size() == 2 && op->points[0] == Vec2{kPlot.left, 230.5f} &&
          op->points[1] == Vec2{kPlot.right, 230.5f} && op->stroke.colour == Rgba::hex(0x9aa0a9)) {
        ++dashed;
      }
    }
    EXPECT_EQ(dashed, c.tz > 0.5 ? 1u : 0u);
  }
  EffectBench b("flanger");
  b.frames(1);
  EXPECT_EQ(b.rec().texts("0.25 Hz").size(), 2u);  // the caption and the RATE knob
  EXPECT_NE(text_op(b, "0.6 ms"), nullptr);  // the first grid label, 0.625 ms
  EXPECT_NE(text_op(b, "MODE"), nullptr);
}

TEST(FlangerPanel, ThroughZeroSwitchWritesOneChange) {
  EffectBench b("flanger");
  b.frames(1);
  // One click on the switch must give one closed gesture, and the next frame's title must already
  // follow the new value.
  b.click({217.0f, 560.0f});
  const std::size_t tz = b.index("through_zero");
  expect_events(b.editor.events(), {begin_of(tz), value_of(tz, 1.0), end_of(tz)});
  b.frames(1);
  EXPECT_NE(text_op(b, "DELAY \u00b7 THROUGH ZERO"), nullptr);
}

TEST(TremoloPanel, LevelShapesAndModeWord) {
  struct Case {
    double shape;
    float at0, at_quarter, at_half, at_three_quarters;
  } shapes[] = {
      {0, 0.4f, 0.7f, 1.0f, 0.7f},
      {1, 0.4f, 0.7f, 1.0f, 0.7f},
      {2, 1.0f, 1.0f, 0.4f, 0.4f},
      {3, 1.0f, 0.85f, 0.7f, 0.55f},
  };
  // Depth 0.6 puts the lowest level at 0.4. The saw falls as 1 - 0.6 * phase, giving 0.85 at a
  // quarter. Sine and triangle agree at these four phases, so their rows are equal.
  for (const Case& c : shapes) {
    SCOPED_TRACE(c.shape);
    EffectBench b("tremolo");
    b.editor.set_value("shape", c.shape);
    const ModGraph g = tremolo_graph(b.editor);
    EXPECT_NEAR(g.sampler.point(0.0f, 0), c.at0, 1e-5f);
    EXPECT_NEAR(g.sampler.point(0.25f, 0), c.at_quarter, 1e-5f);
    EXPECT_NEAR(g.sampler.point(0.5f, 0), c.at_half, 1e-5f);
    EXPECT_NEAR(g.sampler.point(0.75f, 0), c.at_three_quarters, 1e-5f);
    // The top is a little above 1, so the curve at full level stays clear of the plot's edge.
    EXPECT_FLOAT_EQ(g.axis.max, 1.05f);
  }
  const Rgba lit = lighten_toward_white(kTremoloAccent, 0.35f);
  struct Mode {
    double phase;
    const char* word;
    int lit_segment;  // -1: none
  } modes[] = {{0, "TREMOLO", 0}, {90, "STEREO TREMOLO", -1}, {179.5, "AUTO-PAN", 1}, {180, "AUTO-PAN", 1}};
  // The phase parameter is in degrees. 0 counts as tremolo and 180 as auto-pan, with some
  // tolerance since 179.5 does too; in between neither segment is lit.
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.phase);
    EffectBench b("tremolo");
    b.editor.set_value("phase", m.phase);
    b.frames(1);
    EXPECT_NE(text_op(b, m.word), nullptr);
    const DrawOp* first = text_op(b, "Tremolo (both sides)");
    const DrawOp* second = text_op(b, "Auto-pan (side to side)");
    ASSERT_TRUE(first && second);
    // Comparing the two truth values also fails when a segment is lit that should not be.
    EXPECT_EQ(first->fill == lit, m.lit_segment == 0);
    EXPECT_EQ(second->fill == lit, m.lit_segment == 1);
  }
}

TEST(TremoloPanel, ModeAndShapeClicksWriteOneChangeEach) {
  const struct {
    Vec2 at;
    const char* id;
    double value;
  } cases[] = {{{452.0f, 578.0f}, "phase", 180.0}, {{380.0f, 553.0f}, "shape", 2.0}};
  // The mode is no parameter of its own: choosing auto-pan writes 180 to the phase. The shape
  // click writes index 2, the square.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EffectBench b("tremolo");
    b.frames(1);
    b.click(c.at);
    const std::size_t i = b.index(c.id);
    expect_events(b.editor.events(), {begin_of(i), value_of(i, c.value), end_of(i)});
  }
}

TEST(SyncPicker, RecognisesDivisionAndFeel) {
  const struct {
    double sync;
    int division;  // -1: none
    int feel;
  } cases[] = {{1.5, 1, 1}, {0.6667, 1, 2}, {3, 2, 1}, {8.0 / 3.0, 3, 2}, {5, -1, -1},
               {0, 0, -1},  {-1, 0, -1},    {16, 5, 0}, {std::nan(""), -1, -1}};
  // A sync value is the division's length times 1 for straight, 3/2 for dotted or 2/3 for triplet.
  // So 3 is a dotted 1/2, 8/3 a triplet of 4, and 0.6667 is close enough to 2/3. Zero and below
  // mean free, without a feel, while NaN and 5 match nothing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sync);
    const SyncChoice got = recognise_sync(kSweepDivisions, c.sync);
    EXPECT_EQ(got.division ? static_cast<int>(*got.division) : -1, c.division);
    EXPECT_EQ(got.feel ? static_cast<int>(*got.feel) : -1, c.feel);
  }
}

TEST(SyncPicker, ClicksWriteTheDivisionWithItsFeel) {
  const struct {
    const char* what;
    const char* device;
    double sync;
    Vec2 at;
    std::vector<std::pair<const char*, double>> writes;  // in write order
  } cases[] = {
      {"4 bars while dotted stays 16", "phaser", 1.5, division_chip(5), {{"sync", 16.0}}},
      {"1/2 while dotted", "phaser", 1.5, division_chip(2), {{"sync", 3.0}}},
      {"triplet of 1/2", "phaser", 2.0, feel_chip(2), {{"sync", 4.0 / 3.0}}},
      {"dotted 4 bars is too long", "phaser", 16.0, feel_chip(1), {}},
      {"no division, no feel", "phaser", 5.0, feel_chip(1), {}},
      {"free keeps the speed", "phaser", 2.0, division_chip(0), {{"rate_hz", 1.0}, {"sync", 0.0}}},
      {"free at 24 Hz is held to 20", "tremolo", 1.0 / 12.0, division_chip(0), {{"rate_hz", 20.0}, {"sync", 0.0}}},
  };
  // A new division keeps the feel, 2 * 1.5 = 3, unless the result is too long: dotted 4 bars would
  // be 24, so the division click falls back to a straight 16 and the feel click writes nothing.
  // Going free keeps the speed at 120 BPM: 2 beats a second over 2 beats is 1 Hz.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EffectBench b(c.device);
    b.editor.set_value("sync", c.sync);
    b.frames(1);
    b.click(c.at);
    std::vector<UiEventRecord> want;
    // Each parameter gets a complete gesture, in the order listed. The rate comes before sync is
    // set to 0, so it is already in place when the free rate takes over.
    for (const auto& [id, v] : c.writes) {
      const std::size_t i = b.index(id);
      want.insert(want.end(), {begin_of(i), value_of(i, v), end_of(i)});
    }
    expect_events(b.editor.events(), want);
  }
}

TEST(SyncPicker, FeelRowLitOnlyWhileSynced) {
  const Rgba lit = lighten_toward_white(kPhaserAccent, 0.35f);
  // At sync 0 there is no feel to show, so Free is lit and Straight is not; at 1, a plain 1/4, it
  // is the other way round.
  for (double sync : {0.0, 1.0}) {
    EffectBench b("phaser");
    b.editor.set_value("sync", sync);
    b.frames(1);
    ASSERT_NE(text_op(b, "Straight"), nullptr);
    EXPECT_EQ(text_op(b, "Straight")->fill == lit, sync > 0.0);
    EXPECT_EQ(text_op(b, "Free")->fill == lit, sync == 0.0);
  }
}

TEST(RateControl, CaptionsAndTheRateKnob) {
  const struct {
    const char* device;
    double sync;
    double rate;
    const char* caption;
    const char* knob_text;
  } cases[] = {
      {"phaser", 1.0, 0.4, "1/4 per sweep \u00b7 3 notches", "1/4"},
      {"flanger", 1.0, 0.25, "1/4 per sweep", "1/4"},
      {"tremolo", 1.0, 4.0, "1/4 per cycle", "1/4"},
      {"phaser", 0.0, 0.4, "0.40 Hz \u00b7 3 notches", "0.40 Hz"},
      {"tremolo", 0.0, 4.0, "4.00 Hz", "4.0 Hz"},
  };
  // While synced, the caption and the knob show the note value and the rate in Hz is not shown.
  // The phaser adds its notch count in both states.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    EffectBench b(c.device);
    b.editor.set_value("sync", c.sync);
    b.editor.set_value("rate_hz", c.rate);
    b.frames(1);
    EXPECT_NE(text_op(b, c.caption), nullptr);
    EXPECT_FALSE(b.rec().texts(c.knob_text).empty());
  }
}

// The written value is snapped to the row's 0.01 step, still read as its note value.
TEST(RateControl, SyncedRateStepsThroughNoteValues) {
  const struct {
    float up;
    bool shift;
    double want;
  } cases[] = {{16.0f, false, 4.0 / 3.0}, {32.0f, false, 1.5}, {-16.0f, false, 2.0 / 3.0},
               {60.0f, true, 4.0 / 3.0},  {400.0f, false, 16.0}};
  // Starting from 1/4, 16 pt moves one note value: 32 pt up gives 1.5 and 16 pt down 2/3. With
  // shift 60 pt is one step, and 400 pt stops at the longest value, 16.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.up);
    EffectBench b("phaser");
    b.editor.set_value("sync", 1.0);
    b.frames(1);
    b.h.set_shift(c.shift);
    b.drag(kRateKnob, {kRateKnob.x, kRateKnob.y - c.up}, 4);
    // Snapping stores 4/3 as 1.33 and 2/3 as 0.67.
    EXPECT_NEAR(b.editor.get_param("sync"), std::round(c.want * 100.0) / 100.0, 1e-9);
    EXPECT_TRUE(b.editor.open_gestures().empty());
    // Recognition has to accept those rounded values, or the picker would lose its lit division
    // and feel after a drag.
    const SyncChoice seen = recognise_sync(kSweepDivisions, b.editor.get_param("sync"));
    EXPECT_TRUE(seen.division && seen.feel);
  }
}

TEST(RateControl, FreeRateIsALogKnob) {
  EffectBench b("phaser");
  b.frames(1);
  // 0.02..10 Hz over 230 pt: 46 pt up is a fifth of the log range (0.4 -> 1.385 Hz,
  // written on the 0.1 Hz step of the Hz unit).
  b.drag(kRateKnob, {kRateKnob.x, kRateKnob.y - 46.0f}, 4);
  // The current position is ln 20 / ln 500; adding 0.2 multiplies the rate by 500^0.2, about 3.47.
  // The result, near 1.39, is stored as 1.4.
  const double want = 0.02 * std::pow(500.0, std::log(0.4 / 0.02) / std::log(500.0) + 0.2);
  EXPECT_NEAR(b.editor.get_param("rate_hz"), std::round(want * 10.0) / 10.0, 1e-9);
  b.frames(1);
  EXPECT_FALSE(b.rec().texts("1.4 Hz").empty());
}

TEST(ModulationMarkers, FollowTheTapPhase) {
  const struct {
    bool tap;
    float phase;
    int markers;
    float x;
  } cases[] = {{true, 0.3f, 2, kPlot.left + 0.15f * kPlot.width()},
               {true, -0.25f, 2, kPlot.left + 0.375f * kPlot.width()},
               {true, std::numeric_limits<float>::quiet_NaN(), 0, 0.0f},
               {false, 0.3f, 0, 0.0f}};
  // Two cycles span the plot, so a phase covers half of its width: 0.3 lands at 0.15 of it. A
  // phase of -0.25 wraps to 0.75 and lands at 0.375. A NaN phase or a missing tap draws no marker.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.phase);
    EffectBench b("phaser");
    if (c.tap) b.new_tap(0, {c.phase});
    b.frames(1);
    std::vector<const DrawOp*> rings;
    for (const DrawOp* op : b.rec().of_kind(DrawKind::Circle)) {
      // Radius 5 with a 2 pt stroke picks out the marker rings among the panel's circles.
      if (op->radius == 5.0f && op->stroke.width == 2.0f) rings.push_back(op);
    }
    ASSERT_EQ(rings.size(), static_cast<std::size_t>(c.markers));
    if (c.markers == 0) continue;
    // The right marker is drawn first, so the left one stays on top where they meet.
    EXPECT_EQ(rings[0]->stroke.colour, kModRight);
    EXPECT_EQ(rings[1]->stroke.colour, kPhaserAccent);
    const ModGraph g = phaser_graph(b.editor);
    const float p = c.phase < 0.0f ? c.phase + 1.0f : c.phase;
    for (int ch : {1, 0}) {
      const DrawOp* ring = rings[ch == 1 ? 0 : 1];
      // Both rings share the x of the phase; the channel offset shows in y, where each ring sits
      // on its own curve.
      EXPECT_NEAR(ring->points[0].x, c.x, 1e-3f);
      EXPECT_NEAR(ring->points[0].y, y_of(g, g.sampler.point(p, ch)), 1e-3f);
    }
  }
}

// Each processor run offline: the markers sit where the processor's LFO phase is, one
// value more after another run.
TEST(ModulationMarkers, FollowTheProcessorOffline) {
  for (const char* id : {"phaser", "flanger", "tremolo"}) {
    SCOPED_TRACE(id);
    const std::unique_ptr<Processor> proc = find_device(id)->create();
    EffectBench b(id);
    // The panel reads the processor's own tap, so the phase shown is the one its audio code
    // publishes.
    b.tap = proc->meter_tap();
    ASSERT_NE(b.tap, nullptr);
    std::vector<float> xs;
    for (std::size_t blocks : {7u, 11u}) {
      testing::render_at_defaults(*proc, id, blocks, [](std::size_t n) { return std::pair{testing::sine(440.0, n, 0.3f), 0.0f}; });
      b.frames(1);
      const float phase = b.tap->level(0);
      std::vector<const DrawOp*> rings;
      for (const DrawOp* op : b.rec().of_kind(DrawKind::Circle)) {
        if (op->radius == 5.0f && op->stroke.width == 2.0f) rings.push_back(op);
      }
      ASSERT_EQ(rings.size(), 2u);
      // Wraps the phase as the marker does, before two cycles are spread over the plot.
      const float frac = phase - std::floor(phase);
      EXPECT_NEAR(rings[0]->points[0].x, kPlot.left + kPlot.width() * frac * 0.5f, 1e-3f);
      xs.push_back(rings[0]->points[0].x);
    }
    // The two runs end at different phases; equal positions would mean that the marker stands
    // still.
    EXPECT_NE(xs[0], xs[1]);
  }
}

TEST(ModulationPanels, GridLabelsSkipCrowdedLines) {
  // 700 x 280: the plot is 74 pt high; a 0.3 ms delay keeps the 0..0.5 ms axis, so its
  // lines at 0.075, 0.15 and 0.225 ms sit 11.1 pt apart: the middle label is dropped,
  // the third is 22.2 pt from the first and drawn.
  EffectBench b("flanger", {0, 0, 700, 280});
  b.editor.set_value("delay_ms", 0.3);
  b.frames(1);
  std::vector<std::string> labels;
  for (const DrawOp* op : b.rec().of_kind(DrawKind::Text)) {
    // The size of 8.5 sets the grid labels apart from the other texts on the panel.
    if (op->font_size == 8.5f) labels.push_back(op->text);
  }
  // 0.075 ms prints as 0.1 and 0.225 ms as 0.2. A label for 0.15 ms would show up as a third
  // entry.
  EXPECT_EQ(labels, (std::vector<std::string>{"0.1 ms", "0.2 ms"}));
}

// Every size, with and without a tap whose phase moves, grey or not: nothing drawn is
// NaN and nothing asserts.
TEST(ModulationPanels, AnySizeDrawsFiniteShapes) {
  // At 40 x 30 the insets of 48 and 12 exceed the whole width, so the plot turns inside out and
  // the picture has to come out empty.
  const Rect sizes[] = {{0, 0, 0, 0}, {0, 0, 40, 30}, {0, 0, 300, 120}, {0, 0, 779, 420}, {0, 0, 1600, 900}};
  for (const char* id : {"phaser", "flanger", "tremolo"}) {
    for (const Rect& r : sizes) {
      // Variant 0 has no tap, 1 has one, and 2 has one with the panel greyed.
      for (int variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(std::string(id) + " " + std::to_string(r.right) + " variant " + std::to_string(variant));
        EffectBench b(id, r);
        b.snapshot.dimmed = variant == 2;
        if (variant >= 1) b.new_tap(0, {0.1f});
        b.frames(1);
        // Moving the phase between the frames makes the second one draw its markers at a new
        // place.
        if (b.tap) b.tap->set_level(0, 0.7f);
        b.frames(1);
        for (const DrawOp& op : b.rec().ops()) {
          // Asserting stops at the first bad point, which keeps one fault from printing thousands
          // of failures.
          for (const Vec2& p : op.points) ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
          for (const MeshVertex& v : op.vertices) ASSERT_TRUE(std::isfinite(v.pos.x) && std::isfinite(v.pos.y));
        }
      }
    }
  }
}

TEST(ModulationPanels, GreyFlagGreysTheAccent) {
  EffectBench b("tremolo");
  b.snapshot.dimmed = true;
  b.new_tap(0, {0.2f});
  b.frames(1);
  std::vector<const DrawOp*> rings;
  for (const DrawOp* op : b.rec().of_kind(DrawKind::Circle)) {
    if (op->radius == 5.0f && op->stroke.width == 2.0f) rings.push_back(op);
  }
  ASSERT_EQ(rings.size(), 2u);
  // Entry 1 is the left ring, the one that carries the accent; the LEFT legend must turn the same
  // grey, so that curve and label still belong together.
  EXPECT_EQ(rings[1]->stroke.colour, Rgba::hex(0x6e757f));
  EXPECT_EQ(text_op(b, "LEFT")->fill, Rgba::hex(0x6e757f));
}

}  // namespace
}  // namespace brovane::modulation_panels_test
