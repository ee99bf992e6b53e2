/*
 * Turns key texts into a tonic plus a scale number, and keys into 12-bit pitch sets. A scale is
 * passed around as its row number in SCALES, and scale_at is the one way back from number to row.
 * parse_key lets read_note_name take the tonic off the front and hands what is left to
 * parse_scale_name. key_text writes the row's id, which is also an alias, so its scale part can be
 * read again.
 */
#include "engine/devices/tamrisk/theory/keys.hpp"

#include <algorithm>

#include "engine/text/unicode.hpp"

namespace brovane::tamrisk {

// The row order is the scale number that kAliases, parse_key and the tables in tensions.cpp use,
// so rows can't be moved alone. Five- and six-note rows leave zeros at the end of the step table;
// the last field keeps them out of steps().
const std::array<Scale, kScaleCount> SCALES = {{
    {"major", "Major", {0, 2, 4, 5, 7, 9, 11}, 7},
    {"minor", "Minor", {0, 2, 3, 5, 7, 8, 10}, 7},
    {"harmonic minor", "Harmonic minor", {0, 2, 3, 5, 7, 8, 11}, 7},
    {"melodic minor", "Melodic minor", {0, 2, 3, 5, 7, 9, 11}, 7},
    {"dorian", "Dorian", {0, 2, 3, 5, 7, 9, 10}, 7},
    {"phrygian", "Phrygian", {0, 1, 3, 5, 7, 8, 10}, 7},
    {"lydian", "Lydian", {0, 2, 4, 6, 7, 9, 11}, 7},
    {"mixolydian", "Mixolydian", {0, 2, 4, 5, 7, 9, 10}, 7},
    {"major pentatonic", "Major pentatonic", {0, 2, 4, 7, 9}, 5},
    {"minor pentatonic", "Minor pentatonic", {0, 3, 5, 7, 10}, 5},
    {"blues", "Blues", {0, 3, 5, 6, 7, 10}, 6},
    {"locrian", "Locrian", {0, 1, 3, 5, 6, 8, 10}, 7},
}};

bool Scale::has_step(int semitones) const {
  const auto s = steps();
  return std::find(s.begin(), s.end(), semitones) != s.end();
}

// Any number past the end gives the last row, Locrian (11).
const Scale& scale_at(std::uint64_t index) { return SCALES[std::min<std::uint64_t>(index, kScaleCount - 1)]; }

OrMessage<Key> parse_key(std::string_view text) {
  const std::string_view trimmed = trim_unicode_whitespace(text);
  const auto tonic = read_note_name(trimmed);
  if (!tonic) {
    return OrMessage<Key>::failure("'" + std::string(trimmed) +
                                   "' is not a key (try \"A minor\", \"F# dorian\", \"Eb\")");
  }
  // For "Bb minor" the tonic takes two bytes and leaves "minor"; for "Am" it leaves "m".
  const std::string_view rest = trim_unicode_whitespace(trimmed.substr(tonic->length));
  std::uint64_t scale = 0;
  if (rest.empty()) {
    scale = 0;
  } else if (rest == "m" || rest == "-" || rest == "min") {
    scale = 1;
  } else if (const auto found = parse_scale_name(rest)) {
    scale = *found;
  } else {
    std::string ids;
    for (const Scale& s : SCALES) {
      if (!ids.empty()) ids += ", ";
      ids += s.id;
    }
    return OrMessage<Key>::failure("unknown scale '" + std::string(rest) + "'. Scales: " + ids);
  }
  return OrMessage<Key>::success(Key{scale, tonic->name});
}

std::string key_text(const Key& key) { return note_name_text(key.tonic) + " " + std::string(scale_at(key.scale).id); }

// Only a change between minor type and the rest moves the tonic. From C major (0) to a minor scale
// gives 0 + 9 = A; from A minor (9) to a major one gives 9 + 3 = C. Otherwise the tonic stays,
// spelling included.
Key relative_key(const Key& scale_from, const Key& key) {
  const Scale& a = scale_at(scale_from.scale);
  const Scale& b = scale_at(key.scale);
  const int p = key.tonic.pitch_class();
  int moved = -1;
  if (a.minor_type() && !b.minor_type()) moved = mod12(p + 9);
  if (b.minor_type() && !a.minor_type()) moved = mod12(p + 3);
  if (moved < 0) return Key{scale_from.scale, key.tonic};
  // Flats or sharps are chosen by the relative major, so a new minor tonic is first raised by 3. A
  // major going minor gives 6, then r = 9, which is no flat key: F# minor. Testing 6 itself would
  // give Gb.
  const int r = a.has_step(3) ? mod12(moved + 3) : moved;
  return Key{scale_from.scale, is_flat_key_pitch_class(r) ? flat_spelling(moved) : sharp_spelling(moved)};
}

std::uint16_t scale_pitch_set(std::uint64_t scale, int tonic_pitch_class) {
  std::uint16_t set = 0;
  // The wrap keeps every bit below 12: major on G (7) sets 7, 9, 11, 0, 2, 4 and 6.
  for (std::uint8_t step : scale_at(scale).steps()) set |= static_cast<std::uint16_t>(1u << mod12(tonic_pitch_class + step));
  return set;
}

std::uint16_t key_pitch_set(const Key& key) { return scale_pitch_set(key.scale, key.tonic.pitch_class()); }

// The whole name has to match an alias after trimming, lower-casing and turning "_" into a blank;
// blanks inside the name are not merged.
std::optional<std::uint64_t> parse_scale_name(std::string_view text) {
  std::string name = to_lower_full(trim_unicode_whitespace(text));
  std::replace(name.begin(), name.end(), '_', ' ');
  struct Alias {
    std::string_view text;
    std::uint64_t scale;
  };
  // The numbers are row positions in SCALES.
  static constexpr Alias kAliases[] = {
      {"", 0}, {"maj", 0}, {"major", 0}, {"ionian", 0},
      {"m", 1}, {"min", 1}, {"minor", 1}, {"aeolian", 1}, {"natural minor", 1},
      {"harmonic", 2}, {"harmonic minor", 2}, {"melodic", 3}, {"melodic minor", 3},
      {"dorian", 4}, {"phrygian", 5}, {"lydian", 6}, {"mixolydian", 7},
      {"pentatonic", 8}, {"major pent", 8}, {"major pentatonic", 8},
      {"minor pent", 9}, {"minor pentatonic", 9}, {"blues", 10}, {"locrian", 11},
  };
  for (const Alias& a : kAliases) {
    if (name == a.text) return a.scale;
  }
  return std::nullopt;
}

}  // namespace brovane::tamrisk
