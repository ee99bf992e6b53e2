// The embedded progressions: their reader's messages, the library as listed and what
// every row must be in its key (numerals that read, chords that fit, names kept).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "engine/devices/tamrisk/library/embedded_texts.hpp"
#include "engine/devices/tamrisk/library/progressions.hpp"
#include "engine/devices/tamrisk/theory/chord_origin.hpp"
#include "engine/devices/tamrisk/theory/numerals.hpp"
#include "theory_fixtures.hpp"

namespace brovane::tamrisk {
namespace progressions_test {

using fixtures::key;

const Progression& named(std::string_view name) {
  for (const Progression& p : progressions()) {
    if (p.name == name) return p;
  }
  ADD_FAILURE() << "no progression " << name;
  return progressions().front();
}

TEST(ProgressionText, ReadsRowsAndLengths) {
  // Mixes CR LF and LF endings, padding, a comment and a blank line to show that none of them
  // reaches the fields. Genre and moods come out in lower case.
  auto parsed = parse_progressions(
      "# comment\r\n"
      "\r\n"
      "  Test | Pop | Happy Warm | C major | Deep stab | ii9:2 V:0.5 I:4 I IV |  About it.  \r\n"
      "Empty | pop | sad | A minor | whole |  | Nothing to play.\n");
  ASSERT_TRUE(parsed.ok()) << parsed.message();
  const auto& list = parsed.value();
  ASSERT_EQ(list.size(), 2u);
  const Progression& p = list[0];
  EXPECT_EQ(p.name, "Test");
  EXPECT_EQ(p.genre, "pop");
  EXPECT_EQ(p.moods, (std::vector<std::string>{"happy", "warm"}));
  EXPECT_EQ(p.about, "About it.");
  EXPECT_EQ(p.key, key("C major"));
  // The rhythm is a pointer, so it is checked before the next line reads its id.
  ASSERT_NE(p.rhythm, nullptr);
  EXPECT_EQ(p.rhythm->id, "stab") << "a rhythm's label names it too";
  // A length after the colon is in beats and may be a fraction. A chord without one gets 4 beats,
  // so "I:4" and "I" are equal entries.
  EXPECT_EQ(p.chords, (std::vector<ProgressionChord>{{"ii9", 2}, {"V", 0.5}, {"I", 4}, {"I", 4}, {"IV", 4}}));
  // An empty chords field is valid and gives an empty list, which is why later checks guard calls
  // such as back().
  EXPECT_TRUE(list[1].chords.empty());
}

TEST(ProgressionText, MessagesNameTheLine) {
  // The expected messages are taken from the key and numeral readers themselves, so the test
  // checks that they are passed on unchanged and does not depend on their wording.
  const auto bad_key = parse_key("H major");
  const auto bad_numeral = parse_numeral("Xmaj7", key("C major"));
  ASSERT_FALSE(bad_key.ok());
  ASSERT_FALSE(bad_numeral.ok());
  struct Case {
    const char* row;
    std::string message;
  } cases[] = {
      {"Test | pop | happy | C major | whole | I V vi IV", "6 fields, expected 7"},
      {"Test | pop | happy | C major | whole | I | a | b", "8 fields, expected 7"},
      {"Test | pop | happy | H major | whole | I V | x.", bad_key.message()},
      {"Test | pop | happy | C major | swing | I V | x.", "unknown rhythm 'swing'"},
      {"Test | pop | happy | C major | whole | I ii9:x | x.", "bad length in 'ii9:x'"},
      {"Test | pop | happy | C major | whole | I: | x.", "bad length in 'I:'"},
      {"Test | pop | happy | C major | whole | I:2beats | x.", "bad length in 'I:2beats'"},
      // Non-finite lengths would make the step times meaningless.
      {"Test | pop | happy | C major | whole | I:inf | x.", "bad length in 'I:inf'"},
      {"Test | pop | happy | C major | whole | I:nan | x.", "bad length in 'I:nan'"},
      {"Test | pop | happy | C major | whole | I Xmaj7:2 | x.", bad_numeral.message()},
  };
  for (const Case& c : cases) {
    const std::string text = "# one\nOk | pop | happy | C major | whole | I | Fine.\n\n" + std::string(c.row) + "\r\n";
    auto parsed = parse_progressions(text);
    ASSERT_FALSE(parsed.ok()) << c.row;
    EXPECT_EQ(parsed.message(), "progressions.txt line 4: " + c.message);
  }
}

// Without a second argument the row's own key is used. The blues is in A major, so its fifth
// chord, IV7, is D7, while resolving in F major turns the opening I7 into F7.
TEST(ResolveProgression, KeysAndTheFallback) {
  const auto blues = resolve_progression(named("Twelve-Bar Blues"));
  ASSERT_EQ(blues.size(), 12u);
  for (const auto& [chord, beats] : blues) {
    EXPECT_EQ(chord.quality, "7");
    EXPECT_EQ(beats, 4.0);
  }
  EXPECT_EQ(chord_symbol_text(blues[4].first), "D7");
  const auto in_f = resolve_progression(named("Twelve-Bar Blues"), key("F major"));
  EXPECT_EQ(chord_symbol_text(in_f[0].first), "F7");
  // A copy, because progressions() hands out one shared list that must not change under the other
  // tests.
  Progression odd = named("Line Cliché");
  // "Q" is no numeral, so this step falls back to a plain C chord, even though the row is in A
  // minor. The step keeps its length of 2 beats and the others still resolve.
  odd.chords[1].numeral = "Q";
  odd.chords[1].beats = 2;
  const auto resolved = resolve_progression(odd);
  EXPECT_EQ(resolved[1].first, fixtures::symbol("C"));
  EXPECT_EQ(resolved[1].second, 2.0);
}

struct GenreGroup {
  const char* genre;
  std::vector<const char*> names;
};

// Both the groups and the names inside them stand in library order, since the test below walks
// them in step with the parsed list. A row that is added, renamed or moved needs the same change
// here.
const std::vector<GenreGroup>& listed_library() {
  static const std::vector<GenreGroup> groups = {
      {"house", {"Deep Stab Loop", "Dorian Lift", "Warehouse Walk", "Late Night Drift", "Piano House Anthem",
                 "Chicago Organ", "Soulful House", "Rave Piano", "Nine to Eleven"}},
      {"garage", {"Two-Step Shuffle", "Organ Garage", "Speed Garage Bounce", "Late Bus Home", "Sweet Vocal Garage"}},
      {"r&b", {"Moody R&B", "Slow Jam", "Velvet ii-V", "Nineties R&B", "After Hours", "Bedroom Soul"}},
      {"neo-soul", {"Neo-Soul Turnaround", "Sunday Neo", "Passing Diminished", "Minor Neo Groove", "Slash Soul",
                    "Backdoor Neo", "Neo ii-V Glide"}},
      {"gospel", {"Gospel One-Four-Five", "Seven-Three-Six", "Church Turnaround", "Shout Changes", "Minor Gospel",
                  "Amen Plagal", "Sunday Walk-Up"}},
      {"pop", {"Axis of Pop", "Sensitive Pop", "Doo-Wop", "Canon", "Pop Punk Drive", "Sus Lift", "Borrowed Four",
               "Royal Road", "Chorus Lift", "Minor Pop", "Anthem Pulse"}},
      {"ballad", {"Piano Ballad", "Heartbreak", "Hopeful Ballad", "Sad Minor Line", "Wedding Song", "Minor Plagal",
                  "Line Cliché"}},
      {"rock", {"Mixolydian Rock", "Power Ballad", "Aeolian Rock", "Stadium Climb", "Twelve-Bar Blues", "Garage Riff",
                "Major Third Drop"}},
      {"indie", {"Indie Maj7", "Lydian Float", "Bedroom Indie", "Indie Anthem", "Sus Shimmer"}},
      {"trap", {"Phrygian Trap", "Trap Lament", "Harmonic Menace", "Cold Bells", "Melodic Trap", "Diminished Creep"}},
      {"drill", {"Drill Shadows", "Sliding Drill", "Drill Strings", "Night Drill", "Eerie Drill"}},
      {"lo-fi", {"Lo-fi ii-V-I", "Lazy Sunday", "Rainy Window", "Tape Memory", "Study Loop", "Minor Lo-fi"}},
      {"jazz", {"Major ii-V-I", "Minor ii-V-i", "Turnaround", "Rhythm Bridge", "Tritone Sub", "Falling Leaves Cycle",
                "Ragtime Circle", "Backdoor ii-V", "Modal Vamp", "Circle of Fifths"}},
      {"latin", {"Bossa Romance", "Minor Bossa", "Bolero"}},
      {"afrobeats", {"Afro Love", "Lagos Night", "Highlife Bounce", "Afro Swing", "Sunset Afro"}},
      {"amapiano", {"Log Drum Keys", "Private School", "Jazzy Piano", "Deep Amapiano", "Sunday Amapiano"}},
      {"edm", {"Festival Anthem", "Drop Lift", "Big Room Major", "Trance Gate", "Trance Breakdown", "Pluck Bed"}},
      {"future bass", {"Future Bass Bloom", "Supersaw Swell", "Kawaii Changes", "Emotional Drop"}},
      {"cinematic", {"Epic Rise", "Victory Cadence", "Andalusian Cadence", "Neapolitan Doom", "Picardy Ending",
                     "Chromatic Mediant", "Suspense Pulse", "Suspended Rise"}},
      {"country", {"Country Three", "Back Porch", "Country Heartache", "Nashville Lift", "Honky-Tonk"}},
      {"funk", {"One-Chord Funk", "Dorian Funk", "Dominant Vamp", "Disco Funk", "Slap Groove"}},
      {"synthwave", {"Night Drive", "Neon Sunset", "Retro Chase", "Arcade Hero", "Outrun Dream"}},
      {"ambient", {"Lydian Drift", "Still Water", "Glacier", "Quartal Haze", "Morning Light"}},
      {"techno", {"Phrygian Night", "Detroit Strings"}},
      {"city pop", {"Golden Hour Changes", "Tokyo Night"}},
  };
  return groups;
}

TEST(EmbeddedProgressions, NamesGenresAndGroupsInOrder) {
  const std::string_view text = embedded_progressions_text();
  // The end of the first line plus 2 is where the second line starts, so this pins the position of
  // the header as well as its text.
  EXPECT_EQ(text.find("# name | genre | moods | key | rhythm | chords | about\r\n"), text.find("\r\n") + 2)
      << "the header is the second line of the opening block";
  EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1) << "lines end with CR LF";
  const auto& list = progressions();
  // Equal addresses show that both calls return the same stored list.
  EXPECT_EQ(&list, &progressions()) << "parsed once";
  ASSERT_EQ(list.size(), 146u);
  // Runs on across the groups instead of restarting, so a missing or misplaced row shifts the
  // later comparisons too.
  std::size_t i = 0;
  for (const GenreGroup& g : listed_library()) {
    // The heading has to stand directly above the first row of its group, with nothing between
    // them.
    EXPECT_NE(text.find(std::string("\r\n# ---- ") + g.genre + "\r\n" + g.names.front() + " |"), std::string_view::npos)
        << g.genre;
    for (const char* name : g.names) {
      // Stops before the index runs past the list when more names are expected than rows were
      // read.
      ASSERT_LT(i, list.size());
      EXPECT_EQ(list[i].name, name);
      EXPECT_EQ(list[i].genre, g.genre) << name;
      ++i;
    }
  }
  EXPECT_EQ(i, 146u);
}

// Rows compared field by field, as samples of the whole path from text to parsed row: written and
// default lengths, slash chords, accidentals and a non-ASCII name.
TEST(EmbeddedProgressions, TheRowsGivenInFull) {
  struct Row {
    const char* name;
    const char* moods;
    const char* key;
    const char* rhythm;
    std::vector<ProgressionChord> chords;
    const char* about;
  } rows[] = {
      {"Deep Stab Loop", "dark hypnotic", "A dorian", "stab", {{"i9", 4}, {"iv9", 4}, {"i9", 4}, {"iv9", 4}},
       "Two minor 9 stabs trading places: the deep house engine."},
      {"Neo ii-V Glide", "smooth warm romantic", "Eb major", "neo",
       {{"ii9", 2}, {"V13", 2}, {"Imaj9", 4}, {"ii9", 2}, {"V13", 2}, {"Imaj9", 2}, {"#i°7", 2}},
       "ii-V-I in ninths and thirteenths, with a passing diminished walking the bass back up to the ii."},
      {"Sunday Walk-Up", "uplifting warm", "Ab major", "church",
       {{"I6/9", 2}, {"I/3", 2}, {"IVmaj9", 2}, {"#iv°7", 2}, {"I/5", 2}, {"vi9", 2}, {"IVmaj9", 2}, {"iv6", 2}},
       "The bass walks up through the passing diminished, then the IV turns minor on the way home."},
      {"Twelve-Bar Blues", "happy", "A major", "quarters",
       {{"I7", 4}, {"I7", 4}, {"I7", 4}, {"I7", 4}, {"IV7", 4}, {"IV7", 4}, {"I7", 4}, {"I7", 4}, {"V7", 4}, {"IV7", 4},
        {"I7", 4}, {"V7", 4}},
       "The twelve bars that started it all."},
      {"Ragtime Circle", "happy nostalgic", "C major", "half", {{"III7", 4}, {"VI7", 4}, {"II7", 4}, {"V7", 4}, {"I", 4}},
       "Secondary dominants falling around the circle of fifths to home."},
      {"Line Cliché", "sad dramatic", "A minor", "whole", {{"i", 4}, {"imaj7", 4}, {"i7", 4}, {"i6", 4}},
       "One minor chord held while a single voice falls a half-step at a time."},
      {"Suspended Rise", "uplifting dark", "D minor", "whole",
       {{"i", 4}, {"bVIadd9", 4}, {"bIIIsus4", 2}, {"bIII", 2}, {"bVIIsus4", 2}, {"bVII", 2}},
       "The trailer progression with the last two chords held back by a 4-3 suspension."},
      {"Golden Hour Changes", "nostalgic romantic", "E major", "half",
       {{"IVmaj7", 4}, {"III7", 4}, {"vi7", 4}, {"v7", 2}, {"I7", 2}}, "IVmaj7-III7-vi: the glossy turnaround."},
  };
  for (const Row& r : rows) {
    const Progression& p = named(r.name);
    std::string moods;
    // Joins the moods with single blanks, so their order is checked along with their spelling.
    for (const std::string& m : p.moods) moods += (moods.empty() ? "" : " ") + m;
    EXPECT_EQ(moods, r.moods) << r.name;
    EXPECT_EQ(p.key, key(r.key)) << r.name;
    EXPECT_EQ(p.rhythm->id, r.rhythm) << r.name;
    EXPECT_EQ(p.chords, r.chords) << r.name;
    EXPECT_EQ(p.about, r.about) << r.name;
  }
}

// Pins counts over the whole library. A row added or edited can change several of them at once,
// such as the rhythm table, the number of rows with written lengths and the load on a tonic.
TEST(EmbeddedProgressions, Totals) {
  const std::string_view text = embedded_progressions_text();
  std::map<std::string, int> rhythms;
  int four_bars = 0, written = 0;
  std::size_t longest = 0;
  std::set<double> lengths;
  std::map<int, int> tonics;
  std::set<std::string> chord_fields, abouts;
  const std::set<std::string> kMoods = {"happy",     "sad",       "dark",   "dreamy", "tense",    "uplifting",
                                        "romantic",  "nostalgic", "smooth", "warm",   "euphoric", "hypnotic"};
  for (const Progression& p : progressions()) {
    ++rhythms[std::string(p.rhythm->id)];
    longest = std::max(longest, p.chords.size());
    ++tonics[p.key.tonic.pitch_class()];
    // A row writes lengths when any token of its line carries a colon.
    const std::size_t at = text.find("\n" + p.name + " |");
    ASSERT_NE(at, std::string_view::npos) << p.name;
    // The line lies between the line feed and the next carriage return. With those at 10 and 50 it
    // starts at 11 and is 39 characters long.
    const std::string_view line = text.substr(at + 1, text.find('\r', at) - at - 1);
    // Cuts off the about text, whose own colons must not count as lengths: "Two minor 9 stabs
    // trading places: the deep house engine."
    const std::string_view chords_field = line.substr(0, line.rfind('|'));
    const bool writes = chords_field.find(':') != std::string_view::npos;
    written += writes;
    if (writes) {
      // Taken from rows that write lengths, so the defaults of all other rows do not enter the
      // set. Within such a row, chords without a colon still add their 4.
      for (const ProgressionChord& c : p.chords) lengths.insert(c.beats);
    } else if (p.chords.size() == 4) {
      // Four chords without written lengths last 4 beats each, which makes four bars of four
      // beats.
      ++four_bars;
    }
    // The closing bar is already cut off, so searching backwards finds the bar in front of the
    // chords. insert() reports false for a repeat. The key is not part of the text compared, so
    // the same numerals in another key also count as a repeat.
    EXPECT_TRUE(chord_fields.insert(std::string(chords_field.substr(chords_field.rfind('|', chords_field.size() - 2)))).second)
        << "chords used twice: " << p.name;
    EXPECT_TRUE(abouts.insert(p.about).second) << "about used twice: " << p.name;
    EXPECT_FALSE(p.about.empty());
    EXPECT_EQ(p.about.back(), '.') << p.name;
    EXPECT_GE(p.moods.size(), 1u);
    ASSERT_LE(p.moods.size(), 3u) << p.name;
    // The list binds the first mood of a row; the second and third are free. Size is checked
    // above, so front() has an element to return.
    EXPECT_TRUE(kMoods.count(p.moods.front())) << p.name << " opens with " << p.moods.front();
  }
  // The 127 rows here and the 12 with written lengths make 139 of the 146. The other 7 have
  // default lengths but more or fewer than four chords.
  EXPECT_EQ(four_bars, 127);
  EXPECT_EQ(written, 12);
  EXPECT_EQ(lengths, (std::set<double>{2.0, 4.0}));
  EXPECT_EQ(longest, 12u);
  // The counts add up to 146, one rhythm a row. Comparing whole maps also fails when a rhythm
  // outside this list turns up.
  EXPECT_EQ(rhythms, (std::map<std::string, int>{{"whole", 56},  {"half", 14},   {"pulse", 11},  {"eighths", 10},
                                                 {"comp", 7},    {"stab", 6},    {"lazy", 6},    {"afro", 5},
                                                 {"piano", 5},   {"funk", 5},    {"offbeat", 4}, {"garage", 4},
                                                 {"twofour", 4}, {"quarters", 2}, {"bossa", 2},  {"push", 1},
                                                 {"neo", 1},     {"gospel", 1},  {"church", 1},  {"anthem", 1}}));
  EXPECT_GE(tonics.size(), 10u);
  // Keeps the library from leaning on one key: 29 is just under a fifth of the 146 rows.
  for (const auto& [pc, count] : tonics) EXPECT_LE(count, 29) << "tonic " << pc;
}

// Two ways out and back. Through the chord symbol the pitches must survive, while through the
// written numeral the whole chord must come back equal, spelling and suffix included.
TEST(EmbeddedProgressions, EveryNumeralReadsInItsKeyAndWritesBack) {
  for (const Progression& p : progressions()) {
    for (const ProgressionChord& c : p.chords) {
      auto chord = parse_numeral(c.numeral, p.key);
      ASSERT_TRUE(chord.ok()) << p.name << " " << c.numeral << ": " << chord.message();
      const auto symbol = parse_chord_symbol(chord_symbol_text(chord.value()));
      ASSERT_TRUE(symbol.ok()) << p.name << " " << c.numeral;
      EXPECT_EQ(chord_pitch_set(symbol.value()), chord_pitch_set(chord.value())) << p.name << " " << c.numeral;
      const auto back = parse_numeral(chord_numeral(chord.value(), p.key), p.key);
      ASSERT_TRUE(back.ok()) << p.name << " " << c.numeral;
      EXPECT_EQ(back.value(), chord.value()) << p.name << " " << c.numeral;
    }
  }
}

// Chords outside the key's own, borrowed, secondary and passing chords, each with its
// reason; at most one a row.
const std::map<std::pair<std::string, std::string>, const char*>& outside_chords() {
  // Keyed by progression name and numeral as written in the row, so an entry allows that one chord
  // in that one progression and nowhere else.
  static const std::map<std::pair<std::string, std::string>, const char*> allowed = {
      {{"Picardy Ending", "I"}, "the major tonic that ends a minor cadence"},
  };
  return allowed;
}

// Checks two things for a row: how many chords leave the key, and whether the harmony settles
// somewhere. Resolved chords keep the row's order, so index i names the same step in chords and in
// p.chords.
TEST(EmbeddedProgressions, ChordsFitTheirKeys) {
  for (const Progression& p : progressions()) {
    const bool minor = scale_at(p.key.scale).minor_type();
    const int tonic = p.key.tonic.pitch_class();
    bool home = false;
    int outside = 0;
    std::vector<Chord> chords;
    for (const auto& [chord, beats] : resolve_progression(p)) chords.push_back(chord);
    for (std::size_t i = 0; i < chords.size(); ++i) {
      const ChordOrigin origin = chord_origin(chords[i], p.key);
      // In a minor key a chord taken from the parallel major counts as outside, like a chromatic
      // one. Other borrowed chords, and those borrowed in a major key, pass without an entry.
      const bool parallel_major = minor && origin.kind == OriginKind::Borrowed && origin.text == "Major";
      if (origin.kind == OriginKind::Chromatic || parallel_major) {
        ++outside;
        EXPECT_TRUE(outside_chords().count({p.name, p.chords[i].numeral}))
            << p.name << " " << p.chords[i].numeral << " is " << static_cast<int>(origin.kind) << " " << origin.text;
      }
      const int root = mod12(chords[i].root.pitch_class() - tonic);
      // Home is the tonic or the relative key's tonic: 3 semitones up from a minor tonic, 9 up
      // from a major one. In A minor that is A or C, in C major C or A.
      home = home || root == 0 || root == (minor ? 3 : 9);
    }
    EXPECT_LE(outside, 1) << p.name;
    // A row that never reaches home may still pass by ending on the fifth degree. The empty test
    // comes first because back() needs an element.
    const bool ends_on_five = !chords.empty() && mod12(chords.back().root.pitch_class() - tonic) == 7;
    EXPECT_TRUE(home || ends_on_five) << p.name;
  }
}

namespace rules {

// What the naming rules look at: a row with its resolved chords, index for index. It holds a
// reference to the row, which must outlive it.
struct View {
  const Progression& p;
  std::vector<Chord> chords;
  bool minor_key;
  // Semitones above the tonic, 0 to 11, so rules hold in any key. C in A minor is 0 - 9 = -9,
  // which mod12 brings to 3.
  int root(std::size_t i) const { return mod12(chords[i].root.pitch_class() - p.key.tonic.pitch_class()); }
  // Looks at the third alone, so an augmented chord passes as major.
  bool major(std::size_t i) const { return has_tone(chords[i].tones, 3, 0) && !has_tone(chords[i].tones, 3, -1); }
  // The perfect fifth keeps half-diminished chords out; those count as diminished below, where the
  // seventh is not looked at.
  bool minor(std::size_t i) const { return has_tone(chords[i].tones, 3, -1) && has_tone(chords[i].tones, 5, 0); }
  bool diminished(std::size_t i) const { return has_tone(chords[i].tones, 3, -1) && has_tone(chords[i].tones, 5, -1); }
  bool dominant(std::size_t i) const { return major(i) && has_tone(chords[i].tones, 7, -1); }
  bool sus(std::size_t i) const {
    // No third of any kind may be present, so a major chord with an added second or fourth is not
    // suspended.
    return !has_degree(chords[i].tones, 3) && (has_tone(chords[i].tones, 4, 0) || has_tone(chords[i].tones, 2, 0));
  }
  std::vector<int> roots() const {
    std::vector<int> out;
    for (std::size_t i = 0; i < chords.size(); ++i) out.push_back(root(i));
    return out;
  }
  bool any(const std::function<bool(std::size_t)>& f) const {
    for (std::size_t i = 0; i < chords.size(); ++i) {
      if (f(i)) return true;
    }
    return false;
  }
  // Some chord and the next one pass together.
  bool step(const std::function<bool(std::size_t, std::size_t)>& f) const {
    // Written as i + 1 < size() because size() - 1 would wrap on an empty list.
    for (std::size_t i = 0; i + 1 < chords.size(); ++i) {
      if (f(i, i + 1)) return true;
    }
    return false;
  }
};

// Takes the roots by value and turns them left one place a round. {9, 5, 0, 7} meets {0, 7, 9, 5}
// after two turns. The roots must not be empty, since begin() + 1 would then be past the end.
bool is_rotation(std::vector<int> roots, const std::vector<int>& of) {
  for (std::size_t r = 0; r < of.size(); ++r) {
    if (roots == of) return true;
    std::rotate(roots.begin(), roots.begin() + 1, roots.end());
  }
  return false;
}

// Holds when the roots fall by a fifth from chord to chord, with exactly one tritone in place of a
// fifth. Going from 0 to 5 is a fall of 7, and from 5 to 11 a fall of 6, the one uneven step in a
// circle that stays within a major scale. The step from the last chord back to the first is not
// looked at.
bool falls_by_fifths(const View& v) {
  int tritones = 0;
  for (std::size_t i = 0; i + 1 < v.chords.size(); ++i) {
    const int fall = mod12(v.root(i) - v.root(i + 1));
    if (fall == 6) {
      ++tritones;
    } else if (fall != 7) {
      return false;
    }
  }
  return tritones == 1;
}

bool major_third_apart(const View& v, std::size_t a, std::size_t b) {
  const int d = mod12(v.root(b) - v.root(a));
  // Accepts a minor or a major third in either direction: 3 and 4 semitones up, and 9 and 8, which
  // are the same distances down. Both chords must be major.
  return v.major(a) && v.major(b) && (d == 3 || d == 4 || d == 8 || d == 9);
}

}  // namespace rules

TEST(EmbeddedProgressions, NamesKeepWhatTheyName) {
  using rules::View;
  // One naming promise: applies picks rows by name, holds tests their chords, and what is the
  // label for messages and the key for the counts below, so labels should differ.
  struct Rule {
    const char* what;
    std::function<bool(const std::string&)> applies;
    std::function<bool(const View&)> holds;
  };
  auto is = [](std::initializer_list<const char*> names) {
    std::set<std::string> set(names.begin(), names.end());
    // The set is captured by value because the local one is gone once is() returns.
    return [set](const std::string& n) { return set.count(n) > 0; };
  };
  auto has = [](const char* word) { return [word](const std::string& n) { return n.find(word) != std::string::npos; }; };
  const std::vector<Rule> table = {
      {"Canon", is({"Canon"}), [](const View& v) { return v.roots() == std::vector<int>{0, 7, 9, 4, 5, 0, 5, 7}; }},
      {"Andalusian", is({"Andalusian Cadence"}),
       [](const View& v) { return v.roots() == std::vector<int>{0, 10, 8, 7} && v.minor(0) && v.major(3); }},
      {"Doo-Wop", is({"Doo-Wop"}), [](const View& v) { return v.roots() == std::vector<int>{0, 9, 5, 7}; }},
      {"axis", is({"Axis of Pop", "Pop Punk Drive"}), [](const View& v) { return rules::is_rotation(v.roots(), {0, 7, 9, 5}); }},
      {"Sensitive", is({"Sensitive Pop"}), [](const View& v) { return v.roots() == std::vector<int>{9, 5, 0, 7}; }},
      {"Royal Road", is({"Royal Road"}), [](const View& v) { return v.roots() == std::vector<int>{5, 7, 4, 9}; }},
      {"fifths", is({"Circle of Fifths", "Falling Leaves Cycle"}), rules::falls_by_fifths},
      {"ii-V",
       [](const std::string& n) { return n.find("ii-V") != std::string::npos && n.find("Backdoor") == std::string::npos && n.find("Minor") == std::string::npos; },
       [](const View& v) {
         // The two chords must follow each other directly: a minor chord on 2, then a major one on
         // 7, which in C is Dm to G. Further tones such as ninths do not matter.
         return v.step([&](std::size_t a, std::size_t b) { return v.root(a) == 2 && v.minor(a) && v.root(b) == 7 && v.major(b); });
       }},
      {"minor ii-V-i", is({"Minor ii-V-i"}),
       [](const View& v) {
         // The size is checked first, so the three indexes exist. The ii has to be diminished,
         // half-diminished included, and the last chord needs a minor third and nothing more.
         return v.chords.size() == 3 && v.root(0) == 2 && v.diminished(0) && v.root(1) == 7 && v.major(1) &&
                v.root(2) == 0 && has_tone(v.chords[2].tones, 3, -1);
       }},
      {"tritone", is({"Tritone Sub"}),
       [](const View& v) { return v.step([&](std::size_t a, std::size_t b) { return v.dominant(a) && mod12(v.root(a) - v.root(b)) == 1; }); }},
      {"backdoor", has("Backdoor"),
       [](const View& v) { return v.step([&](std::size_t a, std::size_t b) { return v.root(a) == 10 && v.dominant(a) && v.root(b) == 0; }); }},
      {"Picardy", is({"Picardy Ending"}), [](const View& v) { return v.minor_key && v.root(v.chords.size() - 1) == 0 && v.major(v.chords.size() - 1); }},
      {"Neapolitan", is({"Neapolitan Doom"}), [](const View& v) { return v.any([&](std::size_t i) { return v.root(i) == 1 && v.major(i); }); }},
      {"Amen", is({"Amen Plagal"}),
       [](const View& v) { const std::size_t n = v.chords.size(); return n >= 2 && v.root(n - 2) == 5 && v.root(n - 1) == 0; }},
      {"minor plagal", is({"Minor Plagal"}),
       [](const View& v) { return v.step([&](std::size_t a, std::size_t b) { return v.root(a) == 5 && v.minor(a) && v.root(b) == 0 && v.major(b); }); }},
      {"diminished", has("Diminished"), [](const View& v) { return v.any([&](std::size_t i) { return v.diminished(i); }); }},
      {"slash", is({"Slash Soul"}),
       [](const View& v) { return std::count_if(v.chords.begin(), v.chords.end(), [](const Chord& c) { return c.bass.has_value(); }) >= 2; }},
      {"Mixolydian", has("Mixolydian"), [](const View& v) { return v.any([&](std::size_t i) { return v.root(i) == 10 && v.major(i); }); }},
      {"Aeolian", has("Aeolian"),
       [](const View& v) {
         // Asks for major chords on both 8 and 10, in any order and anywhere in the row. In A
         // minor these are F and G.
         return v.any([&](std::size_t i) { return v.root(i) == 8 && v.major(i); }) && v.any([&](std::size_t i) { return v.root(i) == 10 && v.major(i); });
       }},
      {"Lydian", has("Lydian"), [](const View& v) { return v.any([&](std::size_t i) { return v.root(i) == 2 && v.major(i); }); }},
      {"Phrygian", has("Phrygian"), [](const View& v) { return v.any([&](std::size_t i) { return v.root(i) == 1 && v.major(i); }); }},
      {"Dorian", has("Dorian"), [](const View& v) { return v.minor_key && v.any([&](std::size_t i) { return v.root(i) == 5 && v.major(i); }); }},
      {"menace", is({"Harmonic Menace"}),
       [](const View& v) {
         // Both alternatives contain the raised seventh of harmonic minor: in A minor, E major and
         // G# diminished each hold a G#.
         return v.minor_key && v.any([&](std::size_t i) { return (v.root(i) == 7 && v.major(i)) || (v.root(i) == 11 && v.diminished(i)); });
       }},
      {"7-3-6", is({"Seven-Three-Six"}),
       [](const View& v) {
         for (std::size_t i = 0; i + 2 < v.chords.size(); ++i) {
           if (v.root(i) == 11 && v.root(i + 1) == 4 && v.root(i + 2) == 9) return true;
         }
         return false;
       }},
      {"three chords", is({"Country Three"}),
       [](const View& v) {
         for (std::size_t i = 0; i < v.chords.size(); ++i) {
           // The count of three tones keeps out sevenths and added notes, so just plain major
           // triads on the first, fourth and fifth degrees pass.
           if (!(v.root(i) == 0 || v.root(i) == 5 || v.root(i) == 7) || !v.major(i) || v.chords[i].tones.size() != 3) return false;
         }
         return true;
       }},
      {"one root", is({"One-Chord Funk"}),
       [](const View& v) { return std::all_of(v.chords.begin(), v.chords.end(), [&](const Chord& c) { return c.root == v.chords[0].root; }); }},
      {"two chords", is({"Modal Vamp"}),
       [](const View& v) {
         std::set<std::string> distinct;
         // Compares numerals as written, so repeats and lengths do not matter, but two spellings
         // of one chord would count as two.
         for (const ProgressionChord& c : v.p.chords) distinct.insert(c.numeral);
         return distinct.size() <= 2;
       }},
      {"victory", is({"Victory Cadence"}),
       [](const View& v) {
         for (std::size_t i = 0; i + 2 < v.chords.size(); ++i) {
           // Three major chords in a row on 8, 10 and 0: in C, Ab, Bb and C.
           if (v.root(i) == 8 && v.root(i + 1) == 10 && v.root(i + 2) == 0 && v.major(i) && v.major(i + 1) && v.major(i + 2)) return true;
         }
         return false;
       }},
      {"borrowed four", is({"Borrowed Four"}), [](const View& v) { return !v.minor_key && v.any([&](std::size_t i) { return v.root(i) == 5 && v.minor(i); }); }},
      {"mediant", is({"Chromatic Mediant"}), [](const View& v) { return v.step([&](std::size_t a, std::size_t b) { return rules::major_third_apart(v, a, b); }); }},
      {"third drop", is({"Major Third Drop"}),
       [](const View& v) { return v.step([&](std::size_t a, std::size_t b) { return rules::major_third_apart(v, a, b) && mod12(v.root(a) - v.root(b)) == 4; }); }},
      {"sus", is({"Sus Lift", "Sus Shimmer", "Suspended Rise"}), [](const View& v) { return v.any([&](std::size_t i) { return v.sus(i); }); }},
      {"minor key", [](const std::string& n) { return n.find("Minor") != std::string::npos && n != "Minor Plagal"; },
       [](const View& v) { return v.minor_key; }},
      {"turnaround", has("Turnaround"),
       [](const View& v) {
         // Relies on the skip of empty rows below, since size() - 1 would wrap otherwise. A
         // turnaround ends on the fifth degree or on its tritone substitute, a dominant a half
         // step above the tonic, such as Db7 in C.
         const std::size_t last = v.chords.size() - 1;
         return v.root(last) == 7 || (v.root(last) == 1 && v.dominant(last));
       }},
  };
  std::map<std::string, int> applied;
  for (const Progression& p : progressions()) {
    View v{p, {}, scale_at(p.key.scale).minor_type()};
    for (const auto& [chord, beats] : resolve_progression(p)) v.chords.push_back(chord);
    // Several rules index the first or last chord or rotate the roots, so a row without chords
    // must not reach them.
    if (v.chords.empty()) continue;
    for (const Rule& r : table) {
      // No break after a match: a name can fall under several rules, as "Minor ii-V-i" does under
      // its own and under "minor key".
      if (!r.applies(p.name)) continue;
      ++applied[r.what];
      EXPECT_TRUE(r.holds(v)) << p.name << " breaks the rule '" << r.what << "'";
    }
  }
  // A rule that matched no name would pass unseen, for example after a row is renamed. The lookup
  // by operator[] gives 0 for a label that was not counted.
  for (const Rule& r : table) EXPECT_GT(applied[r.what], 0) << "no row names '" << r.what << "'";
}

}  // namespace progressions_test
}  // namespace brovane::tamrisk
