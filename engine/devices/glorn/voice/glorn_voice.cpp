/*
 * Turns envelope times into per-step coefficients and advances a slow random drift. The envelope
 * step reads the coefficients left in its GlornEnvelope, so the times have to be set before it
 * runs.
 */
#include "engine/devices/glorn/voice/glorn_voice.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/numeric.hpp"

namespace brovane {

// NaN compares unequal to everything, so the first glorn_envelope_times call cannot take its early
// return.
GlornEnvelope::GlornEnvelope() {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  attack_ms = decay_ms = release_ms = rate = nan;
}

void glorn_envelope_times(GlornEnvelope& e, float attack_ms, float decay_ms, float release_ms, float k) {
  if (attack_ms == e.attack_ms && decay_ms == e.decay_ms && release_ms == e.release_ms && k == e.rate) return;
  e.attack_ms = attack_ms;
  e.decay_ms = decay_ms;
  e.release_ms = release_ms;
  e.rate = k;
  const double kd = k;
  const double attack_n = std::max(std::max<double>(attack_ms, 0.25) * 0.001 * kd, 1.0);
  // The step aims at 1.3, so rising from 0 to 1 takes ln(1.3 / 0.3) = 1.4663 time constants, which
  // the division fits into attack_n steps.
  e.attack_coef = static_cast<float>(1.0 - std::exp(-1.0 / (attack_n / 1.4663372)));
  auto fall = [kd](float ms) {
    return static_cast<float>(std::exp(-4.60517 / std::max(std::max<double>(ms, 0.5) * 0.001 * kd, 1.0)));
  };
  e.decay_coef = fall(decay_ms);
  e.release_coef = fall(release_ms);
}

void glorn_drift_update(DriftGenerator& g, float period_s, float coef) {
  if (g.hold > 0) {
    --g.hold;
  } else {
    const float u = glorn_draw(g.rng);
    const float v = glorn_draw(g.rng);
    g.target = u * 2.0f - 1.0f;
    // Holds last 0.3 to 1.5 s, counted in updates.
    g.hold = saturating_cast<std::uint32_t>((v * 1.2f + 0.3f) / std::max(period_s, 0.000001f));
  }
  g.smooth1 += (g.target - g.smooth1) * coef;
  g.smooth2 += (g.smooth1 - g.smooth2) * coef;
  g.value = g.smooth2;
}

}  // namespace brovane
