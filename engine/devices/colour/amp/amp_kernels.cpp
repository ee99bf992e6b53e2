#include "engine/devices/colour/amp/amp_kernels.hpp"

#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/dsp/biquad.hpp"
#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/dsp/simd/f32x4.hpp"

namespace brovane::amp_kernels {
namespace {

using namespace simd;
using kernels::tanh4;
using kernels::tanh_scalar;

// The clipping stages' offsets, and their images that take 0 back to exactly 0.
constexpr float kPreBias = 0.15f;
constexpr float kDriveBias = 0.1f;
const float kPreBiasOut = tanh_scalar(kPreBias);
const float kDriveBiasOut = tanh_scalar(kDriveBias);
constexpr float kThirdDrive = 2.5f;

// Whether the model has the stage after the second clipping stage's high-pass.
bool has_drive(const AmpModel& m) { return m.drive > 0.0f; }

// ---- vector passes over the interleaved run (left, right, left, right, ...) ----

void interleave(const float* left, const float* right, float* pairs, std::size_t m) {
  for (std::size_t i = 0; i < m; ++i) {
    pairs[2 * i] = left[i];
    pairs[2 * i + 1] = right[i];
  }
}

void deinterleave_scaled(const float* pairs, float level, float* left, float* right,
                         std::size_t m) {
  for (std::size_t i = 0; i < m; ++i) {
    left[i] = pairs[2 * i] * level;
    right[i] = pairs[2 * i + 1] * level;
  }
}

// One frame of the interleaved run in lanes 0 and 1 (lanes 2 and 3 zero), and back. One
// 8-byte move each: a vector assembled through memory would stall every frame on the
// partial store it reads back.
inline f32x4 load_pair(const float* p) {
#if defined(__SSE2__)
  return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(p)));
#else
  return load_part(p, 2);
#endif
}
inline void store_pair(float* p, f32x4 v) {
#if defined(__SSE2__)
  _mm_store_sd(reinterpret_cast<double*>(p), _mm_castps_pd(v));
#else
  store_part(p, v, 2);
#endif
}

// Sections [0, count) one after the other, frame by frame; left and right in lanes 0
// and 1.
void cascade(BiquadLanes* sections, std::size_t count, float* pairs, std::size_t m) {
  for (std::size_t i = 0; i < m; ++i) {
    f32x4 x = load_pair(pairs + 2 * i);
    for (std::size_t k = 0; k < count; ++k) x = sections[k].process(x);
    store_pair(pairs + 2 * i, x);
  }
}

// d = gain x s, s = tanh(d + 0.15) - tanh(0.15) over n values; returns the largest |d|.
float pre_clip(float* v, std::size_t n, float gain) {
  f32x4 peak = splat(0.0f);
  const f32x4 g = splat(gain);
  for (std::size_t i = 0; i < n; i += 4) {
    const f32x4 d = g * load_at(v, i, n);
    peak = vmax(vabs(d), peak);
    store_at(v, i, n, tanh4(d + splat(kPreBias)) - splat(kPreBiasOut));
  }
  float best = 0.0f;
  for (int lane = 0; lane < 4; ++lane) best = smax(peak[lane], best);
  return best;
}

// s = tanh(drive x s - 0.1) + tanh(0.1) over n values.
void drive_clip(float* v, std::size_t n, float drive) {
  const f32x4 k = splat(drive);
  for (std::size_t i = 0; i < n; i += 4) {
    store_at(v, i, n, tanh4(k * load_at(v, i, n) - splat(kDriveBias)) + splat(kDriveBiasOut));
  }
}

// s = tanh(2.5 s) over n values.
void third_clip(float* v, std::size_t n) {
  const f32x4 k = splat(kThirdDrive);
  for (std::size_t i = 0; i < n; i += 4) store_at(v, i, n, tanh4(k * load_at(v, i, n)));
}

// ---- the scalar chain, one channel at a time ----

BiquadSection section_of(const BiquadLanes& s, int lane) {
  BiquadSection out;
  out.c = {s.b0[lane], s.b1[lane], s.b2[lane], s.a1[lane], s.a2[lane]};
  out.z1 = s.z1[lane];
  out.z2 = s.z2[lane];
  return out;
}

void store_state(BiquadLanes& s, int lane, const BiquadSection& from) {
  s.z1[lane] = from.z1;
  s.z2[lane] = from.z2;
}

}  // namespace

float chain_run(AmpSim& a, float* left, float* right, std::size_t m) {
  const AmpModel& model = kAmpModels[a.model];
  BiquadLanes* s = a.sections.data();
  float* pairs = a.scratch.pairs.data();
  const std::size_t n = 2 * m;
  interleave(left, right, pairs, m);
  cascade(s + kAmpInputHighPass, 2, pairs, m);
  const float peak = pre_clip(pairs, n, a.pre_gain);
  cascade(s + kAmpHighPass160, 2, pairs, m);
  std::size_t first = kAmpToneStack;
  if (has_drive(model)) {
    drive_clip(pairs, n, model.drive);
    if (model.third_stage) {
      cascade(s + kAmpHighPass60, 1, pairs, m);
      third_clip(pairs, n);
    } else {
      first = kAmpHighPass60;  // the high-pass runs on with the tone stack
    }
  }
  const std::size_t end = a.cab_on ? kAmpSectionCount : kAmpCabinet;
  cascade(s + first, end - first, pairs, m);
  deinterleave_scaled(pairs, a.level, left, right, m);
  return peak;
}

float chain_run_scalar(AmpSim& a, float* left, float* right, std::size_t m) {
  const AmpModel& model = kAmpModels[a.model];
  const std::size_t end = a.cab_on ? kAmpSectionCount : kAmpCabinet;
  float peak = 0.0f;
  for (int lane = 0; lane < 2; ++lane) {
    float* x = lane == 0 ? left : right;
    BiquadSection s[kAmpSectionCount];
    for (std::size_t k = 0; k < kAmpSectionCount; ++k) s[k] = section_of(a.sections[k], lane);
    for (std::size_t i = 0; i < m; ++i) {
      float v = s[kAmpVoicePeak].process(s[kAmpInputHighPass].process(x[i]));
      const float d = a.pre_gain * v;
      peak = smax(sabs(d), peak);
      v = tanh_scalar(d + kPreBias) - kPreBiasOut;
      v = s[kAmpBandLowPass].process(s[kAmpHighPass160].process(v));
      if (has_drive(model)) {
        v = tanh_scalar(model.drive * v - kDriveBias) + kDriveBiasOut;
        v = s[kAmpHighPass60].process(v);
        if (model.third_stage) v = tanh_scalar(kThirdDrive * v);
      }
      for (std::size_t k = kAmpToneStack; k < end; ++k) v = s[k].process(v);
      x[i] = v * a.level;
    }
    for (std::size_t k = 0; k < kAmpSectionCount; ++k) store_state(a.sections[k], lane, s[k]);
  }
  return peak;
}

float stereo_abs_peak(const float* left, const float* right, std::size_t n, float start) {
  f32x4 peak = splat(start);
  for (std::size_t i = 0; i < n; i += 4) {
    peak = vmax(vabs(load_at(left, i, n)), peak);
    peak = vmax(vabs(load_at(right, i, n)), peak);
  }
  float best = start;
  for (int lane = 0; lane < 4; ++lane) best = smax(peak[lane], best);
  return best;
}

float stereo_abs_peak_scalar(const float* left, const float* right, std::size_t n, float start) {
  float best = start;
  for (std::size_t i = 0; i < n; ++i) {
    best = smax(sabs(left[i]), best);
    best = smax(sabs(right[i]), best);
  }
  return best;
}

bool all_finite(const float* left, const float* right, std::size_t n) {
  const f32x4 most = splat(std::numeric_limits<float>::max());
  i32x4 ok = splat_i(-1);
  for (std::size_t i = 0; i < n; i += 4) {
    ok &= vabs(load_at(left, i, n)) <= most;
    ok &= vabs(load_at(right, i, n)) <= most;
  }
  return all_lanes(ok);
}

bool all_finite_scalar(const float* left, const float* right, std::size_t n) {
  constexpr float kMost = std::numeric_limits<float>::max();
  for (std::size_t i = 0; i < n; ++i) {
    if (!(sabs(left[i]) <= kMost && sabs(right[i]) <= kMost)) return false;
  }
  return true;
}

}  // namespace brovane::amp_kernels
