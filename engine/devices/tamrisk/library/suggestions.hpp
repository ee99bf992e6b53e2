#pragma once
// The next chords worth playing after one: the set's main and colour chords ranked by
// root movement, harmonic function, named resolutions, shared tones and how often the
// progressions of the set's genre make the same move, each with one reason.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/devices/tamrisk/library/chord_sets.hpp"
#include "engine/devices/tamrisk/library/progressions.hpp"

namespace brovane::tamrisk {

enum class HarmonicFunction : std::uint8_t { Tonic = 0, Predominant = 1, Dominant = 2, Other = 3 };

struct ChordSuggestion {
  Chord chord;
  std::string_view reason;
  std::uint32_t index = 0;  // 0 .. 6 main chords 1 .. 7, 7 .. 11 colour chords 1 .. 5
  double score = 0;         // the best is 1.0, the others their share in hundredths
};

// A diminished triad (no minor seventh) is dominant on any root; otherwise by the root's
// degree in the key.
HarmonicFunction harmonic_function(const Chord& chord, const Key& key);

// At most max(max_count, 1) suggestions after `played`, best first, never the played
// chord itself. The genre odds come from `library` (the embedded progressions unless
// another list is given), each progression read as a loop in its own key.
std::vector<ChordSuggestion> explain_movement(const ChordSet& set, const Key& key, const Chord& played,
                                              std::size_t max_count);
std::vector<ChordSuggestion> explain_movement(const ChordSet& set, const Key& key, const Chord& played,
                                              std::size_t max_count, const std::vector<Progression>& library);

}  // namespace brovane::tamrisk
