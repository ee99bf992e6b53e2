/*
 * Reads the chord set text, keeps the parsed list for the life of the process, finds a set by a
 * user's words and realises its numerals as chords. A header line opens a set and the chord lines
 * after it fill that set. Numerals are checked in the set's own key while reading but stored as
 * text, because resolve_chord_set may realise them in a different key. The reader also enforces
 * the 7, 5 and 7 chord counts that index-based users of a resolved set depend on.
 */
#include "engine/devices/tamrisk/library/chord_sets.hpp"

#include <mutex>

#include "engine/devices/tamrisk/library/embedded_texts.hpp"
#include "engine/devices/tamrisk/library/library_lines.hpp"
#include "engine/devices/tamrisk/library/library_stop.hpp"
#include "engine/devices/tamrisk/readers.hpp"
#include "engine/devices/tamrisk/theory/numerals.hpp"
#include "engine/devices/tamrisk/theory/tensions.hpp"
#include "engine/text/unicode.hpp"

namespace brovane::tamrisk {

namespace chord_sets_text {

constexpr std::string_view kFile = "sets.txt";

// Moods are stored in lower case because the mood filter compares them for equality with a lowered
// query.
std::vector<std::string> lowered_words(std::string_view text) {
  std::vector<std::string> out;
  for (std::string_view w : library_lines::split_words(text)) out.push_back(to_lower_full(w));
  return out;
}

}  // namespace chord_sets_text

std::string_view without_marks(std::string_view numeral) {
  while (!numeral.empty() && numeral.front() == '!') numeral.remove_prefix(1);
  return numeral;
}

Chord library_chord(std::string_view numeral, const Key& key) {
  auto chord = parse_numeral(numeral, key);
  if (chord) return std::move(chord).value();
  // The fallback must itself parse, since its value is taken without a check.
  return parse_chord_symbol("C").value();
}

OrMessage<std::vector<ChordSet>> parse_chord_sets(std::string_view text) {
  using library_lines::line_message;
  std::vector<ChordSet> sets;
  std::string failure;
  const bool read = library_lines::for_each_line(text, [&](std::size_t n, std::string_view line) {
    // Blank lines and comments are skipped but still counted, so messages give the physical line
    // number.
    if (line.empty() || line.front() == '#') return true;
    if (line.front() == '@') {
      // The fields are name, genre, moods, key, style and about, as in "@Name | genre | mood mood
      // | key | style | about".
      const auto fields = library_lines::split_fields(line.substr(1), '|');
      if (fields.size() != 6) {
        failure = line_message(chord_sets_text::kFile, n, "a set header has 6 fields");
        return false;
      }
      // The key has to be known before any chord line is read, since that line's numerals are
      // parsed in it.
      auto key = parse_key(fields[3]);
      if (!key) {
        failure = line_message(chord_sets_text::kFile, n, key.message());
        return false;
      }
      ChordSet set;
      set.name = std::string(fields[0]);
      set.genre = to_lower_full(fields[1]);
      set.moods = chord_sets_text::lowered_words(fields[2]);
      set.key = key.value();
      set.style = &producer_style(fields[4]);
      set.about = std::string(fields[5]);
      sets.push_back(std::move(set));
      return true;
    }
    if (sets.empty()) {
      failure = line_message(chord_sets_text::kFile, n, "chords before a set header");
      return false;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
      failure = line_message(chord_sets_text::kFile, n, "expected main:, colour: or rich:");
      return false;
    }
    ChordSet& set = sets.back();
    std::vector<std::string> tokens;
    for (std::string_view token : library_lines::split_words(line.substr(colon + 1))) {
      // The chord is only a check and is dropped; the token is kept with its "!" marks.
      auto chord = parse_numeral(without_marks(token), set.key);
      if (!chord) {
        failure = line_message(chord_sets_text::kFile, n, chord.message());
        return false;
      }
      tokens.emplace_back(token);
    }
    // The label is judged after the numerals, so a line with both a bad numeral and an unknown
    // label reports the numeral.
    const std::string_view label = trim_unicode_whitespace(line.substr(0, colon));
    if (label == "main") {
      // A repeated label replaces the earlier line and does not add to it.
      set.main = std::move(tokens);
    } else if (label == "colour" || label == "color") {
      set.colour = std::move(tokens);
    } else if (label == "rich") {
      set.rich = std::move(tokens);
    } else {
      failure = line_message(chord_sets_text::kFile, n, "unknown line '" + std::string(label) + "'");
      return false;
    }
    return true;
  });
  if (!read) return OrMessage<std::vector<ChordSet>>::failure(std::move(failure));
  for (const ChordSet& set : sets) {
    // Counts are checked once the whole text is read, because a set's lines may come in any order.
    // A missing rich line is allowed, a short one is not.
    if (set.main.size() != 7 || set.colour.size() != 5 || (!set.rich.empty() && set.rich.size() != 7)) {
      return OrMessage<std::vector<ChordSet>>::failure("set '" + set.name + "' needs 7 main and 5 colour chords");
    }
  }
  return OrMessage<std::vector<ChordSet>>::success(std::move(sets));
}

const std::vector<ChordSet>& chord_sets() {
  static std::once_flag once;
  static const std::vector<ChordSet>* sets = nullptr;
  std::call_once(once, [] {
    auto parsed = parse_chord_sets(embedded_sets_text());
    if (!parsed) stop_on_library_text("sets.txt parses", parsed.message());
    // Allocated once and never deleted, so pointers and references to the sets stay valid until
    // the process ends.
    sets = new std::vector<ChordSet>(std::move(parsed).value());
  });
  return *sets;
}

const ChordSet* find_chord_set(std::string_view query) {
  const auto& sets = chord_sets();
  const std::string slug = name_slug(query);
  // The exact pass covers the whole list first; otherwise an earlier set whose name merely
  // contains the query would win over the set of that name.
  for (const ChordSet& set : sets) {
    if (name_slug(set.name) == slug) return &set;
  }
  const std::string genre = normalize_genre(query);
  for (const ChordSet& set : sets) {
    if (name_slug(set.name).find(slug) != std::string::npos || normalize_genre(set.genre) == genre) return &set;
  }
  return nullptr;
}

ResolvedSet resolve_chord_set(const ChordSet& set, const std::optional<Key>& key) {
  ResolvedSet out;
  // The given key replaces the set's own for every numeral, so a set written in C can be played in
  // another key.
  out.key = key.value_or(set.key);
  for (const std::string& n : set.main) out.main.push_back(library_chord(without_marks(n), out.key));
  for (const std::string& n : set.colour) out.colour.push_back(library_chord(without_marks(n), out.key));
  if (set.rich.size() == 7) {
    for (const std::string& n : set.rich) out.rich.push_back(library_chord(without_marks(n), out.key));
  } else {
    // This reads out.main, which must already be complete.
    for (const Chord& c : out.main) out.rich.push_back(add_tensions(c, out.key, 1));
  }
  return out;
}

}  // namespace brovane::tamrisk
