// The delay panel through its row of the panel table: the derived time, repeats, window
// and texts, the beat marks, the style and head choices, the compact and narrow graph,
// the meters and ducking from the tap (live and offline from the echo itself); and,
// for the delay and reverb panels together, the grey flag and a sweep of sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/devices/device_table.hpp"
#include "panels/devices/space/delay_panel.hpp"
#include "panels/devices/space/space_picture_inputs.hpp"
#include "space_panel_bench.hpp"

namespace brovane {
namespace {

using testing::begin_of;
using testing::end_of;
using testing::expect_events;
using testing::SpaceBench;
using testing::SpacePanelTest;
using testing::value_of;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Tests search for this exact premultiplied colour to tell whether the ducking shade was drawn, so
// it has to change together with the panel's.
constexpr Rgba kShade = Rgba::premultiplied(10, 11, 12, 198);
constexpr Rgba kDucking = Rgba::hex(0xe06a4a);

// At 1040 x 618 the graph is (12, 12)-(1028, 429): the style row (20, 38)-(1020, 58),
// the echo area (38, 66)-(998, 413), the FEEDBACK knob at (695, 476).
constexpr Rect kArea{38, 66, 998, 413};
// Centre of style segment k, counted from 0: the row from 20 to 1020 holds five segments of 200
// points, so segment 0 is centred at 120 and segment 4 at 920.
Vec2 style_segment(int k) { return {120.0f + 200.0f * static_cast<float>(k), 48.0f}; }

std::size_t count_rects(const SpaceBench& b, Rgba fill) { return b.rects_filled(fill).size(); }

using DelayPanel = SpacePanelTest;
using SpacePanels = SpacePanelTest;

// The expected numbers follow from the fall per repeat. Feedback 0.35 loses 9.12 dB each time, so
// -60 dB takes 60 / 9.12 = 6.58 repeats: rounded up for the count, 7, but left fractional for the
// time, 6.58 x 350 ms = 2.3 s. At 120 BPM a bar lasts 2 s, so the window needs two.
TEST_F(DelayPanel, TimeRepeatsWindowAndStatus) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, double>> set;
    double tempo;
    const char* time_text;
    const char* status;
    const char* feedback_text;
    int repeats;
    int bars;
  } cases[] = {
      {"defaults", {}, 120, "350 ms \u00b7 \u2248 0.70 beats", "120 BPM \u00b7 -60 dB after 2.3 s",
       "35 % \u00b7 7 rep.", 7, 2},
      {"an eighth at 120", {{"sync", 0.5}}, 120, "1/8 \u00b7 250 ms", "120 BPM \u00b7 -60 dB after 1.6 s",
       "35 % \u00b7 7 rep.", 7, 1},
      {"feedback at the floor", {{"feedback", 0.001}, {"time_ms", 400}}, 120, "400 ms \u00b7 \u2248 0.80 beats",
       "120 BPM \u00b7 -60 dB after 0.4 s", "0 % \u00b7 1 rep.", 1, 1},
      {"no feedback", {{"feedback", 0.0}, {"time_ms", 400}}, 120, "400 ms \u00b7 \u2248 0.80 beats",
       "120 BPM \u00b7 -60 dB after 0.4 s", "0 % \u00b7 1 rep.", 1, 1},
      {"a tempo under 20 counts as 20", {{"sync", 1.0}}, 10, "1/4 \u00b7 3000 ms",
       "20 BPM \u00b7 -60 dB after 19.7 s", "35 % \u00b7 7 rep.", 7, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SpaceBench b("delay");
    // The tempo goes in unclamped, here and in the direct call below, so the limit of 20 BPM is
    // tested inside the panel's own derivation. At 20 BPM a beat is 3 s, which gives the 3000 ms
    // for a quarter.
    b.tempo = c.tempo;
    for (const auto& [id, v] : c.set) b.editor.set_value(id, v);
    b.frames(1);
    EXPECT_EQ(b.text_colour(c.time_text), kDelayAccent);
    EXPECT_EQ(b.text_colour(c.status), fx_colour::kSecondary);
    EXPECT_TRUE(b.has(c.feedback_text));
    EXPECT_TRUE(b.has("REPEATS"));
    std::array<double, kDelayValueCount> values{};
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = b.editor.value(i);
    // The texts above show rounded results; deriving the values again from the same editor state
    // lets the repeat count, bars and window be compared directly.
    const DelayPanelValues v = delay_panel_values(values, c.tempo);
    EXPECT_EQ(v.repeats, c.repeats);
    EXPECT_EQ(v.bars, c.bars);
    EXPECT_DOUBLE_EQ(v.window_s, v.bars * 4.0 * v.beat_s);
    // At a feedback of 0.001 one pass already loses 60 dB, and at 0 there is no second echo. Both
    // cases count one repeat, and the decay is exactly one delay time, with no logarithm of zero
    // leaking into it.
    if (c.repeats == 1) {
      EXPECT_DOUBLE_EQ(v.decay_s, v.delay_s);
    }
  }
}

TEST_F(DelayPanel, BeatMarksThinToBarsPastFourBars) {
  SpaceBench b("delay");
  b.frames(1);
  // Two bars: every beat, the bars named.
  EXPECT_EQ(b.texts_from("bar "), (std::vector<std::string>{"bar 1", "bar 2"}));
  const auto second_bar = b.rec().texts("bar 2");
  ASSERT_EQ(second_bar.size(), 1u);
  EXPECT_NEAR(second_bar[0]->rect.left, kArea.left + kArea.width() * 0.5f + 3.0f, 0.01f);
  // Beat 3 is named once in each of the two bars. The first is two beats into a window of eight, a
  // quarter of the width, and its label sits 3 points right of that position.
  EXPECT_EQ(b.rec().texts("3").size(), 2u);
  EXPECT_NEAR(b.rec().texts("3")[0]->rect.left, kArea.left + kArea.width() * 0.25f + 3.0f, 0.01f);

  // Two seconds at 0.9: 16 bars, only bars labelled.
  SpaceBench l("delay");
  // Feedback 0.9 loses 0.92 dB a repeat, so -60 dB takes about 131 s, or 65 bars at 120 BPM. The
  // window nevertheless stops at 16 bars.
  l.editor.set_value("time_ms", 2000);
  l.editor.set_value("feedback", 0.9);
  l.frames(1);
  EXPECT_EQ(l.texts_from("bar ").size(), 16u);
  for (const char* beat : {"2", "3", "4"}) EXPECT_TRUE(l.rec().texts(beat).empty()) << beat;
}

TEST_F(DelayPanel, StyleAndHeadChoicesWriteOneEdit) {
  const Rgba lit = testing::selected_label(kDelayAccent);
  {
    SCOPED_TRACE("ping-pong shown for digital with ping_pong on; Digital clears both");
    SpaceBench b("delay");
    b.editor.set_value("ping_pong", 1);
    b.frames(1);
    EXPECT_EQ(b.text_colour("Ping-pong"), lit);
    EXPECT_NE(b.text_colour("Digital"), lit);
    // The click writes two gestures, ping_pong first and then style, and style is written although
    // it is already 0. The order matters, since the events are compared as a list.
    b.click(style_segment(0));
    const std::size_t pp = b.index("ping_pong"), style = b.index("style");
    expect_events(b.editor.events(),
                  {begin_of(pp), value_of(pp, 0), end_of(pp), begin_of(style), value_of(style, 0), end_of(style)});
  }
  {
    SCOPED_TRACE("space echo: heads row, a head click writes heads alone");
    SpaceBench b("delay");
    b.editor.set_value("style", 3);
    b.frames(1);
    EXPECT_EQ(b.text_colour("Space echo"), lit);
    EXPECT_EQ(b.text_colour("1+2+3"), lit);  // heads default 6
    EXPECT_FALSE(b.has("Bounce L/R"));
    // Heads (790, 38)-(1020, 58) in seven segments.
    b.click({790.0f + 230.0f / 7.0f * 4.5f, 48.0f});
    const std::size_t heads = b.index("heads");
    expect_events(b.editor.events(), {begin_of(heads), value_of(heads, 4), end_of(heads)});
  }
  for (double style : {1.0, 2.0}) {
    SCOPED_TRACE("tape and analog: the bounce switch toggles ping_pong");
    SpaceBench b("delay");
    b.editor.set_value("style", style);
    b.frames(1);
    EXPECT_TRUE(b.has("Bounce L/R"));
    EXPECT_FALSE(b.has("1+2+3"));
    b.click({978.0f, 48.0f});
    const std::size_t pp = b.index("ping_pong");
    expect_events(b.editor.events(), {begin_of(pp), value_of(pp, 1), end_of(pp)});
  }
  {
    SCOPED_TRACE("ping-pong style: no side control, the row spans the graph");
    SpaceBench b("delay");
    b.editor.set_value("style", 4);
    b.frames(1);
    EXPECT_FALSE(b.has("Bounce L/R"));
    EXPECT_FALSE(b.has("1+2+3"));
    EXPECT_EQ(b.text_colour("Ping-pong"), lit);
    // The label's centre at x 920 shows that the five segments divide the full 1000 points, with
    // nothing reserved on the right for a switch or heads.
    EXPECT_NEAR(b.text("Ping-pong")->rect.center().x, style_segment(4).x, 0.6f);
  }
}

// The sizes sit on both sides of two limits. A graph 168 high loses the chip row and one 170 high
// keeps it; a style row 380 wide keeps the long label and one 379 wide shortens it. Without the
// chip row the style row moves up from 26 to 5 points below the graph's top.
TEST_F(DelayPanel, CompactGraphAndNarrowStyleLabels) {
  struct Case {
    Rect panel;
    bool chip_row;
    float style_row_centre;  // y of the style labels
    const char* space_label;
  } cases[] = {
      {{0, 0, 1040, 618}, true, 48.0f, "Space echo"},
      {{0, 0, 700, 330}, false, 8.0f + 5.0f + 10.0f, "Space echo"},  // graph 168 high
      {{0, 0, 700, 332}, true, 8.0f + 26.0f + 10.0f, "Space echo"},  // graph 170 high
      {{0, 0, 412, 420}, true, 8.0f + 26.0f + 10.0f, "Space echo"},  // style row 380 wide
      {{0, 0, 411, 420}, true, 8.0f + 26.0f + 10.0f, "Space"},       // 379 wide
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.panel.right << " x " << c.panel.bottom);
    SpaceBench b("delay", c.panel);
    b.frames(1);
    EXPECT_EQ(b.has("REPEATS"), c.chip_row);
    EXPECT_EQ(b.has("120 BPM \u00b7 -60 dB after 2.3 s"), c.chip_row);
    ASSERT_NE(b.text("Digital"), nullptr);
    EXPECT_NEAR(b.text("Digital")->rect.center().y, c.style_row_centre, 0.6f);
    EXPECT_TRUE(b.has(c.space_label));
  }
  // Compact and ducking: the status alone, in the ducking colour, at the area's top right.
  SpaceBench b("delay", {0, 0, 700, 330});
  // The second readout is the ducking in dB, given as a positive number and shown with a minus
  // sign.
  b.new_tap(2, {0.0f, 6.0f});
  b.frames(1);
  const DrawOp* status = b.text("ducking -6 dB");
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->fill, kDucking);
  // The graph's right edge is 700 - 8 = 692, the echo area ends 30 points inside it, and the text
  // keeps 4 points more. Vertically the terms are the graph's top, a gap of 5, the style row of
  // 20, another gap of 5 and 6 down to the text's centre.
  EXPECT_NEAR(status->rect.right, 692.0f - 30.0f - 4.0f, 0.6f);
  EXPECT_NEAR(status->rect.center().y, 8.0f + 5.0f + 20.0f + 5.0f + 6.0f, 0.6f);
}

TEST_F(DelayPanel, MetersAndDuckingFollowTheTap) {
  struct Case {
    const char* what;
    float ducking;
    float lane_value;
    bool live;
    bool meters;
    bool ducks;
  } cases[] = {
      {"ducking 6 dB", 6.0f, 0.1f, true, true, true},
      {"0.2 dB is no ducking", 0.2f, 0.1f, true, true, false},
      {"a readout not finite counts as 0", kNaN, kNaN, true, true, false},
      {"an infinite readout counts as 0", std::numeric_limits<float>::infinity(), 0.1f, true, true, false},
      {"not live: no meters, no ducking", 6.0f, 0.1f, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SpaceBench b("delay");
    b.live = c.live;
    b.new_tap(2, {0.0f, c.ducking});
    // Lane 0 feeds the input meter and lane 1 the output meter. Lane 1 is held at 1.0, which is 0
    // dB, so the output meter must fill its whole track in each live case.
    b.fill_lane(0, std::vector<float>(8, c.lane_value));
    b.fill_lane(1, std::vector<float>(8, 1.0f));
    b.frames(1);
    const auto tracks = b.rects_filled(Rgba::hex(0x2a2e33));
    std::size_t meter_tracks = 0;
    for (const DrawOp* t : tracks) {
      // Tracks are matched by exact rectangle, since the track colour may be used elsewhere in the
      // panel. The two meters stand in the margin between the echo area's right edge at 998 and
      // the graph's at 1028.
      meter_tracks += t->rect == Rect{1004, kArea.top, 1010, 413} || t->rect == Rect{1013, kArea.top, 1019, 413};
    }
    EXPECT_EQ(meter_tracks, c.meters ? 2u : 0u);
    const auto in_fill = b.rects_filled(fx_colour::kLaneIn);
    // A value of 0.1 is -20 dB, and on a scale from -60 to 0 dB that is 40 / 60 of the height. A
    // lane that is not finite leaves the track empty but still drawn.
    if (c.meters && std::isfinite(c.lane_value)) {
      ASSERT_EQ(in_fill.size(), 1u);  // -20 dB: two thirds of the track
      EXPECT_NEAR(in_fill[0]->rect.top, 413.0f - (413.0f - kArea.top) * 2.0f / 3.0f, 0.01f);
    } else {
      EXPECT_TRUE(in_fill.empty());
    }
    if (c.meters) {
      // Other rectangles may carry the accent too, so the check takes the last one, which must be
      // the output meter's fill.
      EXPECT_EQ(b.rects_filled(kDelayAccent).back()->rect, (Rect{1013, kArea.top, 1019, 413}));
    }
    EXPECT_EQ(b.has("ducking -6 dB"), c.ducks);
    if (c.ducks) {
      EXPECT_EQ(b.text_colour("ducking -6 dB"), kDucking);
    }
    // The ducking text replaces the summary instead of joining it, so exactly one of the two is
    // expected. Text and shade switch together.
    EXPECT_EQ(b.has("120 BPM \u00b7 -60 dB after 2.3 s"), !c.ducks);
    EXPECT_EQ(count_rects(b, kShade) > 0, c.ducks);
  }
}

// The echo itself ducking under a loud tone and letting go in silence: the text shows
// the reduction its tap reports, then the summary again.
TEST_F(DelayPanel, OfflineDuckingTextFollowsTheEcho) {
  std::unique_ptr<Processor> echo = find_device("delay")->create();
  echo->prepare(48000.0f, 256);
  ParamMap params = default_param_map(*find_builtin_spec("delay"));
  params["duck"] = 1.0;
  echo->set_params(params);
  // Plays whole blocks only: 0.5 s is 93.75 blocks, cut to 93. The sample counter runs on across
  // blocks to keep the sine continuous, and starts again at 0 with each call.
  auto play = [&](double seconds, float amplitude) {
    std::vector<float> l(256), r(256);
    std::size_t n = 0;
    for (int blocks = static_cast<int>(seconds * 48000.0 / 256.0); blocks > 0; --blocks) {
      for (std::size_t i = 0; i < 256; ++i, ++n) l[i] = r[i] = testing::sine(440.0, n, amplitude);
      echo->process(l.data(), r.data(), 256, ProcessContext{});
    }
  };
  SpaceBench b("delay");
  // The panel reads its settings from the bench's editor and the processor from its own parameter
  // map, so duck has to be set in both. The tap is what links them.
  b.editor.set_value("duck", 1.0);
  b.tap = echo->meter_tap();
  ASSERT_NE(b.tap, nullptr);

  play(0.5, 0.5f);
  // Read before the frame is drawn. No audio is processed in between, so the panel sees the same
  // level and the text built below can be matched exactly.
  const float ducked = b.tap->level(1);
  ASSERT_GT(ducked, 6.0f);
  b.frames(1);
  char text[64];
  std::snprintf(text, sizeof text, "ducking -%.0f dB", ducked);
  EXPECT_EQ(b.text_colour(text), kDucking);
  EXPECT_GT(count_rects(b, kShade), 0u);

  play(3.0, 0.0f);
  // 0.2 dB is the level the panel still treats as no ducking. Asserting it first separates an echo
  // that released too slowly from a panel that shows the wrong text.
  ASSERT_LE(b.tap->level(1), 0.2f);
  b.frames(1);
  EXPECT_TRUE(b.texts_from("ducking").empty());
  EXPECT_EQ(b.text_colour("120 BPM \u00b7 -60 dB after 2.3 s"), fx_colour::kSecondary);
  EXPECT_EQ(count_rects(b, kShade), 0u);
}

// Any drawn colour (fill, stroke or vertex) equal to `c`.
bool draws_colour(const PaintRecorder& rec, Rgba c) {
  for (const DrawOp& op : rec.ops()) {
    // A mesh takes its colours from its vertices, so its fill is ignored. The comparison is exact:
    // the same accent at another alpha does not count as a match.
    if ((op.kind != DrawKind::Mesh && op.fill == c) || op.stroke.colour == c) return true;
    for (const MeshVertex& v : op.vertices) {
      if (v.colour == c) return true;
    }
  }
  return false;
}

TEST_F(SpacePanels, GreyFlagGreysTheAccentAndRebuildsThePicture) {
  struct Case {
    const char* id;
    Rgba accent;
    const char* chip;  // a chip drawn in the accent
  } cases[] = {
      {"delay", kDelayAccent, "350 ms \u00b7 \u2248 0.70 beats"},
      {"reverb", kReverbAccent, "LOWS 1.8 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    SpaceBench b(c.id);
    b.new_tap(2, {0.0f, 0.0f});
    // Sound in both lanes gives the delay's output meter something to fill in the accent, so the
    // search for leftover accent covers the meters and not just the picture.
    b.fill_lane(0, std::vector<float>(8, 0.5f));
    b.fill_lane(1, std::vector<float>(8, 0.5f));
    b.frames(2);
    EXPECT_EQ(b.text_colour(c.chip), c.accent);
    EXPECT_TRUE(draws_colour(b.rec(), c.accent));
    // The counter keeps running across cases, so only the difference is tested. Two frames after
    // the change must add exactly one rebuild: the first frame builds the grey picture and the
    // second replays it.
    const std::uint64_t before = space_cache_rebuilds();
    b.snapshot.dimmed = true;
    b.frames(2);
    EXPECT_EQ(space_cache_rebuilds(), before + 1);
    EXPECT_EQ(b.text_colour(c.chip), kSpaceGreyAccent);
    EXPECT_FALSE(draws_colour(b.rec(), c.accent));
  }
}

// From nothing to 1600 x 900, with no tap, a tap of readouts and lanes that are not
// finite, and a loud tap: every point drawn is finite, nothing is drawn without an area,
// and without a graph no picture is built.
TEST_F(SpacePanels, SizeSweepDrawsOnlyFiniteGeometry) {
  const Vec2 sizes[] = {{0, 0}, {1, 1}, {40, 30}, {200, 120}, {411, 260}, {700, 330}, {700, 420}, {1040, 618},
                        {1600, 900}};
  enum class Tap { None, NotFinite, Loud };
  for (const char* id : {"delay", "reverb"}) {
    for (const Vec2 size : sizes) {
      for (Tap kind : {Tap::None, Tap::NotFinite, Tap::Loud}) {
        SCOPED_TRACE(::testing::Message() << id << " " << size.x << " x " << size.y << " tap "
                                          << static_cast<int>(kind));
        // Start each combination with an empty cache; otherwise a picture left by an earlier size
        // would break the size check at the end.
        space_cache_clear();
        SpaceBench b(id, {0, 0, size.x, size.y});
        if (kind != Tap::None) {
          // The loud tap is far over full scale but finite, with lanes at 1e30, which tests the
          // clamping. The other one mixes NaN readouts with infinite lanes, which a plain minimum
          // or maximum may let through.
          const float v = kind == Tap::Loud ? 4.0f : kNaN;
          b.new_tap(2, {v, v, v, v});
          b.fill_lane(0, std::vector<float>(8, v));
          b.fill_lane(1, std::vector<float>(8, kind == Tap::Loud ? 1e30f : std::numeric_limits<float>::infinity()));
        }
        b.frames(1);
        testing::expect_finite(b.rec());
        if (size.x == 0) {
          EXPECT_TRUE(b.rec().ops().empty());
        }
        Painter none;
        // Asks the panels' own layout function whether this size leaves a graph, so the test does
        // not repeat the size limits.
        const PanelFrame f = fx_panel_frame(none, b.panel);
        if (f.graph.is_empty()) {
          EXPECT_EQ(space_cache_size(), 0u);
        }
      }
    }
  }
}

}  // namespace
}  // namespace brovane
