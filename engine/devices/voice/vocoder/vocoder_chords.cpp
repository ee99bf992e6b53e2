/*
 * Chooses carrier notes as plain note numbers, either by stacking a chord on a root or by moving a
 * pitch to the nearest scale note. Both test notes through their pitch class, so a mask of twelve
 * entries serves every octave.
 */
#include "engine/devices/voice/vocoder/vocoder_chords.hpp"

#include <cmath>
#include <limits>

namespace brovane {
namespace {

bool in_mask(const VocoderMask& mask, std::int32_t note) { return mask[pitch_class_of(note)] != 0; }

// The k-th mask note above a (a itself need not be in the mask).
std::int32_t steps_up(std::int32_t a, int k, const VocoderMask& mask) {
  // The mask must hold a note or the loop would not end; build_chord calls this only with five to
  // eight. In C major, two steps from 60 pass 62 and reach 64.
  std::int32_t n = a;
  for (int found = 0; found < k;) {
    ++n;
    if (in_mask(mask, n)) ++found;
  }
  return n;
}

}  // namespace

ChordNotes build_chord(std::int32_t a, std::uint32_t shape, const VocoderMask& mask) {
  int classes = 0;
  for (std::uint8_t m : mask) classes += m != 0;
  const bool diatonic = classes >= 5 && classes <= 8;
  auto step = [&](int k, int fixed) { return diatonic ? steps_up(a, k, mask) : a + fixed; };
  ChordNotes c;
  auto add = [&c](std::int32_t n) { c.notes[c.count++] = n; };
  add(a);
  switch (static_cast<ChordShape>(shape)) {
    case ChordShape::Octave:
      add(a + 12);
      break;
    case ChordShape::Fifth:
      add(a + 7);
      add(a + 12);
      break;
    case ChordShape::Triad:
      add(step(2, 4));
      add(step(4, 7));
      break;
    case ChordShape::Seventh:
      add(step(2, 4));
      add(step(4, 7));
      add(step(6, 11));
      break;
    case ChordShape::Open:
      add(step(4, 7));
      add(step(2, 4) + 12);
      break;
    default:
      break;
  }
  return c;
}

std::int32_t snap_to_scale(float pitch, const VocoderMask& mask) {
  // The negated test also catches NaN, which must not reach the integer cast.
  if (!(std::fabs(pitch) < 1e6f)) return 0;
  const auto b = static_cast<std::int32_t>(std::round(pitch));
  std::int32_t best = b;
  float best_distance = std::numeric_limits<float>::infinity();
  for (std::int32_t candidate = b - 6; candidate <= b + 6; ++candidate) {
    if (!in_mask(mask, candidate)) continue;
    const float distance = std::fabs(static_cast<float>(candidate) - pitch);
    // Candidates rise, so the margin leaves ties to the lower note: 61 in C major gives 60.
    if (distance < best_distance - 0.0001f) {
      best = candidate;
      best_distance = distance;
    }
  }
  return best;
}

}  // namespace brovane
