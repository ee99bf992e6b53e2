/*
 * Evaluates the ladder's magnitude directly on the unit circle, without running any samples. One
 * stage's complex response is raised to powers for the output tap and the feedback loop, and the
 * curve function repeats this at log-spaced frequencies.
 */
#include "engine/devices/glorn/voice/ladder_response.hpp"

#include <algorithm>
#include <cmath>
#include <complex>

namespace brovane {

double ladder_response_db(double freq, double cutoff_hz, double sample_rate, double k, double bass_comp,
                          std::size_t slope) {
  const double kk = 4.5 * std::clamp(k / 4.5, 0.0, 1.0);
  const double g = std::tan(M_PI * std::clamp(cutoff_hz / sample_rate, 0.000001, 0.49));
  // Held just under half the sample rate, where a stage's response would reach zero.
  const double w = 2.0 * M_PI * std::min(freq / sample_rate, 0.4999);
  const std::complex<double> z1 = std::polar(1.0, -w);
  const std::complex<double> h1 = g * (1.0 + z1) / ((1.0 + g) - (1.0 - g) * z1);
  const std::complex<double> h2 = h1 * h1;
  const std::complex<double> h4 = h2 * h2;
  const std::size_t n = std::min<std::size_t>(slope, 3) + 1;
  std::complex<double> tap = h1;
  for (std::size_t i = 1; i < n; ++i) tap *= h1;
  // The loop spans all four stages whichever tap is heard, hence h4 here even for a one-stage
  // output.
  const double m = (1.0 + bass_comp * kk) * std::abs(tap) / std::abs(1.0 + kk * h4);
  // The floor of 1e-6 keeps the logarithm finite and limits the result to -120 dB.
  return 20.0 * std::log10(std::max(m, 0.000001));
}

std::array<LadderPoint, kLadderCurvePoints> ladder_response_curve(float cutoff_hz, float sample_rate, float k,
                                                                  float bass_comp, std::size_t slope) {
  std::array<LadderPoint, kLadderCurvePoints> out{};
  for (std::size_t i = 0; i < kLadderCurvePoints; ++i) {
    const double f = 20.0 * std::pow(1000.0, static_cast<double>(i) / 160.0);
    out[i] = {static_cast<float>(f), static_cast<float>(ladder_response_db(f, cutoff_hz, sample_rate, k, bass_comp, slope))};
  }
  return out;
}

}  // namespace brovane
