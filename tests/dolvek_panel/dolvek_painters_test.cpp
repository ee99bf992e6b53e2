// The amp matcher panel's painters, knobs, mark and spectrum plot: knob-ring arcs and
// their segments, the progress line, captions anchored right, the knob's value texts and
// double-click reset, the mark's one decoding and its fallback, and the plot's level
// range, source, outliers, dimming and captions.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "panels/devices/dolvek/dolvek_controls.hpp"
#include "panels/devices/dolvek/dolvek_mark.hpp"
#include "panels/devices/dolvek/dolvek_painters.hpp"
#include "panels/devices/dolvek/dolvek_spectrum.hpp"
#include "tests/dolvek_panel/dolvek_bench.hpp"

namespace brovane::dolvek_painters_test {
namespace {

using testing::Bench;
using testing::DolvekBench;
using testing::reported_rig;

// Checks the panel's small painters and the spectrum plot against the recorded drawing ops, mostly
// by picking paths, circles or rectangles by colour and comparing their points with positions
// worked out by hand. A paint bench runs a single painter in a frame of its own and hands back the
// ops. The knob test draws the whole panel instead, since it needs real parameters and clicks. The
// plot is tested in two stages: first the pure functions that choose the source, the level range
// and the points, then the picture built from them.
constexpr double kPi = std::numbers::pi;

// Paints with a recorder and returns the ops.
struct PaintBench : Bench {
  PaintBench() : Bench("dolvek", {400, 300}) {}
  // The callback is copied into `draw`, so it outlives the argument. The result refers to the
  // bench's own recording; read it before painting again, or copy it as the knob ring test does.
  const std::vector<DrawOp>& paint(const std::function<void(Ui&)>& f) {
    draw = [f](EditorSurface&, Ui& ui) { f(ui); };
    frame();
    return h.painted().ops();
  }
};

// The pointers lead into `ops`, which must stay alive and unchanged while they are used.
std::vector<const DrawOp*> paths_in(const std::vector<DrawOp>& ops, Rgba colour) {
  std::vector<const DrawOp*> out;
  for (const DrawOp& op : ops) {
    if (op.kind == DrawKind::Path && op.stroke.colour == colour) out.push_back(&op);
  }
  return out;
}

float angle_of(Vec2 p, Vec2 c) {
  // atan2 yields -π to π, which would break the travel in two. Angles under 1.5 get a full turn
  // added: the end of travel comes out as π/4 (0.79) and becomes 9π/4 (7.07), while the start at
  // 3π/4 (2.36) is left as it is. The limit of 1.5 lies in the gap the ring leaves open.
  float a = std::atan2(p.y - c.y, p.x - c.x);
  if (a < 1.5f) a += 2.0f * static_cast<float>(kPi);  // the travel runs from 3π/4 to 9π/4
  return a;
}

TEST(DolvekPainters, KnobRingArcsFromTheOrigin) {
  EXPECT_EQ(knob_ring_segments(0.014), 0u);
  EXPECT_EQ(knob_ring_segments(0.1), 2u);
  // The full travel takes 59 segments and so 60 points, the number expected of the track below. A
  // sweep that is too small or NaN gives none, which means no arc.
  EXPECT_EQ(knob_ring_segments(1.5 * kPi), 59u);
  EXPECT_EQ(knob_ring_segments(std::nan("")), 0u);

  PaintBench b;
  const Vec2 c{100, 100};
  const Rgba cyan = Rgba::hex(0x9CE6EE);
  // Value at the origin: track, dot and tick, no arc.
  auto ops = b.paint([&](Ui& ui) { paint_knob_ring(ui.painter(), c, 34, 0.5, 0.5, false); });
  EXPECT_TRUE(paths_in(ops, cyan).empty());
  EXPECT_EQ(paths_in(ops, Rgba::hex(0x22262D)).size(), 1u);
  EXPECT_EQ(paths_in(ops, Rgba::hex(0x22262D))[0]->points.size(), 60u);

  // The arc runs from the smaller to the larger of value and origin, whichever side the value is
  // on. A NaN value falls back to the origin, so nothing is left to draw.
  const struct {
    double value, origin, from, to;
  } arcs[] = {{0.25, 0.5, 0.25, 0.5}, {0.75, 0.5, 0.5, 0.75}, {1.0, 0.0, 0.0, 1.0}, {std::nan(""), 0.3, 0.3, 0.3}};
  for (const auto& a : arcs) {
    SCOPED_TRACE(a.value);
    ops = b.paint([&](Ui& ui) { paint_knob_ring(ui.painter(), c, 34, a.value, a.origin, true); });
    const auto arc = paths_in(ops, cyan);
    if (a.from == a.to) {
      EXPECT_TRUE(arc.empty());
      continue;
    }
    ASSERT_EQ(arc.size(), 1u);
    const auto& pts = arc[0]->points;
    EXPECT_EQ(pts.size(), knob_ring_segments((a.to - a.from) * 1.5 * kPi) + 1);
    // The travel covers 1.5π from 0.75π. A value of 0.25 with its origin at 0.5 therefore starts
    // at 0.75π + 0.375π = 1.125π and ends at 1.5π.
    EXPECT_NEAR(angle_of(pts.front(), c), 0.75 * kPi + a.from * 1.5 * kPi, 1e-4);
    EXPECT_NEAR(angle_of(pts.back(), c), 0.75 * kPi + a.to * 1.5 * kPi, 1e-4);
    // The arc lies 2 px inside the 17 px radius of a 34 px knob.
    EXPECT_NEAR((pts.front() - c).length(), 15.0f, 1e-3);
  }
}

TEST(DolvekPainters, ProgressLineAndRightAnchoredCaption) {
  PaintBench b;
  const Rect r{10, 20, 110, 26};
  const Rgba cyan = Rgba::hex(0x9CE6EE);
  // The fill ends at 10 + value * 100, so 0.006 reaches 10.6 and 0.5 reaches 60. Anything above 1
  // stops at the right edge of 110. Values of 0.004 and below, and NaN, leave the bare track.
  const struct {
    double value;
    bool filled;
    float end;
  } cases[] = {{0.0, false, 0}, {-0.3, false, 0}, {0.004, false, 0}, {0.006, true, 10.6f},
               {0.5, true, 60}, {1.7, true, 110},  {std::nan(""), false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const auto& ops = b.paint([&](Ui& ui) { paint_progress_line(ui.painter(), r, c.value, cyan); });
    const auto track = paths_in(ops, Rgba::hex(0x2A2F37));
    ASSERT_EQ(track.size(), 1u);
    // The middle of 20 and 26 is 23; the half pixel is added on top.
    EXPECT_EQ(track[0]->points[0].y, 23.5f);
    const auto line = paths_in(ops, cyan);
    EXPECT_EQ(line.size(), c.filled ? 1u : 0u);
    std::size_t circles = 0;
    for (const DrawOp& op : ops) circles += op.kind == DrawKind::Circle;
    EXPECT_EQ(circles, c.filled ? 2u : 0u);
    if (c.filled) {
      EXPECT_NEAR(line[0]->points[1].x, c.end, 1e-4);
    }
  }
  Rect caption;
  b.paint([&](Ui& ui) { caption = paint_caption(ui.painter(), {300, 50}, Align2::right_centre(), "HOW CLOSE", cyan); });
  // The returned rectangle has to honour the anchor: its right edge on the given x, its middle on
  // the given y.
  EXPECT_FLOAT_EQ(caption.right, 300.0f);
  EXPECT_NEAR(caption.center().y, 50.0f, 1e-4);
  const DrawOp* op = b.h.painted().texts("HOW CLOSE")[0];
  EXPECT_FLOAT_EQ(op->font_size, 8.8f);
  EXPECT_FLOAT_EQ(op->letter_spacing, 1.6f);
}

TEST(DolvekKnob, ValueTextsAndDoubleClickResetOffTheDefault) {
  DolvekBench b({1280, 778});
  b.editor.set_value("gain", 3.5);
  b.editor.set_value("tight", -0.25);
  b.editor.set_value("cab_blend", 1.0);
  b.frame();
  // Gains carry a plus sign above zero but none at zero, and shares are shown as whole
  // percentages: -0.25 reads "-25 %". The "0.0 dB" comes from a knob the test left alone.
  for (const char* shown : {"+3.5 dB", "-25 %", "100 %", "0.0 dB"}) EXPECT_NE(b.text(shown), nullptr) << shown;
  EXPECT_EQ(b.text("+3.5 dB")->fill, dv::kText);  // off its default
  EXPECT_EQ(b.text("100 %")->fill, dv::kMuted);    // at its default

  const DrawOp* gain_label = b.text("GAIN");
  ASSERT_NE(gain_label, nullptr);
  // The knob's centre is found from its label, 23 + 17 = 40 px higher up, so the test follows the
  // layout if the row moves.
  const Vec2 knob{gain_label->rect.center().x, gain_label->rect.center().y - 23.0f - 17.0f};
  b.editor.set_value("gain", 6.0);
  b.editor.clear_events();
  b.click(knob);
  b.click(knob);
  const std::size_t gain = b.index("gain");
  // The reset is one complete gesture: begin, the default value, end.
  testing::expect_events(b.editor.events(), {testing::begin_of(gain), testing::value_of(gain, 0.0), testing::end_of(gain)});
  b.editor.clear_events();
  // Lets time pass so that the next two clicks are a new pair and do not join the earlier ones.
  // The gain is at its default by now, so this pair must send no events.
  b.h.advance_time(1.0);
  b.click(knob);
  b.click(knob);
  EXPECT_TRUE(b.editor.events().empty());

  // A tone knob reaches the device only through its parameter rows.
  PaintBench other;
  // An id the editor does not have leaves the spot empty instead of failing.
  other.paint([&](Ui& ui) { dolvek_knob(other.editor, ui, 50, 50, 34, "no_such_param", "X"); });
  EXPECT_TRUE(other.h.painted().ops().empty());
}

TEST(DolvekMark, DecodedOncePerContextAndABrokenImageFallsBackEveryFrame) {
  // The counter runs on across contexts and tests, so only differences from this starting value
  // mean anything.
  const std::uint64_t before = drelmax_mark_decodes();
  PaintBench b;
  const std::uint64_t textures = b.h.context().image_textures_made();
  for (int i = 0; i < 3; ++i) b.paint([](Ui& ui) { load_drelmax_mark(ui, ui.painter(), {0, 0, 32, 32}); });
  EXPECT_EQ(drelmax_mark_decodes(), before + 1);
  EXPECT_EQ(b.h.context().image_textures_made(), textures + 1);
  const DrelmaxMarkEntry* entry = b.h.context().memory().get<DrelmaxMarkEntry>(WidgetId::root("drelmax-mark-texture"));
  ASSERT_NE(entry, nullptr);
  EXPECT_FALSE(entry->failed);

  const std::uint8_t broken[] = {0x89, 'P', 'N', 'G', 1, 2, 3};
  // A fresh bench brings a fresh context. In the first one the good mark is already stored and the
  // broken bytes would not be tried.
  PaintBench fb;
  for (int i = 0; i < 3; ++i) {
    const auto& ops = fb.paint([&](Ui& ui) { load_drelmax_mark_from(ui, ui.painter(), {0, 0, 32, 32}, broken); });
    std::size_t rings = 0;
    for (const DrawOp& op : ops) rings += op.kind == DrawKind::Circle && op.stroke.colour == Rgba::premultiplied(0x32, 0x49, 0x4C, 0x51);
    EXPECT_EQ(rings, 1u);
    EXPECT_EQ(paths_in(ops, Rgba::hex(0x9CE6EE)).size(), 1u);
    EXPECT_EQ(paths_in(ops, Rgba::premultiplied(0x2B, 0x40, 0x42, 0x47)).size(), 1u);
  }
  // One more decode for three broken frames: the failure is remembered too, and the later frames
  // go straight to the drawn fallback without making a texture.
  EXPECT_EQ(drelmax_mark_decodes(), before + 2);
  EXPECT_EQ(fb.h.context().image_textures_made(), 0u);

  const std::vector<Vec2> pts = drelmax_mark_points(28, 16, 16, 15.5f);
  ASSERT_EQ(pts.size(), 29u);
  EXPECT_NEAR(pts.front().x, 16 - 9.61f, 1e-4);
  EXPECT_NEAR(pts.back().x, 16 + 9.61f, 1e-4);
  EXPECT_NEAR(pts.front().y, 17.5f, 1e-5);
  EXPECT_NEAR(pts.back().y, 17.5f, 1e-5);
  // Screen y grows downwards, so a smaller y is higher up.
  EXPECT_LT(pts[3].y, 17.5f);  // the first half-period rises on screen
}

// Builds flat curves with a single raised band, so a test knows which level sets the range. The
// peak is written after the fill that would erase it, and `peak_band` must be below kCabBands. A
// `result_bands` other than 60 makes a report the plot does not use.
RigView spectrum_view(dolvek::RigInstrument instrument, std::size_t result_bands, float peak, std::size_t peak_band) {
  RigView v;
  v.instrument = instrument;
  v.cab_curve.assign(dolvek::kCabBands, -30.0f);
  v.report = dolvek::Report{};
  v.report->target_env.assign(dolvek::kCabBands, -40.0f);
  v.report->result_env.assign(result_bands, -40.0f);
  v.report->target_env[peak_band] = peak;
  return v;
}

TEST(DolvekSpectrum, SourceAndLevelRange) {
  // Band 24 is 400 Hz, band 6 is 50 Hz.
  const struct {
    RigView view;
    bool report;
    double top, bottom;
  } cases[] = {
      {spectrum_view(dolvek::RigInstrument::guitar, 60, -9.5f, 24), true, 0.0, -54.0},
      {spectrum_view(dolvek::RigInstrument::guitar, 60, 3.0f, 6), true, -30.0, -84.0},  // 50 Hz is outside 75 Hz ..
      {spectrum_view(dolvek::RigInstrument::bass, 60, 3.0f, 6), true, 12.0, -42.0},
      {spectrum_view(dolvek::RigInstrument::guitar, 59, -9.5f, 24), false, -18.0, -60.0},  // the cabinet's -30
  };
  for (const auto& c : cases) {
    // Only the matched range sets the top. A 3 dB peak at 50 Hz raises it to 12 for the bass, but
    // for the guitar the remaining -40 dB decide and it is -30. The span is 54 dB for a report and
    // 42 dB for the cabinet curve.
    const RigSpectrumRange r = rig_spectrum_range(c.view);
    EXPECT_EQ(r.report_mode, c.report);
    EXPECT_DOUBLE_EQ(r.top, c.top);
    EXPECT_DOUBLE_EQ(r.bottom, c.bottom);
  }
  EXPECT_EQ(rig_matched_caption(dolvek::RigInstrument::guitar), "MATCHED 75 HZ \u2013 9 KHZ");
  EXPECT_EQ(rig_matched_caption(dolvek::RigInstrument::bass), "MATCHED 30 HZ \u2013 5 KHZ");

  const Rect plot{0, 100, 540, 200};
  const RigSpectrumRange range{true, 0.0, -54.0};
  std::vector<float> levels(dolvek::kCabBands, -27.0f);
  levels[10] = 400.0f;
  levels[11] = -400.0f;
  levels[12] = std::nanf("");
  const std::vector<Vec2> pts = rig_spectrum_points(levels, plot, range);
  // The axis runs from 30 Hz to 16 kHz and bands are a sixth of an octave apart from 25 Hz. Band 1
  // (28 Hz) and band 56 (16.1 kHz) fall outside. Point i is therefore band i + 2.
  ASSERT_EQ(pts.size(), 54u);  // bands 2 .. 55
  EXPECT_NEAR(pts[0].x, rig_spectrum_x(0, 540, 25.0 * std::exp2(2.0 / 6.0)), 1e-4);
  // Outliers are held 5 px outside the plot, so the curve visibly leaves it without running far
  // away: 95 above the top of 100, 205 below the bottom of 200. NaN sits on the bottom itself. An
  // ordinary -27 dB is half of the 54 dB range and lands at 150.
  EXPECT_FLOAT_EQ(pts[8].y, 95.0f);
  EXPECT_FLOAT_EQ(pts[9].y, 205.0f);
  EXPECT_FLOAT_EQ(pts[10].y, 200.0f);
  EXPECT_FLOAT_EQ(pts[0].y, 150.0f);
  EXPECT_FLOAT_EQ(rig_spectrum_x(0, 540, 30), 0.0f);
  EXPECT_FLOAT_EQ(rig_spectrum_x(0, 540, 16000), 540.0f);
}

TEST(DolvekSpectrum, GridDimmingAndLegendAsDrawn) {
  const Rgba grid = Rgba::premultiplied(7, 7, 7, 8);
  const Rgba dim = Rgba::premultiplied(5, 6, 7, 158);
  for (const auto instrument : {dolvek::RigInstrument::guitar, dolvek::RigInstrument::bass}) {
    PaintBench b;
    const RigView v = spectrum_view(instrument, 60, -9.5f, 24);
    const Rect rect{0, 0, 380, 242};  // plot 26 .. 226
    const auto& ops = b.paint([&](Ui& ui) { draw_rig_spectrum(ui.painter(), rect, v, false); });
    std::vector<float> level_lines;
    for (const DrawOp* op : paths_in(ops, grid)) {
      // Lines across the plot share the grid colour with the upright ones; equal y values tell
      // them apart.
      if (op->points[0].y == op->points[1].y) level_lines.push_back(op->points[0].y);
    }
    if (instrument == dolvek::RigInstrument::guitar) {
      // -48, -36, -24, -12 and 0 dB over 0 .. -54 dB.
      ASSERT_EQ(level_lines.size(), 5u);
      for (std::size_t i = 0; i < 5; ++i) {
        const double level = -48.0 + 12.0 * static_cast<double>(i);
        // For -48 dB: 226 - 200 * 6 / 54 = 203.8, rounded to 204 and moved to 204.5. The line at 0
        // dB lands on 26.5.
        EXPECT_FLOAT_EQ(level_lines[i], std::round(226.0f - 200.0f * static_cast<float>((level + 54.0) / 54.0)) + 0.5f);
      }
    }
    std::vector<Rect> dims;
    for (const DrawOp& op : ops) {
      if (op.kind == DrawKind::Rect && op.fill == dim) dims.push_back(op.rect);
    }
    if (instrument == dolvek::RigInstrument::bass) {
      // The bass range begins at 30 Hz, where the axis begins, so there is nothing to dim on the
      // left. The guitar is dimmed below 75 Hz and above 9 kHz.
      ASSERT_EQ(dims.size(), 1u);
      EXPECT_FLOAT_EQ(dims[0].left, rig_spectrum_x(0, 380, 5000));
      EXPECT_NE(b.h.painted().texts("MATCHED 30 HZ \u2013 5 KHZ").size(), 0u);
    } else {
      ASSERT_EQ(dims.size(), 2u);
      EXPECT_FLOAT_EQ(dims[0].right, rig_spectrum_x(0, 380, 75));
      EXPECT_FLOAT_EQ(dims[0].top, 6.0f);
    }
    EXPECT_EQ(b.h.painted().texts("THE RECORD").size(), 1u);
    EXPECT_EQ(b.h.painted().texts("10k").size(), 1u);

    const auto& compact = b.paint([&](Ui& ui) { draw_rig_spectrum(ui.painter(), rect, v, true); });
    std::size_t texts = 0;
    for (const DrawOp& op : compact) texts += op.kind == DrawKind::Text;
    EXPECT_EQ(texts, 0u);
  }
  // A 59-value report: the cabinet plot with its legend.
  PaintBench b;
  RigView v = spectrum_view(dolvek::RigInstrument::guitar, 59, -9.5f, 24);
  b.paint([&](Ui& ui) { draw_rig_spectrum(ui.painter(), {0, 0, 380, 242}, v, false); });
  EXPECT_EQ(b.h.painted().texts("STARTING RIG CABINET").size(), 1u);
  EXPECT_EQ(b.h.painted().texts("THE RECORD").size(), 0u);
  // A capture without an added cabinet has no cabinet curve to name, so the legend says so.
  v.nam_summary = "Linear";
  v.cab_added = false;
  b.paint([&](Ui& ui) { draw_rig_spectrum(ui.painter(), {0, 0, 380, 242}, v, false); });
  EXPECT_EQ(b.h.painted().texts("NO CABINET ADDED").size(), 1u);
}

}  // namespace
}  // namespace brovane::dolvek_painters_test
