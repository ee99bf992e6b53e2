#pragma once
// The amp's tone stack and cabinet as a list of biquad stages, in the order the amp runs
// them: the amp designs its sections from this list, and its panel plots the combined
// response of the same list.
#include <array>
#include <cstddef>
#include <span>

#include "engine/dsp/biquad.hpp"

namespace brovane {

struct ToneStage {
  BiquadKind kind;
  float freq_hz;  // corner or centre frequency
  float q;
  float gain_db;  // peak and shelf stages; 0 for the others
};

inline constexpr std::size_t kToneStackStages = 4;
inline constexpr std::size_t kCabinetStages = 6;

// The list, held in place: building one never allocates, so the audio thread may.
struct ToneStages {
  std::array<ToneStage, kToneStackStages + kCabinetStages> items{};
  std::size_t count = 0;

  std::size_t size() const { return count; }
  const ToneStage& operator[](std::size_t i) const { return items[i]; }
  const ToneStage* begin() const { return items.data(); }
  const ToneStage* end() const { return items.data() + count; }
  std::span<const ToneStage> view() const { return {items.data(), count}; }
};

// The four tone-stack stages (bass shelf 130 Hz, mid peak 650 Hz, treble shelf 3200 Hz,
// presence peak 4200 Hz, gains in dB) and, with `cab`, the six cabinet stages after them.
ToneStages amp_tone_stages(float bass, float mid, float treble, float presence, bool cab);

// The same list under the name the panel side calls it by.
inline ToneStages amp_tone_sections(float bass, float mid, float treble, float presence,
                                    bool cab) {
  return amp_tone_stages(bass, mid, treble, presence, cab);
}

// One stage's coefficients at a sample rate.
BiquadCoeffs design_tone_stage(const ToneStage& stage, float sample_rate);

}  // namespace brovane
