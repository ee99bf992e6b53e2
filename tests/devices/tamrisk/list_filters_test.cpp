// The set and progression list filters (genre, mood, search words) and the genre lists,
// on the embedded library.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/devices/tamrisk/library/list_filters.hpp"

namespace brovane::tamrisk {
namespace list_filters_test {

// A miss records a failure without stopping the test, so the function still has to return a set.
// It hands back the first one, which needs a library with at least one entry.
const ChordSet& set_named(std::string_view name) {
  for (const ChordSet& s : chord_sets()) {
    if (s.name == name) return s;
  }
  ADD_FAILURE() << "no set " << name;
  return chord_sets().front();
}

const Progression& progression_named(std::string_view name) {
  for (const Progression& p : progressions()) {
    if (p.name == name) return p;
  }
  ADD_FAILURE() << "no progression " << name;
  return progressions().front();
}

using Text = std::optional<std::string_view>;

// Genre spelling is loose: "R & B" and "rnb" both find the R&B set. A mood must match a whole
// word, so " Dark " passes and "dar" does not. Search ignores case and takes a no-break or em
// space between words as a plain one.
TEST(SetMatches, GenreMoodAndSearch) {
  const struct {
    const char* set;
    // An empty optional means no filter was given. The rows with "", "\t" and "   " expect blank
    // text to act the same way and let the set through.
    Text genre, mood, search;
    bool matches;
  } cases[] = {
      {"R&B", "R & B", {}, {}, true},
      {"R&B", "rnb", {}, {}, true},
      {"Jazz", "R & B", {}, {}, false},
      {"Jazz", "   ", {}, {}, true},
      {"Deep House", "house", {}, {}, true},
      {"Deep House", "deep house", {}, {}, true},
      {"Classic House", "deep house", {}, {}, false},
      {"Dream Pop", "pop", {}, {}, true},  // genre indie, but "pop" is in its name
      {"Deep House", {}, " Dark ", {}, true},
      {"Deep House", {}, "dar", {}, false},
      {"Deep House", {}, "\t", {}, true},
      {"Deep House", {}, {}, "minor 9 STAB", true},
      {"Deep House", {}, {}, " minor\u00a09\u2003stab\n", true},
      {"Classic House", {}, {}, "minor 9 STAB", false},
      {"Deep House", {}, {}, "dorian", true},  // only in the key text
      {"Deep House", {}, {}, "", true},
      {"Deep House", "house", "dreamy", "warehouse", true},
      {"Deep House", "house", "happy", "warehouse", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(set_matches(set_named(c.set), c.genre, c.mood, c.search), c.matches)
        << c.set << " / " << c.genre.value_or("-") << " / " << c.mood.value_or("-") << " / "
        << c.search.value_or("-");
  }
}

// Unlike sets, a progression named "Deep Stab Loop" does not match the genre "deep house". The
// search "IV9 engine" passes because its words may come from different places, here the chords and
// the about text.
TEST(ProgressionMatches, GenreIsExactAndSearchReadsTheChords) {
  const Progression& deep = progression_named("Deep Stab Loop");
  EXPECT_EQ(progression_chord_text(deep), "i9 iv9 i9 iv9");
  const struct {
    Text genre, mood, search;
    bool matches;
  } cases[] = {
      {"house", {}, {}, true},   {" House ", {}, {}, true},  {"deep house", {}, {}, false},
      {{}, "hypnotic", {}, true}, {{}, "happy", {}, false}, {{}, {}, "IV9 engine", true},
      {{}, {}, "dorian", false},  // a progression's key is not searched
      {{}, {}, "stab loop", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(progression_matches(deep, c.genre, c.mood, c.search), c.matches)
        << c.genre.value_or("-") << " / " << c.mood.value_or("-") << " / " << c.search.value_or("-");
  }
}

TEST(GenreLists, SortedEachOnce) {
  const std::vector<std::string> sets = set_genres(chord_sets());
  const std::vector<std::string> all = all_genres();
  for (const auto* list : {&sets, &all}) {
    // is_sorted accepts equal neighbours, so the next check is what rules out duplicates. In a
    // sorted list equal entries stand side by side, where adjacent_find sees them.
    EXPECT_TRUE(std::is_sorted(list->begin(), list->end()));
    EXPECT_EQ(std::adjacent_find(list->begin(), list->end()), list->end());
  }
  EXPECT_EQ(std::count(all.begin(), all.end(), "house"), 1);
  EXPECT_EQ(sets.front(), "afrobeats");
  // std::includes and the binary_search below both need sorted ranges, which the loop above has
  // checked.
  EXPECT_TRUE(std::includes(all.begin(), all.end(), sets.begin(), sets.end()));
  for (const Progression& p : progressions()) {
    EXPECT_TRUE(std::binary_search(all.begin(), all.end(), p.genre)) << p.genre;
  }
  EXPECT_EQ(set_genres({}), std::vector<std::string>{});
}

}  // namespace list_filters_test
}  // namespace brovane::tamrisk
