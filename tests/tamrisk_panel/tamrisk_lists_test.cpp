// The control columns' shown options and writes, the set browser's grid, chips, scroll
// and card clicks, and the progression list's columns, filters, key spelling and
// audition buttons.
#include <gtest/gtest.h>

#include <set>

#include "engine/devices/tamrisk/library/chord_sets.hpp"
#include "engine/devices/tamrisk/library/list_filters.hpp"
#include "engine/devices/tamrisk/library/progressions.hpp"
#include "engine/build_config.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "panels/widgets/links.hpp"
#include "tests/tamrisk_panel/tamrisk_bench.hpp"

namespace brovane::tamrisk_lists_test {
namespace {

using testing::TamriskBench;
using testing::value_of;

// Draws one part of the panel alone by replacing the draw function that TamriskBench installed.
// The set view is refreshed from the snapshot, so the values are copied first. The controls use
// the fixed columns and ignore area.
struct PartBench : TamriskBench {
  enum class Part { Controls, Browser, Progressions };
  PartBench(Part part_, Rect r) : TamriskBench({1600, 900}), part(part_), area(r) {
    draw = [this](EditorSurface& e, Ui& ui) {
      for (const FakeParam& p : editor.params()) snapshot.params[p.id] = editor.value(*editor.index_of(p.id));
      refresh_set_view(state.view, snapshot);
      if (part == Part::Controls) tamrisk_controls(e, ui, columns);
      if (part == Part::Browser) tamrisk_set_browser(e, ui, area, "plugin", state);
      if (part == Part::Progressions) tamrisk_progression_list(e, ui, area, "plugin", state);
    };
  }
  // Rect ops with these corners and height (cards, rows, chips).
  std::vector<const DrawOp*> shapes(float radius, float height) const {
    std::vector<const DrawOp*> out;
    for (const DrawOp* op : rec().of_kind(DrawKind::Rect)) {
      // Ops with a stroke are left out, so an outline drawn as its own op is not counted as a
      // second card.
      if (op->corners == CornerRadii(radius) && std::fabs(op->rect.height() - height) < 1e-3f && op->stroke.width == 0.0f) {
        out.push_back(op);
      }
    }
    return out;
  }
  std::size_t columns_of(float radius, float height) const {
    // Cards in one column share a left edge, so the number of different edges is the number of
    // columns. The floats are compared exactly.
    std::set<float> lefts;
    for (const DrawOp* op : shapes(radius, height)) lefts.insert(op->rect.left);
    return lefts.size();
  }
  Part part;
  Rect area;
  std::array<Rect, 3> columns = {Rect{10, 10, 470, 162}, Rect{478, 10, 910, 162}, Rect{918, 10, 1350, 162}};
};
using Part = PartBench::Part;

constexpr Rgba kBlueSelected = Rgba::hex(0x4fb3c8);

// Each case sets one parameter on a fresh bench and looks for the text it should show. A value
// need not sit on an option: bass -0.4 is expected to read Off, and 0.3333 is close enough to a
// third for 1/8T.
TEST(TamriskControls, ShownOptions) {
  const Rgba selected = lighten_toward_white(kBlueSelected, 0.35f);
  struct Case {
    std::string_view param;
    double value;
    std::string shown;
    bool segment;  // a segmented row's lit label, else a dropdown's text
  };
  const std::vector<Case> cases = {
      {"bass", -1, "Set", true},         {"bass", -0.4, "Off", true},      {"bass", 1, "\u22121", true},
      {"bass", 2, "\u22122", true},      {"top", 2, "Any", false},         {"top", 9, "Tension", false},
      {"arp_rate", 0.0625, "1/16", false}, {"arp_rate", 0.3333, "1/8T", false},
      {"arp_pattern", 25, "Church triplets", false},
  };
  for (const Case& c : cases) {
    PartBench b(Part::Controls, {});
    b.editor.set_value(c.param, c.value);
    b.frame();
    bool found = false;
    // A segmented row paints its unlit labels too, so finding the text proves nothing there and
    // its fill must be the lit colour. For a dropdown the text is enough.
    for (const DrawOp* op : b.texts(c.shown)) found |= !c.segment || op->fill == selected;
    EXPECT_TRUE(found) << c.param << " = " << c.value << " shows " << c.shown;
  }
}

// Several cases sit where a knob swaps a number for a word: register 35 reads set, while 36 is
// already the note C2, and 84 lies 48 semitones, or four octaves, above it at C6.
TEST(TamriskControls, KnobTexts) {
  const struct {
    std::string_view param;
    double value;
    std::string text;
  } cases[] = {{"voices", 0, "set"}, {"voices", 4, "4"},      {"register", 35, "set"}, {"register", 36, "C2"},
               {"register", 84, "C6"}, {"velocity", 0, "played"}, {"arp_octaves", 2, "2 oct"}, {"arp_gate", 0.5, "50%"}};
  for (const auto& c : cases) {
    PartBench b(Part::Controls, {});
    b.editor.set_value(c.param, c.value);
    b.frame();
    EXPECT_FALSE(b.texts(c.text).empty()) << c.param << " = " << c.value;
  }
}

TEST(TamriskControls, PatternSwitchesTheArpeggiatorAndTheVeilBlocksNothing) {
  PartBench b(Part::Controls, {});
  b.frame();
  const Rect arp{926, 34, 1342, 156};
  ASSERT_EQ(b.rects_filled(at_alpha(Rgba::hex(0x202327), 140)).size(), 1u);  // arp off: veiled
  // The rate button is (416 - 8) * 0.5 * 0.6 = 122.4 px wide, so it ends at x 1048.4 and the
  // pattern button starts 6 px on, at 1054.4.
  const float r = (arp.width() - 8) * 0.5f * 0.6f;
  b.pick({arp.left + r + 6, arp.top + 30, arp.right, arp.top + 50}, 15);  // "Bossa"
  const std::size_t pattern = b.index("arp_pattern"), mode = b.index("arp");
  std::vector<UiEventRecord> values;
  for (const UiEventRecord& e : b.editor.events()) {
    if (e.kind == UiEventKind::Value) values.push_back(e);
  }
  // Choosing a pattern while the arpeggiator is off makes two writes, the mode first and then the
  // pattern; records of other kinds were filtered out above.
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0], value_of(mode, 6));
  EXPECT_EQ(values[1], value_of(pattern, 15));
  b.frame();
  EXPECT_TRUE(b.rects_filled(at_alpha(Rgba::hex(0x202327), 140)).empty());
  b.editor.set_value("arp", 0);
  b.frame();
  // Only events from the click under the veil remain after this, so the rate write found below
  // must come from it.
  b.editor.clear_events();
  b.pick({arp.left, arp.top + 30, arp.left + r, arp.top + 50}, 1);  // "1/8" under the veil
  bool rate = false;
  for (const UiEventRecord& e : b.editor.events()) rate |= e == value_of(b.index("arp_rate"), 0.5);
  EXPECT_TRUE(rate);
}

TEST(TamriskBrowser, GridColumnsByWidth) {
  // The grid is the body less 146 px (card margins and the genre column).
  for (const auto& [g, cols] : std::vector<std::pair<float, std::size_t>>{{599, 1}, {600, 2}, {899, 2}, {900, 3}}) {
    // Adding 146 makes the grid exactly g wide, so the pairs test both sides of each limit: 599
    // still has one column, 600 has two and 900 three.
    PartBench b(Part::Browser, {0, 0, g + 146, 860});
    b.frame();
    EXPECT_EQ(b.columns_of(4.0f, 64.0f), cols) << g;
  }
}

TEST(TamriskBrowser, ScrollStopsAtTheLastRow) {
  PartBench b(Part::Browser, {0, 0, 800, 430});  // two columns, a grid 400 high
  b.frame();
  b.h.move_to({500, 200});
  // Thirty notches are meant to overshoot. The limit is the height of the rows less the 400
  // visible, so 720 stands for rows 1120 high and depends on how many sets are listed.
  for (int i = 0; i < 30; ++i) {
    b.h.scroll(-1);
    b.frame();
  }
  EXPECT_FLOAT_EQ(b.state.set_scroll, 720.0f);
}

TEST(TamriskBrowser, MoodChipsFitWholeOrNotAtAll) {
  for (const float w : {800.0f, 1200.0f, 1600.0f}) {
    PartBench b(Part::Browser, {0, 0, w, 600});
    b.frame();
    const auto chips = b.shapes(8.0f, 16.0f);
    // A chip that would pass this edge is left out, not clipped; at w 800 the edge is x 724.
    for (const DrawOp* op : chips) EXPECT_LE(op->rect.right, w - 76.0f) << w;
    if (w == 800.0f) EXPECT_LT(chips.size(), 12u);
  }
}

TEST(TamriskBrowser, ChoicesResetTheScrollTypingDoesNot) {
  PartBench b(Part::Browser, {0, 0, 800, 430});
  b.frame();
  const auto scrolled = [&] {
    // 140 is below the 720 that the unfiltered list allows at this size, so the scroll limit does
    // not move it and a later 0 must come from the click.
    b.state.set_scroll = 140.0f;
    b.frame();
    ASSERT_EQ(b.state.set_scroll, 140.0f);
  };
  scrolled();
  b.click({0 + 344 + 10, 12});  // the first mood chip
  EXPECT_EQ(b.state.mood_choice, 0u);
  EXPECT_EQ(b.state.set_scroll, 0.0f);
  b.click({0 + 344 + 10, 12});  // again: no mood
  EXPECT_FALSE(b.state.mood_choice);
  scrolled();
  b.click({16 + 40, 24 + 5});  // genre row 0
  EXPECT_EQ(b.state.set_scroll, 0.0f);
  scrolled();
  b.click({200, 12});  // the search field
  b.h.type(" ");
  b.frame();
  EXPECT_EQ(b.state.set_search, " ");
  EXPECT_EQ(b.state.set_scroll, 140.0f);
}

TEST(TamriskBrowser, CountAndCardClicks) {
  PartBench b(Part::Browser, {0, 0, 1200, 700});
  b.state.mood_choice = 0;  // "happy"
  b.frame();
  std::vector<const tamrisk::ChordSet*> happy;
  for (const auto& s : tamrisk::chord_sets()) {
    if (tamrisk::set_matches(s, std::nullopt, "happy", std::nullopt)) happy.push_back(&s);
  }
  ASSERT_FALSE(happy.empty());
  EXPECT_GE(b.texts(std::to_string(happy.size())).size(), 2u);  // the count and the "all" row
  const auto cards = b.shapes(4.0f, 64.0f);
  ASSERT_EQ(cards.size(), happy.size());
  b.click(cards[0]->rect.center());
  ASSERT_EQ(b.commands_named("tamrisk_set").size(), 1u);
  EXPECT_EQ(b.commands_named("tamrisk_set")[0].args, (nlohmann::json{{"track", "plugin"}, {"set", happy[0]->name}}));
  EXPECT_FALSE(b.state.browser_open);  // it was never opened here; open it and double-click
  b.state.browser_open = true;
  // A short step of 0.05 s a frame keeps the two clicks close enough to count as a double-click.
  b.h.set_time_step(0.05);
  b.click(cards[0]->rect.center());
  b.click(cards[0]->rect.center());
  EXPECT_FALSE(b.state.browser_open);
}

TEST(TamriskProgressions, ColumnsByWidth) {
  for (const auto& [g, cols] : std::vector<std::pair<float, std::size_t>>{{839, 1}, {840, 2}, {1259, 2}, {1260, 3}}) {
    // The margins take 16 px, so the list itself is g wide and gains a column at 840 and at 1260,
    // one for each 420 px.
    PartBench b(Part::Progressions, {0, 0, g + 16, 400});
    b.frame();
    EXPECT_EQ(b.columns_of(3.0f, 40.0f), cols) << g;
  }
}

TEST(TamriskProgressions, AllListsEveryProgressionAndSearchLooksEverywhere) {
  ASSERT_EQ(tamrisk::progressions().size(), 146u);
  PartBench b(Part::Progressions, {0, 0, 1276, 400});  // three columns
  b.state.progression_genre = "all";
  b.frame();
  b.h.move_to({600, 200});
  for (int i = 0; i < 60; ++i) {
    b.h.scroll(-1);
    b.frame();
  }
  const float area = 400 - 6 - 24;
  // 146 entries in rows of 3 need 49 rows of 44 px, 2156 in all; less the visible 370, that leaves
  // 1786.
  EXPECT_FLOAT_EQ(b.state.progression_scroll, 44.0f * 49 - area);  // 146 in rows of 3

  std::vector<std::string> expected;
  std::set<std::string> royal_genres;
  for (const auto& p : tamrisk::progressions()) {
    if (tamrisk::progression_matches(p, std::nullopt, std::nullopt, "royal")) {
      expected.push_back(p.name);
      royal_genres.insert(p.genre);
    }
  }
  ASSERT_FALSE(expected.empty());
  // A chip of another genre stays chosen while the search looks through every genre.
  std::string other;
  for (const std::string& g : tamrisk::all_genres()) {
    // The first genre with no royal match is taken, so rows shown while it is chosen can only come
    // from a search across genres.
    if (!royal_genres.contains(g) && other.empty()) other = g;
  }
  PartBench s(Part::Progressions, {0, 0, 1276, 600});
  s.state.progression_genre = other;
  s.state.progression_search = "royal";
  s.frame();
  EXPECT_EQ(s.shapes(3.0f, 40.0f).size(), expected.size());
  s.state.progression_search.clear();
  s.frame();
  std::size_t in_genre = 0;
  for (const auto& p : tamrisk::progressions()) {
    in_genre += tamrisk::progression_matches(p, other, std::nullopt, std::nullopt) ? 1 : 0;
  }
  // The list is 600 - 6 - 24 = 570 high. Counting from 0, row 12 starts at 528 and is partly
  // visible, while row 13 would start at 572, so at most 13 rows of 3 are drawn.
  EXPECT_EQ(s.shapes(3.0f, 40.0f).size(), std::min<std::size_t>(in_genre, 3 * 13));
}

TEST(TamriskProgressions, TonicSpelling) {
  // Letters count from C as 0, and the accidental is 1 for sharp and -1 for flat. Tonic 6 becomes
  // F sharp in scale 1 but G flat in scale 0; tonic 3 is E flat in both.
  const struct {
    std::uint64_t scale;
    int tonic;
    int letter, accidental;
  } cases[] = {{1, 6, 3, 1}, {0, 6, 4, -1}, {0, 3, 2, -1}, {1, 3, 2, -1}, {0, 0, 0, 0}};
  for (const auto& c : cases) {
    const tamrisk::Key k = panel_key(c.scale, c.tonic);
    EXPECT_EQ(k.tonic.letter, c.letter) << c.scale << " " << c.tonic;
    EXPECT_EQ(k.tonic.accidental, c.accidental) << c.scale << " " << c.tonic;
  }
  EXPECT_EQ(site_host("https://brovane.com"), "brovane.com");
  EXPECT_EQ(site_host("https://brovane.com/daw?x"), "brovane.com");
}

TEST(TamriskProgressions, PlayThenStopAndHiddenButtons) {
  PartBench b(Part::Progressions, {0, 0, 856, 400});
  b.frame();
  const auto plays = b.texts("\u25b6");
  ASSERT_FALSE(plays.empty());
  const Vec2 play = plays[0]->rect.center();
  b.click(play);
  // The same spot works as a toggle: the first click starts an audition and the second sends stop.
  b.click(play);
  const auto calls = b.commands_named("tamrisk_audition");
  ASSERT_EQ(calls.size(), 2u);
  ASSERT_TRUE(calls[0].args.contains("progression"));
  EXPECT_EQ(calls[1].args, (nlohmann::json{{"track", "plugin"}, {"stop", true}}));
  EXPECT_FALSE(b.state.playing_progression);

  b.state.progression_scroll = 25.0f;  // the first rows' buttons sit above the list
  b.frame();
  const float top = 24.0f, bottom = 394.0f;
  for (const DrawOp* op : b.texts("\u25b6")) {
    EXPECT_GE(op->rect.center().y, top);
    EXPECT_LT(op->rect.center().y, bottom);
  }
  // The list is 840 px wide and so has two columns. Scrolling may bring in one new row of two
  // buttons; staying below that sum shows that hidden ones were dropped.
  EXPECT_LT(b.texts("\u25b6").size(), plays.size() + 2);
}

std::string& opened_address() {
  static std::string address;
  return address;
}

TEST(TamriskProgressions, TheLinkOpensTheVendorSite) {
  // set_url_opener hands back the opener it replaces, which the last line of the test puts back in
  // place of this recording one.
  const UrlOpener previous = set_url_opener([](std::string_view a) { opened_address() = std::string(a); });
  PartBench b(Part::Progressions, {0, 0, 856, 400});
  b.frame();
  const auto links = b.texts_starting("Brova");
  ASSERT_FALSE(links.empty());
  b.hover(links[0]->rect.center());
  b.frame();
  ASSERT_TRUE(b.h.output().tooltip);
  EXPECT_EQ(*b.h.output().tooltip,
            "Writing a progression to a clip happens in Brovane, the free DAW: open " + site_host(build_config::kVendorSite));
  b.press();
  b.release();
  EXPECT_EQ(opened_address(), build_config::kVendorSite);
  set_url_opener(previous);
}

}  // namespace
}  // namespace brovane::tamrisk_lists_test
