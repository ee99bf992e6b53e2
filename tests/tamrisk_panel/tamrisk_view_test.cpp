// The chord tool panel's shared pieces: the status board's decoding, note labels, the
// set view's rebuild rule, fitted labels, and the press-and-hold audition with its
// release when the widget that held it goes away or the editor closes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "panels/kit/text.hpp"
#include "tests/tamrisk_panel/tamrisk_bench.hpp"

namespace brovane::tamrisk_view_test {
namespace {

using testing::TamriskBench;

TEST(TamriskLiveValues, BitsSpreadToNotesKeysAndSlots) {
  struct Case {
    std::size_t index;
    float value;
    std::vector<int> sounding, keys, slots;
  };
  const std::vector<Case> cases = {
      {0, 5.0f, {0, 2}, {}, {}},
      {1, 1.0f, {16}, {}, {}},
      {7, 32768.0f, {127}, {}, {}},
      {8, 4097.0f, {}, {}, {0}},         // bit 12 of value 8 is not a slot
      {9, 4096.0f, {}, {}, {}},          // nor bit 12 of value 9
      {9, 3.0f, {}, {}, {12, 13}},
      {13, 2.0f, {}, {1}, {}},
      {20, 1.0f, {}, {112}, {}},
      {0, -3.0f, {}, {}, {}},
      {0, std::numeric_limits<float>::quiet_NaN(), {}, {}, {}},
      {0, 1e12f, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {}, {}},
  };
  for (const Case& c : cases) {
    std::array<float, 21> values{};
    values[c.index] = c.value;
    const LiveFlags f = decode_live_values(values.data(), values.size());
    std::vector<int> sounding, keys, slots;
    for (int i = 0; i < 128; ++i) {
      if (f.sounding[i]) sounding.push_back(i);
      if (f.keys[i]) keys.push_back(i);
    }
    for (int i = 0; i < 24; ++i) {
      if (f.slots[i]) slots.push_back(i);
    }
    EXPECT_EQ(sounding, c.sounding) << "value " << c.index << " = " << c.value;
    EXPECT_EQ(keys, c.keys) << "value " << c.index << " = " << c.value;
    EXPECT_EQ(slots, c.slots) << "value " << c.index << " = " << c.value;
  }
}

TEST(TamriskNoteLabel, OctavesCountFromMinusOne) {
  const std::vector<std::pair<int, std::string>> cases = {{60, "C4"}, {61, "C#4"}, {70, "Bb4"}, {0, "C-1"},
                                                          {36, "C2"}, {48, "C3"}, {127, "G9"}};
  for (const auto& [note, text] : cases) EXPECT_EQ(note_label(note), text) << note;
}

TEST(TamriskSetView, RebuildsOnlyWhenTheSnapshotChanges) {
  PanelSnapshot s;
  s.plugin_id = "tamrisk";
  s.state_text = tamrisk::tamrisk_default_state_text();
  SetView view;
  ASSERT_TRUE(refresh_set_view(view, s));
  ASSERT_EQ(view.rows.size(), 24u);
  EXPECT_EQ(view.base_note, 48);  // no base_note parameter
  EXPECT_FALSE(view.layout_pads);
  EXPECT_EQ(view.slug, "deep-house");
  EXPECT_EQ(view.tonic_pc, 9);  // "A"
  EXPECT_FALSE(refresh_set_view(view, s));
  s.params["complexity"] = 4.0;
  const std::string before = view.rows[0].symbol;
  EXPECT_TRUE(refresh_set_view(view, s));
  EXPECT_NE(view.rows[0].symbol, before);
  s.params["layout"] = 0.4;
  refresh_set_view(view, s);
  EXPECT_FALSE(view.layout_pads);
  s.params["layout"] = 0.6;
  refresh_set_view(view, s);
  EXPECT_TRUE(view.layout_pads);
  s.state_text = "{not json";
  EXPECT_TRUE(refresh_set_view(view, s));  // the empty state: the first set
  EXPECT_EQ(view.rows.size(), 24u);
}

TEST(TamriskLabelFit, ShrinksThenElides) {
  TamriskBench b({200, 100});
  std::string shown_fits, shown_long;
  float size_fits = 0, size_long = 0;
  b.draw = [&](EditorSurface&, Ui& ui) {
    label_fit(ui.painter(), 10, 20, Align2::left_centre(), "Am9", 11.0f, 7.5f, 100.0f, tmk::kText);
    label_fit(ui.painter(), 10, 60, Align2::left_centre(), "Cmaj9#11/G with a long tail", 11.0f, 7.5f, 40.0f,
              tmk::kText);
  };
  b.frame();
  for (const DrawOp* op : b.rec().of_kind(DrawKind::Text)) {
    if (op->rect.center().y < 40) {
      shown_fits = op->text;
      size_fits = op->font_size;
    } else {
      shown_long = op->text;
      size_long = op->font_size;
    }
  }
  EXPECT_EQ(shown_fits, "Am9");
  EXPECT_FLOAT_EQ(size_fits, 11.0f);
  EXPECT_TRUE(shown_long.ends_with("\u2026")) << shown_long;
  EXPECT_FLOAT_EQ(size_long, 7.5f);
}

// Pads as the playing view lays them out at 1280 x 778.
Vec2 pad_centre(const TamriskBench& b, int pad) {
  const Rect r = b.layout().pads;
  const float u = (r.width() - 64.0f) / 13.75f, mw = 1.25f * u;
  const float x = pad < 7 ? r.left + pad * (mw + 5.0f) + mw / 2 : r.left + 7 * (mw + 5.0f) + 9.0f + (pad - 7) * (u + 5.0f) + u / 2;
  return {x, r.center().y};
}

nlohmann::json slot_args(int slot, bool on) {
  nlohmann::json j{{"track", "plugin"}, {"slot", slot}, {"on", on}};
  if (on) j["velocity"] = 100;
  return j;
}

TEST(TamriskAudition, PressHoldsOneSlotUntilRelease) {
  TamriskBench b;
  b.frame();
  b.hover(pad_centre(b, 3));
  b.press();
  b.frames(3);  // holding sends nothing more
  b.move(pad_centre(b, 4));  // dragged over another pad: still pad 4's press
  b.release();
  const auto calls = b.commands_named("tamrisk_audition");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].args, slot_args(3, true));
  EXPECT_EQ(calls[1].args, slot_args(3, false));
  EXPECT_FALSE(b.state.held);
}

TEST(TamriskAudition, APressElsewhereReleasesTheOldSlotFirst) {
  TamriskBench b;
  b.frame();
  b.hover(pad_centre(b, 3));
  b.state.held = HeldAudition{5, WidgetId(1)};  // a record some other widget left
  const std::size_t before = b.editor.commands().size();
  b.press();
  const auto& all = b.editor.commands();
  ASSERT_EQ(all.size(), before + 2);
  EXPECT_EQ(all[before].args, slot_args(5, false));
  EXPECT_EQ(all[before + 1].args, slot_args(3, true));
}

TEST(TamriskAudition, AHeldSlotWhoseWidgetGoesAwayIsReleased) {
  // Held on a rich key of the keys strip, then the layout becomes pads: no widget plays
  // slot 7 any more, so the panel releases it at once, button still down.
  TamriskBench b;
  b.frame();
  const Rect keys = b.layout().keys;
  const Rect c{keys.left + 8, keys.top + 24, keys.right - 8, keys.bottom - 6};
  const float o = c.width() / 14.0f;
  b.hover({c.left + 7.5f * o, c.bottom - 8.0f});  // the eighth white key: rich 1
  b.press();
  ASSERT_EQ(b.commands_named("tamrisk_audition").back().args, slot_args(7, true));
  b.editor.set_value("layout", 1.0);
  b.frame();
  auto calls = b.commands_named("tamrisk_audition");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].args, slot_args(7, false));
  b.release();
  EXPECT_EQ(b.commands_named("tamrisk_audition").size(), 2u);
}

TEST(TamriskAudition, ClosingTheEditorReleasesTheHeldSlot) {
  TamriskBench b;
  b.frame();
  b.hover(pad_centre(b, 0));
  b.press();
  ASSERT_TRUE(b.state.held);
  kTamriskOwnPanel.close(b.editor, "plugin", b.state);
  EXPECT_EQ(b.commands_named("tamrisk_audition").back().args, slot_args(0, false));
  EXPECT_FALSE(b.state.held);
  const std::size_t n = b.editor.commands().size();
  kTamriskOwnPanel.close(b.editor, "plugin", b.state);  // nothing held: nothing sent
  EXPECT_EQ(b.editor.commands().size(), n);
}

}  // namespace
}  // namespace brovane::tamrisk_view_test
