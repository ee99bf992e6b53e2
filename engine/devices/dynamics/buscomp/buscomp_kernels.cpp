#include "engine/devices/dynamics/buscomp/buscomp_kernels.hpp"

#include <limits>

#include "engine/dsp/biquad_lanes.hpp"
#include "engine/dsp/kernels/level_kernels.hpp"
#include "engine/dsp/kernels/state_guard.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/numeric.hpp"

namespace brovane::buscomp_kernels {
namespace {

using namespace simd;

constexpr float kReleaseFloor = 1e-6f;  // an envelope below this is 0

[[gnu::always_inline]] inline f32x4 target4(f32x4 det, f32x4 threshold, f32x4 slope) {
  const f32x4 over = kernels::db_from_gain4(vmax(det, splat(kLevelFloor))) - threshold;
  const f32x4 t = over + splat(1.5f);
  const f32x4 soft = (slope * (t * t)) / splat(6.0f);
  const f32x4 hard = slope * vmax(over, splat(0.0f));
  return vabs(over) * splat(2.0f) <= splat(3.0f) ? soft : hard;
}

inline float target_scalar(float det, float threshold, float slope) {
  const float over = kernels::db_from_gain_scalar(smax(det, kLevelFloor)) - threshold;
  const float t = over + 1.5f;
  const float soft = (slope * (t * t)) / 6.0f;
  const float hard = slope * smax(over, 0.0f);
  return sabs(over) * 2.0f <= 3.0f ? soft : hard;
}

}  // namespace

void gain_targets(const float* det, const float* threshold_db, const float* slope, float* out,
                  std::size_t n) {
  for (std::size_t i = 0; i < n; i += 4) {
    store_at(out, i, n,
             target4(load_at(det, i, n), load_at(threshold_db, i, n), load_at(slope, i, n)));
  }
}

void gain_targets_scalar(const float* det, const float* threshold_db, const float* slope,
                         float* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = target_scalar(det[i], threshold_db[i], slope[i]);
}

void apply_gain(float* left, float* right, const float* reduction_db, const float* makeup,
                const float* mix, float* level, std::size_t n) {
  for (std::size_t i = 0; i < n; i += 4) {
    const f32x4 g = kernels::exp2_nonpos4(load_at(reduction_db, i, n) * splat(-kernels::kDbToLog2));
    const f32x4 m = load_at(makeup, i, n);
    const f32x4 w = load_at(mix, i, n);
    const f32x4 xl = load_at(left, i, n);
    const f32x4 xr = load_at(right, i, n);
    const f32x4 yl = xl + (xl * m * g - xl) * w;
    const f32x4 yr = xr + (xr * m * g - xr) * w;
    store_at(left, i, n, yl);
    store_at(right, i, n, yr);
    store_at(level, i, n, vmax(vabs(yl), vabs(yr)));
  }
}

void apply_gain_scalar(float* left, float* right, const float* reduction_db, const float* makeup,
                       const float* mix, float* level, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const float g = kernels::exp2_nonpos_scalar(reduction_db[i] * -kernels::kDbToLog2);
    const float xl = left[i];
    const float xr = right[i];
    const float yl = xl + (xl * makeup[i] * g - xl) * mix[i];
    const float yr = xr + (xr * makeup[i] * g - xr) * mix[i];
    left[i] = yl;
    right[i] = yr;
    level[i] = smax(sabs(yl), sabs(yr));
  }
}

void run_detector_filters(BusCompressor& c, const float* key_l, const float* key_r, float* out_l,
                          float* out_r, std::size_t n) {
  // Lanes {left, right, left, right}: one step of both sections per frame.
  BiquadLanes f;
  for (int k = 0; k < 4; ++k) {
    const BiquadSection& s = c.detector_filter[static_cast<std::size_t>(k % 2)];
    f.set_lane(k, s.c);
    f.z1[k] = s.z1;
    f.z2[k] = s.z2;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const f32x4 y = f.process(f32x4{key_l[i], key_r[i], key_l[i], key_r[i]});
    // Rare (silence or a broken key): one predictable test per frame.
    if (!all_lanes(kernels::usable4(low_halves(f.z1, f.z2)))) [[unlikely]] {
      f.settle();
    }
    out_l[i] = y[0];
    out_r[i] = y[1];
  }
  for (std::size_t k = 0; k < 2; ++k) {
    c.detector_filter[k].z1 = f.z1[static_cast<int>(k)];
    c.detector_filter[k].z2 = f.z2[static_cast<int>(k)];
  }
}

void run_envelopes(BusCompressor& c, const float* target, float* env, std::size_t n) {
  if (c.auto_release) {
    // Lanes {fast, slow, fast, slow}: each rises with its attack and falls with its
    // release; the choice is a mask, so that it never becomes an unpredictable branch.
    const f32x4 up{c.attack_coeff, c.auto_slow_attack_coeff, c.attack_coeff,
                   c.auto_slow_attack_coeff};
    const f32x4 down{c.auto_fast_release_coeff, c.auto_slow_release_coeff,
                     c.auto_fast_release_coeff, c.auto_slow_release_coeff};
    f32x4 e{c.fast_env_db, c.slow_env_db, c.fast_env_db, c.slow_env_db};
    for (std::size_t i = 0; i < n; ++i) {
      const f32x4 t = splat(target[i]);
      const f32x4 next = t + (e - t) * (t > e ? up : down);
      // Below the floor (or NaN) an envelope is 0.
      e = next >= splat(kReleaseFloor) ? next : splat(0.0f);
      env[i] = smax(e[0], e[1]);
    }
    c.fast_env_db = e[0];
    c.slow_env_db = e[1];
    return;
  }
  float f = c.fast_env_db;
  float lowest = std::numeric_limits<float>::infinity();
  for (std::size_t i = 0; i < n; ++i) {
    const float t = target[i];
    const float next = t + (f - t) * (t > f ? c.attack_coeff : c.release_coeff);
    f = next >= kReleaseFloor ? next : 0.0f;
    env[i] = f;
    lowest = smin(f, lowest);
  }
  c.fast_env_db = f;
  // The slow envelope never holds more than the fast one.
  c.slow_env_db = smin(c.slow_env_db, lowest);
}

}  // namespace brovane::buscomp_kernels
