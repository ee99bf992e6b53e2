/*
 * Evaluates a synthetic drum hit in closed form, one time point per call and without state, so the
 * points can be sampled in any order.
 */
#include "engine/devices/dynamics/transient/transient_hit_model.hpp"

#include <algorithm>
#include <cmath>

namespace brovane {

float transient_hit_envelope(float t) {
  return (1.0f - std::exp(-t / 0.004f)) * (0.62f * std::exp(-t / 0.018f) + 0.38f * std::exp(-t / 0.16f));
}

float transient_hit_gain(float t, float attack_db, float sustain_db) {
  const float wa = std::clamp(1.0f - t / kTransientHitAttackEnd, 0.0f, 1.0f);
  const float ws = std::clamp((t - kTransientHitAttackEnd) / 0.05f, 0.0f, 1.0f);
  return std::pow(10.0f, (wa * attack_db + ws * sustain_db) / 20.0f);
}

// At +6 dB of attack this gives 1.995 x 0.896 = 1.79; a cut stays at 0.896.
float transient_hit_normaliser(float attack_db) {
  return std::max(std::pow(10.0f, std::max(attack_db, 0.0f) / 20.0f), 1.0f) * 0.8f * 1.12f;
}

}  // namespace brovane
