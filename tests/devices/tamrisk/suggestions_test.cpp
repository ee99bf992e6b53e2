// Next-chord suggestions: harmonic functions, the root-movement, function and resolution
// points, the reasons that override one another, scaling, and genre odds read from a
// fixture list of progressions.
#include <gtest/gtest.h>

#include "engine/devices/tamrisk/library/suggestions.hpp"
#include "theory_fixtures.hpp"

namespace brovane::tamrisk {
namespace suggestions_test {

using fixtures::key;
using fixtures::symbol;

// Colour 1 repeats main 1, so the two differ only by the colour penalty.
ChordSet fixture_set() {
  auto sets = parse_chord_sets(
      "@ Fixture | fixture | calm | C major | piano | A test set.\n"
      "main: I ii iii IV V7 vi vii°\n"
      "colour: I bVII iv bVI bIII\n");
  EXPECT_TRUE(sets.ok()) << sets.message();
  return sets.ok() ? sets.value().front() : ChordSet{};
}

std::vector<Progression> fixture_progressions(const char* rows) {
  auto list = parse_progressions(rows);
  EXPECT_TRUE(list.ok()) << list.message();
  return list.ok() ? list.value() : std::vector<Progression>{};
}

const std::vector<Progression> kNoProgressions;

const ChordSuggestion* with_index(const std::vector<ChordSuggestion>& list, std::uint32_t index) {
  for (const ChordSuggestion& s : list) {
    if (s.index == index) return &s;
  }
  return nullptr;
}

TEST(HarmonicFunction, ByRootDegreeAndShape) {
  using F = HarmonicFunction;
  const struct {
    const char* chord;
    const char* key;
    F function;
  } cases[] = {
      {"C", "C major", F::Tonic},          {"Am", "C major", F::Tonic},        {"Eb", "C minor", F::Tonic},
      {"Em", "C major", F::Tonic},         {"E7", "C major", F::Dominant},     {"G", "C major", F::Dominant},
      {"Bm7b5", "C major", F::Dominant},   {"Dm7", "C major", F::Predominant}, {"Ab", "C major", F::Predominant},
      {"Db", "C major", F::Predominant},   {"Bb", "C major", F::Predominant},  {"Bb", "C minor", F::Dominant},
      {"Bb", "C dorian", F::Dominant},     {"Bb", "C mixolydian", F::Predominant},
      {"F#", "C major", F::Other},         {"F#m7b5", "C major", F::Other},
      // A diminished triad or seventh is dominant on any root.
      {"F#dim", "C major", F::Dominant},   {"C#dim7", "C major", F::Dominant}, {"Ddim", "C major", F::Dominant},
      {"Dm7b5", "C major", F::Predominant},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(harmonic_function(symbol(c.chord), key(c.key)), c.function) << c.chord << " in " << c.key;
  }
}

TEST(ExplainMovement, AfterTheDominantInMajor) {
  const ChordSet set = fixture_set();
  const auto list = explain_movement(set, key("C major"), symbol("G7"), 12, kNoProgressions);
  ASSERT_EQ(list.size(), 11u) << "every candidate but the played chord";
  EXPECT_EQ(with_index(list, 4), nullptr);
  // C: 1.0 + 0.45 + 0.6 + 0.05 = 2.1; A minor: 0.6 + 0.45 + 0.2 = 1.25.
  EXPECT_EQ(list[0].index, 0u);
  EXPECT_EQ(list[0].reason, "the dominant resolves");
  EXPECT_EQ(list[0].score, 1.0);
  EXPECT_EQ(chord_symbol_text(list[0].chord), "C");
  const ChordSuggestion* am = with_index(list, 5);
  ASSERT_NE(am, nullptr);
  EXPECT_EQ(am->reason, "deceptive: V to vi");
  EXPECT_EQ(am->score, 0.6);
  // The colour C has the same points less 0.12: 1.98 / 2.1.
  EXPECT_EQ(list[1].index, 7u);
  EXPECT_EQ(list[1].score, 0.94);
  EXPECT_EQ(list[1].reason, "the dominant resolves");
  for (std::size_t i = 1; i < list.size(); ++i) EXPECT_LE(list[i].score, list[i - 1].score) << i;
}

TEST(ExplainMovement, ReasonsThatOverrideTheRootMovement) {
  const ChordSet set = fixture_set();
  const struct {
    const char* key;
    const char* played;
    std::uint32_t index;
    std::string_view reason;
  } cases[] = {
      {"C major", "Bdim", 0, "the diminished chord resolves up a half step"},
      {"C major", "Bm7b5", 0, "the diminished chord resolves up a half step"},
      {"C major", "E7", 5, "deceptive: V to vi"},
      {"C major", "G", 4, "same root, new colour"},
      {"C major", "Dm", 4, "root down a fifth"},
      // The degree-9 chord after a dominant: deceptive only where the scale has no
      // minor third or has the major one.
      {"A minor", "E7", 5, "root up a step"},
      {"A dorian", "E7", 5, "root up a step"},
      {"A mixolydian", "E7", 5, "deceptive: V to vi"},
      {"A major pentatonic", "E7", 5, "deceptive: V to vi"},
  };
  for (const auto& c : cases) {
    const auto list = explain_movement(set, key(c.key), symbol(c.played), 12, kNoProgressions);
    const ChordSuggestion* s = with_index(list, c.index);
    ASSERT_NE(s, nullptr) << c.played << " in " << c.key;
    EXPECT_EQ(s->reason, c.reason) << c.played << " in " << c.key;
  }
}

TEST(ExplainMovement, AtLeastOneSuggestion) {
  const ChordSet set = fixture_set();
  const struct {
    std::size_t wanted;
    std::size_t given;
  } counts[] = {{0, 1}, {1, 1}, {3, 3}, {40, 11}};
  for (const auto& c : counts) {
    EXPECT_EQ(explain_movement(set, key("C major"), symbol("G7"), c.wanted, kNoProgressions).size(), c.given)
        << c.wanted;
  }
}

TEST(ExplainMovement, GenreOddsCountEachLoopOnce) {
  const ChordSet set = fixture_set();
  const struct {
    const char* rows;
    const char* played;
    std::uint32_t index;
    std::string_view reason;
  } cases[] = {
      // IV back to I is only counted as the loop's last move.
      {"Loop | fixture | calm | C major | whole | I V vi IV | x.\n", "F", 0, "a genre staple"},
      {"Loop | fixture | calm | C major | whole | I V vi IV | x.\n", "G", 5, "a genre staple"},
      {"Loop | other | calm | C major | whole | I V vi IV | x.\n", "F", 0, "root up a fifth (plagal)"},
      // In its own key: the move is by degree, so A major's IV-I is F-C in C.
      {"Loop | Fixture | calm | A major | whole | I V vi IV | x.\n", "F", 0, "a genre staple"},
      // From I: three moves to V, one to IV; 0.25 still makes a staple.
      {"A | fixture | calm | C major | whole | I V I V I V I IV | x.\n", "C", 3, "a genre staple"},
      // A chord held over two bars counts no move of its own.
      {"A | fixture | calm | C major | whole | I I I I I I I IV V | x.\n", "C", 3, "a genre staple"},
  };
  for (const auto& c : cases) {
    const auto library = fixture_progressions(c.rows);
    const auto list = explain_movement(set, key("C major"), symbol(c.played), 12, library);
    const ChordSuggestion* s = with_index(list, c.index);
    ASSERT_NE(s, nullptr) << c.rows;
    EXPECT_EQ(s->reason, c.reason) << c.rows << " after " << c.played;
  }
  // With odds of 1 the plagal move outscores everything else after IV.
  const auto staple = explain_movement(set, key("C major"), symbol("F"), 1,
                                       fixture_progressions("Loop | fixture | calm | C major | whole | I V vi IV | x.\n"));
  ASSERT_EQ(staple.size(), 1u);
  EXPECT_EQ(staple[0].index, 0u);
}

}  // namespace suggestions_test
}  // namespace brovane::tamrisk
