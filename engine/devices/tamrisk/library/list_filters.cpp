/*
 * Decides which sets and progressions a list shows and collects the genres to choose from. Genre,
 * mood and search must all pass, and a filter that is absent lets everything through. Genres are
 * compared in normalised form, moods as whole words and search words as parts of a combined text.
 * Both kinds of item share the mood and search helpers and differ in the genre rule and in the
 * last piece of searched text.
 */
#include "engine/devices/tamrisk/library/list_filters.hpp"

#include <algorithm>

#include "engine/devices/tamrisk/library/voicing_settings.hpp"
#include "engine/text/unicode.hpp"

namespace brovane::tamrisk {

namespace list_filters {

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += ' ';
    out += p;
  }
  return out;
}

bool mood_passes(const std::vector<std::string>& moods, std::optional<std::string_view> mood) {
  if (!mood) return true;
  const std::string m = to_lower_full(trim_unicode_whitespace(*mood));
  // A blank mood passes. The stored moods must already be lower case, and the match is whole:
  // "dark" does not find "darker".
  return m.empty() || std::find(moods.begin(), moods.end(), m) != moods.end();
}

// "{name} {genre} {moods} {about} {last}" lower-cased must hold every search word.
bool search_passes(std::optional<std::string_view> search, std::string_view name, std::string_view genre,
                   const std::vector<std::string>& moods, std::string_view about, std::string_view last) {
  if (!search) return true;
  std::string hay(name);
  // The blanks between the fields keep a search word from matching across the end of one and the
  // start of the next.
  hay += ' ';
  hay += genre;
  hay += ' ';
  hay += joined(moods);
  hay += ' ';
  hay += about;
  hay += ' ';
  hay += last;
  hay = to_lower_full(hay);
  // The lowered text has a name so that it outlives the word views used in the loop.
  const std::string wanted = to_lower_full(*search);
  for (std::string_view word : unicode_words(wanted)) {
    // Words may come in any order and match inside longer ones, so "dor" finds "Dorian".
    if (hay.find(word) == std::string::npos) return false;
  }
  return true;
}

void sort_unique(std::vector<std::string>& genres) {
  std::stable_sort(genres.begin(), genres.end());
  // unique only drops equal neighbours, so the sort has to come first.
  genres.erase(std::unique(genres.begin(), genres.end()), genres.end());
}

}  // namespace list_filters

bool set_matches(const ChordSet& set, std::optional<std::string_view> genre, std::optional<std::string_view> mood,
                 std::optional<std::string_view> search) {
  if (genre) {
    const std::string g = normalize_genre(*genre);
    // A set also passes when its name contains the genre text; progressions below are matched on
    // their genre alone.
    if (!g.empty() && normalize_genre(set.genre) != g && normalize_genre(set.name).find(g) == std::string::npos) {
      return false;
    }
  }
  if (!list_filters::mood_passes(set.moods, mood)) return false;
  return list_filters::search_passes(search, set.name, set.genre, set.moods, set.about, key_text(set.key));
}

bool progression_matches(const Progression& progression, std::optional<std::string_view> genre,
                         std::optional<std::string_view> mood, std::optional<std::string_view> search) {
  if (genre) {
    const std::string g = normalize_genre(*genre);
    if (!g.empty() && normalize_genre(progression.genre) != g) return false;
  }
  if (!list_filters::mood_passes(progression.moods, mood)) return false;
  // The numerals are part of the searched text, so a progression can be found by a chord it
  // contains.
  return list_filters::search_passes(search, progression.name, progression.genre, progression.moods,
                                     progression.about, progression_chord_text(progression));
}

std::string progression_chord_text(const Progression& progression) {
  std::string out;
  for (const ProgressionChord& c : progression.chords) {
    if (!out.empty()) out += ' ';
    out += c.numeral;
  }
  return out;
}

std::vector<std::string> set_genres(const std::vector<ChordSet>& sets) {
  std::vector<std::string> out;
  for (const ChordSet& s : sets) out.push_back(s.genre);
  list_filters::sort_unique(out);
  return out;
}

std::vector<std::string> all_genres() {
  std::vector<std::string> out;
  // Sets and progressions go into one list before sorting, so a genre found in both appears once.
  for (const ChordSet& s : chord_sets()) out.push_back(s.genre);
  for (const Progression& p : progressions()) out.push_back(p.genre);
  list_filters::sort_unique(out);
  return out;
}

}  // namespace brovane::tamrisk
