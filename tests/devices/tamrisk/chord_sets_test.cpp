// The embedded chord sets, their reader's messages, the lookup by a user's text and
// the sets realised in a key.
#include <gtest/gtest.h>

#include "engine/devices/tamrisk/library/chord_sets.hpp"
#include "engine/devices/tamrisk/library/embedded_texts.hpp"
#include "engine/devices/tamrisk/theory/numerals.hpp"
#include "engine/devices/tamrisk/theory/tensions.hpp"
#include "theory_fixtures.hpp"

namespace brovane::tamrisk {
namespace chord_sets_test {

using fixtures::key;

// A valid two-set text; tests replace one line of it. Line numbers: 1 comment,
// 2 header, 3 main, 4 colour, 5 empty, 6 header, 7 main, 8 colour.
const char* const kTwoSets =
    "# two sets\r\n"
    "@ First | House | Dark Dreamy | A dorian | stab | One.\r\n"
    "main: i9 ii7 bIIImaj9 iv9 v9 bVImaj7 bVIImaj9\r\n"
    "colour: IV9 i11 v11 bVImaj9 bVII6/9\r\n"
    "\r\n"
    "@ Second | pop | happy | C major | harp | Two.\n"
    "main: I ii iii IV V vi vii°\n"
    "color: Vsus4 Isus2 I/3 iv II\n";

// Replaces one line by its number, counted from 1. The replacement may itself contain a line
// break, which adds a line and moves the later numbers up by one. It ends in a bare LF even where
// the replaced line had CR LF.
std::string with_line(int number, const std::string& replacement) {
  std::string text = kTwoSets, out;
  int n = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    // The text has to end with a line feed. Without one, find returns npos, end + 1 wraps to 0 and
    // the loop starts again from the top.
    const std::size_t end = text.find('\n', start);
    ++n;
    out += n == number ? replacement + "\n" : text.substr(start, end - start + 1);
    start = end + 1;
  }
  return out;
}

// The text mixes CR LF and LF endings, and both must read alike: a carriage return left in place
// would show up at the end of "One.". Genre and moods come back in lower case, and the moods are
// split at the space.
TEST(ChordSetText, ReadsHeadersAndChordLines) {
  auto parsed = parse_chord_sets(kTwoSets);
  ASSERT_TRUE(parsed.ok()) << parsed.message();
  const auto& sets = parsed.value();
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0].name, "First");
  EXPECT_EQ(sets[0].genre, "house");
  EXPECT_EQ(sets[0].moods, (std::vector<std::string>{"dark", "dreamy"}));
  EXPECT_EQ(sets[0].about, "One.");
  EXPECT_EQ(sets[0].key, key("A dorian"));
  EXPECT_EQ(sets[0].style->name, "stab");
  // The chords are kept as the text that was written. They become chords only when the set is
  // resolved in a key.
  EXPECT_EQ(sets[0].main.front(), "i9");
  EXPECT_EQ(sets[1].colour.size(), 5u) << "color: reads as colour:";
  EXPECT_EQ(sets[1].style->name, "piano") << "an unknown producer voicing is piano";
  EXPECT_TRUE(sets[1].rich.empty());
}

// A fault within one line is reported with its number, while a wrong chord count belongs to the
// set and names that instead. The rich line is optional, but one with 5 chords instead of 7 fails
// with the same message as a short main line.
TEST(ChordSetText, MessagesNameTheLine) {
  struct Case {
    int line;
    const char* replacement;
    const char* message;
  } cases[] = {
      {2, "@ First | house | dark | A dorian | stab", "sets.txt line 2: a set header has 6 fields"},
      {2, "@ First | house | dark | A dorian | stab | x | y", "sets.txt line 2: a set header has 6 fields"},
      {1, "main: I", "sets.txt line 1: chords before a set header"},
      {3, "mian: I ii iii IV V vi vii°", "sets.txt line 3: unknown line 'mian'"},
      {3, "main I ii", "sets.txt line 3: expected main:, colour: or rich:"},
      {7, "main: I ii iii IV V vi", "set 'Second' needs 7 main and 5 colour chords"},
      {7, "main: I ii iii IV V vi vii° I", "set 'Second' needs 7 main and 5 colour chords"},
      {8, "colour: I", "set 'Second' needs 7 main and 5 colour chords"},
      {8, "color: Vsus4 Isus2 I/3 iv II\nrich: I ii iii IV V", "set 'Second' needs 7 main and 5 colour chords"},
  };
  for (const Case& c : cases) {
    auto parsed = parse_chord_sets(with_line(c.line, c.replacement));
    ASSERT_FALSE(parsed.ok()) << c.replacement;
    EXPECT_EQ(parsed.message(), c.message);
  }
}

TEST(ChordSetText, PassesTheKeyAndNumeralMessagesOn) {
  // The expected text is taken from parse_key itself, so the test checks only that the reader puts
  // the line number in front and leaves the rest unchanged.
  const auto bad_key = parse_key("H major");
  ASSERT_FALSE(bad_key.ok());
  auto parsed = parse_chord_sets(with_line(6, "@ Second | pop | happy | H major | pop | Two."));
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.message(), "sets.txt line 6: " + bad_key.message());

  const auto bad_numeral = parse_numeral("Xmaj7", key("C major"));
  ASSERT_FALSE(bad_numeral.ok());
  // The tokens are read before the label: a bad numeral on an unknown line reports the numeral.
  parsed = parse_chord_sets(with_line(7, "mian: I ii Xmaj7"));
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.message(), "sets.txt line 7: " + bad_numeral.message());
}

// Leading exclamation marks are accepted by the reader and kept in the stored text, then ignored
// when the set is resolved, whether there is one or two.
TEST(ChordSetText, MarksAndRepeatedLabels) {
  auto parsed = parse_chord_sets(with_line(7, "main: !bII ii iii IV V vi vii°\nmain: !!bII !ii iii IV V vi vii°"));
  ASSERT_TRUE(parsed.ok()) << parsed.message();
  const ChordSet& set = parsed.value()[1];
  // Had the second main line been appended, the set would have 14 main chords and fail the count
  // of 7.
  EXPECT_EQ(set.main[0], "!!bII") << "the second main line replaces the first";
  const ResolvedSet resolved = resolve_chord_set(set);
  EXPECT_EQ(resolved.main[0], parse_numeral("bII", key("C major")).value());
  EXPECT_EQ(resolved.main[1], parse_numeral("ii", key("C major")).value());
}

TEST(EmbeddedSets, ParseInFileOrderWithTheirFields) {
  const std::string_view text = embedded_sets_text();
  ASSERT_EQ(text.substr(0, 2), "# ");
  EXPECT_NE(text.find("\r\n# @ name | genre | moods | key | producer voicing | about\r\n"), std::string_view::npos);
  // The first line feed must be the second half of the first CR LF pair, hence the + 1.
  EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1) << "lines end with CR LF";
  const auto& sets = chord_sets();
  ASSERT_EQ(sets.size(), 31u);
  // Equal addresses show that both calls return the same stored list, so references and pointers
  // into it can be kept between calls.
  EXPECT_EQ(&sets, &chord_sets()) << "parsed once";
  struct Row {
    std::size_t index;
    const char* name;
    const char* genre;
    const char* key;
    const char* style;
    const char* first_main;
    const char* last_colour;
  } rows[] = {
      {0, "Deep House", "house", "A dorian", "stab", "i9", "bVII6/9"},
      {3, "R&B", "r&b", "F minor", "neo", "i9", "bVImaj7#11"},
      {4, "Neo-Soul", "neo-soul", "Eb major", "neo", "Imaj9", "III7b9"},
      {10, "Rock", "rock", "E major", "rock", "I", "Isus2"},
      {15, "Lo-fi", "lo-fi", "F major", "keys", "Imaj9", "VI7#9"},
      {24, "Suspense", "cinematic", "D harmonic minor", "strings", "i", "#iv°7"},
      {29, "Phrygian Night", "techno", "E phrygian", "stab", "i7", "V7b9"},
      {30, "City Pop", "city pop", "E major", "keys", "Imaj9", "VI7#9"},
  };
  for (const Row& r : rows) {
    const ChordSet& s = sets[r.index];
    EXPECT_EQ(s.name, r.name);
    EXPECT_EQ(s.genre, r.genre);
    EXPECT_EQ(s.key, key(r.key)) << r.name;
    EXPECT_EQ(s.style->name, r.style) << r.name;
    EXPECT_EQ(s.main.front(), r.first_main) << r.name;
    EXPECT_EQ(s.colour.back(), r.last_colour) << r.name;
  }
  EXPECT_EQ(sets[0].moods, (std::vector<std::string>{"dark", "dreamy", "hypnotic"}));
  EXPECT_EQ(sets[0].about, "Minor 9 and 11 stabs with a Dorian lift: the late-night warehouse sound.");
  EXPECT_EQ(sets[30].about, "Glossy major 9s, a sus dominant and the III7 that turns to vi.");
  for (const ChordSet& s : sets) {
    EXPECT_FALSE(s.about.empty()) << s.name;
    // Rock is the one set that writes its own rich chords. The others leave the list empty here,
    // and resolving fills it.
    EXPECT_EQ(s.rich.size(), s.name == "Rock" ? 7u : 0u) << s.name;
    for (const auto* list : {&s.main, &s.colour, &s.rich}) {
      for (const std::string& n : *list) {
        EXPECT_EQ(n.find('!'), std::string::npos) << s.name << " " << n;
        // Every numeral reads in its own set's key, not by the C major fallback.
        EXPECT_TRUE(parse_numeral(n, s.key).ok()) << s.name << " " << n;
      }
    }
  }
}

// Case, spaces and hyphens don't have to match: "neo soul" finds Neo-Soul and "lofi" finds Lo-fi.
// A genre leads to a set as well, as "techno" does to Phrygian Night, and "house" gives Deep
// House, the first set in the list. An unknown text gives nullptr, not a default set.
TEST(FindChordSet, SlugsThenNamesAndGenres) {
  struct Case {
    const char* query;
    const char* found;  // nullptr: none
  } cases[] = {
      {"deep-house", "Deep House"}, {"Deep House", "Deep House"}, {"house", "Deep House"},
      {"classic", "Classic House"}, {"rnb", "R&B"},               {"r & b", "R&B"},
      {"R and B", nullptr},         {"", "Deep House"},           {"Lo-Fi", "Lo-fi"},
      {"lofi", "Lo-fi"},            {"neo soul", "Neo-Soul"},     {"city-pop", "City Pop"},
      {"techno", "Phrygian Night"}, {"polka", nullptr},
  };
  for (const Case& c : cases) {
    const ChordSet* set = find_chord_set(c.query);
    if (!c.found) {
      EXPECT_EQ(set, nullptr) << c.query;
    } else {
      ASSERT_NE(set, nullptr) << c.query;
      EXPECT_EQ(set->name, c.found) << c.query;
    }
  }
}

TEST(ResolveChordSet, FollowsTheKeyAndFillsRichChords) {
  const ChordSet& deep = chord_sets()[0];
  const ResolvedSet own = resolve_chord_set(deep);
  EXPECT_EQ(own.key, deep.key);
  // Numerals count from the key's root: i9 in A dorian is A minor 9, and the D9 below stands on
  // the fourth degree.
  EXPECT_EQ(chord_symbol_text(own.main[0]), "Am9");
  EXPECT_EQ(chord_symbol_text(own.colour[0]), "D9");
  // A second argument replaces the set's own key, so the same i9 now starts on C.
  const ResolvedSet in_c = resolve_chord_set(deep, key("C minor"));
  EXPECT_EQ(chord_symbol_text(in_c.main[0]), "Cm9");
  ASSERT_EQ(own.rich.size(), 7u);
  for (std::size_t i = 0; i < 7; ++i) {
    // Deep House has no rich line, so each rich chord is the main chord at the same index with
    // tensions added at level 1, in the key being resolved.
    EXPECT_EQ(own.rich[i], add_tensions(own.main[i], own.key, 1)) << i;
  }
  const ChordSet* rock = find_chord_set("rock");
  ASSERT_NE(rock, nullptr);
  const ResolvedSet r = resolve_chord_set(*rock);
  // Rock's own rich line is used as written, with nothing derived from its main chords.
  EXPECT_EQ(r.rich[0], parse_numeral("Iadd9", rock->key).value());
  EXPECT_EQ(r.rich[1], parse_numeral("bIII5", rock->key).value());
  for (const ChordSet& s : chord_sets()) {
    // Callers can rely on 7 main, 5 colour and 7 rich chords, whether or not the set came with a
    // rich line.
    const ResolvedSet rs = resolve_chord_set(s);
    EXPECT_EQ(rs.main.size(), 7u);
    EXPECT_EQ(rs.colour.size(), 5u);
    EXPECT_EQ(rs.rich.size(), 7u);
  }
}

TEST(ResolveChordSet, ANumeralTheKeyRejectsIsCMajor) {
  auto parsed = parse_chord_sets(with_line(7, "main: I ii iii IV V vi vii°"));
  ASSERT_TRUE(parsed.ok());
  ChordSet set = parsed.value()[1];
  // The reader refuses a bad numeral, so one can get this far only by changing a copy of the set
  // after parsing. Resolving has no error to return and puts a C major triad in its place, which
  // keeps the list at 7 chords.
  set.main[0] = "Q7";
  EXPECT_EQ(resolve_chord_set(set).main[0], fixtures::symbol("C"));
}

}  // namespace chord_sets_test
}  // namespace brovane::tamrisk
