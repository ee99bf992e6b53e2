// The equalizer's top bar, band strip and context menu: type changes with their Q and
// slope, the pills' writes, panel-only switches, the compact and wide texts, and the
// menu's entries per band kind.
#include <gtest/gtest.h>

#include <cmath>

#include "eq_panel_fixture.hpp"
#include "engine/dsp/tap.hpp"
#include "panels/devices/eq/eq_band_edits.hpp"
#include "panels/devices/eq/eq_band_menu.hpp"
#include "panels/devices/eq/eq_top_bar.hpp"
#include "panels/kit/value_text.hpp"

namespace brovane {
namespace {

using testing::EqBandSetup;
using testing::EqBench;
using testing::ScriptMenu;

// The value events since the last clear as (parameter id, value).
std::vector<std::pair<std::string, double>> writes(const EqBench& b) {
  std::vector<std::pair<std::string, double>> out;
  // Begin and end events are dropped and the order of the values is kept, so a comparison with
  // Writes also checks the order in which parameters are written.
  for (const UiEventRecord& e : b.editor.events()) {
    if (e.kind == UiEventKind::Value) out.emplace_back(b.editor.params()[e.param_index].id, e.value);
  }
  return out;
}

using Writes = std::vector<std::pair<std::string, double>>;

// Q is rewritten only when the new type belongs to another Q family. Bell to notch, low cut to
// high cut and high shelf to low cut keep the 3.0 set below, while notch to tilt brings 0.5. Slope
// is written on entering the cuts from another type, but not when going from one cut to the other.
// Choosing the current type writes nothing.
TEST(EqControls, TypeChangesBringTheirFamilysQAndACutsSlope) {
  const struct {
    EqBandType from, to;
    Writes want;
  } cases[] = {
      {EqBandType::Bell, EqBandType::LowCut, {{"b1_type", 3}, {"b1_q", 0.7071067811865476}, {"b1_slope", 24}}},
      {EqBandType::LowCut, EqBandType::HighCut, {{"b1_type", 4}}},
      {EqBandType::HighShelf, EqBandType::LowCut, {{"b1_type", 3}, {"b1_slope", 24}}},
      {EqBandType::Bell, EqBandType::Notch, {{"b1_type", 5}}},
      {EqBandType::Notch, EqBandType::Tilt, {{"b1_type", 7}, {"b1_q", 0.5}}},
      {EqBandType::Tilt, EqBandType::Tilt, {}},
  };
  for (const auto& c : cases) {
    EqBench b;
    b.set_band(0, {c.from, 500.0, 2.0, 3.0});
    EqBand band;
    band.type = c.from;
    eq_set_band_type(b.editor, 0, band, c.to);
    EXPECT_EQ(writes(b), c.want) << static_cast<int>(c.from) << " -> " << static_cast<int>(c.to);
    // A type change is a complete edit, so no gesture may stay open after it, even when it wrote
    // three parameters.
    EXPECT_TRUE(b.editor.open_gestures().empty());
  }
}

// Both bypass cases also write the band's on parameter as 1. Delete clears bypass and dynamic
// range along with on, and leaves solo_band alone because this band is not being listened to.
TEST(EqControls, StripPillsWriteTheirBandEdits) {
  // Wide strip at 1040 x 618: pills from cy0 + 12 = 574 to 598; bypass 882..936,
  // listen 940..990, delete 994..1018, dynamic 642..704 for a bell.
  const struct {
    const char* name;
    Vec2 at;
    bool bypassed;
    double dyn;
    Writes want;
  } cases[] = {
      {"bypass on", {909, 586}, false, 0.0, {{"b3_bypass", 1}, {"b3_on", 1}}},
      {"bypass off", {909, 586}, true, 0.0, {{"b3_bypass", 0}, {"b3_on", 1}}},
      {"listen", {965, 586}, false, 0.0, {{"solo_band", 3}}},
      {"dynamic on", {673, 586}, false, 0.0, {{"b3_dyn_range", -6}}},
      {"dynamic off", {673, 586}, false, -6.0, {{"b3_dyn_range", 0}}},
      {"delete", {1006, 586}, false, 0.0, {{"b3_on", 0}, {"b3_bypass", 0}, {"b3_dyn_range", 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EqBench b;
    EqBandSetup s{EqBandType::Bell, 1000.0, 3.0, 1.0};
    s.bypass = c.bypassed;
    s.dyn_range = c.dyn;
    b.set_band(2, s);
    // The strip shows the selected band. Index 2 is the band whose parameters begin with b3, and
    // solo_band names it as 3.
    b.eq().selected = 2;
    b.frames(2);
    // Clearing here leaves only the click's own writes for the comparison.
    b.editor.clear_events();
    b.click(c.at);
    EXPECT_EQ(writes(b), c.want);
  }
}

TEST(EqControls, RangeAndAnalyserSwitchesAreThePanelsOwn) {
  EqBench b;
  b.frames(2);
  EXPECT_EQ(b.count("0 / 24 bands"), 1u);
  // The escape takes exactly four hex digits, so this is the plus-minus sign followed by 30. The
  // segment is found by its text, which keeps the click independent of the top bar's layout.
  const auto seg = b.painted().texts("\u00b130");
  ASSERT_EQ(seg.size(), 1u);
  b.click(seg[0]->rect.center());
  EXPECT_EQ(b.eq().range_db, 30.0f);
  const auto pre = b.painted().texts("Pre");
  ASSERT_EQ(pre.size(), 1u);
  b.click(pre[0]->rect.center());
  EXPECT_FALSE(b.eq().show_pre);
  EXPECT_TRUE(b.eq().show_post);
  // Neither click may reach the host as a parameter event, because the range and the analyser
  // switches live in the panel's state.
  EXPECT_TRUE(b.editor.events().empty());

  const struct {
    float range;
    std::size_t marked;
  } marks[] = {{3, 0}, {6, 1}, {12, 2}, {30, 3}, {4, 2}, {0, 2}};
  // The ranges 3, 6, 12 and 30 have the indices 0 to 3. A range that matches none of them, such as
  // 4 or 0, marks index 2, the 12 dB segment.
  for (const auto& m : marks) EXPECT_EQ(eq_range_index(m.range), m.marked) << m.range;
}

// The number needs all three conditions: the wide layout, the parameter at 1.0 and a tap to read.
// Taking away one at a time leaves plain "Auto". A NaN level still shows a number, written as
// +0.0.
TEST(EqControls, AutoGainLabelShowsTheCorrectionOnlyWideOnAndTapped) {
  MeterTapWriter w = meter_tap_new(0, 2);
  w.tap->set_level(kEqAutoGainSlot, 1.5f);
  MeterTapWriter nan_tap = meter_tap_new(0, 2);
  nan_tap.tap->set_level(kEqAutoGainSlot, std::nanf(""));
  EXPECT_EQ(eq_auto_gain_label(true, 1.0, w.tap.get()), "Auto +1.5");
  EXPECT_EQ(eq_auto_gain_label(false, 1.0, w.tap.get()), "Auto");
  EXPECT_EQ(eq_auto_gain_label(true, 0.0, w.tap.get()), "Auto");
  EXPECT_EQ(eq_auto_gain_label(true, 1.0, nullptr), "Auto");
  EXPECT_EQ(eq_auto_gain_label(true, 1.0, nan_tap.tap.get()), "Auto +0.0");
}

TEST(EqControls, NoteAndNowTextsFitTheStrip) {
  // The expected note comes from the same formatter the panel's text is compared with, so the
  // cases test where it is drawn and not how it is spelled.
  const std::string note = freq_to_note_text(1000.0);
  const struct {
    Rect panel;
    double dyn;
    std::size_t notes;  // note texts drawn on their own
    std::size_t nows;
  } cases[] = {
      {{0, 0, 700, 420}, 0.0, 1, 0},    // compact, static: the note at the strip's right end
      {{0, 0, 700, 420}, -6.0, 0, 1},   // compact, dynamic: the dynamics fields and NOW instead
      {testing::kEditorPanel, -6.0, 1, 0},  // wide: NOTE column; no room for NOW
      {{0, 0, 1600, 900}, -6.0, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.panel.width()) + " " + std::to_string(c.dyn));
    EqBench b(c.panel);
    EqBandSetup s{EqBandType::Bell, 1000.0, 3.0, 1.0};
    s.dyn_range = c.dyn;
    b.set_band(0, s);
    b.eq().selected = 0;
    b.frames(2);
    // The count covers texts that consist of the note alone, so a note inside a longer text does
    // not add to it.
    EXPECT_EQ(b.count(note), c.notes);
    EXPECT_EQ(b.count("NOW"), c.nows);
  }
}

// A row reads the editor where the snapshot holds its id and its default elsewhere, with
// other ids mixed in among the equalizer's; a value that is not finite reads the default.
TEST(EqControls, ValuesReadTheRowsTheSnapshotHolds) {
  EqBench b;
  b.snapshot.params.clear();
  for (std::size_t row = 0; row < kEqParamCount; ++row) {
    const ParamSpec& spec = EQ_PARAMS[row];
    // A row's offset from its default grows with its index, so a read that falls back to the
    // default, or takes the wrong offset, gives a different number.
    b.editor.set_value(spec.id, row == 7 ? std::nan("") : spec.default_value + 1.0 + static_cast<double>(row));
    // The snapshot stores 0.0, yet the expected value is the editor's: the snapshot decides
    // whether a row is held, not what it reads. Rows 1, 4, 7 and so on are left out.
    if (row % 3 != 1) b.snapshot.params[std::string(spec.id)] = 0.0;
  }
  // These ids sort before, between and after the equalizer's. "b1" is the beginning of real ids
  // and "b1_gain_x" continues one, so a match on a prefix would be caught.
  for (const char* other : {"", "a", "b1", "b1_gain_x", "b9", "threshold_db", "zz"}) b.snapshot.params[other] = 1.0;
  EqPanelValues v;
  eq_panel_values(b.editor, b.snapshot, nullptr, true, v);
  for (std::size_t row = 0; row < kEqParamCount; ++row) {
    const ParamSpec& spec = EQ_PARAMS[row];
    const bool held = row % 3 != 1 && row != 7;
    EXPECT_EQ(v.rows[row], held ? spec.default_value + 1.0 + static_cast<double>(row) : spec.default_value) << spec.id;
  }
}

TEST(EqControls, MenuEntriesFollowTheBandKind) {
  EqBench b;
  b.set_band(0, {EqBandType::Bell, 1000.0, 3.0, 1.0});
  EqBandSetup cut{EqBandType::LowCut, 80.0, 0.0, 0.7};
  cut.slope = 48.0;
  b.set_band(1, cut);
  // solo_band counts from 1, so this listens to band index 0 and its menu entry carries the star.
  b.editor.set_value("solo_band", 1.0);
  EqPanelValues v;
  eq_panel_values(b.editor, b.snapshot, nullptr, true, v);

  ScriptMenu bell;
  b.eq().menu_band = 0;
  eq_band_menu(bell, b.editor, b.eq(), v, "plugin", b.snapshot, true);
  EXPECT_EQ(bell.log.front(), "# Band 1  \u00b7  1.00 kHz");
  // The log writes a submenu with a leading > and a current choice with a trailing star.
  for (const char* e : {"> Type", "Bell *", "> Placement", "Stereo *", "Dynamic", "Bypass band", "Listen to band *",
                        "Delete band"}) {
    EXPECT_TRUE(bell.has(e)) << e;
  }
  EXPECT_FALSE(bell.has("> Slope"));
  // Nothing was picked, so the menu must stay open.
  EXPECT_FALSE(bell.closed);

  ScriptMenu low;
  b.eq().menu_band = 1;
  eq_band_menu(low, b.editor, b.eq(), v, "plugin", b.snapshot, true);
  // A cut offers its slope, with the set 48 dB/oct marked, and has no dynamic entry. The bell
  // above is the reverse.
  EXPECT_TRUE(low.has("> Slope"));
  EXPECT_TRUE(low.has("48 dB/oct *"));
  EXPECT_FALSE(low.has("Dynamic"));

  ScriptMenu add;
  add.pick = "Tilt";
  b.eq().menu_band = 5;  // off: the add menu
  b.eq().menu_freq = 1000.0;
  b.eq().menu_gain = 2.0;
  eq_band_menu(add, b.editor, b.eq(), v, "plugin", b.snapshot, true);
  const std::vector<std::string> want = {"# Add a band at 1.00 kHz", "-",        "Bell",      "Low Shelf", "High Shelf",
                                         "Low Cut",                  "High Cut", "Notch",     "Band Pass", "Tilt"};
  // The whole log is compared, so an entry meant for an existing band would fail here too.
  EXPECT_EQ(add.log, want);
  EXPECT_TRUE(add.closed);
  ASSERT_EQ(b.editor.commands().size(), 1u);
  EXPECT_EQ(b.editor.commands()[0].args["type"], "tilt");
  EXPECT_EQ(b.editor.commands()[0].args["gain"].get<double>(), 2.0);
  // A graph without width places nothing.
  ScriptMenu nowhere;
  nowhere.pick = "Bell";
  eq_band_menu(nowhere, b.editor, b.eq(), v, "plugin", b.snapshot, false);
  // The count is still the one command from the Tilt pick above, so the Bell pick sent nothing.
  EXPECT_EQ(b.editor.commands().size(), 1u);
}

// The picks write the same sets as the strip's pills: bypassing also writes on, and deleting
// clears three parameters. Picking Low Cut brings the Q and slope of a type change, since the band
// starts as a bell.
TEST(EqControls, MenuPicksWriteTheirEditAndClose) {
  const struct {
    const char* pick;
    Writes want;
  } cases[] = {
      {"Low Cut", {{"b1_type", 3}, {"b1_q", 0.7071067811865476}, {"b1_slope", 24}}},
      {"Right", {{"b1_place", 2}}},
      {"Dynamic", {{"b1_dyn_range", -6}}},
      {"Bypass band", {{"b1_bypass", 1}, {"b1_on", 1}}},
      {"Listen to band", {{"solo_band", 1}}},
      {"Delete band", {{"b1_on", 0}, {"b1_bypass", 0}, {"b1_dyn_range", 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pick);
    EqBench b;
    b.set_band(0, {EqBandType::Bell, 1000.0, 3.0, 1.0});
    // The menu acts on menu_band, which is an index from 0, so the writes go to the parameters
    // that begin with b1.
    b.eq().menu_band = 0;
    b.eq().selected = 0;
    EqPanelValues v;
    eq_panel_values(b.editor, b.snapshot, nullptr, true, v);
    ScriptMenu m;
    m.pick = c.pick;
    eq_band_menu(m, b.editor, b.eq(), v, "plugin", b.snapshot, true);
    EXPECT_EQ(writes(b), c.want);
    EXPECT_TRUE(m.closed);
  }
}

}  // namespace
}  // namespace brovane
