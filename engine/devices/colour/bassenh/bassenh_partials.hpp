#pragma once
// The note and the three harmonics the bass enhancer adds for a crossover, as levels:
// the note at 0.55 x the crossover (at least 25 Hz) and bass_db - 6 dB; harmonic k
// (2, 3, 4) at k x the note with amplitude w_k x 0.5 x harmonics x 1.3 (w 0.9, 0.55,
// 0.25) through the harmonics' band limits (two high-passes at the crossover, two
// low-passes at 6 x, Butterworth Q), or -120 dB when the amplitude is 1e-4 or less.
#include <array>

namespace brovane {

struct BassPartial {
  float hz = 0.0f;
  float db = -120.0f;
};

std::array<BassPartial, 4> bass_partials(float sample_rate, float crossover_hz, float bass_db, float harmonics);

}  // namespace brovane
