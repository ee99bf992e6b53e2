// The preset browser's model: search words, the source filters, the Recent path, the tag
// suggestions, the counts and the filter key; the recent list's file and the favourites.
#include <gtest/gtest.h>

#include "panels/devices/zarv/browser/zarv_library.hpp"
#include "panels/devices/zarv/browser/zarv_recent.hpp"
#include "tests/support/temp_settings.hpp"
#include "tests/zarv_panel/zarv_bench.hpp"

namespace brovane::zarv_library_test {
namespace {

using testing::TempSettingsDir;
using Source = ZarvLibraryFilter::Source;

// The one parameter carried is osc1_table, so a test sets an entry's table through the last
// argument; leaving it out gives table 0.
zarv::FactoryPreset factory(std::string name, std::string category, std::vector<std::string> tags,
                            double table = 0.0) {
  return {std::move(name), std::move(category), "a " + category + " sound", std::move(tags), {{"osc1_table", table}}};
}

// The about text is not set here, so it stays empty, and the exact search text checked for "Odd
// One" depends on that.
UserPreset user(std::string name, std::string category, std::vector<std::string> tags = {}) {
  UserPreset p;
  p.name = std::move(name);
  p.type = "zarv";
  p.category = std::move(category);
  p.tags = std::move(tags);
  return p;
}

// Three factory presets (two bass, one pad) and two user presets, one named like a factory one.
struct Library {
  // The entries come out factory presets first, then user presets, each group in the order given:
  // 0 Reese, 1 Sub Sine, 2 Glass Pad, 3 the user's Reese, 4 Odd One. The tests below use these
  // indexes, so a new preset in the middle shifts their expected rows. The three table values are
  // picked for the conversion: a fraction, one far too large and one negative.
  Library() {
    const std::vector<zarv::FactoryPreset> bank = {factory("Reese", "bass", {"dark", "Wide", "wide"}, 12.7),
                                                   factory("Sub Sine", "bass", {"deep", "dark"}, 1e30),
                                                   factory("Glass Pad", "pad", {"airy"}, -3.0)};
    const std::vector<UserPreset> users = {user("Reese", "bass", {"mine"}), user("Odd One", "")};
    build_zarv_library(lib, bank, users);
  }
  // Runs the filter first and then turns lib.filtered, which holds indexes into lib.entries, into
  // names in row order. The "*" marks a user entry; without it the two presets named "Reese" could
  // not be told apart in an expected list.
  std::vector<std::string> names() {
    filter_zarv_library(lib);
    std::vector<std::string> out;
    for (const std::size_t i : lib.filtered) out.push_back(lib.entries[i].name + (lib.entries[i].user ? "*" : ""));
    return out;
  }
  // Some tests call this only for what the filter run leaves behind in lib, such as tag_list, and
  // drop the returned names.
  std::vector<std::string> rows(ZarvLibraryFilter f, std::string search) {
    lib.filter = f;
    lib.search_text = std::move(search);
    return names();
  }
  ZarvLibrary lib;
};

using Names = std::vector<std::string>;

TEST(ZarvLibrary, EntriesKeepFieldsAndTables) {
  Library l;
  ASSERT_EQ(l.lib.entries.size(), 5u);
  EXPECT_EQ(l.lib.entries[0].tags, "dark Wide wide");
  // The table index is cut, not rounded (12.7 gives 12), and held to the range of the unsigned
  // type: 1e30 gives its largest value and -3.0 gives 0. NaN, checked at the end, also gives 0.
  EXPECT_EQ(l.lib.entries[0].table, 12u);
  EXPECT_EQ(l.lib.entries[1].table, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(l.lib.entries[2].table, 0u);
  // A user preset with no category is shown under "user". The search text keeps the empty category
  // instead: "odd one", three empty fields and the closing word "user", each joined by one space,
  // make the four spaces expected next.
  EXPECT_EQ(l.lib.entries[4].category, "user");
  // Empty category, tags and about each leave their space.
  EXPECT_EQ(l.lib.entries[4].search, "odd one    user");
  EXPECT_EQ(zarv_table_index(std::nan("")), 0u);
}

// Every word of the search must be found in an entry, in any case, and blanks around words are
// ignored; the ideographic space U+3000 parts words as a plain one does. The word "user" finds the
// user's Reese although its category is "bass", because user entries carry that word in their
// search text. In a Factory filter the number picks the category: 0 finds the bass presets and 5
// the pad, while 1 matches none in this bank.
TEST(ZarvLibrary, FiltersAndSearch) {
  const struct {
    ZarvLibraryFilter filter;
    std::string search;
    Names rows;
  } cases[] = {
      {{Source::All}, "", {"Reese", "Sub Sine", "Glass Pad", "Reese*", "Odd One*"}},
      {{Source::All}, " Bass ", {"Reese", "Sub Sine", "Reese*"}},
      {{Source::All}, "bass", {"Reese", "Sub Sine", "Reese*"}},
      {{Source::All}, "BASS\u3000dark", {"Reese", "Sub Sine"}},
      {{Source::All}, "user", {"Reese*", "Odd One*"}},
      {{Source::User}, "", {"Reese*", "Odd One*"}},
      {{Source::Factory, 0}, "", {"Reese", "Sub Sine"}},
      {{Source::Factory, 5}, "", {"Glass Pad"}},
      {{Source::Factory, 1}, "", {}},
      {{Source::All}, "ebas", {}},  // never across two fields ("reese" + "bass")
  };
  for (const auto& c : cases) {
    Library l;
    SCOPED_TRACE(c.filter.debug_text() + " '" + c.search + "'");
    EXPECT_EQ(l.rows(c.filter, c.search), c.rows);
  }
}

// Favourites are matched by name, so the one name "Reese" brings up both the factory and the user
// entry, in library order. Recent instead follows the order of its own list and gives one row for
// a name: Glass Pad comes before Reese although its index is higher.
TEST(ZarvLibrary, FavouritesAndRecent) {
  Library l;
  l.lib.favourites = {"Reese", "Gone"};
  EXPECT_EQ(l.rows({Source::Fav}, ""), (Names{"Reese", "Reese*"}));
  // The factory entry wins; a deleted name shows nothing but still counts.
  l.lib.recent = {"Glass Pad", "Gone", "Reese"};
  EXPECT_EQ(l.rows({Source::Recent}, ""), (Names{"Glass Pad", "Reese"}));
  EXPECT_EQ(l.rows({Source::Recent}, "pad"), (Names{"Glass Pad"}));
  // The search is still "pad" here, yet the counts are those of the whole library: they depend on
  // the filter passed in, not on the search or the filter in lib. Recent counts its three names,
  // though only two have a row.
  EXPECT_EQ(count_zarv_library(l.lib, {Source::Recent}), 3u);
  EXPECT_EQ(count_zarv_library(l.lib, {Source::Fav}), 2u);
  EXPECT_EQ(count_zarv_library(l.lib, {Source::All}), 5u);
  EXPECT_EQ(count_zarv_library(l.lib, {Source::User}), 2u);
  EXPECT_EQ(count_zarv_library(l.lib, {Source::Factory, 0}), 2u);  // the user "bass" is not counted
}

// The tag list is built from the rows shown, so no rows means no tags. The last count gives 1
// while lib.filter is still User, as the count takes its own filter.
TEST(ZarvLibrary, NoUserPresets) {
  ZarvLibrary lib;
  build_zarv_library(lib, std::vector<zarv::FactoryPreset>{factory("Reese", "bass", {"dark"})}, {});
  lib.filter = {Source::User};
  filter_zarv_library(lib);
  EXPECT_TRUE(lib.filtered.empty());
  EXPECT_TRUE(lib.tag_list.empty());
  EXPECT_EQ(count_zarv_library(lib, {Source::User}), 0u);
  EXPECT_EQ(count_zarv_library(lib, {Source::Factory, 0}), 1u);
}

TEST(ZarvLibrary, TagSuggestions) {
  Library l;
  l.rows({Source::Factory, 0}, "");
  using Tags = std::vector<std::pair<std::string, std::size_t>>;
  // "dark" is on both rows; then counts of 1 in byte order (capital first).
  EXPECT_EQ(l.lib.tag_list, (Tags{{"dark", 2}, {"Wide", 1}, {"deep", 1}, {"wide", 1}}));
  // Only Reese has the word, so "dark" drops to 1 and Sub Sine's "deep" goes. Both "Wide" and
  // "wide" are left out because they equal the searched word when case is ignored.
  l.rows({Source::Factory, 0}, "WIDE");
  EXPECT_EQ(l.lib.tag_list, (Tags{{"dark", 1}}));
  // Fifteen distinct tags leave fourteen.
  std::vector<std::string> many;
  // Makes the one-letter tags "a" to "o". All have a count of 1, so byte order decides and the cut
  // to fourteen drops "o", leaving "n" last.
  for (char c = 'a'; c < 'a' + 15; ++c) many.emplace_back(1, c);
  ZarvLibrary lib;
  build_zarv_library(lib, std::vector<zarv::FactoryPreset>{factory("Many", "fx", many)}, {});
  filter_zarv_library(lib);
  ASSERT_EQ(lib.tag_list.size(), 14u);
  EXPECT_EQ(lib.tag_list.back().first, "n");
}

// The filter runs again only when its key differs from the one of the last run. Each step below
// plants a row list that a real run would not give, or changes one input, and then sees whether
// the rows were replaced.
TEST(ZarvLibrary, KeyKeepsUnchangedFramesAndSelection) {
  Library l;
  l.rows({Source::All}, "bass");
  // The selection is a position in the filtered rows, not an entry index. The "bass" search has
  // three rows (entries 0, 1 and 3), so 2 is the last valid position.
  l.lib.selection = 2;
  // A stale row list is kept while nothing the key holds changed.
  l.lib.filtered = {4};
  filter_zarv_library(l.lib);
  EXPECT_EQ(l.lib.filtered, std::vector<std::size_t>{4});
  EXPECT_EQ(l.lib.selection, 2u);
  // A change of case recomputes, with the same rows; the selection stays while in range.
  l.lib.search_text = "BASS";
  filter_zarv_library(l.lib);
  EXPECT_EQ(l.lib.filtered, (std::vector<std::size_t>{0, 1, 3}));
  EXPECT_EQ(l.lib.selection, 2u);
  l.lib.search_text = "pad";
  filter_zarv_library(l.lib);
  // "pad" leaves a single row, so position 2 is out of range and the selection is cleared.
  EXPECT_FALSE(l.lib.selection);
  // Favourites and the recent list are in the key; the category only for Factory.
  const std::vector<std::size_t> pad = l.lib.filtered;
  l.lib.filtered.clear();
  // The source is still All, so this category does not reach the key and the emptied list stays as
  // it is. The new recent name then changes the key, and the same one pad row is back.
  l.lib.filter.category = 7;
  filter_zarv_library(l.lib);
  EXPECT_TRUE(l.lib.filtered.empty());
  l.lib.recent.push_back("x");
  filter_zarv_library(l.lib);
  EXPECT_EQ(l.lib.filtered, pad);
  EXPECT_EQ((ZarvLibraryFilter{Source::Factory, 3}).debug_text(), "Factory(3)");
}

TEST(ZarvRecent, FileTextAndNoting) {
  EXPECT_EQ(zarv_recent_text(std::vector<std::string>{"B", "A"}), R"(["B","A"])");
  EXPECT_EQ(zarv_recent_text(std::vector<std::string>{"Say \"hi\""}), R"(["Say \"hi\""])");
  EXPECT_EQ(parse_zarv_recent(" [ \"A\" ,\n\"B\" ] "), (std::vector<std::string>{"A", "B"}));
  // One element that is not a string rejects the whole text; the valid "A" before it is not kept.
  // An object and an unclosed array are rejected as well.
  EXPECT_FALSE(parse_zarv_recent("[\"A\", 3]"));
  EXPECT_FALSE(parse_zarv_recent("{\"A\": 1}"));
  EXPECT_FALSE(parse_zarv_recent("[\"A\""));
  std::vector<std::string> recent;
  // The newest name goes to the front and an earlier copy is removed: A, then B A, then A B.
  // "Init" is not noted, so the list ends as A B.
  for (const char* n : {"A", "B", "A", "Init"}) note_zarv_recent(recent, n);
  EXPECT_EQ(recent, (std::vector<std::string>{"A", "B"}));
}

// Stands for the panel seeing a preset name on the track: each load sets the name and runs one
// update on the same state, with no editor and no drawing.
struct RecentBench {
  void load(std::string name) {
    state.preset_name = std::move(name);
    update_zarv_recent(state);
  }
  ZarvPanelState state;
};

TEST(ZarvRecent, UpdatesTheFileThroughTheSettingsFolder) {
  TempSettingsDir dir;
  // The folder has to exist first, because the update writes the file only into a folder that is
  // already there; the memory-only test further down leaves this step out.
  std::filesystem::create_directories(dir.settings());
  const auto path = dir.settings() / "zarv-recent.json";
  RecentBench b;
  b.load("Opening");  // the preset on the track when the panel opens
  EXPECT_TRUE(b.state.browser.library.recent.empty());
  EXPECT_FALSE(std::filesystem::exists(path));
  // "Init" adds nothing, but it changes the name in between, so the last A is a new load of a name
  // already at the front. The list remains A B.
  for (const char* n : {"A", "B", "A", "Init", "A"}) b.load(n);
  EXPECT_EQ(testing::read_file(path), R"(["A","B"])");
  // A key is planted so that its removal can be seen: noting a name drops the filter key, which
  // makes the next filter run compute the rows again.
  b.state.browser.library.filter_key = ZarvLibraryKey{};
  b.load("B");
  EXPECT_FALSE(b.state.browser.library.filter_key);
  EXPECT_EQ(testing::read_file(path), R"(["B","A"])");
  // Nothing but the file is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.settings()), {}), 1);
}

TEST(ZarvRecent, ReadsOnceAndReplacesBrokenFiles) {
  const struct {
    std::string text;
    std::size_t read;  // names after the first call
  } cases[] = {{"not json", 0}, {"[\"A\", 3]", 0}, {"", 0}};
  // A broken file counts as an empty list, also when it starts with a valid name. The first load
  // only reads; the second notes "Reese" and writes a file that replaces the broken text.
  for (const auto& c : cases) {
    TempSettingsDir dir;
    const auto path = dir.settings() / "zarv-recent.json";
    testing::write_file(path, c.text);
    RecentBench b;
    b.load("Opening");
    EXPECT_EQ(b.state.browser.library.recent.size(), c.read);
    b.load("Reese");
    EXPECT_EQ(testing::read_file(path), R"(["Reese"])") << c.text;
  }
  // Forty names are read as they are and cut to thirty at the next load.
  TempSettingsDir dir;
  std::vector<std::string> forty;
  for (int i = 0; i < 40; ++i) forty.push_back("P" + std::to_string(i));
  testing::write_file(dir.settings() / "zarv-recent.json", zarv_recent_text(forty));
  RecentBench b;
  b.load("Opening");
  EXPECT_EQ(b.state.browser.library.recent, forty);
  // P5 moves from its place to the front and the rest keep their order: P5, P0 to P4, then P6 to
  // P29 make thirty.
  b.load("P5");
  ASSERT_EQ(b.state.browser.library.recent.size(), 30u);
  EXPECT_EQ(b.state.browser.library.recent[0], "P5");
  EXPECT_EQ(b.state.browser.library.recent[1], "P0");
}

// The folder is left uncreated on purpose. The update must still note the name in memory, and must
// not create the folder itself.
TEST(ZarvRecent, WithoutTheSettingsFolderTheListLivesInMemory) {
  TempSettingsDir dir;
  RecentBench b;
  b.load("Opening");
  b.load("Reese");
  EXPECT_EQ(b.state.browser.library.recent, std::vector<std::string>{"Reese"});
  EXPECT_FALSE(std::filesystem::exists(dir.settings()));
}

TEST(ZarvRecent, LoadStopsTheAuditionAndSendsThePatch) {
  testing::ZarvBench b;
  b.state.audition_playing = true;
  b.state.browser.queued_audition = ZarvQueuedAudition{"Reese", 1.0};
  // The stop has to go out before the patch, and the order of the two commands is checked. The
  // playing flag and the queued audition are cleared in the same call.
  load_zarv_preset(b.editor, b.state, "plugin", "Sub Sine");
  ASSERT_EQ(b.editor.commands().size(), 2u);
  EXPECT_EQ(b.editor.commands()[0].command, "sound_preview_stop");
  EXPECT_EQ(b.editor.commands()[1].command, "synth_patch");
  EXPECT_EQ(b.editor.commands()[1].args, (nlohmann::json{{"track", "plugin"}, {"preset", "Sub Sine"}}));
  EXPECT_FALSE(b.state.audition_playing);
  EXPECT_FALSE(b.state.browser.queued_audition);
}

TEST(ZarvFavourites, TogglesRemoveEveryCopy) {
  testing::ZarvBench b;
  std::vector<std::string>& favs = b.state.browser.library.favourites;
  favs = {"A", "B", "A"};
  b.state.browser.library.filter_key = ZarvLibraryKey{};
  // Turning a favourite off removes both copies of "A", not just the first, and drops the filter
  // key so that the rows are computed again.
  toggle_zarv_favourite(b.editor, b.state, "A", false);
  EXPECT_EQ(favs, std::vector<std::string>{"B"});
  EXPECT_FALSE(b.state.browser.library.filter_key);
  toggle_zarv_favourite(b.editor, b.state, "B", true);
  toggle_zarv_favourite(b.editor, b.state, "C", true);
  // B is already a favourite: the list still holds it once, and the command is sent all the same.
  // Its id is "preset:zarv:" followed by the name.
  toggle_zarv_favourite(b.editor, b.state, "B", true);
  EXPECT_EQ(favs, (std::vector<std::string>{"C", "B"}));
  EXPECT_EQ(b.editor.commands().back().args, (nlohmann::json{{"id", "preset:zarv:B"}, {"on", true}}));
}

}  // namespace
}  // namespace brovane::zarv_library_test
