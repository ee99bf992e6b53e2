#include "engine/devices/glorn/voice/glorn_voice.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/numeric.hpp"

namespace brovane {
namespace glorn_voice {

float frac(float x) { return x - std::floor(x); }

// The polynomial step residual and its integral (the corner residual).
float step_residual(float t, float dt) {
  if (t < dt) {
    const float u = 1.0f - t / dt;
    return -0.5f * u * u;
  }
  if (t > 1.0f - dt) {
    const float u = (t - 1.0f) / dt + 1.0f;
    return 0.5f * u * u;
  }
  return 0.0f;
}
float corner_residual(float t, float dt) {
  if (t < dt) {
    const float u = 1.0f - t / dt;
    return u * u * u / 6.0f;
  }
  if (t > 1.0f - dt) {
    const float u = (t - 1.0f) / dt + 1.0f;
    return u * u * u / 6.0f;
  }
  return 0.0f;
}

}  // namespace glorn_voice

using glorn_voice::frac;

float pade_tanh(float x) {
  if (std::fabs(x) > 4.97f) return x > 0.0f ? 1.0f : -1.0f;
  const float x2 = x * x;
  return std::clamp(x * (x2 + 27.0f) / (9.0f * x2 + 27.0f), -1.0f, 1.0f);
}

float glorn_osc_sample(const OscState& osc, float dt, const WaveMix& mix) {
  using glorn_voice::corner_residual;
  using glorn_voice::step_residual;
  const float a = osc.phase;
  float out = 0.0f;
  if (mix.saw > 0.0f) out += mix.saw * (2.0f * a - 1.0f - 2.0f * step_residual(a, dt));
  if (mix.pulse > 0.0f) {
    const float m = std::min(dt, 0.49f);
    const float w = std::clamp(mix.width, m, 1.0f - m);
    out += mix.pulse * ((a < w ? 1.0f : -1.0f) + 2.0f * step_residual(a, dt) -
                        2.0f * step_residual(frac(1.0f + a - w), dt) - (2.0f * w - 1.0f));
  }
  if (mix.tri > 0.0f) {
    out += mix.tri * (1.0f - 4.0f * std::fabs(a - 0.5f) +
                      8.0f * dt * (corner_residual(a, dt) - corner_residual(frac(a + 0.5f), dt)));
  }
  if (osc.pending) {
    const float r = std::max(1.0f - osc.frac, 0.0f);
    out += osc.jump * -0.5f * r * r;
  }
  return out;
}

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
  e.attack_coef = static_cast<float>(1.0 - std::exp(-1.0 / (attack_n / 1.4663372)));
  auto fall = [kd](float ms) {
    return static_cast<float>(std::exp(-4.60517 / std::max(std::max<double>(ms, 0.5) * 0.001 * kd, 1.0)));
  };
  e.decay_coef = fall(decay_ms);
  e.release_coef = fall(release_ms);
}

void glorn_envelope_step(GlornEnvelope& e) {
  switch (e.stage) {
    case EnvStage::Idle:
      break;
    case EnvStage::Attack:
      e.level += (1.3f - e.level) * e.attack_coef;
      if (e.level >= 1.0f) {
        e.level = 1.0f;
        e.stage = EnvStage::Decay;
      }
      break;
    case EnvStage::Decay:
      e.level = (e.level - e.sustain) * e.decay_coef + e.sustain;
      if (std::fabs(e.level - e.sustain) <= std::max(1.0f - e.sustain, 0.001f) * 0.01f) {
        e.stage = e.looping ? EnvStage::Attack : EnvStage::Sustain;
      }
      break;
    case EnvStage::Sustain:
      e.level += (e.sustain - e.level) * 0.002f;
      break;
    case EnvStage::Release:
      e.level *= e.release_coef;
      if (e.level < 0.00001f) {
        e.level = 0.0f;
        e.stage = EnvStage::Idle;
      }
      break;
  }
}

void glorn_drift_update(DriftGenerator& g, float period_s, float coef) {
  if (g.hold > 0) {
    --g.hold;
  } else {
    const float u = glorn_draw(g.rng);
    const float v = glorn_draw(g.rng);
    g.target = u * 2.0f - 1.0f;
    g.hold = saturating_cast<std::uint32_t>((v * 1.2f + 0.3f) / std::max(period_s, 0.000001f));
  }
  g.smooth1 += (g.target - g.smooth1) * coef;
  g.smooth2 += (g.smooth1 - g.smooth2) * coef;
  g.value = g.smooth2;
}

float glorn_lfo_step(GlornLfo& lfo, double increment, std::size_t shape) {
  lfo.phase += increment;
  if (lfo.phase >= 1.0) {
    lfo.phase -= std::floor(lfo.phase);
    lfo.rand_old = lfo.rand_new;
    lfo.rand_new = glorn_draw(lfo.rng) * 2.0f - 1.0f;
  }
  const float p = static_cast<float>(lfo.phase);
  float v;
  switch (shape) {
    case 0: v = 1.0f - 4.0f * std::fabs(p - 0.5f); break;
    case 1: v = p < 0.5f ? 1.0f : -1.0f; break;
    case 2: v = 2.0f * p - 1.0f; break;
    case 3: v = 1.0f - 2.0f * p; break;
    case 4: v = kernels::sin_2pi_scalar(p); break;
    case 5: v = lfo.rand_new; break;
    default:
      v = lfo.rand_old + (lfo.rand_new - lfo.rand_old) * (0.5f - 0.5f * std::cos(3.14159265f * p));
      break;
  }
  lfo.value = v;
  return v;
}

void glorn_glide_step(GlideChannel& g) {
  if (g.pitch == g.target) return;
  if (g.exponential) {
    g.pitch = (g.pitch - g.target) * g.coef + g.target;
    if (std::fabs(g.pitch - g.target) < 0.0001f) g.pitch = g.target;
  } else if (g.steps_left < 2) {
    g.pitch = g.target;
    g.steps_left = 0;
  } else {
    --g.steps_left;
    g.pitch = g.target + (static_cast<float>(g.steps_left) / static_cast<float>(g.steps_total)) * (g.start - g.target);
  }
}

}  // namespace brovane
