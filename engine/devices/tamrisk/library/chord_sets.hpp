#pragma once
// The embedded chord sets: the text format and its reader, the process-wide list, the
// lookup by a user's text and a set's numerals realised as chords in a key.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/devices/tamrisk/library/voicing_settings.hpp"
#include "engine/devices/tamrisk/theory/chords.hpp"
#include "engine/devices/tamrisk/theory/keys.hpp"
#include "engine/or_message.hpp"

namespace brovane::tamrisk {

struct ChordSet {
  std::string name;
  std::string genre;  // lower case
  std::vector<std::string> moods;
  std::string about;
  std::vector<std::string> main;    // 7 numerals as written, "!" marks kept
  std::vector<std::string> colour;  // 5
  std::vector<std::string> rich;    // 0 or 7
  const ProducerStyle* style = nullptr;
  Key key;
};

struct ResolvedSet {
  std::vector<Chord> main;
  std::vector<Chord> rich;
  std::vector<Chord> colour;
  Key key;
};

OrMessage<std::vector<ChordSet>> parse_chord_sets(std::string_view text);

// The embedded sets, parsed on first use by whichever thread comes first; a text that
// does not parse stops the process.
const std::vector<ChordSet>& chord_sets();

// A set whose name has the query's slug form; else the first whose name contains it or
// whose genre is the query's genre.
const ChordSet* find_chord_set(std::string_view query);

// The set's numerals in the key (the set's own when none); a numeral the key rejects is
// a C major triad. Without a rich line each rich chord is its main chord with one
// tension more.
ResolvedSet resolve_chord_set(const ChordSet& set, const std::optional<Key>& key = std::nullopt);

// The numeral without its leading "!" marks.
std::string_view without_marks(std::string_view numeral);

// The chord of a library numeral in a key, a C major triad when the key rejects it.
Chord library_chord(std::string_view numeral, const Key& key);

}  // namespace brovane::tamrisk
