#pragma once
// The ladder filter's analytic magnitude response: four tangent-prewarped one-pole
// stages with the feedback factor k closed around all four, the bass compensation
// 1 + bass_comp k, and the output after one to four stages. The panel draws it and the
// tests measure the voice against it.
#include <array>
#include <cstddef>

namespace brovane {

struct LadderPoint {
  float hz;
  float db;
};
inline constexpr std::size_t kLadderCurvePoints = 161;

// 161 points from 20 Hz to 20 kHz, evenly spaced in log frequency.
std::array<LadderPoint, kLadderCurvePoints> ladder_response_curve(float cutoff_hz, float sample_rate, float k,
                                                                  float bass_comp, std::size_t slope);
// The level in dB at one frequency, the same maths.
double ladder_response_db(double freq, double cutoff_hz, double sample_rate, double k, double bass_comp,
                          std::size_t slope);

}  // namespace brovane
