/*
 * Extends a chord by up to the asked number of tones. add_tensions first sends back the chords it
 * leaves alone and gives a power chord its third. For the rest tension_scale supplies one pitch
 * set, and a seventh, ninth, eleventh and thirteenth are tried against it in that order until the
 * count is used up. The longer tone list then goes to chord_with_tones.
 */
#include "engine/devices/tamrisk/theory/tensions.hpp"

#include <array>

#include "engine/devices/tamrisk/theory/chord_names.hpp"

namespace brovane::tamrisk {

namespace {

// Scale numbers from SCALES in order of preference: the first one that holds the whole chord wins.
constexpr std::array<std::uint64_t, 8> kBorrowing = {7, 1, 4, 6, 5, 2, 3, 0};

bool is_power_chord(const ToneList& tones) { return tones.size() == 2 && has_tone(tones, 5, 0); }

// The key's own scale comes first, then other scales on the same tonic. Fm in C major needs Ab,
// which Mixolydian lacks and minor has, so C minor is used. If none fits, the scale is built on
// the chord's root instead.
std::uint16_t tension_scale(const Chord& chord, const Key& key) {
  const std::uint16_t pcs = chord_pitch_set(chord);
  const std::uint16_t in_key = key_pitch_set(key);
  if ((pcs & ~in_key) == 0) return in_key;
  const int tonic = key.tonic.pitch_class();
  for (std::uint64_t scale : kBorrowing) {
    const std::uint16_t set = scale_pitch_set(scale, tonic);
    if ((pcs & ~set) == 0) return set;
  }
  const ToneList& t = chord.tones;
  std::uint64_t own = 0;
  if (has_tone(t, 3, 0) && has_tone(t, 7, -1)) {
    own = 7;
  } else if (is_diminished_triad(t)) {
    // Asked before the plain minor third, which a diminished triad has as well.
    own = 11;
  } else if (has_tone(t, 3, -1)) {
    own = 4;
  }
  return scale_pitch_set(own, chord.root.pitch_class());
}

}  // namespace

bool is_diminished_triad(const ToneList& tones) { return has_tone(tones, 3, -1) && has_tone(tones, 5, -1); }

Chord add_tensions(const Chord& chord, const Key& key, int count) {
  const ToneList& given = chord.tones;
  // Chords with a diminished seventh, and augmented ones without a minor seventh, come back
  // unchanged.
  if (has_tone(given, 7, -2)) return chord;
  if (has_tone(given, 3, 0) && has_tone(given, 5, 1) && !has_tone(given, 7, -1)) return chord;
  const int root = chord.root.pitch_class();
  if (is_power_chord(given)) {
    ToneList tones = given;
    // The third is major if the key holds it, else minor: D5 in C major has no F#, so F is added.
    tones.push_back({3, static_cast<std::int8_t>(set_has(key_pitch_set(key), root + 4) ? 0 : -1)});
    return chord_with_tones(std::move(tones), chord);
  }

  const std::uint16_t scale = tension_scale(chord, key);
  auto in_scale = [&](int k) { return set_has(scale, root + k); };
  const bool dominant = has_tone(given, 3, 0) && has_tone(given, 7, -1);
  ToneList tones = given;
  int added = 0;
  if (!has_degree(tones, 6) && !has_degree(tones, 7) && count > 0) {
    std::optional<ChordTone> seventh;
    // The minor seventh is preferred: G in C major finds F and becomes G7, while C finds no Bb and
    // takes B. A diminished triad never gets the major seventh.
    if (in_scale(10)) {
      seventh = ChordTone{7, -1};
    } else if (is_diminished_triad(tones)) {
      if (in_scale(9)) seventh = ChordTone{7, -2};
    } else if (in_scale(11)) {
      seventh = ChordTone{7, 0};
    }
    if (seventh) {
      tones.push_back(*seventh);
      ++added;
    }
  }
  struct Tension {
    int degree;
    int step;
    ChordTone altered;
  };
  constexpr Tension kTensions[] = {{9, 2, {9, -1}}, {11, 5, {11, 1}}, {13, 9, {13, -1}}};
  for (const Tension& t : kTensions) {
    if (added >= count) break;
    if (has_degree(tones, t.degree)) continue;
    if (t.degree == 9 && has_degree(tones, 2)) continue;
    if (t.degree == 11) {
      if (has_degree(tones, 4)) continue;
      // Over a major third the natural eleventh is not used. A raised one goes in if the scale has
      // it and the chord has a seventh.
      const bool major_third = has_degree(tones, 3) && !has_tone(tones, 3, -1);
      if (major_third) {
        if (in_scale(6) && has_degree(tones, 7)) {
          tones.push_back({11, 1});
          ++added;
        }
        continue;
      }
    }
    if (in_scale(t.step)) {
      tones.push_back({static_cast<std::uint8_t>(t.degree), 0});
      ++added;
    } else if (dominant) {
      // A dominant chord takes the altered form of a tension outside the scale. G7 in C minor fits
      // C harmonic minor, which lacks A and E, so a count of 2 adds b9 and b13.
      tones.push_back(t.altered);
      ++added;
    }
  }
  if (added == 0) return chord;
  return chord_with_tones(std::move(tones), chord);
}

}  // namespace brovane::tamrisk
