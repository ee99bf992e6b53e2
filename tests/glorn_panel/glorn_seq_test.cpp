// The PATTERN section: the WIDE and REC buttons by width, step recording with its root,
// range and length rules, the step pitch drags and their range, the flag grid and the
// length row, the connectors and the arpeggiator's choice rows.
#include <gtest/gtest.h>

#include <cmath>

#include "panels/devices/glorn/glorn_seq.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "tests/glorn_panel/glorn_bench.hpp"

namespace brovane::glorn_seq_test {
namespace {

using testing::GlornBench;

// The section in (0, 0, width, 330): content (10, 28, width - 10, 322); the step area
// from 58 to 255.
struct SeqBench : GlornBench {
  explicit SeqBench(float width = 600.0f, bool sequencer = true)
      : GlornBench({std::max(1280.0f, width + 20.0f), 778.0f}), width(width) {
    state.show_sequencer = sequencer;
    section = [this](EditorSurface& e, Ui& ui, const PanelSnapshot& s, GlornPanelState& st, const GlornLive& live) {
      glorn_seq_section(e, ui, {0, 0, this->width, 330}, s, st, live);
    };
  }
  float d() const { return (width - 20.0f) / 16.0f; }
  float step_x(int i) const { return 10.0f + (static_cast<float>(i) + 0.5f) * d(); }
  // The scale height (semitones 0..24) for the range below zero.
  float scale(int range) const { return (197.0f - 12.0f) * 24.0f / static_cast<float>(range + 24); }
  Vec2 rec_button() const { return {width - 182.0f, 14.0f}; }
  // A new key: the count goes up by one.
  void key(int note) {
    ++count;
    slots({{6, static_cast<float>(count)}, {7, static_cast<float>(note)}});
    frame();
  }
  double param(std::string_view id) const { return editor.get_param(id); }
  double note(int step) const { return param("seq_s" + std::to_string(step) + "_note"); }
  float width;
  int count = 0;
};

TEST(GlornPattern, WideAndRecShowAbove520) {
  for (const float w : {520.0f, 521.0f}) {
    SeqBench b(w);
    b.frame();
    EXPECT_EQ(b.text("WIDE") != nullptr, w > 520.0f) << w;
    EXPECT_EQ(b.text("REC") != nullptr, w > 520.0f) << w;
  }
  SeqBench b;
  b.frame();
  b.click({b.width - 112.0f, 14.0f});
  EXPECT_TRUE(b.state.wide_focus);
}

TEST(GlornPattern, StepRecordingWritesRelativeToTheFirstKey) {
  SeqBench b;
  b.slots({{6, 5.0f}, {7, 40.0f}});  // keys before arming are ignored
  b.count = 5;
  b.frame();
  b.click(b.rec_button());
  EXPECT_TRUE(b.state.recording.armed);
  b.frame();  // sees the count
  EXPECT_EQ(b.state.recording.last_key_count, 5.0f);
  EXPECT_EQ(b.state.recording.steps, 0u);

  const struct {
    int key;
    double note;
  } keys[] = {{60, 0}, {67, 7}, {30, -24}, {90, 24}, {59, -1}};
  for (std::size_t i = 0; i < std::size(keys); ++i) {
    b.key(keys[i].key);
    const int step = static_cast<int>(i) + 1;
    EXPECT_EQ(b.note(step), keys[i].note) << step;
    EXPECT_EQ(b.param("seq_s" + std::to_string(step) + "_on"), 1.0);
  }
  b.frames(3);  // no new key: nothing more
  EXPECT_EQ(b.state.recording.steps, 5u);
  for (int i = 6; i <= 16; ++i) b.key(60 + i);
  EXPECT_FALSE(b.state.recording.armed);  // off after the 16th step
  EXPECT_EQ(b.note(16), 16.0);
  b.key(61);
  EXPECT_EQ(b.note(1), 0.0);
  for (const DrawOp* op : b.rec().of_kind(DrawKind::Circle)) EXPECT_NE(op->fill, glorn_ui::kRed);  // REC dark
}

TEST(GlornPattern, RecordingGrowsAShorterPatternOnly) {
  const struct {
    double length;
    int keys;
    double after;
  } cases[] = {{4, 4, 4}, {4, 5, 5}, {12, 12, 12}, {12, 13, 13}, {16, 1, 16}};
  for (const auto& c : cases) {
    SeqBench b;
    b.editor.set_value("seq_length", c.length);
    b.frame();
    b.click(b.rec_button());
    b.frame();
    for (int k = 0; k < c.keys; ++k) b.key(48 + k);
    EXPECT_EQ(b.param("seq_length"), c.after) << c.length << " " << c.keys;
  }
}

TEST(GlornPattern, KeysOnTheArpTabWaitForTheSequencerTab) {
  SeqBench b;
  b.frame();
  b.click(b.rec_button());
  b.frame();
  b.state.show_sequencer = false;
  b.key(60);
  b.key(64);
  b.key(67);
  EXPECT_EQ(b.state.recording.steps, 0u);
  b.state.show_sequencer = true;
  b.frames(2);
  EXPECT_EQ(b.state.recording.steps, 1u);
  EXPECT_EQ(b.note(1), 0.0);  // the last key is the root of the new recording
}

TEST(GlornPattern, StepDragsFollowTheScaleAndTheRange) {
  const struct {
    double start, low_step;  // step 1's note, step 16's note
    float up;                // in scale heights
    bool shift;
    double reached;
    int range;
  } cases[] = {
      {0, 0, 1, false, 24, 12},  {0, 0, 1, true, 8, 12},     {0, 0, -5, false, -12, 12},
      {0, -13, -5, false, -24, 24}, {-20, 0, 0.25, false, -14, 24},
  };
  for (const auto& c : cases) {
    SeqBench b;
    b.editor.set_value("seq_s1_note", c.start);
    b.editor.set_value("seq_s16_note", c.low_step);
    b.frame();
    EXPECT_EQ(glorn_step_range(b.editor), c.range);
    b.h.set_shift(c.shift);
    const float s = b.scale(c.range);
    const Vec2 from{b.step_x(0), 150.0f};
    b.drag(from, {from.x, from.y - c.up * s}, 10);
    EXPECT_EQ(b.note(1), c.reached) << c.start << " up " << c.up << " shift " << c.shift;
  }
}

TEST(GlornPattern, DoubleClickZeroesEvenAnOffStep) {
  SeqBench b;
  b.editor.set_value("seq_s3_note", 9);
  b.editor.set_value("seq_s3_on", 0);
  b.frame();
  b.double_click({b.step_x(2), 150.0f});
  EXPECT_EQ(b.note(3), 0.0);
}

TEST(GlornPattern, ShortPatternDimsItsTailButItsFlagsStillToggle) {
  SeqBench b(2000);  // wide enough for the length row to reach 3
  b.editor.set_value("seq_length", 3);
  b.editor.set_value("seq_s5_accent", 0);
  b.frame();
  // Caps: steps 1..3 amber, 4..16 inactive (all steps on by default).
  std::size_t amber = 0, inactive = 0;
  for (const DrawOp* op : b.rec().of_kind(DrawKind::Rect)) {
    if (op->rect.height() != 5.0f) continue;
    amber += op->fill == glorn_ui::kAmber ? 1 : 0;
    inactive += op->fill == glorn_ui::kInactive ? 1 : 0;
  }
  EXPECT_EQ(amber, 3u);
  EXPECT_EQ(inactive, 13u);
  // The STEP row: dots lit for steps 1..3 only.
  std::size_t lit = 0;
  for (const DrawOp* op : b.rec().of_kind(DrawKind::Circle)) {
    lit += op->fill == glorn_ui::kAmber && op->radius == 3.0f && op->points[0].y == 255.0f + 11.5f ? 1 : 0;
  }
  EXPECT_EQ(lit, 3u);
  // Clicking step 5's ACCENT cell (row 1) writes 1, step 2's STEP cell writes 0.
  b.click({b.step_x(4), 255.0f + 4.0f + 15.0f + 7.5f});
  b.click({b.step_x(1), 255.0f + 4.0f + 7.5f});
  EXPECT_EQ(b.param("seq_s5_accent"), 1.0);
  EXPECT_EQ(b.param("seq_s2_on"), 0.0);
  const DrawOp* three = nullptr;
  for (const DrawOp* op : b.rec().texts("3")) {
    if (op->rect.center().y > 300.0f) three = op;
  }
  ASSERT_NE(three, nullptr);
  EXPECT_EQ(three->fill, glorn_ui::kAmber);
}

TEST(GlornPattern, LengthRowClearsTheLegend) {
  for (const float w : {600.0f, 260.0f}) {
    SeqBench b(w);
    b.frame();
    const DrawOp* glide = b.text("GLIDE");
    ASSERT_NE(glide, nullptr);
    std::vector<int> offered;
    for (int n = 1; n <= 16; ++n) {
      for (const DrawOp* op : b.rec().texts(std::to_string(n))) {
        if (op->rect.center().y < 300.0f) continue;
        offered.push_back(n);
        const float lx = 10.0f + static_cast<float>(n - 1) * b.d();
        EXPECT_GE(lx, glide->rect.right + 14.0f + 20.0f - 1e-3f) << w << " " << n;
      }
    }
    ASSERT_FALSE(offered.empty());
    EXPECT_EQ(offered.back(), 16);
    EXPECT_GT(offered.front(), w < 300.0f ? 5 : 2) << w;
    // The row runs from 16 down without gaps.
    EXPECT_EQ(offered.size(), static_cast<std::size_t>(17 - offered.front()));
    // A click makes that step the last.
    b.click({10.0f + (15.5f) * b.d(), 255.0f + 57.0f});
    EXPECT_EQ(b.written("seq_length"), std::vector<double>{16});
  }
}

TEST(GlornPattern, ConnectorsFollowGlideAndTie) {
  const struct {
    double glide, tie, second_on;
    float width;  // of the connector, 0 for none
  } cases[] = {{1, 0, 1, 2.0f}, {0, 1, 1, 1.0f}, {1, 1, 0, 0.0f}, {0, 0, 1, 0.0f}};
  for (const auto& c : cases) {
    SeqBench b;
    for (int i = 1; i <= 16; ++i) b.editor.set_value("seq_s" + std::to_string(i) + "_on", 0);
    b.editor.set_value("seq_s1_on", 1);
    b.editor.set_value("seq_s2_on", c.second_on);
    b.editor.set_value("seq_s1_glide", c.glide);
    b.editor.set_value("seq_s1_tie", c.tie);
    b.editor.set_value("seq_s2_note", 5);
    b.frame();
    const DrawOp* line = nullptr;
    for (const DrawOp* op : b.rec().of_kind(DrawKind::Path)) {
      if (op->points.size() == 2 && op->points[0].x == b.step_x(0) && op->points[1].x == b.step_x(1)) line = op;
    }
    EXPECT_EQ(line != nullptr, c.width > 0.0f) << c.glide << c.tie << c.second_on;
    if (line == nullptr) continue;
    EXPECT_EQ(line->stroke.width, c.width);
    EXPECT_EQ(line->stroke.colour, c.glide > 0.5 ? at_alpha(glorn_ui::kAmber, 204) : at_alpha(glorn_ui::kText, 102));
  }
}

TEST(GlornPattern, ArpOctavesRowIsOneBased) {
  SeqBench b(600, false);
  b.editor.set_value("arp_octaves", 3);
  b.frame();
  // Row 2 from (74, 90) to (590, 112): four segments of 129.
  const DrawOp* three = b.text("3");
  ASSERT_NE(three, nullptr);
  EXPECT_EQ(three->fill, Rgba::hex(0xfadba4));
  b.click({74.0f + 129.0f * 2.5f, 101.0f});  // the selected "3": nothing
  EXPECT_TRUE(b.written("arp_octaves").empty());
  b.click({74.0f + 64.5f, 101.0f});
  EXPECT_EQ(b.written("arp_octaves"), std::vector<double>{1});
}

TEST(GlornPattern, ArpLampsAndKeyboardFollowTheTap) {
  SeqBench b(600, false);
  b.editor.set_value("arp_on", 1);
  b.frame();  // no tap: lamp 0 lit
  auto lit_lamp = [&]() {
    for (const DrawOp* op : b.rec().of_kind(DrawKind::Circle)) {
      if (op->radius == 7.0f) return static_cast<int>(std::lround((op->points[0].x - 10.0f) / (580.0f / 16.0f) - 0.5f));
    }
    return -1;
  };
  EXPECT_EQ(lit_lamp(), 0);
  b.slots({{5, 6.9f}, {8, 1.0f}, {9, 60.4f}, {16, 1.0f}});
  b.frame();
  EXPECT_EQ(lit_lamp(), 6);
  EXPECT_NE(b.text("RUNNING"), nullptr);
  std::size_t amber_keys = 0;
  for (const DrawOp* op : b.rec().of_kind(DrawKind::Rect)) amber_keys += op->fill == glorn_ui::kAmber && op->rect.top > 200.0f ? 1 : 0;
  EXPECT_EQ(amber_keys, 1u);  // C4 lit
}

}  // namespace
}  // namespace brovane::glorn_seq_test
