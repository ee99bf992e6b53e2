/*
 * Explains a chord by trying causes in a fixed order and returning the first that fits. Membership
 * is tested on pitch-class bit sets, so spelling matters only for the numeral in the text.
 * Dominant sevenths and diminished chords are tried before borrowing, while a plain major triad
 * that does not sit on the key's own fifth is tried after it.
 */
#include "engine/devices/tamrisk/theory/chord_origin.hpp"

#include <array>

#include "engine/devices/tamrisk/theory/numerals.hpp"
#include "engine/text/ascii.hpp"

namespace brovane::tamrisk {

namespace {

// Indexes into SCALES in order of preference: borrowed_from returns the first scale that holds the
// whole chord, so reordering changes the answer.
constexpr std::array<std::uint64_t, 8> kMinorBorrowing = {1, 4, 5, 2, 3, 0, 7, 6};
constexpr std::array<std::uint64_t, 8> kMajorBorrowing = {7, 1, 4, 6, 5, 2, 3, 0};

// Index of the first step of the key's scale on pitch class p, or -1.
int step_index(const Key& key, int p) {
  const auto steps = scale_at(key.scale).steps();
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (mod12(key.tonic.pitch_class() + steps[i]) == mod12(p)) return static_cast<int>(i);
  }
  return -1;
}

// The target's fifth in the scale is perfect (always, for pentatonic and blues).
bool fifth_test(const Key& key, int p) {
  if (key.scale >= 8 && key.scale <= 10) return true;
  const auto steps = scale_at(key.scale).steps();
  const int i = step_index(key, p);
  if (i < 0 || steps.size() != 7) return false;
  // The index wraps past the octave and mod12 repairs the sign. On the seventh major step, 5 - 11
  // = -6 becomes 6, not 7, so that step is refused as a target.
  return mod12(steps[static_cast<std::size_t>((i + 4) % 7)] - steps[static_cast<std::size_t>(i)]) == 7;
}

const Scale* borrowed_from(const Key& key, std::uint16_t pcs) {
  const bool minor = scale_at(key.scale).minor_type();
  for (std::uint64_t scale : minor ? kMinorBorrowing : kMajorBorrowing) {
    if (scale == key.scale) continue;
    // No chord bit may lie outside the scale built on the same tonic.
    if ((pcs & ~scale_pitch_set(scale, key.tonic.pitch_class())) == 0) return &SCALES[scale];
  }
  return nullptr;
}

}  // namespace

std::string degree_numeral(const Key& key, NoteName note) {
  std::string text = numeral_head(note, key);
  const auto steps = scale_at(key.scale).steps();
  if (steps.size() == 7) {
    const int found = step_index(key, note.pitch_class());
    // A note outside the scale takes its letter case from the tonic's triad.
    const std::size_t i = found < 0 ? 0 : static_cast<std::size_t>(found);
    if (mod12(steps[(i + 2) % 7] - steps[i]) == 3) text = ascii_lowered(text);
  }
  return text;
}

ChordOrigin chord_origin(const Chord& chord, const Key& key) {
  const std::uint16_t pcs = chord_pitch_set(chord);
  const std::uint16_t in_key = key_pitch_set(key);
  if ((pcs & ~in_key) == 0) return {OriginKind::InKey, ""};
  const ToneList& t = chord.tones;
  const int root = chord.root.pitch_class();
  const bool dominant_seventh = has_tone(t, 3, 0) && has_tone(t, 7, -1);
  // A major third with a minor seventh counts, and so does one with no major seventh, sixth or
  // raised fifth.
  const bool dominant_mark =
      has_tone(t, 3, 0) && (has_tone(t, 7, -1) || !(has_tone(t, 7, 0) || has_tone(t, 6, 0) || has_tone(t, 5, 1)));
  auto leads_to = [&](int k) { return set_has(in_key, root + k) && fifth_test(key, root + k); };

  // The chord stands on the key's own fifth, so it is "V" with no target.
  if (mod12(root + 5) == key.tonic.pitch_class() && dominant_mark) {
    if (const Scale* s = borrowed_from(key, pcs)) return {OriginKind::Borrowed, std::string(s->name)};
    return {OriginKind::SecondaryDominant, has_tone(t, 7, -1) ? "V7" : "V"};
  }
  // A7 in C major: 9 + 5 = 14 is D, which is in the key with a perfect fifth, giving "V7/ii".
  if (dominant_seventh && leads_to(5)) {
    return {OriginKind::SecondaryDominant, "V7/" + degree_numeral(key, spell_interval(chord.root, 3, 5))};
  }
  // Root a semitone above the target: D flat 7 in C gives "subV7/I".
  if (dominant_seventh && leads_to(11)) {
    return {OriginKind::SecondaryDominant, "subV7/" + degree_numeral(key, spell_interval(chord.root, -1, -1))};
  }
  // Root a semitone below the target; no seventh is required.
  if (has_tone(t, 3, -1) && has_tone(t, 5, -1) && leads_to(1)) {
    return {OriginKind::PassingDiminished, "vii\u00B07/" + degree_numeral(key, spell_interval(chord.root, 1, 1))};
  }
  if (const Scale* s = borrowed_from(key, pcs)) return {OriginKind::Borrowed, std::string(s->name)};
  if (dominant_mark && leads_to(5)) {
    return {OriginKind::SecondaryDominant, "V/" + degree_numeral(key, spell_interval(chord.root, 3, 5))};
  }
  return {OriginKind::Chromatic, ""};
}

}  // namespace brovane::tamrisk
