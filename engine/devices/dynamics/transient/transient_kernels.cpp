/*
 * Turns a run of input peaks into a smoothed gain in dB and applies such gains to audio. Envelopes
 * come first, then a target gain per frame, then the smoothing; targets and smoothed gains share
 * the array g, so a frame's target must be written before it is smoothed. ShaperState carries the
 * recursions from one run to the next. Vector and scalar forms do the same arithmetic in the same
 * order, so a change to one needs the same change in the other.
 */
#include "engine/devices/dynamics/transient/transient_kernels.hpp"

#include <algorithm>
#include <cmath>

#include "engine/dsp/simd/lane_shuffles.hpp"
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

// The share of the distance to the target that is left after one sample; after `seconds` 1/e of it
// remains. For 2 ms at 48 kHz this is exp(-1 / 96) = 0.9896.
float coeff(float seconds, float sample_rate) { return std::exp(-1.0f / (seconds * sample_rate)); }

// Lanes {fast, slow, sustain, sustain}: each envelope moves toward p with its attack
// while below p, else with its release. The coefficient is picked by a mask: on a
// signal the choice changes from frame to frame.
struct EnvelopeLanes {
  f32x4 attack, release;
  // Sustain shares the fast attack, so from a common start the two rise together and part only in
  // the release.
  explicit EnvelopeLanes(const ShaperCoeffs& k)
      : attack{k.fast_attack, k.slow_attack, k.fast_attack, k.fast_attack},
        release{k.release, k.release, k.sustain_release, k.sustain_release} {}
};

// With the fast attack at 48 kHz (0.933), a step from 0 to a peak of 1 gives 1 + (0 - 1) x 0.933 =
// 0.067 after the first frame.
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

struct Amounts {
  f32x4 attack_db, sustain_db;
  Amounts(float a, float s) : attack_db(splat(a)), sustain_db(splat(s)) {}
};

// The targets of the four frames envelopes[0..4).
[[gnu::always_inline]] inline f32x4 target4(const f32x4* envelopes, const Amounts& amounts) {
  // Keeps the logarithm away from zero. In silence all three levels sit on the floor, so both
  // differences and the target are 0 dB.
  const f32x4 floor = splat(kLevelFloor);
  f32x4 f = envelopes[0], sl = envelopes[1], h = envelopes[2], unused = envelopes[3];
  // Turns four frames of lanes into one vector per envelope; the fourth repeats sustain and is
  // dropped.
  lanes::transpose4(f, sl, h, unused);
  f = db_from_gain4(vmax(f, floor));
  sl = db_from_gain4(vmax(sl, floor));
  h = db_from_gain4(vmax(h, floor));
  // A lead of 9 dB gives full weight: fast 0.5 over slow 0.25 is 6.02 dB, so a = 0.669, and an
  // attack amount of 6 dB adds 4.01 dB.
  const f32x4 a = clamp01((f - sl) / splat(9.0f));
  // Both weights can be above 0 at once: fast and slow share a release, so after a short hit their
  // gap lasts while sustain already lies above fast.
  const f32x4 su = clamp01((h - f) / splat(9.0f));
  return a * amounts.attack_db + su * amounts.sustain_db;
}

}  // namespace

ShaperCoeffs shaper_coeffs(float sr) {
  return {coeff(0.0003f, sr), coeff(0.018f, sr), coeff(0.06f, sr), coeff(0.45f, sr),
          coeff(0.002f, sr)};
}

void shape_run(ShaperState& s, const ShaperCoeffs& k, float attack_db, float sustain_db,
               const float* p, f32x4* envelopes, float* g, std::size_t n) {
  const EnvelopeLanes lanes(k);
  f32x4 env = f32x4{s.env[0], s.env[1], s.env[2], s.env[2]};
  float gain = s.gain_db;
  const Amounts amounts(attack_db, sustain_db);
  // Rounds up: 10 frames make 3 groups, the last with 2 frames. With n = 0 no group runs and the
  // state stays as it was.
  const std::size_t groups = (n + 3) / 4;
  auto envelope_group = [&](std::size_t i) {
    if (i + 4 <= n) {
      envelopes[i] = env = envelope_step(env, p[i], lanes);
      envelopes[i + 1] = env = envelope_step(env, p[i + 1], lanes);
      envelopes[i + 2] = env = envelope_step(env, p[i + 2], lanes);
      envelopes[i + 3] = env = envelope_step(env, p[i + 3], lanes);
    } else {
      for (; i < n; ++i) envelopes[i] = env = envelope_step(env, p[i], lanes);
    }
  };
  auto target_group = [&](std::size_t i) {
    if (i + 4 <= n) {
      store4(g + i, target4(envelopes + i, amounts));
    } else {
      gain_target_block_scalar(envelopes + i, g + i, n - i, attack_db, sustain_db);
    }
  };
  auto smoothing_group = [&](std::size_t i) {
    for (const std::size_t end = std::min(n, i + 4); i < end; ++i) {
      g[i] = gain = smoothing_step(gain, g[i], k.smoothing);
    }
  };
  // The two extra steps drain the pipeline. With 10 frames, step 2 computes envelopes 8..9,
  // targets 4..7 and smoothing 0..3, and step 4 smooths 8..9.
  for (std::size_t j = 0; j < groups + 2; ++j) {
    if (j < groups) envelope_group(4 * j);
    if (j >= 1 && j <= groups) target_group(4 * (j - 1));
    if (j >= 2) smoothing_group(4 * (j - 2));
  }
  s.env = {env[0], env[1], env[2]};
  s.gain_db = gain;
}

void shape_run_scalar(ShaperState& s, const ShaperCoeffs& k, float attack_db, float sustain_db,
                      const float* p, f32x4* envelopes, float* g, std::size_t n) {
  const float attack[3] = {k.fast_attack, k.slow_attack, k.fast_attack};
  const float release[3] = {k.release, k.release, k.sustain_release};
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t e = 0; e < 3; ++e) {
      s.env[e] = envelope_step_scalar(s.env[e], p[i], attack[e], release[e]);
    }
    envelopes[i] = f32x4{s.env[0], s.env[1], s.env[2], s.env[2]};
  }
  gain_target_block_scalar(envelopes, g, n, attack_db, sustain_db);
  // g[i] is read as the target before the smoothed gain replaces it.
  for (std::size_t i = 0; i < n; ++i) g[i] = s.gain_db = smoothing_step(s.gain_db, g[i], k.smoothing);
}

void gain_target_block(const f32x4* envelopes, float* target, std::size_t n, float attack_db,
                       float sustain_db) {
  const Amounts amounts(attack_db, sustain_db);
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) store4(target + i, target4(envelopes + i, amounts));
  gain_target_block_scalar(envelopes + i, target + i, n - i, attack_db, sustain_db);
}

void gain_target_block_scalar(const f32x4* envelopes, float* target, std::size_t n,
                              float attack_db, float sustain_db) {
  for (std::size_t i = 0; i < n; ++i) {
    const float f = db_from_gain_scalar(smax(envelopes[i][0], kLevelFloor));
    const float sl = db_from_gain_scalar(smax(envelopes[i][1], kLevelFloor));
    const float h = db_from_gain_scalar(smax(envelopes[i][2], kLevelFloor));
    const float a = clamp01_scalar((f - sl) / 9.0f);
    const float su = clamp01_scalar((h - f) / 9.0f);
    target[i] = a * attack_db + su * sustain_db;
  }
}

void apply_gain_block(const float* gain_db, float* left, float* right, const float* peak,
                      float* out_peak, std::size_t n) {
  for (std::size_t i = 0; i < n; i += 4) {
    const f32x4 g = kernels::exp2_4(load_at(gain_db, i, n) * splat(kDbToLog2));
    store_at(left, i, n, load_at(left, i, n) * g);
    store_at(right, i, n, load_at(right, i, n) * g);
    // Both channels take the same gain, so the input peak times that gain is the output peak and
    // no second scan is needed.
    store_at(out_peak, i, n, load_at(peak, i, n) * g);
  }
}

void apply_gain_block_scalar(const float* gain_db, float* left, float* right, const float* peak,
                             float* out_peak, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const float g = kernels::exp2_scalar(gain_db[i] * kDbToLog2);
    left[i] *= g;
    right[i] *= g;
    out_peak[i] = peak[i] * g;
  }
}

}  // namespace brovane::transient_kernels
