#pragma once
// Notes of the vocoder's carrier: chord shapes stacked on a root, snapping a pitch onto a
// scale, and the degree weights by which harmony picks a triad.
#include <array>
#include <cstdint>

#include "engine/pitch_class.hpp"

namespace brovane {

using VocoderMask = std::array<std::uint8_t, 12>;  // 1 for each pitch class of the scale

enum class ChordShape : std::uint32_t { Unison = 0, Octave, Fifth, Triad, Seventh, Open };

struct ChordNotes {
  std::array<std::int32_t, 4> notes{};
  std::uint32_t count = 0;
};

// Up to four notes on `root`: stepped through the mask when it holds 5 to 8 pitch classes,
// by fixed intervals otherwise. A shape above 5 is unison.
ChordNotes build_chord(std::int32_t root, std::uint32_t shape, const VocoderMask& mask);

// The mask note nearest to `pitch` within six semitones of round(pitch), the lower on a
// tie; round(pitch) when none is in the mask.
std::int32_t snap_to_scale(float pitch, const VocoderMask& mask);

// The weight of a triad on scale degree d when harmony chooses.
inline constexpr std::array<float, 7> kHarmonyDegreeWeights = {1.0f, 0.5f, 0.55f, 0.8f,
                                                              0.8f, 0.7f, 0.5f};
inline float harmony_degree_weight(std::uint32_t degree) {
  return degree < kHarmonyDegreeWeights.size() ? kHarmonyDegreeWeights[degree] : 0.4f;
}

}  // namespace brovane
