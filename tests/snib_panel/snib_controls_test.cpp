// Snib's sound controls: narrow and wide labels, the wide row, the cut-mode choice and
// the re-cut it sends (or not), the choices' writes and the knobs' colours.
#include <gtest/gtest.h>

#include "tests/snib_panel/snib_bench.hpp"

namespace brovane::snib_controls_test {
namespace {

using testing::SnibBench;

// The rectangle of control i of the control row.
Rect control(const SnibBench& b, std::size_t i) {
  const auto l = b.layout();
  const auto w = snib_control_widths(l.x0, l.x1);
  float x = l.x0;
  for (std::size_t k = 0; k < i; ++k) x += w[k] + 8.0f;
  return {x, l.control_top, x + w[i], l.control_top + 24.0f};
}

// Opens the dropdown of control i and picks item k (lines 15 apart from 13 below it).
void pick(SnibBench& b, std::size_t i, std::size_t k) {
  const Rect r = control(b, i);
  b.click(r.center());
  b.frame();
  b.click({r.left + 20.0f, r.bottom + 13.0f + 15.0f * static_cast<float>(k)});
}

TEST(SnibControls, NarrowAndWideLabels) {
  const struct {
    float w;
    std::vector<const char*> shown, hidden;
  } cases[] = {
      {779, {"1-shot", "No stutter", "Hits", "TUNE"}, {"One-shot", "IN TUNE", "KEYS FROM"}},
      {780, {"One-shot", "Stutter off", "Cut by transients", "IN TUNE", "KEYS FROM", "REPEATS", "1/8", "Low"},
       {"1-shot", "TUNE"}},
  };
  for (const auto& c : cases) {
    SnibBench b({c.w, 600});
    b.cut(4, 10.0, "transients");
    b.frame();
    // A dropdown cuts its text to its width with "…".
    for (const char* t : c.shown) {
      const std::string_view head = std::string_view(t).substr(0, 10);
      EXPECT_FALSE(b.texts_starting(head).empty()) << c.w << " " << t;
    }
    for (const char* t : c.hidden) EXPECT_EQ(b.text(t), nullptr) << c.w << " " << t;
    EXPECT_NE(b.text("FILTER"), nullptr);  // the knob's label at both widths
  }
}

TEST(SnibControls, PickingACutModeReCutsTheRecording) {
  const struct {
    std::size_t slices;
    std::size_t item;
    nlohmann::json args;
  } cases[] = {
      {7, 1, {{"how", "transients"}, {"grid", 0.5}, {"slices", 16}}},
      {30, 1, {{"how", "transients"}, {"grid", 0.5}, {"slices", 30}}},
      {7, 3, {{"how", "grid"}, {"grid", 0.25}, {"slices", 16}}},
      {7, 0, {{"how", "notes"}, {"grid", 0.5}, {"slices", 16}}},
  };
  for (const auto& c : cases) {
    SnibBench b;
    b.cut(c.slices, 10.0, "grid");
    b.frame();
    EXPECT_NE(b.text("Cut on 1/8 grid"), nullptr);  // a 1/16 grid cut shows as 1/8 too
    pick(b, 3, c.item);
    const auto cuts = b.commands_named("snib");
    ASSERT_EQ(cuts.size(), 1u) << c.item;
    EXPECT_EQ(cuts[0].tag, "snib_cut");
    EXPECT_EQ(cuts[0].args, c.args);
    EXPECT_EQ(b.state.cutting, "re-cut");
    b.frame();
    EXPECT_NE(b.text("Cutting\u2026"), nullptr);
  }
}

TEST(SnibControls, NoReCutWithoutSlicesOrWhileACutRuns) {
  for (const bool running : {false, true}) {
    SnibBench b;
    if (running) b.cut(5);
    b.frame();
    if (running) b.state.cutting = "take.wav";
    pick(b, 3, 1);
    EXPECT_TRUE(b.commands_named("snib").empty()) << running;
    EXPECT_NE(b.text("Cut by notes"), nullptr);
  }
}

TEST(SnibControls, ChoicesWriteTheirParameters) {
  // The panel above the window's bottom, so that the wobble rate's menu opens below it.
  SnibBench b({1280, 900}, {0, 0, 1280, 700});
  b.frame();
  // Key map: segment "Keys".
  const Rect keymap = control(b, 0);
  b.click({keymap.left + keymap.width() * 5.0f / 6.0f, keymap.center().y});
  EXPECT_EQ(b.written("keymap"), std::vector<double>{2});
  pick(b, 2, 3);  // stutter 1/32
  EXPECT_EQ(b.written("stutter"), std::vector<double>{3});
  b.click(control(b, 4).center());
  EXPECT_EQ(b.written("mono"), std::vector<double>{1});
  b.click(control(b, 5).center());
  EXPECT_EQ(b.written("pitch_lock"), std::vector<double>{0});
  // Wide row: filter "Band", wobble rate 1/16.
  const auto l = b.layout();
  b.click({l.x0 + 230.0f * 7.0f / 8.0f, l.y1 - 11.0f});
  EXPECT_EQ(b.written("filter"), std::vector<double>{3});
  b.click({l.x0 + 290.0f, l.y1 - 11.0f});
  b.frame();
  b.click({l.x0 + 264.0f, l.y1 + 13.0f + 15.0f * 4.0f});
  EXPECT_EQ(b.written("wobble_rate"), std::vector<double>{4});
}

TEST(SnibControls, FilterKnobsGreyWhileTheFilterIsOff) {
  const Rgba light = Rgba::hex(0xf8a37c), grey = Rgba::hex(0x5a626e), orange = Rgba::hex(0xff7a3d);
  auto arcs = [](const SnibBench& b, Rgba c) {
    std::size_t n = 0;
    for (const DrawOp* op : b.rec().of_kind(DrawKind::Path)) n += op->stroke.colour == c && op->stroke.width >= 2.0f;
    return n;
  };
  SnibBench b;
  b.editor.set_value("resonance", 0.8);
  b.editor.set_value("wobble", 0.5);
  b.editor.set_value("squash", 0.5);
  b.editor.set_value("comp", 0.5);
  b.editor.set_value("drive", 0.5);
  b.frame();
  const std::size_t grey_off = arcs(b, grey), light_off = arcs(b, light);
  EXPECT_GE(arcs(b, orange), 2u);
  b.editor.set_value("filter", 1);
  b.frame();
  EXPECT_GT(arcs(b, light), light_off);
  EXPECT_LT(arcs(b, grey), grey_off);
}

}  // namespace
}  // namespace brovane::snib_controls_test
