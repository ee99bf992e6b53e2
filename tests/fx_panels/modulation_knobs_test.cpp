// The space knob and the note-value knob on their own: drag ranges, mappings, the
// double-click reset, the value text colours and a parameter without a row.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/builtin_spec.hpp"
#include "panels/devices/modulation/note_value_knob.hpp"
#include "panels/devices/modulation/space_knob.hpp"
#include "panels/fx/knob_formatters.hpp"
#include "panels/widgets/unit_kind.hpp"
#include "tests/widgets/bench.hpp"

namespace brovane::modulation_knobs_test {
namespace {

using testing::begin_of;
using testing::end_of;
using testing::expect_events;
using testing::value_of;

// Drives single knobs with synthetic mouse input and checks the value, the recorded gesture events
// and the painted text. A bench draws one space knob per frame from an editor and a snapshot;
// drags and clicks at the shared centre then act on what was drawn, so a frame has to come first.
// The mapping functions and the note stepping are also called directly, without a bench. The
// note-value knob differs in moving through a list of values and in ignoring a double click.
constexpr Vec2 kCentre{100.0f, 100.0f};
constexpr Rgba kAccent = Rgba::hex(0x57b894);

// Draws one space knob on the phaser's parameters. The draw callback holds this object's address,
// so a bench must stay where it was built. The snapshot is read anew in each frame, which lets a
// test change it between frames.
struct KnobBench : testing::Bench {
  KnobBench(std::string_view id, KnobMapping mapping, KnobStyle style) : Bench("phaser") {
    snapshot.plugin_id = "phaser";
    // The id is captured as a view, so its characters must outlive the bench; the string literals
    // used here do.
    draw = [this, id, mapping, style](EditorSurface& e, Ui& ui) {
      space_knob(e, ui, kCentre.x, kCentre.y, 54.0f, snapshot, id, "KNOB", kAccent, mapping, knob_text_percent, style);
    };
  }
  PanelSnapshot snapshot;
};

TEST(SpaceKnob, MappingsRoundTrip) {
  const ParamSpec* depth = find_param_row("phaser", "depth");     // 0..1
  const ParamSpec* centre = find_param_row("phaser", "center_hz");  // 100..4000
  const ParamSpec* feedback = find_param_row("phaser", "feedback");  // -0.9..0.9
  // The rows are dereferenced in the table below, so a missing one has to stop the test here.
  ASSERT_TRUE(depth && centre && feedback);
  const struct {
    const ParamSpec* row;
    KnobMapping mapping;
    double v;
    double norm;
  } cases[] = {
      {depth, KnobMapping::Linear, 0.25, 0.25},
      {depth, KnobMapping::SquareRoot, 0.25, 0.5},
      {centre, KnobMapping::Log, 800.0, std::log(8.0) / std::log(40.0)},
      {centre, KnobMapping::Log, 50.0, 0.0},
      {centre, KnobMapping::Linear, 2050.0, 0.5},
      {feedback, KnobMapping::Linear, 0.0, 0.5},
      {depth, KnobMapping::Linear, 7.0, 1.0},
  };
  // Worked positions: the square root of 0.25 is 0.5, and 2050 on 100..4000 is 1950 / 3900 = 0.5.
  // On the log scale 800 is ln 8 / ln 40, about 0.564. Values outside the row are held at the
  // ends, so 50 Hz gives 0 and a depth of 7 gives 1.
  for (const auto& c : cases) {
    EXPECT_NEAR(knob_mapping_norm(*c.row, c.mapping, c.v), c.norm, 1e-12) << c.v;
    // An out-of-range value maps to an end, and the way back gives that end, not the value, so the
    // round trip is tried for values inside the row only.
    if (c.v >= c.row->min && c.v <= c.row->max) {
      EXPECT_NEAR(knob_mapping_value(*c.row, c.mapping, c.norm), c.v, 1e-9 * std::max(1.0, c.v));
    }
  }
}

TEST(SpaceKnob, FullScaleDragRangeByStyle) {
  const struct {
    KnobStyle style;
    float up;
    bool shift;
    double want;
  } cases[] = {{KnobStyle::Large, 23.0f, false, 0.6},
               {KnobStyle::Small, 19.0f, false, 0.6},
               {KnobStyle::Large, 92.0f, true, 0.6},
               {KnobStyle::Large, 300.0f, false, 1.0}};
  // From the default 0.5, 23 pt on a large knob or 19 pt on a small one adds 0.1, so full scale is
  // 230 or 190 pt. Shift makes the drag four times finer: 92 pt for the same 0.1. 300 pt would
  // pass the top and is held at 1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.up);
    KnobBench b("mix", KnobMapping::Linear, c.style);
    b.frames(1);
    b.h.set_shift(c.shift);
    b.drag(kCentre, {kCentre.x, kCentre.y - c.up}, 4);
    EXPECT_NEAR(b.editor.get_param("mix"), c.want, 1e-9);
    // front() and back() need at least one event, hence the assertion.
    ASSERT_FALSE(b.editor.events().empty());
    EXPECT_EQ(b.editor.events().front().kind, UiEventKind::GestureBegin);
    EXPECT_EQ(b.editor.events().back().kind, UiEventKind::GestureEnd);
  }
  // A square-root knob: a tenth of the range up from 0.25 (position 0.5) is 0.36.
  KnobBench b("depth", KnobMapping::SquareRoot, KnobStyle::Large);
  // The drag moves the position, not the value: sqrt(0.25) + 0.1 = 0.6, and 0.6 squared is 0.36.
  b.editor.set_value("depth", 0.25);
  b.frames(1);
  b.drag(kCentre, {kCentre.x, kCentre.y - 23.0f}, 4);
  EXPECT_NEAR(b.editor.get_param("depth"), 0.36, 1e-9);
}

TEST(SpaceKnob, DoubleClickWritesTheDefaultOnce) {
  // Starting at 0.9 the reset is one full gesture that writes 0.5. Starting on the default it must
  // write nothing, so the host sees no empty change.
  for (double start : {0.9, 0.5}) {
    SCOPED_TRACE(start);
    KnobBench b("mix", KnobMapping::Linear, KnobStyle::Large);
    b.editor.set_value("mix", start);
    b.snapshot.params["mix"] = start;
    b.frames(1);
    b.click(kCentre);
    b.click(kCentre);
    const std::size_t i = b.index("mix");
    if (start == 0.5) {
      EXPECT_TRUE(b.editor.events().empty());
    } else {
      expect_events(b.editor.events(), {begin_of(i), value_of(i, 0.5), end_of(i)});
    }
  }
}

TEST(SpaceKnob, ValueColoursAndTooltip) {
  // The accent (87, 184, 148) is mixed 55 % toward white; red, for example, is 87 + 0.55 * 168,
  // about 179.
  EXPECT_EQ(knob_value_colour(kAccent), (Rgba{179, 223, 207, 255}));
  KnobBench b("mix", KnobMapping::Linear, KnobStyle::Large);
  b.frames(1);
  const auto rest = b.h.painted().texts("50 %");
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_EQ(rest[0]->fill, (Rgba{179, 223, 207, 255}));
  b.snapshot.dimmed = true;  // the value text keeps the accent
  b.frames(1);
  EXPECT_EQ(b.h.painted().texts("50 %")[0]->fill, (Rgba{179, 223, 207, 255}));
  b.hover(kCentre);
  // The hover needs a new frame before the white text and the tooltip show up.
  b.frames(1);
  EXPECT_EQ(b.h.painted().texts("50 %")[0]->fill, Rgba::hex(0xffffff));
  ASSERT_TRUE(b.h.output().tooltip.has_value());
  EXPECT_NE(b.h.output().tooltip->find("Drag up/down"), std::string::npos);
}

TEST(SpaceKnob, ParameterWithoutARowDrawsAndTakesNothing) {
  KnobBench b("no_such_param", KnobMapping::Linear, KnobStyle::Large);
  b.frames(1);
  // Without a row there is no range to map to, so the knob paints nothing, and neither the drag
  // nor the double click may reach the editor.
  EXPECT_TRUE(b.h.painted().ops().empty());
  b.drag(kCentre, {kCentre.x, kCentre.y - 50.0f}, 4);
  b.click(kCentre);
  b.click(kCentre);
  EXPECT_TRUE(b.editor.events().empty());
}

TEST(NoteValueKnob, StepsAndNearestIndex) {
  // The list is in ascending order, and neighbouring entries are one step apart. A step takes 16
  // pt and negative movement is up: 7 pt rounds to no step, and 60 pt with shift counts as 15,
  // which rounds to one. Long drags stop at the first or last entry.
  const std::vector<double> notes = {2.0 / 3.0, 1.0, 4.0 / 3.0, 1.5, 2.0};
  EXPECT_EQ(nearest_note_index(notes, 1.1), 1u);
  EXPECT_EQ(nearest_note_index(notes, 100.0), 4u);
  EXPECT_EQ(nearest_note_index(notes, 1.25), 2u);
  EXPECT_DOUBLE_EQ(note_step_value(notes, 1.0, -16.0f, false), 4.0 / 3.0);
  EXPECT_DOUBLE_EQ(note_step_value(notes, 1.0, -7.0f, false), 1.0);
  EXPECT_DOUBLE_EQ(note_step_value(notes, 1.0, -60.0f, true), 4.0 / 3.0);
  EXPECT_DOUBLE_EQ(note_step_value(notes, 1.0, 1000.0f, false), 2.0 / 3.0);
  EXPECT_DOUBLE_EQ(note_step_value(notes, 1.0, -1000.0f, false), 2.0);

  // No double-click reset, and the name of the value as its text.
  testing::Bench b("phaser");
  PanelSnapshot snap;
  snap.plugin_id = "phaser";
  b.draw = [&](EditorSurface& e, Ui& ui) {
    note_value_knob(e, ui, kCentre.x, kCentre.y, 54.0f, snap, "sync", "RATE", kAccent, notes);
  };
  b.editor.set_value("sync", 1.5);
  b.frames(1);
  EXPECT_EQ(b.h.painted().texts("RATE").size(), 1u);
  EXPECT_EQ(b.h.painted().texts("1/4 D").size(), 1u);
  b.click(kCentre);
  b.click(kCentre);
  // Two clicks would reset a space knob; here they must leave the value alone.
  EXPECT_TRUE(b.editor.events().empty());
}

}  // namespace
}  // namespace brovane::modulation_knobs_test
