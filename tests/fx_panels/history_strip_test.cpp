// The pieces under the compressor panel: colour and text routines of the effect panels,
// the trace mappings, the gain-reduction readout and bar, the history legend on narrow
// boxes, and the sidechain key strip's layout and note.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "panels/fx/dynamics/fx_shared.hpp"
#include "panels/fx/dynamics/key_strip.hpp"
#include "panels/fx/dynamics/level_history.hpp"
#include "tests/widgets/bench.hpp"

namespace brovane {
namespace {

TEST(FxShared, ColoursAtAnOpacityAndMixes) {
  const Rgba green = Rgba::hex(0x58b98a);
  const struct {
    float opacity;
    Rgba want;
  } cases[] = {
      {0.0f, Rgba::transparent()},
      {1.0f, green},
      {2.0f, green},
      {0.5f, Rgba::premultiplied(44, 92, 69, 127)},  // alpha byte 127, channels x 127/255
      {0.002f, Rgba::transparent()},                 // trunc(0.51) = 0
      {std::nanf(""), Rgba::transparent()},
  };
  for (const auto& c : cases) EXPECT_EQ(with_alpha(green, c.opacity), c.want) << c.opacity;
  EXPECT_EQ(mix_colour(Rgba::hex(0x0d0e10), green, 0.45f), Rgba::hex(0x2f5b47));
  EXPECT_EQ(mix_colour(Rgba::hex(0x0d0e10), green, 1.0f), green);
}

TEST(FxShared, SecondsTextKnobRowsAndCascadeResponse) {
  EXPECT_EQ(format_seconds(9.96), "10.0 s");  // the format is chosen before rounding
  EXPECT_EQ(format_seconds(10.0), "10 s");
  EXPECT_EQ(format_seconds(2.25), "2.2 s");   // ties to even on the binary value

  // Readout value size: by height, by width per character (at least 4), within 9.5..19.
  EXPECT_FLOAT_EQ(readout_value_size({0, 0, 200, 30}, "-12.5"), 12.6f);
  EXPECT_FLOAT_EQ(readout_value_size({0, 0, 200, 80}, "-12.5"), 19.0f);
  EXPECT_FLOAT_EQ(readout_value_size({0, 0, 90, 80}, "12345678"), (90.0f - 16.0f) / (8 * 0.62f));
  // Characters, not bytes: "±12.5µ" is 6 characters in 8 bytes.
  EXPECT_FLOAT_EQ(readout_value_size({0, 0, 60, 80}, "\u00b112.5\u00b5"), (60.0f - 16.0f) / (6 * 0.62f));
  EXPECT_FLOAT_EQ(readout_value_size({0, 0, 40, 20}, "1"), 9.5f);

  const KnobRowPlace four = knob_row_place(0.0f, 400.0f, 4, 100.0f, 30.0f, 64.0f, 1);
  EXPECT_FLOAT_EQ(four.spacing, 92.0f);  // capped at 62 + d
  EXPECT_FLOAT_EQ(four.x(0), 62.0f);
  EXPECT_FLOAT_EQ(four.x(3), 338.0f);
  EXPECT_FLOAT_EQ(four.y, 100.0f + 8.0f + 64.0f + 15.0f + 2.0f);

  const FreqAxis axis{{0, 0, 300, 100}, 10.0, 10000.0};
  const std::vector<float> xs{0.0f, 200.0f, 300.0f};  // 10 Hz, 1 kHz, 10 kHz
  EXPECT_EQ(biquad_cascade_response({}, 48000.0, xs, axis), std::vector<float>(3, 0.0f));
  const FilterSection bell{1000.0f, 1.0f, BiquadKind::Peak, 6.0f};
  const FilterSection two[] = {bell, bell};
  const std::vector<float> one_db = biquad_cascade_response(std::span(&bell, 1), 48000.0, xs, axis);
  const std::vector<float> two_db = biquad_cascade_response(two, 48000.0, xs, axis);
  EXPECT_NEAR(one_db[1], 6.0f, 0.01f);
  EXPECT_NEAR(one_db[0], 0.0f, 0.05f);
  EXPECT_NEAR(two_db[1], 12.0f, 0.02f);  // sections add in dB
}

TEST(LevelHistory, TracePointMappings) {
  const Rect plot{100, 50, 340, 182};  // 240 wide, 132 high: 2 px per dB on -60..+6
  const TraceView view{nullptr, plot, 240, -60.0f, 6.0f};
  const std::vector<float> levels{1.0f, 10.0f, 0.001f, 0.0f, std::nanf(""), 0.5f};
  const std::vector<Vec2> pts = trace_points(plot, levels, view);
  ASSERT_EQ(pts.size(), levels.size());
  EXPECT_FLOAT_EQ(pts[0].x, 100.0f);
  EXPECT_FLOAT_EQ(pts[5].x, 340.0f);  // the newest at the right edge
  EXPECT_NEAR(pts[0].y, 182.0f - 120.0f, 1e-3f);  // 0 dB
  EXPECT_FLOAT_EQ(pts[1].y, 50.0f);    // +20 dB: the top edge
  EXPECT_NEAR(pts[2].y, 182.0f, 1e-3f);  // -60 dB: the bottom
  EXPECT_FLOAT_EQ(pts[3].y, 182.0f);   // silence
  EXPECT_FLOAT_EQ(pts[4].y, 182.0f);   // NaN as silence
  const std::vector<float> one{1.0f};
  EXPECT_FLOAT_EQ(trace_points(plot, one, view)[0].x, 100.0f);  // count 1: the left edge

  const std::vector<float> reduction{0.0f, 6.0f, 100.0f, -3.0f, std::nanf("")};
  const std::vector<Vec2> gr = gr_trace_points(plot, reduction, view);
  EXPECT_FLOAT_EQ(gr[0].y, 50.0f);   // no reduction on the top edge
  EXPECT_FLOAT_EQ(gr[1].y, 62.0f);   // 6 dB down on the level scale
  EXPECT_FLOAT_EQ(gr[2].y, 182.0f);  // never below the plot
  EXPECT_FLOAT_EQ(gr[3].y, 50.0f);
  EXPECT_FLOAT_EQ(gr[4].y, 50.0f);
}

struct PaintBench {
  explicit PaintBench(Vec2 size = {600.0f, 300.0f}) : h(size, testing::quick_fonts()) {}
  const PaintRecorder& run(const std::function<void(Painter&)>& paint) {
    h.frame([&](Ui& ui) { paint(ui.painter()); });
    return h.painted();
  }
  UiHarness h;
};

TEST(LevelHistory, GainReductionReadout) {
  const struct {
    float g;
    const char* text;
    Rgba colour;
  } cases[] = {
      {0.0f, "0.0", Rgba::hex(0x9aa0a9)},
      {0.0499f, "0.0", Rgba::hex(0x9aa0a9)},
      {0.05f, "-0.1", Rgba::hex(0x9aa0a9)},  // formatted from 0.05 on, red only above
      {0.051f, "-0.1", Rgba::hex(0xe06a4a)},
      {3.24f, "-3.2", Rgba::hex(0xe06a4a)},
      {-2.0f, "0.0", Rgba::hex(0x9aa0a9)},
      {std::nanf(""), "0.0", Rgba::hex(0x9aa0a9)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.g);
    EXPECT_EQ(gr_readout_text(c.g), c.text);
    PaintBench b;
    const PaintRecorder& rec = b.run([&](Painter& p) { gr_bar(p, {10, 10, 44, 250}, c.g, 24.0f); });
    const auto t = rec.texts(c.text);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0]->fill, c.colour);
    EXPECT_NEAR(t[0]->rect.center().x, 27.0f, 0.5f);
  }
}

TEST(LevelHistory, LegendTitleGivesWayOnNarrowBoxes) {
  // The legend rows keep their place at the right; the title is the full one, the short
  // one or none as the room left of them shrinks.
  const std::string full = "LEVEL \u00b7 GAIN REDUCTION";
  std::vector<std::string> titles;
  float gr_right_from_edge = -1.0f;
  for (float width : {520.0f, 200.0f, 120.0f}) {
    PaintBench b;
    const Rect box{20, 20, 20 + width, 200};
    const PaintRecorder& rec =
        b.run([&](Painter& p) { meter_legend(p, box, full, "LEVEL", kLegendWithKey); });
    const auto gr = rec.texts("GR");
    ASSERT_EQ(gr.size(), 1u);
    if (gr_right_from_edge < 0.0f) gr_right_from_edge = box.right - gr[0]->rect.right;
    EXPECT_NEAR(box.right - gr[0]->rect.right, gr_right_from_edge, 0.5f);
    std::string shown = "(none)";
    if (!rec.texts(full).empty()) shown = full;
    if (!rec.texts("LEVEL").empty()) shown = "LEVEL";
    titles.push_back(shown);
  }
  EXPECT_EQ(titles, (std::vector<std::string>{full, "LEVEL", "(none)"}));
  EXPECT_NEAR(gr_right_from_edge, 8.0f, 0.5f);
}

// The pill of a toggle: the filled rect of the strip's height around its label.
Rect pill_of(const PaintRecorder& rec, std::string_view label, const Rect& strip) {
  const auto t = rec.texts(label);
  if (t.empty()) return {};
  for (const DrawOp* op : rec.of_kind(DrawKind::Rect)) {
    if (op->fill.a == 255 && op->rect.top == strip.top && op->rect.bottom == strip.bottom &&
        op->rect.contains(t[0]->rect.center())) {
      return op->rect;
    }
  }
  return {};
}

struct StripBench : testing::Bench {
  StripBench(Rect r, bool extended) : Bench("compressor", {r.right + 10.0f, r.bottom + 10.0f}), strip(r) {
    draw = [this, extended](EditorSurface& e, Ui& ui) { sidechain_key_strip(e, ui, strip, source, extended); };
  }
  Rect strip;
  bool source = false;
};

TEST(KeyStrip, ExternalToggleFitsBesideTheOtherControls) {
  const struct {
    const char* what;
    Rect strip;
    bool extended;
    float want_width;  // 0: limited by the HPF caption
  } cases[] = {
      {"short form, wide strip: 150 px", {10, 10, 610, 32}, false, 150.0f},
      {"extended, wide strip: 150 px", {10, 10, 900, 32}, true, 150.0f},
      {"extended, narrow strip: stops 10 px before HPF", {10, 10, 420, 32}, true, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StripBench b(c.strip, c.extended);
    b.frames(2);
    const PaintRecorder& rec = b.h.painted();
    const auto key = rec.texts("KEY");
    ASSERT_EQ(key.size(), 1u);
    const Rect pill = pill_of(rec, "External sidechain", c.strip);
    ASSERT_FALSE(pill.is_empty());
    EXPECT_NEAR(pill.left, key[0]->rect.right + 8.0f, 0.01f);
    if (c.want_width > 0.0f) {
      EXPECT_NEAR(pill.width(), c.want_width, 0.01f);
    } else {
      const auto hpf = rec.texts("HPF");
      ASSERT_EQ(hpf.size(), 1u);
      EXPECT_NEAR(pill.right, hpf[0]->rect.left - 10.0f, 0.01f);
      EXPECT_LT(pill.width(), 150.0f);
    }
    EXPECT_EQ(rec.texts("RANGE").size(), c.extended ? 1u : 0u);
    EXPECT_EQ(rec.texts("Listen").size(), c.extended ? 1u : 0u);
  }
}

TEST(KeyStrip, NoteAndKeyColourFollowTheSwitchAndTheSource) {
  constexpr std::string_view kNote = "FROM THE HOST'S SIDECHAIN INPUT";
  const struct {
    double external;
    bool source;
    bool note;
    Rgba key;
  } cases[] = {
      {0.0, false, false, Rgba::hex(0x6e757f)},
      {0.5, false, false, Rgba::hex(0x6e757f)},
      {1.0, false, true, Rgba::hex(0x6e757f)},  // the note shows before the snapshot knows
      {1.0, true, true, Rgba::hex(0xa98be6)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.external);
    StripBench b({10, 10, 610, 32}, false);
    b.editor.set_value("sc_external", c.external);
    b.source = c.source;
    b.frames(2);
    const PaintRecorder& rec = b.h.painted();
    const auto note = rec.texts(kNote);
    ASSERT_EQ(note.size(), c.note ? 1u : 0u);
    if (c.note) {
      EXPECT_NEAR(note[0]->rect.left, pill_of(rec, "External sidechain", b.strip).right + 10.0f, 0.01f);
    }
    EXPECT_EQ(rec.texts("KEY")[0]->fill, c.key);
  }
}

TEST(KeyStrip, TogglesWriteTheirParameters) {
  StripBench b({10, 10, 900, 32}, true);
  b.frames(2);
  const Rect ext = pill_of(b.h.painted(), "External sidechain", b.strip);
  const Rect listen = pill_of(b.h.painted(), "Listen", b.strip);
  b.click(ext.center());
  b.click(listen.center());
  EXPECT_EQ(b.editor.get_param("sc_external"), 1.0);
  EXPECT_EQ(b.editor.get_param("key_listen"), 1.0);
}

}  // namespace
}  // namespace brovane
