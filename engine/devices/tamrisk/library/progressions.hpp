#pragma once
// The embedded progressions: the text format and its reader, the process-wide list and
// a progression's numerals realised as timed chords in a key.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/devices/tamrisk/readers.hpp"
#include "engine/devices/tamrisk/theory/chords.hpp"
#include "engine/devices/tamrisk/theory/keys.hpp"
#include "engine/or_message.hpp"

namespace brovane::tamrisk {

struct ProgressionChord {
  std::string numeral;  // without its length
  double beats = 4.0;
  friend bool operator==(const ProgressionChord&, const ProgressionChord&) = default;
};

struct Progression {
  std::string name;
  std::string genre;  // lower case
  std::vector<std::string> moods;
  std::vector<ProgressionChord> chords;
  std::string about;
  const Rhythm* rhythm = nullptr;
  Key key;
};

OrMessage<std::vector<Progression>> parse_progressions(std::string_view text);

// The embedded progressions, parsed on first use by whichever thread comes first; a
// text that does not parse stops the process.
const std::vector<Progression>& progressions();

// The chords in the key (the progression's own when none) with their lengths; a
// numeral the key rejects is a C major triad.
std::vector<std::pair<Chord, double>> resolve_progression(const Progression& progression,
                                                          const std::optional<Key>& key = std::nullopt);

}  // namespace brovane::tamrisk
