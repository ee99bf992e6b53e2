// Switches, segmented choices, numeric fields and JSON edits bound to parameters: the
// host events each writes, through a real toolkit frame.
#include "panels/widgets/param_widgets.hpp"

#include <gtest/gtest.h>

#include "bench.hpp"
#include "panels/ui/drag_number.hpp"

namespace brovane::param_widgets_test {
namespace {

using testing::begin_of;
using testing::Bench;
using testing::end_of;
using testing::expect_events;
using testing::value_of;

constexpr Rgba kAccent = Rgba::hex(0xe3a545);
// The clicks and hovers at {40, 30} land inside this rectangle.
constexpr Rect kPill{20, 20, 80, 38};

TEST(ParamToggle, ThresholdIsStrictlyAboveHalfAndAClickIsOneChange) {
  // Exactly 0.5 still reads as off, so a click there writes 1.0, while 0.51 reads as on and a
  // click writes 0.0. A click writes one of the two ends, not an offset from the stored value.
  struct Case {
    double stored;
    bool on;
    double written;
  } cases[] = {{0.5, false, 1.0}, {0.0, false, 1.0}, {0.51, true, 0.0}, {1.0, true, 0.0}};
  for (const Case& c : cases) {
    Bench b("compressor");
    std::vector<bool> states;
    // Each frame appends the state the toggle returned, so front() is the first frame drawn and
    // back() the last one of the click. The toggle returns the state it read before acting on the
    // click, which is why both equal c.on.
    b.draw = [&](EditorSurface& e, Ui& ui) { states.push_back(param_toggle(e, ui, kPill, "key_listen", "LISTEN", kAccent)); };
    b.editor.set_value("key_listen", c.stored);
    b.click({40, 30});
    EXPECT_EQ(states.front(), c.on) << c.stored;
    EXPECT_EQ(states.back(), c.on) << "the state before the click";
    const std::size_t k = b.index("key_listen");
    expect_events(b.editor.events(), {begin_of(k), value_of(k, c.written), end_of(k)});
  }
}

TEST(ParamToggle, TooltipIsTheHelpTextAndUnknownIdsWriteNothing) {
  Bench b("compressor");
  // The lambda captures the id by reference, so assigning it later points the same widget at
  // another parameter from the next frame on.
  std::string_view id = "key_listen";
  b.draw = [&](EditorSurface& e, Ui& ui) { param_toggle(e, ui, kPill, id, "LISTEN", kAccent); };
  b.hover({40, 30});
  b.frame();
  ASSERT_TRUE(b.h.output().tooltip);
  EXPECT_EQ(*b.h.output().tooltip,
            "hear the detector signal (the filtered key) instead of the compressed audio, for setting the key filter");
  id = "no_such";
  // A frame with the unknown id runs before the click, so the click meets the toggle already drawn
  // for that id.
  b.frame();
  b.click({40, 30});
  EXPECT_FALSE(b.h.output().tooltip);
  EXPECT_TRUE(b.editor.events().empty());
  EXPECT_FALSE(b.h.painted().ops().empty());  // still drawn, off
}

TEST(ParamSegmented, NearestWholeValueSelectsAndOtherSegmentsWrite) {
  const std::vector<std::string_view> labels = {"a", "b", "c", "d", "e"};
  struct Case {
    double stored;
    std::size_t shown;
    float click_x;  // 20-point segments from x 0
    // Empty means the click must produce no host events at all.
    std::optional<double> written;
  } cases[] = {
      {2.5, 3, 70, std::nullopt},  // halves away from zero; the selected segment writes nothing
      {2.5, 3, 10, 0.0},
      {-0.4, 0, 90, 4.0},
      {std::nan(""), 0, 30, 1.0},
  };
  for (const Case& c : cases) {
    Bench b("saturator");
    std::vector<std::size_t> shown;
    b.draw = [&](EditorSurface& e, Ui& ui) { shown.push_back(param_segmented(e, ui, {0, 0, 100, 20}, "mode", labels, kAccent)); };
    b.editor.set_value("mode", c.stored);
    // The x position picks the segment: 70 / 20 falls in segment 3, which 2.5 already selects, and
    // 90 / 20 falls in segment 4. NaN shows segment 0 and can still be replaced by a click.
    b.click({c.click_x, 10});
    EXPECT_EQ(shown.back(), c.shown) << c.stored;
    const std::size_t k = b.index("mode");
    if (c.written) {
      expect_events(b.editor.events(), {begin_of(k), value_of(k, *c.written), end_of(k)});
    } else {
      EXPECT_TRUE(b.editor.events().empty());
    }
  }
}

// On a log scale the speed is 0.008 of the value's magnitude per point: 1000 gives 8, and -200
// gives 1.6. It does not drop below 0.001, so 0.05 gives 0.001 and not 0.0004. A linear scale uses
// the range divided by 400: 60 / 400 = 0.15.
TEST(FieldSpeed, LogAndLinearScales) {
  struct Case {
    double value, min, max;
    bool log;
    double speed;
  } cases[] = {
      {1000.0, 20.0, 20000.0, true, 8.0},
      {-30.0, -60.0, 0.0, false, 0.15},
      {0.05, 0.05, 40.0, true, 0.001},
      {-200.0, 1.0, 20.0, true, 1.6},
  };
  for (const Case& c : cases) EXPECT_NEAR(field_drag_speed(c.value, c.min, c.max, c.log), c.speed, 1e-12) << c.value;
}

// makeup_db is -12..24 dB: a linear field moving 0.09 dB per point.
struct FieldBench : Bench {
  // The draw callback holds this object's address, so a FieldBench must stay where it was built; a
  // copy would draw with the members of the original.
  FieldBench() : Bench("compressor") {
    draw = [this](EditorSurface& e, Ui& ui) {
      // param_field moves the rectangle it is given when there is a caption. Passing a copy keeps
      // `rect` fixed, so the shift does not add up from frame to frame, and `drawn` shows where
      // the field ended.
      Rect r = rect;
      read.push_back(param_field(e, ui, r, param, caption, UnitKind::Db));
      drawn = r;
    };
  }
  Rect rect{20, 20, 90, 40};
  std::string_view param = "makeup_db";
  std::string_view caption;
  Rect drawn;
  // One entry per frame: the value param_field returned.
  std::vector<double> read;
};

TEST(ParamField, DragWritesEvery33msNeverFirstAndTheFinalValueAtTheEnd) {
  FieldBench b;
  b.hover({50, 30});
  b.press();
  // The drag starts past the 6-point threshold; the field follows the moves after it.
  for (int i = 1; i <= 4; ++i) b.move({50, 30 - 10.0f * static_cast<float>(i)});
  // The first 10-point move only starts the drag. The next three add 0.9 dB each, giving 0.9, 1.8
  // and 2.7: 0.9 comes too soon to be sent, 1.8 goes out, and 2.7 is still waiting when the moves
  // end.
  const std::size_t k = b.index("makeup_db");
  expect_events(b.editor.events(), {begin_of(k), value_of(k, 1.8)});
  // The release must flush the waiting 2.7 before the gesture ends, or the host would be left at
  // 1.8.
  b.release();
  expect_events(b.editor.events(), {begin_of(k), value_of(k, 1.8), value_of(k, 2.7), end_of(k)});
  EXPECT_TRUE(b.editor.open_gestures().empty());
}

TEST(ParamField, SlowDragsMoveByTheirWholeDisplacementThoughEachFrameIsSnapped) {
  // One point per frame is 0.09 dB, or 0.009 dB with Shift: far below the 0.1 dB step.
  // The field keeps the unsnapped value between frames, so the movement adds up instead
  // of being snapped away (or, with Shift, never moving at all).
  struct Case {
    bool shift;
    double want;
  } cases[] = {{false, 40 * 0.09}, {true, 40 * 0.009}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shift ? "shift" : "coarse");
    FieldBench b;
    b.h.set_shift(c.shift);
    b.hover({50, 30});
    b.press();
    b.move({50, 23});  // past the 6-point threshold: the drag starts here
    for (int i = 1; i <= 40; ++i) b.move({50, 23.0f - static_cast<float>(i)});
    b.release();
    // Forty points give 3.6 dB, or 0.36 dB with Shift, which snaps to 0.4. Snapping each frame and
    // carrying on from the result would turn every 0.09 into 0.1 and end at 4.0.
    EXPECT_NEAR(b.editor.get_param("makeup_db"), snap_by_kind(UnitKind::Db, c.want), 1e-9);
  }
}

TEST(ParamField, TypedValuesAreWrittenOnceSnappedAndLimited) {
  struct Case {
    const char* typed;
    // 6.04 snaps to the 0.1 dB step and 30 is held to the 24 dB maximum. Empty text and text that
    // is not a number leave the parameter alone, without even an empty gesture.
    std::optional<double> written;
  } cases[] = {{"6.04", 6.0}, {"30", 24.0}, {"", std::nullopt}, {"loud", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    FieldBench b;
    b.h.set_time_step(0.05);
    b.click({50, 30});
    // This second click on the same spot, right after the first, opens the field for typing. The
    // frame after it lets the text entry appear before any characters arrive.
    b.press();
    b.release();
    b.frame();
    b.h.type(c.typed);
    b.frame();
    b.h.key_down(Key::Enter);
    b.frame();
    b.h.key_up(Key::Enter);
    // Further frames would reveal a second write after the one made by Enter.
    b.frames(3);
    const std::size_t k = b.index("makeup_db");
    if (c.written) {
      expect_events(b.editor.events(), {begin_of(k), value_of(k, *c.written), end_of(k)});
    } else {
      EXPECT_TRUE(b.editor.events().empty());
    }
  }
}

TEST(ParamField, CaptionMovesTheFieldDown) {
  struct Case {
    std::string_view caption;
    // A caption takes 12 points off the top, so the field starts at 32 instead of 20.
    float top;
  } cases[] = {{"", 20.0f}, {"MAKEUP", 32.0f}};
  for (const Case& c : cases) {
    FieldBench b;
    b.caption = c.caption;
    b.frame();
    EXPECT_EQ(b.drawn.top, c.top);
    const auto& ops = b.h.painted().ops();
    ASSERT_FALSE(ops.empty());
    // The caption is painted before the field, so the first operation is text with a caption and
    // the field's rectangle without one.
    EXPECT_EQ(ops.front().kind, c.caption.empty() ? DrawKind::Rect : DrawKind::Text);
    if (!c.caption.empty()) {
      EXPECT_EQ(ops.front().fill, Rgba::hex(0x6e757f));
      EXPECT_NEAR(ops.front().rect.left, 21.0f, 1e-4);
      EXPECT_NEAR(ops.front().rect.center().y, 25.0f, 1e-4);
      EXPECT_EQ(ops[1].rect.top, 32.0f);  // the field's fill
    }
    EXPECT_EQ(b.read.back(), 0.0);
  }
  // An unknown parameter draws nothing, not even its caption, leaves the rectangle unmoved and
  // ignores the drag.
  FieldBench none;
  none.param = "no_such";
  none.caption = "X";
  none.drag({50, 30}, {50, 0}, 3);
  EXPECT_TRUE(none.h.painted().ops().empty());
  EXPECT_EQ(none.drawn.top, 20.0f);
  EXPECT_TRUE(none.editor.events().empty());
}

TEST(SetParamsJson, NumberEntriesInKeyOrderAsOneBatch) {
  // nlohmann::json keeps object keys sorted, so the writes come out as attack_ms, makeup_db, mix,
  // ratio, whatever order the text has. The string, the null and the unknown id are skipped
  // without stopping the rest.
  const nlohmann::json doc = nlohmann::json::parse(
      R"({"ratio": 4, "knee_db": "soft", "mix": 0.5, "attack_ms": 20, "makeup_db": -3, "range_db": null,
          "no_such": 1})");
  // With keep_open each gesture begins and writes but gets no end event, so all four stay open
  // after the call.
  for (bool keep_open : {false, true}) {
    Bench b("compressor");
    set_params_json(b.editor, doc, keep_open);
    const std::size_t attack = b.index("attack_ms"), makeup = b.index("makeup_db"), mix = b.index("mix"),
                      ratio = b.index("ratio");
    if (keep_open) {
      expect_events(b.editor.events(), {begin_of(attack), value_of(attack, 20), begin_of(makeup), value_of(makeup, -3),
                                        begin_of(mix), value_of(mix, 0.5), begin_of(ratio), value_of(ratio, 4)});
      EXPECT_EQ(b.editor.open_gestures().size(), 4u);
    } else {
      expect_events(b.editor.events(),
                    {begin_of(attack), value_of(attack, 20), end_of(attack), begin_of(makeup), value_of(makeup, -3),
                     end_of(makeup), begin_of(mix), value_of(mix, 0.5), end_of(mix), begin_of(ratio),
                     value_of(ratio, 4), end_of(ratio)});
    }
    // The skipped entries leave these two at the values they had before the call.
    EXPECT_EQ(b.editor.get_param("knee_db"), 6.0);
    EXPECT_EQ(b.editor.get_param("range_db"), 60.0);
  }
  // A document that is not an object is ignored, and a number inside a string is not converted.
  for (const char* other : {"[1, 2]", "3.5", "\"ratio\"", "{}", R"({"ratio": "4"})"}) {
    Bench b("compressor");
    set_params_json(b.editor, nlohmann::json::parse(other), false);
    EXPECT_TRUE(b.editor.events().empty()) << other;
  }
}

}  // namespace
}  // namespace brovane::param_widgets_test
