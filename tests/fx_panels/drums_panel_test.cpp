// The drum kit panel: the layout of the pad box and the two knob rows, the pads' glow
// from the tap (its rise, fall and colours), the pad texts, the kit buttons, and the
// panel over a real run of the drum kit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "effect_panel_bench.hpp"
#include "instrument_notes.hpp"
#include "engine/devices/instruments/drums/drums_processor.hpp"
#include "panels/devices/instruments/drums_panel.hpp"
#include "panels/fx/dynamics/fx_shared.hpp"

namespace brovane::drums_panel_test {
namespace {

using testing::EffectBench;

constexpr Rgba kTrack = Rgba::hex(0x121315);
constexpr Rgba kSeparator = Rgba::hex(0x2c3035);
constexpr Rgba kDark = Rgba::hex(0x17140e);

// A tap with twelve pad readouts.
void pad_tap(EffectBench& b, const std::vector<float>& levels) {
  b.new_tap(1);
  for (std::size_t k = 0; k < levels.size(); ++k) b.tap->set_level(k, levels[k]);
}

// The pad fill drawn inside pad k's rectangle.
const DrawOp* pad_fill(const EffectBench& b, std::size_t k) {
  const Rect want = drum_pad_rect(drums_layout(b.panel).box, k);
  for (const DrawOp* op : b.rec().of_kind(DrawKind::Rect)) {
    if (op->rect.left == want.left && op->rect.top == want.top && op->rect.right == want.right &&
        op->rect.bottom == want.bottom && op->stroke.width == 0.0f) {
      return op;
    }
  }
  return nullptr;
}

TEST(DrumsPanel, KnobAreaAndKnobSizesFollowThePanelHeight) {
  struct Case {
    float height;
    float knob_area;
    float large;
    float small;
  } cases[] = {
      {300.0f, 156.0f, 36.96f, 29.04f},  // 0.52 x 300; room 66
      {250.0f, 150.0f, 33.6f, 26.4f},    // the minimum; room 60
      {500.0f, 200.0f, 44.0f, 34.0f},    // the maximum; room 110
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    const Rect panel{0, 0, 700, c.height};
    const DrumsLayout l = drums_layout(panel);
    EXPECT_FLOAT_EQ(l.knob_area, c.knob_area);
    EXPECT_NEAR(l.large_knob, c.large, 1e-4f);
    EXPECT_NEAR(l.small_knob, c.small, 1e-4f);
    EXPECT_FLOAT_EQ(l.box.bottom, c.height - c.knob_area - 6.0f);
    // The separator sits 38 below the large knobs' band top + size.
    EffectBench b("drums", panel);
    b.frames(1);
    int separators = 0;
    for (const DrawOp* op : b.paths(2, 1.0f)) {
      if (op->stroke.colour == kSeparator) {
        ++separators;
        EXPECT_NEAR(op->points[0].y, l.box.bottom + 12.0f + l.large_knob + 38.0f, 1e-3f);
        EXPECT_FLOAT_EQ(op->points[0].x, 10.0f);
        EXPECT_FLOAT_EQ(op->points[1].x, 690.0f);
      }
    }
    EXPECT_EQ(separators, 1);
    // Five kit knobs above the separator, six group levels below it, each row in order.
    const std::vector<std::vector<const char*>> rows = {{"TUNE", "DECAY", "TONE", "DRIVE", "LEVEL"},
                                                        {"KICK", "SNARE", "HATS", "TOMS", "CYMBALS", "PERC"}};
    const float separator = l.box.bottom + 12.0f + l.large_knob + 38.0f;
    for (std::size_t row = 0; row < rows.size(); ++row) {
      float last_x = -1.0f;
      for (const char* caption : rows[row]) {
        const DrawOp* t = b.text(caption);
        ASSERT_NE(t, nullptr) << caption;
        EXPECT_EQ(t->rect.center().y < separator, row == 0) << caption;
        EXPECT_GT(t->rect.center().x, last_x) << caption;
        last_x = t->rect.center().x;
      }
    }
  }
}

TEST(DrumsPanel, PadsSitInTheirCellsWithNameAndNote) {
  EffectBench b("drums");
  b.frames(1);
  const Rect box = drums_layout(b.panel).box;
  const char* names[] = {"Kick",    "Snare",   "Clap",     "Rim",   "Closed Hat", "Open Hat",
                         "Low Tom", "Mid Tom", "High Tom", "Crash", "Ride",       "Perc"};
  const char* notes[] = {"C2", "D2", "D#2", "C#2", "F#2", "A#2", "F2", "A2", "C3", "C#3", "D#3", "G#3"};
  for (std::size_t k = 0; k < kDrumPads; ++k) {
    SCOPED_TRACE(names[k]);
    const Rect pad = drum_pad_rect(box, k);
    const DrawOp* name = b.text(names[k]);
    const DrawOp* note = b.text(notes[k]);
    ASSERT_NE(name, nullptr);
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(pad.contains(name->rect.center()));
    EXPECT_TRUE(pad.contains(note->rect.center()));
    EXPECT_EQ(note->family, FontFamily::Monospace);
    EXPECT_EQ(name->fill, fx_colour::kPrimary);
    EXPECT_EQ(note->fill, fx_colour::kCaption);
  }
  // Kick lower left, perc upper right.
  const Rect kick = drum_pad_rect(box, 0), perc = drum_pad_rect(box, 11);
  EXPECT_FLOAT_EQ(kick.left, box.left + 10.5f);
  EXPECT_FLOAT_EQ(kick.bottom, box.bottom - 10.5f);
  EXPECT_FLOAT_EQ(perc.right, box.right - 10.5f);
  EXPECT_FLOAT_EQ(perc.top, box.top + 38.5f);
}

// Panels 280 and 279.8 high give pads 30 and 29.9 high.
TEST(DrumsPanel, LowPadsShowTheNameOnly) {
  struct Case {
    float height;
    bool note;
    float name_size;
  } cases[] = {{280.0f, true, 11.0f}, {279.8f, false, 10.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    EffectBench b("drums", {0, 0, 900, c.height});
    b.frames(1);
    EXPECT_NEAR(drum_pad_rect(drums_layout(b.panel).box, 0).height(), c.note ? 30.0f : 29.9f, 1e-3f);
    const DrawOp* kick = b.text("Kick");
    ASSERT_NE(kick, nullptr);
    EXPECT_EQ(kick->font_size, c.name_size);
    EXPECT_EQ(b.text("C2") != nullptr, c.note);
  }
}

TEST(DrumsPanel, GlowColoursFollowTheReadout) {
  struct Case {
    const char* what;
    float readout;
    float brightness;
    bool dark_text;
  } cases[] = {
      {"silent", 0.0f, 0.0f, false},
      {"0.25: still light text", 0.25f, 0.55f, false},
      {"0.26: dark text", 0.26f, 0.572f, true},
      {"0.455 lights it fully", 0.455f, 1.0f, true},
      {"above 1 is held", 3.0f, 1.0f, true},
      {"NaN counts as 0", NAN, 0.0f, false},
      {"infinity counts as 0", INFINITY, 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EffectBench b("drums");
    pad_tap(b, {c.readout});
    b.frames(1);
    const DrawOp* fill = pad_fill(b, 0);
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->fill, mix_colour(Rgba::hex(0x2a2e33), kDrumsAccent, 0.1f + 0.75f * c.brightness));
    EXPECT_EQ(b.text("Kick")->fill, c.dark_text ? kDark : fx_colour::kPrimary);
    EXPECT_EQ(b.text("C2")->fill, c.dark_text ? kDark : fx_colour::kCaption);
    // The other pads rest.
    EXPECT_EQ(pad_fill(b, 1)->fill, mix_colour(Rgba::hex(0x2a2e33), kDrumsAccent, 0.1f));
    testing::expect_finite(b.rec());
  }
}

TEST(DrumsPanel, GreyFlagMixesThePadsTowardGrey) {
  EffectBench b("drums");
  b.snapshot.dimmed = true;
  pad_tap(b, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f});
  b.frames(1);
  EXPECT_EQ(b.rects_filled(mix_colour(Rgba::hex(0x2a2e33), fx_colour::kCaption, 0.85f)).size(), 12u);
  EXPECT_TRUE(b.rects_filled(mix_colour(Rgba::hex(0x2a2e33), kDrumsAccent, 0.85f)).empty());
}

// The box needs more height than the knob area plus 16: up to that nothing is drawn
// (the box would turn inside out), whatever the width.
TEST(DrumsPanel, LowPanelsDrawNothing) {
  struct Case {
    Rect panel;
    bool drawn;
  } cases[] = {{{0, 0, 700, 166}, false}, {{0, 0, 700, 167}, true}, {{0, 0, 1600, 90}, false},
               {{0, 0, 19, 400}, false},  {{0, 0, 21, 400}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.panel.right) + " x " + std::to_string(c.panel.bottom));
    EffectBench b("drums", c.panel);
    pad_tap(b, {0.3f});
    b.frames(1);
    EXPECT_EQ(!b.rec().ops().empty(), c.drawn);
    EXPECT_FLOAT_EQ(b.display(0), 0.3f);  // the glows run on
  }
}

TEST(DrumsPanel, GlowRisesAtOnceAndFallsByAFixedFactorPerFrame) {
  EffectBench b("drums");
  pad_tap(b, {0.8f});
  b.frames(1);
  EXPECT_FLOAT_EQ(b.display(0), 0.8f);
  EXPECT_TRUE(b.h.output().repaint);
  b.tap->set_level(0, 0.0f);
  // Halved after 4.6 frames: above half at 4, below at 5.
  b.frames(4);
  EXPECT_GT(b.display(0), 0.4f);
  b.frames(1);
  EXPECT_LT(b.display(0), 0.4f);
  EXPECT_NEAR(b.display(0), 0.8f * std::pow(kPadGlowFall, 5.0f), 1e-6f);
  // A new hit lifts it again at once; a lower readout than the glow does not.
  b.tap->set_level(0, 0.1f);
  b.frames(1);
  EXPECT_NEAR(b.display(0), 0.8f * std::pow(kPadGlowFall, 6.0f), 1e-6f);
  b.tap->set_level(0, 0.9f);
  b.frames(1);
  EXPECT_FLOAT_EQ(b.display(0), 0.9f);
  // A NaN readout neither sticks nor stops the fall; without the tap it goes on falling
  // until the repaints stop once the change no longer shows.
  b.tap->set_level(0, NAN);
  b.frames(1);
  EXPECT_NEAR(b.display(0), 0.9f * kPadGlowFall, 1e-6f);
  b.tap.reset();
  b.frames(1);
  EXPECT_NEAR(b.display(0), 0.9f * kPadGlowFall * kPadGlowFall, 1e-6f);
  EXPECT_TRUE(b.h.output().repaint);
  b.frames(60);
  EXPECT_LT(b.display(0), 0.002f);
  EXPECT_FALSE(b.h.output().repaint);
}

TEST(DrumsPanel, KitButtonsWriteOneChangeAndPadsIgnoreThePointer) {
  struct Case {
    float width;
    float row_right;
  } cases[] = {{400.0f, 10.0f + 344.0f}, {300.0f, 290.0f - 8.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    EffectBench b("drums", {0, 0, c.width, 400});
    b.frames(1);
    ASSERT_NE(b.text("KIT"), nullptr);
    const auto track = b.rects_filled(kTrack);
    ASSERT_EQ(track.size(), 1u);
    EXPECT_FLOAT_EQ(track[0]->rect.right, c.row_right);
    const Rect row = track[0]->rect;
    const float segment = row.width() / 4.0f;
    const std::size_t kit = b.index("kit");
    b.click({row.left + 1.5f * segment, row.center().y});  // "Deep"
    testing::expect_events(b.editor.events(),
                           {testing::begin_of(kit), testing::value_of(kit, 1.0), testing::end_of(kit)});
    b.editor.clear_events();
    b.editor.set_value("kit", 1.0);
    b.click({row.left + 1.5f * segment, row.center().y});
    for (std::size_t k = 0; k < kDrumPads; ++k) {
      const Rect pad = drum_pad_rect(drums_layout(b.panel).box, k);
      b.click(pad.center());
      b.drag(pad.center(), {pad.center().x + 30.0f, pad.center().y - 40.0f}, 3);
    }
    EXPECT_TRUE(b.editor.events().empty());
  }
}

// A kick note through the drum kit itself lights the kick pad at once; as the drum
// dies away the pad fades.
TEST(DrumsPanel, ReadsItsOwnProcessor) {
  DrumsProcessor drums;
  testing::render_at_defaults(drums, "drums", 0, [](std::size_t) { return std::pair{0.0f, 0.0f}; });
  testing::play_note(drums, 0x99, 36, 120, 0);
  EffectBench b("drums");
  b.tap = drums.meter_tap();
  b.frames(1);
  const float lit = b.display(0);
  EXPECT_GT(lit, 0.455f);
  EXPECT_EQ(pad_fill(b, 0)->fill, mix_colour(Rgba::hex(0x2a2e33), kDrumsAccent, 0.85f));
  for (std::size_t k = 1; k < kDrumPads; ++k) EXPECT_EQ(b.display(k), 0.0f) << k;
  // While the kick dies away the pad follows it down; once it is all but silent the
  // glow falls by the frame factor.
  testing::quiet_blocks(drums, 10);
  b.frames(1);
  EXPECT_LT(b.display(0), lit);
  EXPECT_GT(b.display(0), 0.0f);
  testing::quiet_blocks(drums, 200);
  const float tail = drums.meter_tap()->level(0);
  ASSERT_LT(tail, 1e-3f);
  const float held = b.display(0);
  b.frames(10);
  EXPECT_NEAR(b.display(0), std::max(tail, held * std::pow(kPadGlowFall, 10.0f)), 1e-6f);
  EXPECT_LT(b.display(0), 0.25f * held);
  EXPECT_EQ(pad_fill(b, 0)->fill, mix_colour(Rgba::hex(0x2a2e33), kDrumsAccent, 0.1f + 0.75f * 2.2f * b.display(0)));
}

}  // namespace
}  // namespace brovane::drums_panel_test
