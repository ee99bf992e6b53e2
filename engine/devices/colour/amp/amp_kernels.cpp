#include "engine/devices/colour/amp/amp_kernels.hpp"

#include <array>
#include <cstdint>
#include <limits>

#include "engine/dsp/biquad.hpp"
#include "engine/dsp/kernels/state_guard.hpp"
#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/dsp/simd/f32x4.hpp"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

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

// The longest run of sections between two clipping stages: the second stage's high-pass,
// the tone stack and the cabinet.
constexpr std::size_t kLongestCascade = kAmpSectionCount - kAmpHighPass60;
constexpr std::size_t kMaxPairs = (kLongestCascade + 1) / 2;

bool has_drive(const AmpModel& m) { return m.drive > 0.0f; }

// ---- lane moves ----

// Lanes 2 and 3 of a, then lanes 0 and 1 of b.
inline f32x4 high_low(f32x4 a, f32x4 b) {
#if defined(__SSE__)
  return _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 3, 2));
#else
  return f32x4{a[2], a[3], b[0], b[1]};
#endif
}

// One frame of an interleaved run (left, right) into lanes 2 and 3 (lanes 0 and 1 zero),
// and from lanes 0 and 1 or 2 and 3 back. One 8-byte move each: a vector assembled through
// memory would stall on the partial store it reads back.
inline f32x4 load_pair_high(const float* p) {
#if defined(__SSE__)
  return _mm_loadh_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p));
#else
  return f32x4{0.0f, 0.0f, p[0], p[1]};
#endif
}
inline void store_pair_low(float* p, f32x4 v) {
#if defined(__SSE__)
  _mm_storel_pi(reinterpret_cast<__m64*>(p), v);
#else
  p[0] = v[0];
  p[1] = v[1];
#endif
}
inline void store_pair_high(float* p, f32x4 v) {
#if defined(__SSE__)
  _mm_storeh_pi(reinterpret_cast<__m64*>(p), v);
#else
  p[0] = v[2];
  p[1] = v[3];
#endif
}

// ---- the wavefront over a run of sections ----

// Sections `first` and `first + 1` (lanes 0 and 1 of each: left and right) side by side;
// without a second section its lanes pass through and are never written back.
BiquadLanes pack_pair(const BiquadLanes* s, std::size_t count, std::size_t first) {
  const BiquadLanes idle;
  const BiquadLanes& a = s[first];
  const BiquadLanes& b = first + 1 < count ? s[first + 1] : idle;
  BiquadLanes p;
  p.b0 = low_halves(a.b0, b.b0);
  p.b1 = low_halves(a.b1, b.b1);
  p.b2 = low_halves(a.b2, b.b2);
  p.a1 = low_halves(a.a1, b.a1);
  p.a2 = low_halves(a.a2, b.a2);
  p.z1 = low_halves(a.z1, b.z1);
  p.z2 = low_halves(a.z2, b.z2);
  return p;
}

void unpack_pair(const BiquadLanes& p, BiquadLanes* s, std::size_t count, std::size_t first) {
  const f32x4 zero = splat(0.0f);
  s[first].z1 = low_halves(p.z1, zero);
  s[first].z2 = low_halves(p.z2, zero);
  if (first + 1 < count) {
    s[first + 1].z1 = high_low(p.z1, zero);
    s[first + 1].z2 = high_low(p.z2, zero);
  }
}

// Runs sections s[0, count) one after the other over m frames of the interleaved run, in
// place. Pair p holds sections 2p (lanes 0, 1) and 2p + 1 (lanes 2, 3); at step t section
// j works on frame t - j, taking what section j - 1 gave at step t - 1, so the pairs of a
// step do not wait on each other. A section outside its frames (the first and last
// count - 1 steps) keeps its state. Section j's state is settled after the frame that
// completes a check period (`phase` frames of the period have passed before frame 0).
template <std::size_t P>
void wavefront(BiquadLanes* s, std::size_t count, float* pairs, std::size_t m,
               std::uint32_t phase) {
  std::array<BiquadLanes, P> w;
  std::array<f32x4, P> out;
  #pragma GCC unroll 8
  for (std::size_t p = 0; p < P; ++p) {
    w[p] = pack_pair(s, count, 2 * p);
    out[p] = splat(0.0f);
  }
  const std::size_t last = count - 1;
  const bool last_high = (last & 1) != 0;
  const f32x4 zero = splat(0.0f);

  // Every helper is inlined and indexes the pairs by constants only, so the pairs stay in
  // registers.
  auto feed = [&](std::size_t t) __attribute__((always_inline)) {
    std::array<f32x4, P> in;
    in[0] = high_low(t < m ? load_pair_high(pairs + 2 * t) : zero, out[0]);
    #pragma GCC unroll 8
    for (std::size_t p = 1; p < P; ++p) in[p] = high_low(out[p - 1], out[p]);
    return in;
  };
  auto emit = [&](std::size_t t) __attribute__((always_inline)) {
    float* at = pairs + 2 * (t - last);
    if (last_high) {
      store_pair_high(at, out[P - 1]);
    } else {
      store_pair_low(at, out[P - 1]);
    }
  };
  // Settles the section that has just completed a check period, if any.
  auto settle = [&](std::size_t t) __attribute__((always_inline)) {
    const std::size_t j = (phase + t + 1) % kAmpRun;
    if (j >= count || t < j || t - j >= m) [[likely]]
      return;
    const i32x4 half = (j & 1) != 0 ? i32x4{0, 0, -1, -1} : i32x4{-1, -1, 0, 0};
    #pragma GCC unroll 8
    for (std::size_t p = 0; p < P; ++p) {
      if (j / 2 != p) continue;
      w[p].z1 = half ? kernels::settle_state4(w[p].z1) : w[p].z1;
      w[p].z2 = half ? kernels::settle_state4(w[p].z2) : w[p].z2;
    }
  };
  // A step where some sections have no frame: they compute and keep their old state.
  auto masked_step = [&](std::size_t t) __attribute__((always_inline)) {
    const std::array<f32x4, P> in = feed(t);
    const i32x4 now = splat_i(static_cast<std::int32_t>(t));
    const i32x4 frames = splat_i(static_cast<std::int32_t>(m));
    #pragma GCC unroll 8
    for (std::size_t p = 0; p < P; ++p) {
      const std::int32_t j = static_cast<std::int32_t>(2 * p);
      const i32x4 frame = now - i32x4{j, j, j + 1, j + 1};
      const i32x4 active = (frame >= splat_i(0)) & (frame < frames);
      const f32x4 z1 = w[p].z1, z2 = w[p].z2;
      out[p] = w[p].process(in[p]);
      w[p].z1 = active ? w[p].z1 : z1;
      w[p].z2 = active ? w[p].z2 : z2;
    }
    if (t >= last) emit(t);
    settle(t);
  };

  const std::size_t steps = m + last;
  std::size_t t = 0;
  for (; t < steps && !(t >= last && t < m); ++t) masked_step(t);
  for (; t < m; ++t) {
    const std::array<f32x4, P> in = feed(t);
    #pragma GCC unroll 8
    for (std::size_t p = 0; p < P; ++p) out[p] = w[p].process(in[p]);
    emit(t);
    settle(t);
  }
  for (; t < steps; ++t) masked_step(t);
  #pragma GCC unroll 8
  for (std::size_t p = 0; p < P; ++p) unpack_pair(w[p], s, count, 2 * p);
}

void cascade(BiquadLanes* s, std::size_t count, float* pairs, std::size_t m, std::uint32_t phase) {
  switch ((count + 1) / 2) {
    case 1: return wavefront<1>(s, count, pairs, m, phase);
    case 2: return wavefront<2>(s, count, pairs, m, phase);
    case 3: return wavefront<3>(s, count, pairs, m, phase);
    case 4: return wavefront<4>(s, count, pairs, m, phase);
    case 5: return wavefront<5>(s, count, pairs, m, phase);
    default: return wavefront<kMaxPairs>(s, count, pairs, m, phase);
  }
}

// ---- element-wise passes over the interleaved run ----

void interleave(const float* left, const float* right, float* pairs, std::size_t m) {
  std::size_t i = 0;
#if defined(__SSE__)
  for (; i + 4 <= m; i += 4) {
    const f32x4 l = load4(left + i), r = load4(right + i);
    store4(pairs + 2 * i, _mm_unpacklo_ps(l, r));
    store4(pairs + 2 * i + 4, _mm_unpackhi_ps(l, r));
  }
#endif
  for (; i < m; ++i) {
    pairs[2 * i] = left[i];
    pairs[2 * i + 1] = right[i];
  }
}

void deinterleave_scaled(const float* pairs, float level, float* left, float* right,
                         std::size_t m) {
  std::size_t i = 0;
#if defined(__SSE__)
  const f32x4 g = splat(level);
  for (; i + 4 <= m; i += 4) {
    const f32x4 a = load4(pairs + 2 * i), b = load4(pairs + 2 * i + 4);
    store4(left + i, _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)) * g);
    store4(right + i, _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)) * g);
  }
#endif
  for (; i < m; ++i) {
    left[i] = pairs[2 * i] * level;
    right[i] = pairs[2 * i + 1] * level;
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

// ---- the scalar chain ----

BiquadSection section_of(const BiquadLanes& s, int lane) {
  BiquadSection out;
  out.c = s.lane(lane);
  out.z1 = s.z1[lane];
  out.z2 = s.z2[lane];
  return out;
}

}  // namespace

float chain_run(AmpSim& a, float* left, float* right, std::size_t m) {
  const AmpModel& model = kAmpModels[a.model];
  BiquadLanes* s = a.sections.data();
  float* pairs = a.scratch.pairs.data();
  const std::size_t n = 2 * m;
  const std::uint32_t phase = a.run_phase;
  interleave(left, right, pairs, m);
  cascade(s + kAmpInputHighPass, 2, pairs, m, phase);
  const float peak = pre_clip(pairs, n, a.pre_gain);
  cascade(s + kAmpHighPass160, 2, pairs, m, phase);
  std::size_t first = kAmpToneStack;
  if (has_drive(model)) {
    drive_clip(pairs, n, model.drive);
    if (model.third_stage) {
      cascade(s + kAmpHighPass60, 1, pairs, m, phase);
      third_clip(pairs, n);
    } else {
      first = kAmpHighPass60;  // the high-pass runs on with the tone stack
    }
  }
  const std::size_t end = a.cab_on ? kAmpSectionCount : kAmpCabinet;
  cascade(s + first, end - first, pairs, m, phase);
  deinterleave_scaled(pairs, a.level, left, right, m);
  a.run_phase = static_cast<std::uint32_t>((phase + m) % kAmpRun);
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
      if ((a.run_phase + i + 1) % kAmpRun == 0) {
        for (BiquadSection& section : s) {
          section.z1 = kernels::settle_state_scalar(section.z1);
          section.z2 = kernels::settle_state_scalar(section.z2);
        }
      }
    }
    for (std::size_t k = 0; k < kAmpSectionCount; ++k) {
      a.sections[k].z1[lane] = s[k].z1;
      a.sections[k].z2[lane] = s[k].z2;
    }
  }
  a.run_phase = static_cast<std::uint32_t>((a.run_phase + m) % kAmpRun);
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
