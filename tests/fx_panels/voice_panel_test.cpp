// The voice shifter's panel through the dispatcher and the fake editor at the editor's
// size: the pitch display's first range and its easing, broken traces, the envelope's
// harmonics and formant shift, the side column's words, the key the engine applies, the
// robot note list, the mode and its look-ahead, and every size without a broken vertex.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "panels/devices/voice/vocal_envelope.hpp"
#include "panels/devices/voice/voice_panel.hpp"
#include "panels/kit/graph.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "tests/fx_panels/dynamics_panel_bench.hpp"

namespace brovane::voice_panel_test {
namespace {

using testing::DynBench;
using testing::strokes;

// The colour that takes the place of kVoiceAccent and kVoiceShifted when a test sets
// snapshot.dimmed.
constexpr Rgba kGrey = Rgba::hex(0x6e757f);
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A tap shaped as the voice shifter writes it: sung and output pitch lanes, the sung
// pitch now, the voiced flag and the output pitch now.
void voice_tap(DynBench& b, const std::vector<float>& sung, const std::vector<float>& out, float sung_now,
               float out_now) {
  MeterTapWriter w = meter_tap_new(4, 0);
  for (float v : sung) w.tap->lane(0).push(v);
  for (float v : out) w.tap->lane(1).push(v);
  w.tap->set_level(0, sung_now);
  // The flag follows sung_now alone: 0 and NaN both fail the comparison and give unvoiced, while
  // infinity counts as voiced.
  w.tap->set_level(3, sung_now > 0.0f ? 1.0f : 0.0f);
  w.tap->set_level(7, out_now);
  // The writer w ends with this function, so the bench keeps the tap;
  // SteadyFramesReuseTheirHistories later pushes through b.tap and resets it.
  b.tap = w.tap;
}

// Radius and colour are compared exactly, so a caller has to pass the very values the panel draws
// with.
std::size_t circles(const PaintRecorder& rec, float radius, Rgba fill) {
  std::size_t n = 0;
  for (const DrawOp* op : rec.of_kind(DrawKind::Circle)) n += op->radius == radius && op->fill == fill ? 1 : 0;
  return n;
}

// Reads the range the panel stored in the view state during its last frame, so run at least one
// frame first.
float display(const DynBench& b, std::size_t slot) { return b.state->view.display[slot]; }

// The cases fit centre = 57 + pitch / 2 and span = |pitch| + 8 with a floor of 14: -12 gives 51
// and 20, 0 gives 57 and 14, 7 gives 60.5 and 15.
TEST(VoicePanel, OpeningWithoutAVoiceCentresOnThePitch) {
  struct Case {
    double pitch;
    float centre;
    float span;
    // Names of notes inside centre ± span / 2, edges included: at 57 and 14 the range is 50 to 64,
    // which still labels D3 (50) and E4 (64).
    std::vector<const char*> labels;
    // Notes left bare for one of two reasons. At 51 and 20 the range is 41 to 61: D4 (62) lies
    // outside, while D3 (50) and E3 (52) are inside but only the Cs are named at that span.
    std::vector<const char*> unlabelled;
  } cases[] = {
      {-12.0, 51.0f, 20.0f, {"C3", "C4"}, {"D3", "E3", "D4"}},
      {0.0, 57.0f, 14.0f, {"C4", "D3", "E3", "D4", "E4"}, {"F3", "A3"}},
      {7.0, 60.5f, 15.0f, {"C4", "D4", "E4"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pitch);
    DynBench b("voice");
    b.editor.set_value("pitch", c.pitch);
    // A single frame has to be enough: the first range is taken whole, not eased towards.
    b.frames(1);
    EXPECT_FLOAT_EQ(display(b, kVoiceCentreSlot), c.centre);
    EXPECT_FLOAT_EQ(display(b, kVoiceSpanSlot), c.span);
    for (const char* t : c.labels) EXPECT_EQ(b.count(t), 1u) << t;
    for (const char* t : c.unlabelled) EXPECT_EQ(b.count(t), 0u) << t;
    // No traces, no markers.
    EXPECT_TRUE(strokes(b.painted(), 1.4f, kVoiceSung).empty());
    EXPECT_TRUE(strokes(b.painted(), 2.2f, kVoiceAccent).empty());
    EXPECT_EQ(circles(b.painted(), 4.5f, kVoiceAccent) + circles(b.painted(), 3.5f, kVoiceSung), 0u);
    // A later pitch without a voice keeps the range.
    b.editor.set_value("pitch", 12.0);
    // A panel opened at pitch 12 would centre on 63 by the same rule; here the stored centre must
    // win.
    b.frames(2);
    EXPECT_FLOAT_EQ(display(b, kVoiceCentreSlot), c.centre);
  }
}

TEST(VoicePanel, RangeFollowsTheVoiceAtTwoAndAHalfPerSecond) {
  const std::vector<float> line(600, 64.0f);
  const std::vector<float> silence(600, 0.0f);
  // NaN and infinity are not finite; 1.0 is finite and above zero, yet still too low to count as a
  // sung pitch.
  const float bad[] = {kNaN, std::numeric_limits<float>::infinity(), 1.0f};
  struct Case {
    const char* what;
    // A zero centre and span stand for no range stored yet, which is why the first case jumps
    // straight to its target.
    PitchRange stored;
    // A view, not a copy: line, silence and bad are declared before the cases and must outlive
    // them.
    std::span<const float> sung;
    float dt;
    PitchRange want;
  } cases[] = {
      {"first voice taken at once", {0.0f, 0.0f}, line, 1.0f / 60.0f, {64.0f, 14.0f}},
      {"eased by 2.5 dt", {54.0f, 24.0f}, line, 0.02f, {54.0f + 10.0f * 0.05f, 24.0f - 10.0f * 0.05f}},
      {"dt held to 0.1", {54.0f, 24.0f}, line, 2.0f, {54.0f + 10.0f * 0.25f, 24.0f - 10.0f * 0.25f}},
      {"silence keeps the range", {54.0f, 24.0f}, silence, 0.02f, {54.0f, 24.0f}},
      {"broken values do not count", {54.0f, 24.0f}, bad, 0.02f, {54.0f, 24.0f}},
      {"a broken stored range starts again", {kNaN, 24.0f}, silence, 0.02f, {57.0f, 14.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The output lane is silent, so the sung lane alone sets the target: a steady 64 gives centre
    // 64 and span 14, since 0 + 6 is raised to the floor. With dt 0.02 the step is 0.05 of the
    // way, 54 to 54.5 and 24 to 23.5; with dt 2 it is 0.25, giving 56.5 and 21.5.
    const PitchRange r = voice_pitch_range(c.stored, c.sung, silence, 0.0, c.dt);
    EXPECT_NEAR(r.centre, c.want.centre, 1e-4f);
    EXPECT_NEAR(r.span, c.want.span, 1e-4f);
  }
  // Both lanes set the range: span = max - min + 6.
  const std::vector<float> low(600, 50.0f);
  // The empty stored range makes the result immediate, so dt has no part in it. Lanes at 50 and 64
  // give centre 57 and span 14 + 6 = 20.
  const PitchRange both = voice_pitch_range({}, low, line, 0.0, 0.02f);
  EXPECT_FLOAT_EQ(both.centre, 57.0f);
  EXPECT_FLOAT_EQ(both.span, 20.0f);
}

TEST(VoicePanel, TracesBreakOnJumpsAndDropLonePoints) {
  const Rect area{0.0f, 0.0f, 90.0f, 100.0f};
  struct Case {
    const char* what;
    std::vector<float> values;
    // A run of one point is never reported, so the sizes need not add up to the number of voiced
    // samples.
    std::vector<std::size_t> runs;  // points per drawn run
  } cases[] = {
      {"one run", {60, 60.5f, 61, 61.5f}, {4}},
      {"a jump of 1.6 breaks", {60, 60.5f, 62.1f, 62.5f}, {2, 2}},
      {"a jump of exactly 1.5 does not", {60, 61.5f, 61.5f}, {3}},
      {"a lone voiced sample draws nothing", {0, 60, 0, 60, 60.5f, 0}, {2}},
      {"outside the range by 2 ends the run", {60, 60, 80, 60, 60}, {2, 2}},
      {"not finite counts as unvoiced", {60, 60, kNaN, 60, 60}, {2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::size_t> got;
    std::vector<Vec2> run;
    // The visible range is 50 to 70. The points are counted inside the callback because it only
    // gets a view of them, with run lent as their storage.
    voice_trace_runs(c.values, area, 50.0f, 70.0f, run, [&](std::span<const Vec2> pts) {
      got.push_back(pts.size());
      for (const Vec2& p : pts) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    });
    EXPECT_EQ(got, c.runs);
  }
  // Through the panel: a steady voice gives one trace each, the markers at the right.
  DynBench b("voice");
  // Lanes at 57 and 64 give centre 60.5 and span 14, so both traces lie well inside the range and
  // nothing cuts them.
  voice_tap(b, std::vector<float>(600, 57.0f), std::vector<float>(600, 64.0f), 57.0f, 64.0f);
  b.frames(2);
  ASSERT_EQ(strokes(b.painted(), 1.4f, kVoiceSung).size(), 1u);
  ASSERT_EQ(strokes(b.painted(), 2.2f, kVoiceAccent).size(), 1u);
  // One point per history sample; a break anywhere would have split the stroke.
  EXPECT_EQ(strokes(b.painted(), 2.2f, kVoiceAccent)[0]->points.size(), 600u);
  EXPECT_EQ(circles(b.painted(), 4.5f, kVoiceAccent), 1u);
}

// The x of the harmonic lines of one stroke style.
std::vector<float> harmonic_xs(const PaintRecorder& rec, float width, Rgba colour) {
  std::vector<float> xs;
  for (const DrawOp* op : strokes(rec, width, colour)) {
    // A harmonic is a vertical line of exactly two points; the test on x drops other strokes that
    // share its width and colour.
    if (op->points.size() == 2 && op->points[0].x == op->points[1].x) xs.push_back(op->points[0].x);
  }
  return xs;
}

TEST(VoicePanel, EnvelopeShowsHarmonicsAndTheFormantShift) {
  DynBench b("voice");
  b.editor.set_value("pitch", 5.0);
  b.editor.set_value("formant", 12.0);
  b.frames(2);
  const VoiceLayout l = voice_layout(b.panel);
  // The test places its expected lines on the same 80 to 8000 Hz axis, taken from the panel's own
  // layout, so it holds if the layout moves.
  const FreqAxis axis{l.formants, 80.0, 8000.0};
  // Without a voice: the harmonics of 165 Hz and the same moved up 5 semitones.
  const auto sung = harmonic_xs(b.painted(), 1.0f, at_alpha(kVoiceSung, 89));
  ASSERT_EQ(sung.size(), 48u);  // 165 x 48 = 7920 < 8000
  EXPECT_NEAR(sung[0], axis.x_of(165.0), 1e-3f);
  // Index 9 is the tenth harmonic, 1650 Hz, which checks the spacing as well as the start.
  EXPECT_NEAR(sung[9], axis.x_of(1650.0), 1e-3f);
  const auto moved = harmonic_xs(b.painted(), 1.5f, at_alpha(kVoiceAccent, 140));
  const double fo = 165.0 * std::exp2(5.0 / 12.0);
  // Counts the multiples strictly below 8000 Hz: fo is about 220.2, 8000 / fo about 36.3, so ceil
  // gives 37 and 36 lines remain.
  ASSERT_EQ(moved.size(), static_cast<std::size_t>(std::ceil(8000.0 / fo) - 1));
  EXPECT_NEAR(moved[0], axis.x_of(fo), 1e-3f);
  // Formant +12: the shifted envelope is the sung one an octave right.
  const auto plain = strokes(b.painted(), 1.2f, at_alpha(kVoiceSung, 204));
  const auto shifted = strokes(b.painted(), 2.0f, kVoiceShifted);
  ASSERT_EQ(plain.size(), 1u);
  ASSERT_EQ(shifted.size(), 1u);
  const std::vector<Vec2>& p = plain[0]->points;
  const std::vector<Vec2>& q = shifted[0]->points;
  ASSERT_EQ(q.size(), kVoiceEnvelopePoints);
  // The axis is logarithmic over a ratio of 8000 / 80 = 100, so an octave is ln 2 / ln 100, about
  // 0.15 of the width, wherever it starts.
  const float octave = l.formants.width() * std::log(2.0f) / std::log(100.0f);
  for (std::size_t j = 0; j < q.size(); ++j) {
    const float x = q[j].x - octave;
    // These points come from below the left edge of the sung envelope, where there is nothing to
    // compare with.
    if (x < p.front().x) continue;
    // Starting at 1 and stopping at the last point keeps both p[i - 1] and p[i] valid; the height
    // between them is then interpolated, as the shifted points need not fall on sung ones.
    std::size_t i = 1;
    while (i + 1 < p.size() && p[i].x < x) ++i;
    const float t = (x - p[i - 1].x) / (p[i].x - p[i - 1].x);
    EXPECT_NEAR(q[j].y, p[i - 1].y + t * (p[i].y - p[i - 1].y), 0.5f) << j;
  }
  // With a voice the harmonics are the sung note's: A3 (220 Hz) sung, output a fifth up.
  DynBench v("voice");
  // This bench sets no pitch value, so the seven semitones between the two line sets can only come
  // from the tap's 57 and 64.
  voice_tap(v, std::vector<float>(600, 57.0f), std::vector<float>(600, 64.0f), 57.0f, 64.0f);
  v.frames(2);
  const auto voiced = harmonic_xs(v.painted(), 1.0f, at_alpha(kVoiceSung, 89));
  ASSERT_EQ(voiced.size(), 36u);  // 220 x 36 = 7920
  EXPECT_NEAR(voiced[0], axis.x_of(220.0), 1e-3f);
  // 220 Hz up seven semitones is about 329.6 Hz. The axis built from the first bench still fits,
  // as both open at the default size.
  EXPECT_NEAR(harmonic_xs(v.painted(), 1.5f, at_alpha(kVoiceAccent, 140))[0], axis.x_of(220.0 * std::exp2(7.0 / 12.0)),
              1e-2f);
}

// A shift of 0.05 still reads as neutral and 0.06 in either direction does not, so the cases sit
// on both sides of the limit.
TEST(VoicePanel, SideColumnWords) {
  struct Case {
    double pitch;
    double formant;
    const char* pitch_word;
    const char* formant_word;
  } cases[] = {{0.05, 0.05, "AS SUNG", "NATURAL"},
               {0.06, 0.06, "HIGHER", "SMALLER · BRIGHTER"},
               {-0.06, -0.06, "LOWER", "BIGGER · DARKER"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pitch);
    DynBench b("voice");
    b.editor.set_value("pitch", c.pitch);
    b.editor.set_value("formant", c.formant);
    b.frames(2);
    EXPECT_EQ(b.count(c.pitch_word), 1u);
    EXPECT_EQ(b.count(c.formant_word), 1u);
  }
}

TEST(VoicePanel, KeyTextShowsTheKeyTheEngineApplies) {
  struct Case {
    const char* what;
    double key;
    double scale;
    double follow;
    bool project;  // a project key in the map
    const char* text;
  } cases[] = {
      {"following, no project key: the track's", 6.0, 9.0, 1.0, false, "KEY F# MINOR PENTATONIC"},
      {"not following", 5.0, 1.0, 0.0, false, "KEY F MINOR"},
      {"following a project key", 5.0, 1.0, 1.0, true, "KEY D DORIAN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DynBench b("voice");
    // The key text needs quantize on; the last bench leaves it alone and must show no such text.
    b.editor.set_value("quantize", 1.0);
    b.editor.set_value("key", c.key);
    b.editor.set_value("scale", c.scale);
    b.editor.set_value("follow_project", c.follow);
    if (c.project) {
      // 2 and 3 read as D DORIAN while the track's own 5 and 1 read as F MINOR, so the text tells
      // which pair was used.
      b.snapshot.params["_pkey"] = 2.0;
      b.snapshot.params["_pscale"] = 3.0;
    }
    b.frames(2);
    EXPECT_EQ(b.count(c.text), 1u);
    EXPECT_EQ(b.count("KEY C MAJOR"), 0u);
  }
  DynBench off("voice");
  off.frames(2);
  // rfind with position 0 can only match at the start, so this checks that no text begins with
  // "KEY ".
  for (const DrawOp* op : off.painted().of_kind(DrawKind::Text)) EXPECT_NE(op->text.rfind("KEY ", 0), 0u);
}

TEST(VoicePanel, RobotShowsItsNoteListAndPicksWriteOneChange) {
  DynBench b("voice");
  b.h.set_size({1040.0f, 900.0f});  // room for the list below the panel
  b.editor.set_value("quantize", 1.0);
  b.editor.set_value("robot", 1.0);
  b.frames(2);
  EXPECT_EQ(b.count("ROBOT A"), 1u);
  EXPECT_EQ(b.count("A"), 1u);  // the list's button
  // Quantize is on here as well, so it is robot that takes the key text away.
  for (const DrawOp* op : b.painted().of_kind(DrawKind::Text)) EXPECT_NE(op->text.rfind("KEY ", 0), 0u);
  // The list's button at x 202..266, y 542..564; its lines from 577, 15 apart.
  b.click({230.0f, 553.0f});
  // The list must be drawn once before a line in it can be hit.
  b.frame();
  // Drops whatever the opening click reported, so the comparison below sees the pick alone.
  b.editor.clear_events();
  // Two lines below the first is y 607, the line with index 2, which is the value expected.
  b.click({230.0f, 577.0f + 15.0f * 2.0f});
  const std::size_t k = b.index("robot_note");
  testing::expect_events(b.editor.events(), {testing::begin_of(k), testing::value_of(k, 2.0), testing::end_of(k)});
}

TEST(VoicePanel, ModeSegmentAndLookAhead) {
  struct Case {
    double sample_rate;
    double voice;
    const char* caption;
  } cases[] = {{48000.0, 1.0, "LOOK-AHEAD 16 MS"}, {44100.0, 1.0, "LOOK-AHEAD 16 MS"}, {48000.0, 2.0, "LOOK-AHEAD 10 MS"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    DynBench b("voice");
    // Set before the first frame. The caption is in time, not samples: 48000 and 44100 both read
    // 16 ms, and only the voice value changes it.
    b.sample_rate = c.sample_rate;
    b.editor.set_value("voice", c.voice);
    b.frames(2);
    EXPECT_EQ(b.count("NO LATENCY"), 1u);
    const auto mix = b.painted().texts("MIX");
    ASSERT_FALSE(mix.empty());
    // The segment, not the knob's label: the row's second half.
    const DrawOp* seg = mix[0];
    for (const DrawOp* m : mix) {
      // The smaller y is higher on the panel, so the search ends on the topmost "MIX".
      if (m->rect.center().y < seg->rect.center().y) seg = m;
    }
    b.click(seg->rect.center());
    const std::size_t k = b.index("mode");
    testing::expect_events(b.editor.events(), {testing::begin_of(k), testing::value_of(k, 1.0), testing::end_of(k)});
    // The caption follows the value the click has just written, so one more frame is drawn before
    // it is read.
    b.frame();
    EXPECT_EQ(b.count(c.caption), 1u);
  }
}

TEST(VoicePanel, GreyFlagKeepsTheSungColour) {
  DynBench b("voice");
  b.snapshot.dimmed = true;
  voice_tap(b, std::vector<float>(600, 57.0f), std::vector<float>(600, 64.0f), 57.0f, 64.0f);
  b.frames(2);
  EXPECT_EQ(strokes(b.painted(), 2.2f, kGrey).size(), 1u);
  std::size_t envelopes = 0;
  // The point count tells the shifted envelope from other grey strokes of the same width.
  for (const DrawOp* op : strokes(b.painted(), 2.0f, kGrey)) envelopes += op->points.size() == kVoiceEnvelopePoints;
  EXPECT_EQ(envelopes, 1u);
  EXPECT_EQ(strokes(b.painted(), 1.4f, kVoiceSung).size(), 1u);
  for (const DrawOp& op : b.painted().ops()) {
    EXPECT_NE(op.stroke.colour, kVoiceAccent);
    EXPECT_NE(op.stroke.colour, kVoiceShifted);
  }
}

TEST(VoicePanel, SteadyFramesReuseTheirHistories) {
  DynBench b("voice");
  voice_tap(b, std::vector<float>(600, 57.0f), std::vector<float>(600, 64.0f), 57.0f, 64.0f);
  b.frames(2);
  auto storage = [&] {
    std::vector<const void*> at;
    b.h.frame([&](Ui& ui) {
      const VoiceHistory& h = voice_history(ui, "plugin");
      // Only addresses are kept: equal ones later show that none of the three buffers was
      // allocated anew.
      at = {h.sung.data(), h.out.data(), h.run.data()};
      EXPECT_EQ(h.sung.size(), 600u);
    });
    return at;
  };
  // Taken after two frames, when the buffers already have their full size.
  const std::vector<const void*> first = storage();
  for (int i = 0; i < 3; ++i) {
    b.tap->lane(0).push(58.0f);
    b.frame();
  }
  b.tap.reset();  // the tap goes: the histories are zeros in the same storage
  b.frames(2);
  EXPECT_EQ(storage(), first);
}

TEST(VoicePanel, EverySizeWithAndWithoutATapStaysFinite) {
  const Rect sizes[] = {{0, 0, 0, 0}, {0, 0, 40, 30}, {0, 0, 300, 120}, {0, 0, 779, 420}, {0, 0, 1600, 900}};
  const float inf = std::numeric_limits<float>::infinity();
  for (const Rect& r : sizes) {
    for (int mode = 0; mode < 3; ++mode) {
      SCOPED_TRACE(std::to_string(r.right) + " x " + std::to_string(r.bottom) + " mode " + std::to_string(mode));
      DynBench b("voice", r);
      // 50 samples are far fewer than the 600 other tests push, so this covers a history that is
      // only partly filled.
      if (mode == 1) voice_tap(b, std::vector<float>(50, 57.0f), std::vector<float>(50, 60.0f), 57.0f, 60.0f);
      // The sung pitch now is NaN, so the voiced flag is 0 while the output pitch now is infinite.
      if (mode == 2) voice_tap(b, {kNaN, inf, 60.0f, kNaN}, {inf, -inf, kNaN}, kNaN, inf);
      b.frames(3);
      testing::expect_finite(b.painted());
      // The range carries over from frame to frame, so a broken value here would reach later
      // frames too.
      EXPECT_TRUE(std::isfinite(display(b, kVoiceCentreSlot)));
      EXPECT_TRUE(std::isfinite(display(b, kVoiceSpanSlot)));
      // A NaN formatted into a label leaves the vertices finite, so the text is searched
      // separately.
      for (const DrawOp& op : b.painted().ops()) EXPECT_EQ(op.text.find("nan"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace brovane::voice_panel_test
