#include "engine/devices/dynamics/transient/transient_kernels.hpp"

#include <algorithm>
#include <cmath>

#include "engine/devices/dynamics/rare_settle.hpp"
#include "engine/dsp/kernels/level_kernels.hpp"
#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/numeric.hpp"

namespace brovane::transient_kernels {
namespace {

using namespace simd;
using kernels::db_from_gain4;
using kernels::db_from_gain_scalar;
using kernels::kDbToLog2;

float coeff(float seconds, float sample_rate) { return std::exp(-1.0f / (seconds * sample_rate)); }

// Lanes {fast, slow, sustain, sustain}: each envelope moves toward p with its attack
// while below p, else with its release. The coefficient is picked by a mask: on a
// signal the choice changes from frame to frame.
struct EnvelopeLanes {
  f32x4 attack, release;
  explicit EnvelopeLanes(const ShaperCoeffs& k)
      : attack{k.fast_attack, k.slow_attack, k.fast_attack, k.fast_attack},
        release{k.release, k.release, k.sustain_release, k.sustain_release} {}
};

[[gnu::always_inline]] inline f32x4 envelope_step(f32x4 env, float p, const EnvelopeLanes& k) {
  const f32x4 pv = splat(p);
  const f32x4 c = env < pv ? k.attack : k.release;
  return settle_rarely4(pv + (env - pv) * c);
}

[[gnu::always_inline]] inline float envelope_step_scalar(float env, float p, float attack,
                                                         float release) {
  return settle_rarely_scalar(p + (env - p) * (env < p ? attack : release));
}

[[gnu::always_inline]] inline float smoothing_step(float gain_db, float target, float k) {
  return settle_rarely_scalar(target + (gain_db - target) * k);
}

[[gnu::always_inline]] inline f32x4 clamp01(f32x4 x) { return vmin(vmax(x, splat(0.0f)), splat(1.0f)); }
[[gnu::always_inline]] inline float clamp01_scalar(float x) { return smin(smax(x, 0.0f), 1.0f); }

}  // namespace

ShaperCoeffs shaper_coeffs(float sr) {
  return {coeff(0.0003f, sr), coeff(0.018f, sr), coeff(0.06f, sr), coeff(0.45f, sr),
          coeff(0.002f, sr)};
}

void envelope_and_smoothing(ShaperState& s, const ShaperCoeffs& k, const float* p,
                            f32x4* frames, std::size_t ne, float* g, std::size_t ng) {
  const EnvelopeLanes lanes(k);
  f32x4 env = f32x4{s.env[0], s.env[1], s.env[2], s.env[2]};
  float gain = s.gain_db;
  const std::size_t both = std::min(ne, ng);
  for (std::size_t i = 0; i < both; ++i) {
    frames[i] = env = envelope_step(env, p[i], lanes);
    g[i] = gain = smoothing_step(gain, g[i], k.smoothing);
  }
  for (std::size_t i = both; i < ne; ++i) frames[i] = env = envelope_step(env, p[i], lanes);
  for (std::size_t i = both; i < ng; ++i) g[i] = gain = smoothing_step(gain, g[i], k.smoothing);
  s.env = {env[0], env[1], env[2]};
  s.gain_db = gain;
}

void envelope_and_smoothing_scalar(ShaperState& s, const ShaperCoeffs& k, const float* p,
                                   f32x4* frames, std::size_t ne, float* g, std::size_t ng) {
  const float attack[3] = {k.fast_attack, k.slow_attack, k.fast_attack};
  const float release[3] = {k.release, k.release, k.sustain_release};
  for (std::size_t i = 0; i < ne; ++i) {
    for (std::size_t e = 0; e < 3; ++e) {
      s.env[e] = envelope_step_scalar(s.env[e], p[i], attack[e], release[e]);
    }
    frames[i] = f32x4{s.env[0], s.env[1], s.env[2], s.env[2]};
  }
  for (std::size_t i = 0; i < ng; ++i) g[i] = s.gain_db = smoothing_step(s.gain_db, g[i], k.smoothing);
}

void gain_target_block(const float* fast, const float* slow, const float* sustain, float* target,
                       std::size_t n, float attack_db, float sustain_db) {
  const f32x4 floor = splat(kLevelFloor);
  for (std::size_t i = 0; i < n; i += 4) {
    const f32x4 f = db_from_gain4(vmax(load_at(fast, i, n), floor));
    const f32x4 sl = db_from_gain4(vmax(load_at(slow, i, n), floor));
    const f32x4 h = db_from_gain4(vmax(load_at(sustain, i, n), floor));
    const f32x4 a = clamp01((f - sl) / splat(9.0f));
    const f32x4 su = clamp01((h - f) / splat(9.0f));
    store_at(target, i, n, a * splat(attack_db) + su * splat(sustain_db));
  }
}

void gain_target_block_scalar(const float* fast, const float* slow, const float* sustain,
                              float* target, std::size_t n, float attack_db, float sustain_db) {
  for (std::size_t i = 0; i < n; ++i) {
    const float f = db_from_gain_scalar(smax(fast[i], kLevelFloor));
    const float sl = db_from_gain_scalar(smax(slow[i], kLevelFloor));
    const float h = db_from_gain_scalar(smax(sustain[i], kLevelFloor));
    const float a = clamp01_scalar((f - sl) / 9.0f);
    const float su = clamp01_scalar((h - f) / 9.0f);
    target[i] = a * attack_db + su * sustain_db;
  }
}

void gain_block(const float* gain_db, float* out, std::size_t n) {
  for (std::size_t i = 0; i < n; i += 4) {
    store_at(out, i, n, kernels::exp2_4(load_at(gain_db, i, n) * splat(kDbToLog2)));
  }
}

void gain_block_scalar(const float* gain_db, float* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = kernels::exp2_scalar(gain_db[i] * kDbToLog2);
}

}  // namespace brovane::transient_kernels
