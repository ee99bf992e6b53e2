// Zarv's knob through the FakeEditor: the logarithmic drag and its fine form, the value
// arc from a bipolar row's centre, the modulation ring's ends and live dot on the
// engine's unit scale, the drop of a dragged source as one "synth_patch", the resets and
// the context menu's entries.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/devices/zarv/library/param_text.hpp"
#include "engine/devices/zarv/zarv_params.hpp"
#include "panels/devices/zarv/zarv_knob.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "panels/widgets/unit_kind.hpp"
#include "tests/zarv_panel/zarv_bench.hpp"

namespace brovane::zarv_knob_test {
namespace {


// The row index of a parameter. The name has to be in Zarv's table, because the result is
// dereferenced without a check.
std::size_t zrow(std::string_view name) { return *zarv::param_index(name); }

constexpr Vec2 kCentre{150, 150};
constexpr float kDiameter = 48;  // large: track radius 22.5, ring radius 28

// One knob for the given row, drawn alone at kCentre. Tests fill live by hand instead of reading
// it from a tap, so modulations and source levels are exactly what the test sets. The draw
// function holds this, so a bench must stay where it was built.
struct KnobBench : testing::ZarvBench {
  explicit KnobBench(std::size_t row) : ZarvBench({400, 400}) {
    draw = [this, row](EditorSurface& e, Ui& ui) {
      shown = zarv_knob(e, ui, state, live, kCentre.x, kCentre.y, kDiameter, "plugin", snapshot, row, "CUTOFF",
                        zv::kAccent);
    };
  }
  // Appends a modulation in the next free slot; the count is both the slot number and the place in
  // the store. Slot order is therefore the order of the calls, which the colour and tooltip tests
  // rely on. Callers have to stay within the store's size.
  void add_mod(std::size_t source, std::string_view to, double amount) {
    live.row_store[live.row_count] = {live.row_count, static_cast<std::uint8_t>(source), zrow(to), amount, 0};
    ++live.row_count;
  }
  const ParamSpec& spec(std::string_view name) const { return *find_param_row("zarv", name); }
  // Paths of exactly this stroke.
  std::vector<const DrawOp*> paths(Stroke s) const {
    std::vector<const DrawOp*> out;
    for (const DrawOp* op : rec().of_kind(DrawKind::Path)) {
      // Width and colour together tell the arcs apart: the track and the value arc are both 3 wide
      // but differ in colour, and the modulation ring is 2.5 wide.
      if (op->stroke.width == s.width && op->stroke.colour == s.colour) out.push_back(op);
    }
    return out;
  }
  ZarvLive live;
  double shown = 0;
};

// The point on a circle for a knob position from 0 to 1. The sweep starts at 135 degrees and
// covers 270. With y pointing down, 0 is at the lower left, 0.5 straight up (270 degrees) and 1 at
// the lower right.
Vec2 at_position(float radius, double position) {
  const double a = 2.3561945 + position * 4.712389;
  return {kCentre.x + radius * static_cast<float>(std::cos(a)), kCentre.y + radius * static_cast<float>(std::sin(a))};
}

void expect_near_point(Vec2 got, Vec2 want) {
  EXPECT_NEAR(got.x, want.x, 2e-3);
  EXPECT_NEAR(got.y, want.y, 2e-3);
}

// Half the knob's travel takes 95 points, or 500 with shift held. On a logarithmic scale the
// middle is the geometric mean, 20 x sqrt(1000) = 632.46, far from the arithmetic one of about
// 10010.
TEST(ZarvKnob, LogarithmicDragHalfTheKnobAndFine) {
  const struct {
    float up;
    bool shift;
  } cases[] = {{95, false}, {500, true}};
  for (const auto& c : cases) {
    KnobBench b(zrow("filter1_cutoff"));
    // The drag adds to the current value, so the cutoff starts at the bottom of its range.
    b.editor.set_value("filter1_cutoff", 20.0);
    b.h.set_shift(c.shift);
    b.drag(kCentre, {kCentre.x, kCentre.y - c.up}, 5);
    // Half of 20..20000 on a log scale is 632.46 Hz, snapped to whole hertz.
    EXPECT_NEAR(b.editor.get_param("filter1_cutoff"), 632.46, 0.5) << c.up;
    const auto& ev = b.editor.events();
    // A gesture has to open before the first value and close after the last one, hence at least
    // three events.
    ASSERT_GE(ev.size(), 3u);
    EXPECT_EQ(ev.front().kind, UiEventKind::GestureBegin);
    EXPECT_EQ(ev.back().kind, UiEventKind::GestureEnd);
  }
}

TEST(ZarvKnob, BipolarValueArcFromTheTop) {
  const Stroke value_arc{3.0f, zv::kAccent};
  KnobBench b(zrow("pitch"));
  // Keeps the pointer off the knob, so that no hover drawing mixes with the arcs being looked for.
  b.h.move_to({10, 10});
  b.editor.set_value("pitch", 0.0);
  b.frame();
  // At the centre value the arc has no length and is left out altogether, not drawn as a dot.
  EXPECT_TRUE(b.paths(value_arc).empty());
  b.editor.set_value("pitch", 12.0);
  b.frame();
  const auto arcs = b.paths(value_arc);
  ASSERT_EQ(arcs.size(), 1u);
  expect_near_point(arcs[0]->points.front(), {kCentre.x, kCentre.y - 22.5f});  // straight up
  expect_near_point(arcs[0]->points.back(), at_position(22.5f, 0.75));
  // 67.5 degrees in steps of at most 0.07 radians.
  EXPECT_EQ(arcs[0]->points.size(), 18u);
  // The track: 69 points over the whole sweep.
  const auto track = b.paths({3.0f, Rgba::hex(0x1b3741)});
  ASSERT_EQ(track.size(), 1u);
  EXPECT_EQ(track[0]->points.size(), 69u);
  expect_near_point(track[0]->points[0], at_position(22.5f, 0.0));
  expect_near_point(track[0]->points[68], at_position(22.5f, 1.0));
}

TEST(ZarvKnob, SummaryOfTwoModulations) {
  const struct {
    std::size_t first, second;
    Rgba colour;
  } orders[] = {{5, 1, zv::kModBlue}, {1, 5, Rgba::hex(0x9ef0d2)}};
  for (const auto& o : orders) {
    KnobBench b(zrow("filter1_cutoff"));
    // The depth goes with the source and not with the slot, so both orders hold the same two
    // modulations and differ in the colour alone.
    b.add_mod(o.first, "filter1_cutoff", o.first == 5 ? 0.5 : -0.25);
    b.add_mod(o.second, "filter1_cutoff", o.second == 5 ? 0.5 : -0.25);
    b.live.sources[5] = 0.5f;
    b.live.sources[1] = 1.0f;
    const ModulationSummary s = knob_modulation_summary(b.live, zrow("filter1_cutoff"));
    EXPECT_TRUE(s.present);
    // Source 5 swings both ways, so a depth of 0.5 covers -0.5 to 0.5. Source 1 goes one way, so
    // -0.25 covers -0.25 to 0. The lows add up to -0.75 and the highs to 0.5.
    EXPECT_FLOAT_EQ(s.low, -0.75f);
    EXPECT_FLOAT_EQ(s.high, 0.5f);
    // Each source's level times its depth, added up: 0.25 from source 5 and -0.25 from source 1
    // cancel to 0.
    EXPECT_FLOAT_EQ(s.live, 0.5f * 0.5f - 0.25f);
    EXPECT_EQ(s.colour, o.colour);  // the first row in slot order
    EXPECT_FALSE(knob_modulation_summary(b.live, zrow("pitch")).present);
  }
}

TEST(ZarvKnob, RingEndsAndLiveDotOnTheUnitScale) {
  // A delay time in ms: its knob is logarithmic, its unit scale the cube root.
  const std::size_t row = zrow("fx_delay_time_ms");
  KnobBench b(row);
  b.h.move_to({10, 10});
  b.editor.set_value("fx_delay_time_ms", 350.0);
  b.add_mod(5, "fx_delay_time_ms", 0.3);  // bipolar: -0.3 .. +0.3
  b.live.sources[5] = 0.5f;               // live +0.15
  b.frame();
  const ParamSpec& spec = b.spec("fx_delay_time_ms");
  const float u = zarv::param_to_unit(row, 350.0f);
  // Modulation is added on the engine's unit scale, then turned back into a value and placed on
  // the knob's own scale. Adding 0.3 to the knob position directly would put the ring's ends in
  // the wrong place, because the two scales bend differently.
  const auto knob_at = [&](float unit) { return value_to_norm(spec, zarv::param_from_unit(row, unit)); };
  const auto rings = b.paths({2.5f, at_alpha(zv::kModBlue, 158)});
  // One ring is drawn for the sum of the modulations, in the colour of the first one at alpha 158.
  ASSERT_EQ(rings.size(), 1u);
  expect_near_point(rings[0]->points.front(), at_position(28.0f, knob_at(u - 0.3f)));
  expect_near_point(rings[0]->points.back(), at_position(28.0f, knob_at(u + 0.3f)));
  const auto dots = b.circles(zv::kLit);
  ASSERT_EQ(dots.size(), 1u);
  EXPECT_FLOAT_EQ(dots[0]->radius, 2.4f);
  expect_near_point(dots[0]->points[0], at_position(28.0f, knob_at(u + 0.15f)));
  // Without the live flag the ring stays and the dot goes.
  b.live.live = false;
  b.frame();
  EXPECT_TRUE(b.circles(zv::kLit).empty());
  EXPECT_EQ(b.paths({2.5f, at_alpha(zv::kModBlue, 158)}).size(), 1u);
}

TEST(ZarvKnob, TooltipNamesTheModulationsOnlyWhenThereAreSome) {
  KnobBench b(zrow("filter1_cutoff"));
  b.hover(kCentre);
  b.frame();
  ASSERT_TRUE(b.h.output().tooltip.has_value());
  EXPECT_EQ(b.h.output().tooltip->find("modulated by"), std::string::npos);
  EXPECT_TRUE(b.paths({2.5f, at_alpha(zv::kModBlue, 158)}).empty());
  // Added after the first tooltip was shown: the next frame has to build the text again from the
  // current modulations.
  b.add_mod(5, "filter1_cutoff", 0.5);
  b.add_mod(1, "filter1_cutoff", -0.25);
  b.frame();
  const std::string tip(*b.h.output().tooltip);
  // The entries follow slot order, separated by commas, with the depth written as the parameter's
  // own text function formats it.
  const std::string entries = "lfo1 " + zarv::format_mod_depth(zrow("filter1_cutoff"), 0.5) + ", env1 " +
                              zarv::format_mod_depth(zrow("filter1_cutoff"), -0.25);
  EXPECT_NE(tip.find("  \u00b7  modulated by " + entries + "\n"), std::string::npos) << tip;
  EXPECT_TRUE(tip.ends_with("right-click for modulation"));
}

// The drag is set up in the panel state, as if a source had already been picked up. Dropping it on
// the knob sends one modulation with a starting depth of 0.2 for an LFO or 0.3 for a macro. If
// that source already drives the row, nothing is sent and the existing depth stays.
TEST(ZarvKnob, DroppedSourceBecomesOneModulation) {
  const struct {
    std::uint8_t source;
    const char* from;
    double amount;
    bool existing;
  } cases[] = {{6, "lfo2", 0.2, false}, {15, "macro1", 0.3, false}, {6, "lfo2", 0.2, true}};
  for (const auto& c : cases) {
    KnobBench b(zrow("filter1_cutoff"));
    if (c.existing) b.add_mod(c.source, "filter1_cutoff", 0.4);
    b.state.source_drag = true;
    b.state.drag_source = c.source;
    b.state.drag_origin = {10, 10};
    b.hover({10, 10});
    // Every modulatable knob shows the faint ring while a source is dragged.
    const Rgba group = zarv_source_colour(c.source);
    // The drop ring has a radius of 31, 3 points outside the modulation ring. It is thin and faint
    // while a source is dragged elsewhere, thicker and nearly opaque when the pointer is over the
    // drop area.
    auto ring = [&](float width, std::uint8_t alpha) {
      for (const DrawOp* op : b.rec().of_kind(DrawKind::Circle)) {
        if (op->radius == 31.0f && op->stroke.width == width && op->stroke.colour == at_alpha(group, alpha)) return true;
      }
      return false;
    };
    EXPECT_TRUE(ring(1.0f, 102));
    b.h.press();
    // The knob's radius is 24, so 30 points to the side is off the knob itself.
    b.move({kCentre.x + 30, kCentre.y});  // outside the knob, inside the drop square
    EXPECT_TRUE(ring(2.0f, 242));
    b.release();
    const auto sent = b.commands_named("synth_patch");
    if (c.existing) {
      EXPECT_TRUE(sent.empty());
      continue;
    }
    ASSERT_EQ(sent.size(), 1u) << c.from;
    const nlohmann::json want = {{"track", "plugin"},
                                 {"mods", {{{"from", c.from}, {"to", "filter1_cutoff"}, {"amount", c.amount}}}}};
    // The whole argument object is compared, so an extra field or a second modulation would fail
    // too.
    EXPECT_EQ(sent[0].args, want);
  }
  // A row no slot can drive shows no drop ring.
  KnobBench b(zrow("voices"));
  b.state.source_drag = true;
  b.state.drag_source = 6;
  b.hover(kCentre);
  // The pointer is right over the knob, where the ring would be strongest, and still no circle of
  // that radius may appear.
  for (const DrawOp* op : b.rec().of_kind(DrawKind::Circle)) EXPECT_NE(op->radius, 31.0f);
}

TEST(ZarvKnob, DoubleClickAtTheDefaultWritesNothing) {
  const std::size_t row = zrow("filter1_cutoff");
  KnobBench b(row);
  const ParamSpec& spec = b.spec("filter1_cutoff");
  // The snapshot holds the default, so the double-click has nothing to reset and must not leave an
  // empty gesture behind either.
  b.snapshot.params["filter1_cutoff"] = spec.default_value;
  b.click(kCentre);
  b.click(kCentre);
  EXPECT_TRUE(b.editor.events().empty());
  b.snapshot.params["filter1_cutoff"] = 1000.0;
  b.editor.set_value("filter1_cutoff", 1000.0);
  // Lets enough frames pass that the next click isn't counted together with the two before it.
  b.frames(30);
  b.click(kCentre);
  b.click(kCentre);
  const std::size_t idx = b.index("filter1_cutoff");
  // One complete gesture with one value: the single clicks inside the double-click write nothing
  // of their own.
  testing::expect_events(b.editor.events(), {testing::begin_of(idx), testing::value_of(idx, spec.default_value),
                                              testing::end_of(idx)});
}

// The menu opens at the pointer; entries are a 13-point line and 4 points apart.
Vec2 menu_line(Vec2 opened_at, int line) {
  return {opened_at.x + 30.0f, opened_at.y + 8.0f + 17.0f * static_cast<float>(line) + 6.5f};
}

// Press and release are separated by a frame so the knob sees both, and the two frames at the end
// let the menu open before a test clicks in it.
void open_menu(KnobBench& b) {
  b.hover(kCentre);
  b.h.press(PointerButton::Secondary);
  b.frame();
  b.h.release(PointerButton::Secondary);
  b.frames(2);
}

TEST(ZarvKnob, MenuRemovesAModulationOrResets) {
  const std::size_t row = zrow("filter1_cutoff");
  {
    // With one modulation: its removal first, then the reset.
    KnobBench b(row);
    b.add_mod(5, "filter1_cutoff", 0.5);
    open_menu(b);
    b.click(menu_line(kCentre, 0));
    const auto sent = b.commands_named("synth_patch");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].args["mods"][0]["from"], "lfo1");
    // A modulation is removed by sending it again with a depth of 0. No parameter event may
    // appear, since the knob's own value is untouched.
    EXPECT_EQ(sent[0].args["mods"][0]["amount"], 0.0);
    EXPECT_TRUE(b.editor.events().empty());
  }
  {
    // Without: the text, then the reset, which writes even at the default.
    KnobBench b(row);
    open_menu(b);
    b.click(menu_line(kCentre, 1));
    EXPECT_TRUE(b.commands_named("synth_patch").empty());
    const std::size_t idx = b.index("filter1_cutoff");
    const double d = b.spec("filter1_cutoff").default_value;
    testing::expect_events(b.editor.events(), {testing::begin_of(idx), testing::value_of(idx, d), testing::end_of(idx)});
  }
}

TEST(ZarvKnob, SourceEntriesAndMissingRow) {
  KnobBench b(zrow("filter1_cutoff"));
  b.add_mod(5, "filter1_cutoff", 0.5);
  b.add_mod(15, "pitch", -0.25);
  b.add_mod(16, "filter1_cutoff", -0.1);
  const std::size_t row = zrow("filter1_cutoff");
  const std::vector<std::string> want = {"lfo1 " + zarv::format_mod_depth(row, 0.5),
                                         "macro2 " + zarv::format_mod_depth(row, -0.1)};
  // The list is filtered by destination and keeps slot order: the macro1 entry drives the pitch
  // and is left out, so macro2 directly follows lfo1.
  EXPECT_EQ(mod_source_entries(b.live.rows(), row), want);
  // A row past the table draws nothing and gives 0.
  KnobBench missing(zarv::kParamCount);
  missing.frame();
  EXPECT_EQ(missing.shown, 0.0);
  EXPECT_TRUE(missing.rec().ops().empty());
}

}  // namespace
}  // namespace brovane::zarv_knob_test
