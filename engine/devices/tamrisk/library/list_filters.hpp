#pragma once
// The filters behind the panel's set and progression lists (genre, mood, search words),
// a progression's numerals as one text and the genres offered as choices.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/devices/tamrisk/library/chord_sets.hpp"
#include "engine/devices/tamrisk/library/progressions.hpp"

namespace brovane::tamrisk {

// True when the set passes every filter given. Genre: the normalised genres are equal,
// or the set's normalised name contains it. Mood: one of its moods is the trimmed,
// lower-cased text. Search: every word is in its name, genre, moods, about and key text.
// A filter that is blank filters nothing.
bool set_matches(const ChordSet& set, std::optional<std::string_view> genre, std::optional<std::string_view> mood,
                 std::optional<std::string_view> search);

// The same for a progression: the genre must be equal (the name is not looked at), and
// the search looks at its chords instead of a key.
bool progression_matches(const Progression& progression, std::optional<std::string_view> genre,
                         std::optional<std::string_view> mood, std::optional<std::string_view> search);

// "i9 iv9 i9 iv9": the numerals without their lengths.
std::string progression_chord_text(const Progression& progression);

// The genres as stored, sorted by bytes, each once.
std::vector<std::string> set_genres(const std::vector<ChordSet>& sets);
// Those of every embedded set and progression.
std::vector<std::string> all_genres();

}  // namespace brovane::tamrisk
