// The synthesizer panel: the envelope drawn from its four settings, the waveform buttons
// and their labels, the filter response with its handle and the handle's two drags, the
// live trace from the tap, and the panel over a real run of the synthesizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "effect_panel_bench.hpp"
#include "instrument_notes.hpp"
#include "engine/devices/instruments/synth/synth_processor.hpp"
#include "panels/devices/instruments/synth_panel.hpp"
#include "panels/fx/dynamics/fx_shared.hpp"
#include "panels/widgets/unit_kind.hpp"

namespace brovane {
namespace {

using testing::EffectBench;

// Drives the synthesizer panel through a test bench and checks what it drew. A test sets
// parameters, optionally attaches a meter tap, runs a frame, then finds paths, circles, rectangles
// and texts in the recording by traits such as point count, stroke width and colour. Expected
// positions are computed from the boxes of synth_boxes with the same margins and scales as the
// plots, so a layout change has to be made in both places. Drags are checked through the editor's
// recorded events, and one test takes its tap from a real processor playing a note.
constexpr Rgba kTraceColour = Rgba::hex(0xdd8888);

// Gives null both for no match and for several, so one null check in the caller also proves
// uniqueness.
const DrawOp* only(const std::vector<const DrawOp*>& ops) { return ops.size() == 1 ? ops[0] : nullptr; }

std::vector<const DrawOp*> paths_in(const EffectBench& b, float width, Rgba colour) {
  std::vector<const DrawOp*> out;
  for (const DrawOp* op : b.paths(0, width)) {
    if (op->stroke.colour == colour) out.push_back(op);
  }
  return out;
}

// The handle's ring as drawn: radius 5 at rest, 6 while hovered or dragged.
const DrawOp* handle_ring(const EffectBench& b) {
  // The 2-point outline is what singles the ring out along with its radius; the first match wins
  // and null means it was not drawn.
  for (const DrawOp* op : b.rec().of_kind(DrawKind::Circle)) {
    if ((op->radius == 5.0f || op->radius == 6.0f) && op->stroke.width == 2.0f) return op;
  }
  return nullptr;
}

// Reads the envelope back from the drawn path: point 0 is the start, 1 the top of the attack, 25
// the end of the decay, 26 the end of the plateau and 50 the end of the release. Indices rather
// than positions mark the stages, so changing how many points a stage gets breaks these lookups.
TEST(SynthPanel, EnvelopeFollowsItsFourSettings) {
  struct Case {
    const char* what;
    double a, d, s, r;
    // Attack, decay and release plus a plateau of a quarter of their sum, the sum counted as at
    // least 200: 455 + 113.75 = 568.75, and 2.5 + 50 = 52.5.
    double span_ms;
  } cases[] = {
      {"defaults", 5, 200, 0.7, 250, 568.75},
      {"shortest times: the 200 ms floor gives a 50 ms plateau", 0.5, 1, 0.7, 1, 52.5},
      {"long times, no sustain", 2000, 4000, 0.0, 5000, 13750},
  };
  const Rect b1 = synth_boxes(testing::kDefaultPanel).env;
  const Rect e{b1.left + 12.0f, b1.top + 28.0f, b1.right - 12.0f, b1.bottom - 20.0f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_DOUBLE_EQ(synth_envelope_span_ms(c.a, c.d, c.r), c.span_ms);
    EffectBench b("synth");
    b.editor.set_value("attack_ms", c.a);
    b.editor.set_value("decay_ms", c.d);
    b.editor.set_value("sustain", c.s);
    b.editor.set_value("release_ms", c.r);
    b.frames(1);
    const DrawOp* env = only(b.paths(51, 2.0f));
    ASSERT_NE(env, nullptr);
    ASSERT_EQ(env->points.size(), 51u);
    // These two undo the plot's mapping, x back to milliseconds and y, which grows downward, back
    // to a level from 0 to 1.
    const auto t_of = [&](std::size_t i) { return (env->points[i].x - e.left) / e.width() * c.span_ms; };
    const auto level_of = [&](std::size_t i) { return (e.bottom - env->points[i].y) / e.height(); };
    EXPECT_NEAR(t_of(0), 0.0, 1e-3);
    EXPECT_NEAR(level_of(0), 0.0, 1e-5);
    EXPECT_NEAR(t_of(1), c.a, 1e-3 * c.span_ms);
    EXPECT_NEAR(level_of(1), 1.0, 1e-5);
    EXPECT_NEAR(t_of(25), c.a + c.d, 1e-3 * c.span_ms);
    EXPECT_NEAR(t_of(50), c.span_ms, 1e-3 * c.span_ms);
    EXPECT_NEAR(env->points[50].x, e.right, 1e-3f);
    // The decay stops e^-4 of the way above the sustain, the release at e^-6.9 of it.
    EXPECT_NEAR(level_of(25), c.s + (1.0 - c.s) * std::exp(-4.0), 1e-5);
    // The plateau's end is exactly the sustain, while the decay before it stops slightly high: for
    // 0.7 at 0.7 + 0.3 x 0.0183 = 0.7055.
    EXPECT_NEAR(level_of(26), c.s, 1e-5);
    EXPECT_NEAR(level_of(50), c.s * std::exp(-6.9), 1e-5);
    // Three dividers at the ends of attack, decay and plateau.
    std::vector<float> dividers;
    for (const DrawOp* op : b.paths(2, 1.0f)) {
      if (op->stroke.colour == fx_colour::kStrongGrid && op->points[0].x == op->points[1].x &&
          op->points[0].y == e.top && op->points[1].y == e.bottom) {
        dividers.push_back(op->points[0].x);
      }
    }
    ASSERT_EQ(dividers.size(), 3u);
    // In milliseconds for the defaults: 5, 205 and 568.75 - 250 = 318.75.
    EXPECT_FLOAT_EQ(dividers[0], env->points[1].x);
    EXPECT_NEAR(dividers[1], env->points[25].x, 1e-3f);
    EXPECT_NEAR(dividers[2], env->points[26].x, 1e-3f);
  }
  // The default attack tops out 5 / 568.75 of the way across: 0.88 %.
  EffectBench b("synth");
  b.frames(1);
  const DrawOp* env = only(b.paths(51, 2.0f));
  ASSERT_NE(env, nullptr);
  EXPECT_NEAR((env->points[1].x - e.left) / e.width(), 0.0088, 0.00005);
}

// Panels 722 and 725 wide give boxes of 230 and 231 points.
TEST(SynthPanel, WaveButtonsShortenInNarrowBoxesAndWriteOneChange) {
  struct Case {
    float panel_width;
    std::vector<const char*> labels;
  } cases[] = {
      {722.0f, {"Saw", "Sq", "Sin", "Tri"}},
      {725.0f, {"Saw", "Square", "Sine", "Triangle"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.panel_width);
    const Rect panel{0, 0, c.panel_width, 500};
    const Rect b0 = synth_boxes(panel).osc;
    EffectBench b("synth", panel);
    b.frames(1);
    for (const char* label : c.labels) EXPECT_NE(b.text(label), nullptr) << label;
    // The four equal buttons; the third writes wave = 2 as one complete change, the
    // selected first writes nothing.
    const float left = b0.left + 8.0f, width = (b0.width() - 16.0f) / 4.0f, y = b0.bottom - 18.0f;
    b.click({left + 2.5f * width, y});
    const std::size_t wave = b.index("wave");
    testing::expect_events(b.editor.events(),
                           {testing::begin_of(wave), testing::value_of(wave, 2.0), testing::end_of(wave)});
    b.editor.clear_events();
    b.editor.set_value("wave", 0.0);
    b.click({left + 0.5f * width, y});
    EXPECT_TRUE(b.editor.events().empty());
  }
}

TEST(SynthPanel, StaticWaveformsSpanTwoCycles) {
  const Rect b0 = synth_boxes(testing::kDefaultPanel).osc;
  const Rect o{b0.left + 10.0f, b0.top + 26.0f, b0.right - 10.0f, b0.bottom - 34.0f};
  const float ym = (o.top + o.bottom) / 2.0f, amp = 0.42f * o.height();
  const auto n = static_cast<std::size_t>(std::floor(o.width() / 1.5f));
  struct Case {
    double wave;
    // The expected curve over one cycle, q running from 0 up to 1 and the result from -1 to 1.
    double (*shape)(double q);
  } cases[] = {
      {0, [](double q) { return 2.0 * q - 1.0; }},
      {1, [](double q) { return q < 0.5 ? 1.0 : -1.0; }},
      {2, [](double q) { return std::sin(2.0 * M_PI * q); }},
      {3, [](double q) { return std::fabs(q - 0.5) * 4.0 - 1.0; }},
      {7, [](double q) { return std::fabs(q - 0.5) * 4.0 - 1.0; }},  // held to the last shape
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wave);
    EffectBench b("synth");
    b.editor.set_value("wave", c.wave);
    b.frames(1);
    const DrawOp* wave = only(b.paths(n + 1, 2.0f));
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->stroke.colour, kSynthAccent);
    for (std::size_t j = 1; j < n; j += 7) {
      const double e = static_cast<double>(j) / static_cast<double>(n);
      // Two cycles fit the width, so the position is doubled and its whole part dropped: 0.75
      // across gives 1.5, half way through the second cycle.
      const double q = 2.0 * e - std::floor(2.0 * e);
      if (c.wave != 2 && std::fabs(q - 0.5) < 0.01) continue;  // the square's step
      EXPECT_NEAR(wave->points[j].y, ym - amp * c.shape(q), 1e-2f) << j;
    }
  }
}

TEST(SynthPanel, FilterHandleSitsOnTheResponsePeak) {
  const Rect b2 = synth_boxes(testing::kDefaultPanel).filter;
  // 0 dB lies 40 % down the box and 24 dB take 30 % of its height, so a peak of 18.06 dB sits
  // about 17 % from the top.
  const float zero_db = b2.top + 0.4f * b2.height();
  const float per_db = 0.3f * b2.height() / 24.0f;
  struct Case {
    double resonance;
    // 20 log10 of the resonance: 8 gives 18.06 and 0.3 gives -10.46.
    double peak_db;
  } cases[] = {{1.0, 0.0}, {8.0, 18.06}, {0.3, -10.46}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resonance);
    const Vec2 at = synth_handle_at(b2, 1000.0, c.resonance);
    EXPECT_NEAR(at.y, zero_db - per_db * c.peak_db, 0.01f * per_db);
    EffectBench b("synth");
    b.editor.set_value("cutoff", 1000.0);
    b.editor.set_value("resonance", c.resonance);
    b.frames(1);
    const DrawOp* ring = handle_ring(b);
    ASSERT_NE(ring, nullptr);
    EXPECT_NEAR(ring->points[0].x, at.x, 1e-3f);
    EXPECT_NEAR(ring->points[0].y, at.y, 1e-3f);
    // The response curve passes through the handle at the cutoff: a low-pass of Q has
    // a gain of Q there.
    const DrawOp* curve = only(paths_in(b, 2.0f, kSynthFilterLine));
    ASSERT_NE(curve, nullptr);
    ASSERT_EQ(curve->points.size(), static_cast<std::size_t>(std::floor(b2.width() / 2.0f)) + 1);
    // The curve has a point about every 2 points of width, so none need fall on the cutoff itself;
    // the nearest one is taken and given 0.6 dB of room.
    const auto near_cutoff = std::min_element(curve->points.begin(), curve->points.end(), [&](Vec2 p, Vec2 q) {
      return std::fabs(p.x - at.x) < std::fabs(q.x - at.x);
    });
    EXPECT_NEAR(near_cutoff->y, at.y, 0.6f * per_db);
  }
  // The axis ends are the box edges; the parameter's range keeps the handle inside.
  EXPECT_NEAR(synth_handle_at(b2, 30.0, 1.0).x, b2.left, 1e-3f);
  EXPECT_NEAR(synth_handle_at(b2, 20000.0, 1.0).x, b2.right, 1e-3f);
}

struct HandleDragResult {
  std::vector<double> cutoff_values;
  std::vector<double> resonance_values;
  int cutoff_gestures = 0;
  int resonance_gestures = 0;
  // Holds while each value arrives inside exactly one open gesture of its own parameter and
  // nothing is left open at the end.
  bool balanced = true;
  CursorShape hover_cursor = CursorShape::Default;
  float hover_radius = 0.0f;
  Rgba hover_outline;
};

// Hovers the handle, then drags it by the given offset, and sorts the recorded events into cutoff
// and the rest. It sets no parameters, so the start must be the point for the default 6000 Hz and
// resonance of 0.8; with other defaults the press could miss the handle.
HandleDragResult drag_handle(Vec2 by, bool shift) {
  EffectBench b("synth");
  b.frames(1);
  const Vec2 at = synth_handle_at(synth_boxes(testing::kDefaultPanel).filter, 6000.0, 0.8);
  b.hover(at);
  HandleDragResult out;
  out.hover_cursor = b.h.output().cursor;
  b.frame();  // the ring drawn in the frame after the hover was seen
  if (const DrawOp* ring = handle_ring(b)) {
    out.hover_radius = ring->radius;
    out.hover_outline = ring->stroke.colour;
  }
  b.h.set_shift(shift);
  b.drag(at, {at.x + by.x, at.y + by.y}, 8);
  const std::size_t cut = b.index("cutoff");
  int open_cut = 0, open_res = 0;
  for (const UiEventRecord& e : b.editor.events()) {
    // Any index other than cutoff counts as resonance, so a write to an unrelated parameter would
    // upset the resonance figures.
    int& open = e.param_index == cut ? open_cut : open_res;
    if (e.kind == UiEventKind::GestureBegin) {
      ++open;
      (e.param_index == cut ? out.cutoff_gestures : out.resonance_gestures) += 1;
    } else if (e.kind == UiEventKind::GestureEnd) {
      --open;
    } else {
      // No begin yet gives 0 here and a nested one gives 2; either clears the flag for good.
      out.balanced = out.balanced && open == 1;
      (e.param_index == cut ? out.cutoff_values : out.resonance_values).push_back(e.value);
    }
  }
  out.balanced = out.balanced && open_cut == 0 && open_res == 0;
  return out;
}

TEST(SynthPanel, HandleDragMovesCutoffAlongTheAxisAndResonanceExponentially) {
  const Rect b2 = synth_boxes(testing::kDefaultPanel).filter;
  // The axis is logarithmic from 30 to 20000 Hz: x follows the logarithm of the frequency ratio,
  // and the next line inverts that after moving 120 points left.
  const double x6000 = b2.left + b2.width() * std::log(6000.0 / 30.0) / std::log(20000.0 / 30.0);
  const double left_120 = snap_by_kind(UnitKind::Hz, 30.0 * std::pow(20000.0 / 30.0, (x6000 - 120.0 - b2.left) / b2.width()));
  struct Case {
    const char* what;
    Vec2 by;
    bool shift;
    double cutoff;     // NaN: no value written
    double resonance;  // NaN: no value written
  } cases[] = {
      {"100 up: resonance times e^1.2, cutoff untouched", {0, -100}, false, NAN, 2.66},
      {"the same with Shift: no fine mode", {0, -100}, true, NAN, 2.66},
      {"50 down: resonance times e^-0.6", {0, 50}, false, NAN, 0.44},
      {"120 left: the log axis, hertz-snapped", {-120, 0}, false, left_120, NAN},
      {"far right: held to the top of the range", {400, 0}, false, 18000.0, NAN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HandleDragResult r = drag_handle(c.by, c.shift);
    EXPECT_EQ(r.hover_cursor, CursorShape::Grab);
    EXPECT_EQ(r.hover_radius, 6.0f);
    EXPECT_EQ(r.hover_outline, Rgba::hex(0xffffff));
    EXPECT_TRUE(r.balanced);
    // Both gestures open and close even when the drag moves along one axis only and the other
    // parameter gets no value.
    EXPECT_EQ(r.cutoff_gestures, 1);
    EXPECT_EQ(r.resonance_gestures, 1);
    if (std::isnan(c.cutoff)) {
      EXPECT_TRUE(r.cutoff_values.empty());
    } else {
      ASSERT_FALSE(r.cutoff_values.empty());
      EXPECT_NEAR(r.cutoff_values.back(), c.cutoff, 1e-9);
    }
    if (std::isnan(c.resonance)) {
      EXPECT_TRUE(r.resonance_values.empty());
    } else {
      ASSERT_FALSE(r.resonance_values.empty());
      // Each point upward multiplies by e^0.012, and the result lands on two decimals: 0.8 x
      // e^-0.6 = 0.439 becomes 0.44.
      EXPECT_NEAR(r.resonance_values.back(), c.resonance, 1e-9);
    }
  }
  EXPECT_NEAR(0.8 * std::exp(1.2), 2.656, 1e-3);
}

// A tap of the synthesizer's shape: the voice count, the loudest level, lane 0.
void synth_tap(EffectBench& b, float voices, float level, const std::vector<float>& samples) {
  b.new_tap(1, {voices, level});
  b.fill_lane(0, samples);
}

// A sine with a period of 96 samples that starts 0.3 of a cycle in, already falling, so sample 0
// is no rising crossing. It first rises past zero between samples 67 and 68, since 0.7 x 96 =
// 67.2.
std::vector<float> tone(std::size_t n, float amplitude, double phase = 0.3) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) {
    v[i] = amplitude * static_cast<float>(std::sin(2.0 * M_PI * (static_cast<double>(i) / 96.0 + phase)));
  }
  return v;
}

TEST(SynthPanel, LiveTraceOnlyWhileAVoiceSoundsAboveTheSilence) {
  const Rect b0 = synth_boxes(testing::kDefaultPanel).osc;
  const Rect o{b0.left + 10.0f, b0.top + 26.0f, b0.right - 10.0f, b0.bottom - 34.0f};
  const float ym = (o.top + o.bottom) / 2.0f;
  std::vector<float> poisoned = tone(2048, 0.5f);
  // Every 97th sample turns into an infinity or a NaN by turns, starting with an infinity at 0.
  for (std::size_t i = 0; i < poisoned.size(); i += 97) poisoned[i] = (i / 97) % 2 ? NAN : INFINITY;
  struct Case {
    const char* what;
    bool tap;
    bool live;
    float voices;
    std::vector<float> samples;
    // Needs a tap, a live panel, a voice count above 0 and samples louder than the silence;
    // failing one of them brings the static waveform back.
    bool traced;
    const char* count;
    Rgba count_colour;
  } cases[] = {
      {"three voices", true, true, 3.0f, tone(2048, 0.5f), true, "3 / 16 voices", fx_colour::kPrimary},
      {"no tap", false, true, 0.0f, {}, false, "0 / 16 voices", fx_colour::kCaption},
      {"no voice", true, true, 0.0f, tone(2048, 0.5f), false, "0 / 16 voices", fx_colour::kCaption},
      {"a voice within the silence", true, true, 1.0f, tone(2048, 1e-4f), false, "1 / 16 voices",
       fx_colour::kPrimary},
      {"not live", true, false, 2.0f, tone(2048, 0.5f), false, "2 / 16 voices", fx_colour::kPrimary},
      {"non-finite samples count as 0", true, true, 1.0f, poisoned, true, "1 / 16 voices", fx_colour::kPrimary},
      {"a NaN voice count counts as 0", true, true, NAN, tone(2048, 0.5f), false, "0 / 16 voices",
       fx_colour::kCaption},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EffectBench b("synth");
    b.live = c.live;
    if (c.tap) synth_tap(b, c.voices, 0.5f, c.samples);
    b.frames(1);
    const DrawOp* count = b.text(c.count);
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->fill, c.count_colour);
    EXPECT_EQ(b.text("OSC \u00b7 LIVE") != nullptr, c.traced);
    EXPECT_EQ(b.text("OSCILLATOR") != nullptr, !c.traced);
    const auto traces = b.paths(960, 1.5f);
    testing::expect_finite(b.rec());
    if (!c.traced) {
      EXPECT_TRUE(traces.empty());
      // The static waveform with its band.
      EXPECT_EQ(paths_in(b, 2.0f, kSynthAccent).size(), 2u);  // the waveform and the envelope
      continue;
    }
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(traces[0]->stroke.colour, kTraceColour);
    EXPECT_EQ(paths_in(b, 1.0f, with_alpha(kSynthAccent, 0.3f)).size(), 1u);
    // Scaled so that the peak fills 0.42 of the plot; a clean tone triggers on a rising
    // zero crossing (a cleaned sample makes a crossing of its own).
    const std::vector<Vec2>& pts = traces[0]->points;
    if (c.samples == tone(2048, 0.5f)) {
      // The trace starts at sample 68, where the sine is at 0.052 of its peak, so it lies about
      // 0.022 of the height from the middle.
      EXPECT_NEAR(pts[0].y, ym, 0.05f * o.height());
      EXPECT_LT(pts[3].y, pts[0].y);
    }
    float peak = 0.0f;
    for (const Vec2& p : pts) peak = std::max(peak, std::fabs(p.y - ym));
    EXPECT_NEAR(peak, 0.42f * o.height(), 0.01f * o.height());
    EXPECT_FLOAT_EQ(pts.front().x, o.left);
    EXPECT_FLOAT_EQ(pts.back().x, o.right);
  }
}

TEST(SynthPanel, TraceStartsAtTheFirstRisingZeroCrossing) {
  struct Case {
    const char* what;
    std::vector<float> v;
    std::size_t first;
    float peak;
  } cases[] = {
      {"a crossing at 3", {0.2f, -0.1f, 0.0f, 0.4f, -0.5f, 0.3f}, 3, 0.5f},
      {"the first sample is never a start", {0.3f, 0.2f, 0.1f}, 0, 0.3f},
      {"falling only", {0.3f, -0.2f, -0.4f}, 0, 0.4f},
      {"a NaN counts as 0, so the next positive sample rises", {-0.2f, NAN, 0.25f}, 2, 0.25f},
      {"an infinity counts as 0", {INFINITY, -INFINITY, 0.1f}, 2, 0.1f},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SynthTraceStart s = synth_trace_start(c.v);
    EXPECT_EQ(s.first, c.first);
    EXPECT_FLOAT_EQ(s.peak, c.peak);
  }
  // A crossing only past the first 1024 samples starts the trace at 0.
  std::vector<float> late(2048, -0.2f);
  late[1500] = 0.2f;
  EXPECT_EQ(synth_trace_start(late).first, 0u);
  // Index 1023 is the last of the first 1024, so this crossing is still found.
  late[1023] = 0.2f;
  EXPECT_EQ(synth_trace_start(late).first, 1023u);
}

TEST(SynthPanel, EnvelopeMeterShowsTheLoudestVoice) {
  const Rect b1 = synth_boxes(testing::kDefaultPanel).env;
  const float top = b1.top + 28.0f, bottom = b1.bottom - 20.0f;
  struct Case {
    float level;
    // Fraction of the meter lit: the level held to 0 to 1, with NaN as 0.
    float height;
  } cases[] = {{0.5f, 0.5f}, {1.7f, 1.0f}, {-0.2f, 0.0f}, {NAN, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    EffectBench b("synth");
    synth_tap(b, 1.0f, c.level, tone(2048, 0.5f));
    b.frames(1);
    const auto lit = b.rects_filled(kSynthAccent);
    // A level of 0 still records one rectangle, of no height, so the count holds in every case.
    ASSERT_EQ(lit.size(), 1u);
    EXPECT_EQ(b.rects_filled(Rgba::hex(0x2a2e33)).size(), 1u);  // the track
    EXPECT_FLOAT_EQ(lit[0]->rect.left, b1.right - 9.0f);
    EXPECT_FLOAT_EQ(lit[0]->rect.bottom, bottom);
    EXPECT_NEAR(lit[0]->rect.top, bottom - (bottom - top) * c.height, 1e-3f);
  }
  // Not live: no meter at all.
  EffectBench b("synth");
  b.live = false;
  synth_tap(b, 1.0f, 0.5f, tone(2048, 0.5f));
  b.frames(1);
  EXPECT_TRUE(b.rects_filled(kSynthAccent).empty());
  EXPECT_TRUE(b.rects_filled(Rgba::hex(0x2a2e33)).empty());
}

TEST(SynthPanel, VoiceCountIsDroppedWhereItDoesNotFit) {
  for (const auto& [width, shown] : {std::pair{725.0f, true}, std::pair{300.0f, false}}) {
    SCOPED_TRACE(width);
    EffectBench b("synth", {0, 0, width, 500});
    b.frames(1);
    EXPECT_EQ(b.text("0 / 16 voices") != nullptr, shown);
    EXPECT_NE(b.text("OSCILLATOR"), nullptr);
  }
}

TEST(SynthPanel, SevenKnobsInOneRow) {
  EffectBench b("synth");
  b.frames(1);
  const char* captions[] = {"ATTACK", "DECAY", "SUSTAIN", "RELEASE", "CUTOFF", "RESONANCE", "LEVEL"};
  std::vector<Vec2> at;
  for (const char* caption : captions) {
    const DrawOp* t = b.text(caption);
    ASSERT_NE(t, nullptr) << caption;
    at.push_back(t->rect.center());
  }
  // Compares each gap with the first, so a wrapped row or an uneven spacing shows up at the knob
  // where it happens.
  for (std::size_t i = 1; i < at.size(); ++i) {
    EXPECT_FLOAT_EQ(at[i].y, at[0].y);
    EXPECT_NEAR(at[i].x - at[i - 1].x, at[1].x - at[0].x, 0.01f);
    EXPECT_GT(at[i].x, at[i - 1].x);
  }
}

// A held note through the synthesizer itself: the panel reads one voice and traces it.
TEST(SynthPanel, ReadsItsOwnProcessor) {
  SynthProcessor synth;
  testing::render_at_defaults(synth, "synth", 0, [](std::size_t) { return std::pair{0.0f, 0.0f}; });
  // 0x90 is a MIDI note-on, here for key 57 at velocity 100; the tap is read afterwards, with the
  // voice still counted.
  testing::play_note(synth, 0x90, 57, 100, 19);
  EffectBench b("synth");
  b.tap = synth.meter_tap();
  b.frames(1);
  EXPECT_NE(b.text("1 / 16 voices"), nullptr);
  EXPECT_NE(b.text("OSC \u00b7 LIVE"), nullptr);
  EXPECT_EQ(b.paths(960, 1.5f).size(), 1u);
  // The sustained level is the sustain setting.
  const auto lit = b.rects_filled(kSynthAccent);
  ASSERT_EQ(lit.size(), 1u);
  const Rect b1 = synth_boxes(testing::kDefaultPanel).env;
  const float top = b1.top + 28.0f, bottom = b1.bottom - 20.0f;
  // The bar's share of the meter reads back 0.7, the default sustain, which also means the attack
  // and decay were over by the time of the frame.
  EXPECT_NEAR((bottom - lit[0]->rect.top) / (bottom - top), 0.7f, 0.01f);
}

}  // namespace
}  // namespace brovane
