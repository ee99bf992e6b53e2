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

namespace {

// Both detector sections in the lanes {left, right, left, right}: one step per frame.
struct DetectorFilters {
  BiquadLanes f;

  explicit DetectorFilters(const BusCompressor& c) {
    for (int k = 0; k < 4; ++k) {
      const BiquadSection& s = c.detector_filter[static_cast<std::size_t>(k % 2)];
      f.set_lane(k, s.c);
      f.z1[k] = s.z1;
      f.z2[k] = s.z2;
    }
  }

  void save(BusCompressor& c) const {
    for (int k = 0; k < 2; ++k) {
      c.detector_filter[static_cast<std::size_t>(k)].z1 = f.z1[k];
      c.detector_filter[static_cast<std::size_t>(k)].z2 = f.z2[k];
    }
  }

  // Frames [from, to) of the key into the same frames of out_l / out_r.
  [[gnu::always_inline]] void run(const float* key_l, const float* key_r, float* out_l,
                                  float* out_r, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      const f32x4 y = f.process(f32x4{key_l[i], key_r[i], key_l[i], key_r[i]});
      // Rare (silence or a broken key): one predictable test per frame.
      if (!all_lanes(kernels::usable4(low_halves(f.z1, f.z2)))) [[unlikely]] {
        f.settle();
      }
      out_l[i] = y[0];
      out_r[i] = y[1];
    }
  }
};

// The envelopes in lanes {fast, slow, fast, slow} with automatic release, else the one
// manual envelope in every lane. Each rises with its attack and falls with its release;
// the choice is a mask, so that it never becomes an unpredictable branch.
struct Envelopes {
  f32x4 up, down, e;
  float lowest = std::numeric_limits<float>::infinity();  // of the manual envelope

  explicit Envelopes(const BusCompressor& c) {
    if (c.auto_release) {
      up = f32x4{c.attack_coeff, c.auto_slow_attack_coeff, c.attack_coeff, c.auto_slow_attack_coeff};
      down = f32x4{c.auto_fast_release_coeff, c.auto_slow_release_coeff,
                   c.auto_fast_release_coeff, c.auto_slow_release_coeff};
      e = f32x4{c.fast_env_db, c.slow_env_db, c.fast_env_db, c.slow_env_db};
    } else {
      up = splat(c.attack_coeff);
      down = splat(c.release_coeff);
      e = splat(c.fast_env_db);
    }
  }

  void save(BusCompressor& c) const {
    c.fast_env_db = e[0];
    // Manual release: the slow envelope never holds more than the fast one.
    c.slow_env_db = c.auto_release ? e[1] : smin(c.slow_env_db, lowest);
  }

  // One frame towards `target`; returns the reduction applied.
  [[gnu::always_inline]] float step(float target) {
    const f32x4 t = splat(target);
    const f32x4 diff = e - t;  // below 0 exactly when the target is above
    const f32x4 next = t + diff * (diff < splat(0.0f) ? up : down);
    e = next;
    // Below the floor (or NaN) an envelope is 0; the test stays off the recursion.
    if (!all_lanes(next >= splat(kReleaseFloor))) [[unlikely]] {
      e = next >= splat(kReleaseFloor) ? next : splat(0.0f);
    }
    const float r = smax(e[0], e[1]);
    lowest = smin(r, lowest);
    return r;
  }
};

}  // namespace

void run_detector(BusCompressor& c, const float* key_l, const float* key_r, std::size_t m) {
  BusCompressorScratch& w = c.scratch;
  DetectorFilters filters(c);
  Envelopes env(c);
  float* filtered_l = w.key_l.data();
  float* filtered_r = w.key_r.data();
  const float* det_l = c.detector_filter_on ? filtered_l : key_l;
  const float* det_r = c.detector_filter_on ? filtered_r : key_r;
  // The detector (a NaN on the right reads the left) and the targets of frames i .. i+3.
  auto targets = [&](std::size_t i) {
    const f32x4 det = vmax(vabs(load_at(det_r, i, m)), vabs(load_at(det_l, i, m)));
    store_at(w.det.data(), i, m, det);
    return target4(det, load_at(w.threshold.data(), i, m), load_at(w.slope.data(), i, m));
  };
  // Software-pipelined by groups of four frames: while the envelopes run over one group,
  // the filters run two groups ahead and the targets of the next group are computed;
  // neither depends on the envelope recursion, so they fill its latency.
  filters.run(key_l, key_r, filtered_l, filtered_r, 0, std::min<std::size_t>(m, 8));
  f32x4 next = targets(0);
  for (std::size_t i = 0; i < m; i += 4) {
    if (i + 8 < m) filters.run(key_l, key_r, filtered_l, filtered_r, i + 8, std::min(m, i + 12));
    const f32x4 current = next;
    if (i + 4 < m) next = targets(i + 4);
    if (m - i >= 4) {
      w.env[i] = env.step(current[0]);
      w.env[i + 1] = env.step(current[1]);
      w.env[i + 2] = env.step(current[2]);
      w.env[i + 3] = env.step(current[3]);
    } else {
      for (std::size_t k = 0; k < m - i; ++k) w.env[i + k] = env.step(current[k]);
    }
  }
  filters.save(c);
  env.save(c);
}

}  // namespace brovane::buscomp_kernels
