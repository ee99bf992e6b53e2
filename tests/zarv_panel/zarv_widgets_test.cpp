// Zarv's parameter widgets through the FakeEditor's begin, value and end events: the
// number field's steps, stops and fine drag, the percent field, the write pacing, the
// release hold, the double-click reset, the lamp and the dropdown's offered list.
#include <gtest/gtest.h>

#include "engine/devices/zarv/zarv_params.hpp"
#include "panels/devices/zarv/zarv_widgets.hpp"
#include "tests/zarv_panel/zarv_bench.hpp"

namespace brovane::zarv_widgets_test {
namespace {

using testing::Bench;
using testing::begin_of;
using testing::end_of;
using testing::value_of;

std::size_t zrow(std::string_view name) { return *zarv::param_index(name); }

constexpr Rect kField{100, 100, 160, 122};

enum class Kind { Number, Percent };

struct WidgetBench : Bench {
  WidgetBench() : Bench("zarv", {400, 400}) {}
  WidgetBench(Kind kind, std::size_t row) : WidgetBench() {
    draw = [this, kind, row](EditorSurface& e, Ui& ui) {
      if (kind == Kind::Number) {
        zarv_number_field(e, ui, kField, snapshot, row);
      } else {
        zarv_percent(e, ui, kField, snapshot, row);
      }
    };
  }
  PanelSnapshot snapshot;
};

TEST(ZarvNumberField, TextsByRow) {
  const struct {
    const char* row;
    double value;
    const char* text;
    bool dim;
  } cases[] = {{"osc1_octave", 0, "0", true},   {"osc1_octave", 4, "+4", false}, {"osc1_octave", -3, "-3", false},
               {"voices", 12, "+12", false},     {"osc1_semi", 0.4, "0", true},    {"osc1_semi", 0.6, "+1", false},
               {"osc1_semi", -2.5, "-2", false}};  // no decimals, halves to even
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    const std::size_t row = zrow(c.row);
    EXPECT_EQ(zarv_number_text(row, c.value), c.text);
    WidgetBench b(Kind::Number, row);
    b.editor.set_value(c.row, c.value);
    b.frame();
    ASSERT_NE(b.text(c.text), nullptr);
    EXPECT_EQ(b.text(c.text)->fill, c.dim ? zv::kDim : zv::kText);
  }
}

TEST(ZarvNumberField, OctaveDragStepsStopsAndFine) {
  const std::size_t row = zrow("osc1_octave");
  const struct {
    float up;
    bool shift;
    double value;
  } cases[] = {{27.5f, false, 2}, {13.75f * 3 + 1, false, 3}, {300, false, 4}, {110, true, 2}, {-55, false, -4}};
  for (const auto& c : cases) {
    WidgetBench b(Kind::Number, row);
    b.h.set_shift(c.shift);
    b.drag(kField.center(), {kField.center().x, kField.center().y - c.up}, 4);
    EXPECT_DOUBLE_EQ(b.editor.get_param("osc1_octave"), c.value) << c.up;
    const auto& ev = b.editor.events();
    ASSERT_GE(ev.size(), 3u);
    EXPECT_EQ(ev.front().kind, UiEventKind::GestureBegin);
    EXPECT_EQ(ev.back().kind, UiEventKind::GestureEnd);
    EXPECT_DOUBLE_EQ(ev[ev.size() - 2].value, c.value);
  }
}

TEST(ZarvPercent, HalfToFullAfterSeventyFivePoints) {
  const std::size_t row = zrow("filter_balance");
  WidgetBench b(Kind::Percent, row);
  b.editor.set_value("filter_balance", 0.5);
  b.frame();
  EXPECT_NE(b.text("50%"), nullptr);
  b.drag(kField.center(), {kField.center().x, kField.center().y - 75.0f}, 3);
  EXPECT_DOUBLE_EQ(b.editor.get_param("filter_balance"), 1.0);
  b.drag(kField.center(), {kField.center().x, kField.center().y - 40.0f}, 3);
  EXPECT_DOUBLE_EQ(b.editor.get_param("filter_balance"), 1.0);  // stays at the top
  b.frame();
  EXPECT_NE(b.text("100%"), nullptr);
}

TEST(ZarvNumberField, PacedWritesReleaseWriteAndHold) {
  const std::size_t row = zrow("voices");
  WidgetBench b(Kind::Number, row);
  b.editor.set_value("voices", 8);
  b.h.set_time_step(0.01);  // 10 ms frames: at most one write per 0.033 s
  b.hover(kField.center());
  b.press();
  for (int i = 1; i <= 12; ++i) b.move({kField.center().x, kField.center().y - 10.0f - 3.0f * i});
  const std::size_t idx = b.index("voices");
  std::size_t values = 0;
  for (const auto& e : b.editor.events()) values += e.kind == UiEventKind::Value ? 1 : 0;
  EXPECT_LE(values, 4u);  // 120 ms of moves
  EXPECT_GE(values, 2u);
  b.release();
  const auto& ev = b.editor.events();
  ASSERT_GE(ev.size(), 2u);
  EXPECT_EQ(ev.back().kind, UiEventKind::GestureEnd);
  // 46 points up of 110 for 31 voices: 8 + 12.96, rounded.
  EXPECT_EQ(ev[ev.size() - 2].kind, UiEventKind::Value);
  EXPECT_EQ(ev[ev.size() - 2].param_index, idx);
  EXPECT_DOUBLE_EQ(ev[ev.size() - 2].value, 21.0);

  // The host has not read the write back: the field shows the released value for 0.5 s.
  b.editor.set_value("voices", 8);
  b.frame();
  EXPECT_NE(b.text("+21"), nullptr);
  b.h.advance_time(0.6);
  b.frame();
  EXPECT_NE(b.text("+8"), nullptr);
}

TEST(ZarvNumberField, DoubleClickWritesTheDefaultEvenAtTheDefault) {
  const std::size_t row = zrow("osc1_octave");
  WidgetBench b(Kind::Number, row);
  b.click(kField.center());
  b.click(kField.center());
  const std::size_t idx = b.index("osc1_octave");
  testing::expect_events(b.editor.events(), {begin_of(idx), value_of(idx, 0.0), end_of(idx)});
}

TEST(ZarvLamp, ClickWritesTheOppositeAndKeepsTheFrameState) {
  const std::size_t row = zrow("sub_on");
  WidgetBench b;
  bool shown = false;
  b.draw = [&](EditorSurface& e, Ui& ui) { shown = zarv_lamp(e, ui, kField, b.snapshot, row, zv::kAccent).first; };
  b.editor.set_value("sub_on", 1);
  b.click(kField.center());
  const std::size_t idx = b.index("sub_on");
  testing::expect_events(b.editor.events(), {begin_of(idx), value_of(idx, 0.0), end_of(idx)});
  EXPECT_TRUE(shown);  // the click's frame still shows the state it read
  b.frame();
  EXPECT_FALSE(shown);
}

TEST(ZarvDropdown, MinimumOneRowOffersFromTheSecondName) {
  // A row of the table whose minimum is 1 and whose choices start at index 0.
  std::optional<std::size_t> found;
  for (std::size_t r = 0; r < zarv::kParamCount && !found; ++r) {
    if (zarv::param_rows()[r].min == 1.0 && zarv::enum_choices(r) && zarv::enum_choices(r)->size() > 2) found = r;
  }
  ASSERT_TRUE(found);
  const std::size_t row = *found;
  const auto choices = *zarv::enum_choices(row);
  WidgetBench b;
  b.draw = [&](EditorSurface& e, Ui& ui) { zarv_dropdown(e, ui, kField, b.snapshot, row, zv::kText); };
  b.frame();
  // The box shows the held value's own name.
  const auto held = static_cast<std::size_t>(std::round(zarv::param_rows()[row].default_value));
  EXPECT_NE(b.text(choices[held]), nullptr);
  b.click(kField.center());
  b.frame();
  // The list's first line, 13 points under the box, is the second name: it writes 1.
  b.click({kField.left + 40.0f, kField.bottom + 13.0f});
  const std::size_t idx = b.index(zarv::param_rows()[row].id);
  testing::expect_events(b.editor.events(), {begin_of(idx), value_of(idx, 1.0), end_of(idx)});
}

}  // namespace
}  // namespace brovane::zarv_widgets_test
