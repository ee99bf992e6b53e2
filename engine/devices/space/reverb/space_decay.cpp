/*
 * Converts between decay times and loop gains, and finds the filter pole that makes highs die
 * sooner.
 */
#include "engine/devices/space/reverb/space_decay.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brovane {
namespace {

inline float unit_clamp(float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }

}  // namespace

float space_line_gain(float exponent) { return std::pow(10.0f, exponent); }

float space_damping_pole(float damping, float exponent, float sample_rate) {
  if (!(damping >= 0.001f)) return 0.0f;
  // k is the extra loss the highs need per trip: damping 0.4 gives 1 / 0.66 - 1, about 0.52 of the
  // line's own exponent.
  const float k = 1.0f / (1.0f - 0.85f * std::min(damping, 1.0f)) - 1.0f;
  const float b = std::clamp(std::pow(10.0f, k * exponent), 1e-4f, 0.99999f);
  const float w0 =
      2.0f * std::numbers::pi_v<float> * std::min(0.45f * sample_rate, 8000.0f) / sample_rate;
  const float u = 1.0f - b * b * std::cos(w0);
  const float v = 1.0f - b * b;
  // Solves for the pole whose low-pass has magnitude b at w0. The two roots multiply to 1, so the
  // smaller one is the stable pole; b below 1 keeps v above zero.
  return std::clamp((u - std::sqrt(std::max(u * u - v * v, 0.0f))) / v, 0.0f, 0.999f);
}

float classic_decay_seconds(float size, float damping, float frequency, float sample_rate) {
  const float d = unit_clamp(damping) * 0.4f;
  const float fb = unit_clamp(size) * 0.28f + 0.7f;
  const float f = std::clamp(frequency, 1.0f, 0.49f * sample_rate);
  const float w = 2.0f * std::numbers::pi_v<float> * f / sample_rate;
  const float g =
      std::clamp(fb * (1.0f - d) / std::sqrt(d * d + 1.0f - 2.0f * d * std::cos(w)), 0.001f,
                 0.9995f);
  // 1378 is the mean of the eight kClassicCombTunings, so one average comb stands for the bank.
  return -3.0f * (1378.0f / 44100.0f) / std::log10(g);
}

}  // namespace brovane
