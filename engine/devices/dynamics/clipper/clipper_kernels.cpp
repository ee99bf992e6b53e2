#include "engine/devices/dynamics/clipper/clipper_kernels.hpp"

#include <bit>
#include <cstdint>

#include "engine/dsp/kernels/level_kernels.hpp"
#include "engine/dsp/kernels/state_guard.hpp"
#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/numeric.hpp"

namespace brovane::clipper_kernels {
namespace {

using simd::f32x4;
using simd::i32x4;

// The two widths every pass is written once for: four frames in the lanes of a vector,
// or one frame in a float. The operations on T are the same for both, lane by lane.
struct Four {
  using T = f32x4;
  static constexpr std::size_t kWidth = 4;
  static T load(const float* p) { return simd::load4(p); }
  static void store(float* p, T v) { simd::store4(p, v); }
  // The caller's audio: nothing past frame n is read or written.
  static T load_audio(const float* p, std::size_t i, std::size_t n) { return simd::load_at(p, i, n); }
  static void store_audio(float* p, std::size_t i, std::size_t n, T v) { simd::store_at(p, i, n, v); }
  static T tap(f32x4 t) { return t; }
  static T splat(float x) { return simd::splat(x); }
  static T max(T a, T b) { return simd::vmax(a, b); }
  static T min(T a, T b) { return simd::vmin(a, b); }
  static T abs(T a) { return simd::vabs(a); }
  static T tanh(T a) { return kernels::tanh4(a); }
  static T db(T a) { return kernels::db_from_gain4(a); }
  static bool any(i32x4 m) { return !simd::all_lanes(m == simd::splat_i(0)); }
  // |mag| with the sign of src.
  static T with_sign(T mag, T src) {
    const i32x4 sign = (i32x4)src & simd::splat_i(static_cast<std::int32_t>(0x80000000u));
    return (f32x4)((i32x4)mag | sign);
  }
};

struct One {
  using T = float;
  static constexpr std::size_t kWidth = 1;
  static T load(const float* p) { return *p; }
  static void store(float* p, T v) { *p = v; }
  static T load_audio(const float* p, std::size_t i, std::size_t) { return p[i]; }
  static void store_audio(float* p, std::size_t i, std::size_t, T v) { p[i] = v; }
  static T tap(f32x4 t) { return t[0]; }
  static T splat(float x) { return x; }
  static T max(T a, T b) { return simd::smax(a, b); }
  static T min(T a, T b) { return simd::smin(a, b); }
  static T abs(T a) { return simd::sabs(a); }
  static T tanh(T a) { return kernels::tanh_scalar(a); }
  static T db(T a) { return kernels::db_from_gain_scalar(a); }
  static bool any(bool m) { return m; }
  static T with_sign(T mag, T src) {
    return std::bit_cast<float>(std::bit_cast<std::uint32_t>(mag) |
                                (std::bit_cast<std::uint32_t>(src) & 0x80000000u));
  }
};

constexpr float kHardKnee = 1e-6f;  // a knee narrower than this is a hard clip

template <class V>
void drive_pass(const float* x, const float* gain, float* d, std::size_t n) {
  for (std::size_t i = 0; i < n; i += V::kWidth) {
    V::store(d + i, V::load_audio(x, i, n) * V::load(gain + i));
  }
}

template <class V>
typename V::T clip(typename V::T u, typename V::T c, typename V::T q, typename V::T e) {
  using T = typename V::T;
  const T a = V::abs(u);
  const auto soft = (a > e) & (q >= V::splat(kHardKnee));
  T b = a;
  if (V::any(soft)) b = soft ? e + q * V::tanh((a - e) / q) : a;
  return V::with_sign(V::min(b, c), u);
}

template <class V>
void interpolate_clip_pass(const ClipRuns& r, const ClipperTapSets& t, std::size_t n) {
  using T = typename V::T;
  constexpr std::size_t kCentre = kClipperFilterDelay;
  for (std::size_t i = 0; i < n; i += V::kWidth) {
    // Six independent sums (three sub-samples, two channels) keep the adders busy.
    const float* dl = r.drive[0] + i;
    const float* dr = r.drive[1] + i;
    T l1 = V::tap(t.interp[0][0]) * V::load(dl), r1 = V::tap(t.interp[0][0]) * V::load(dr);
    T l2 = V::tap(t.interp[1][0]) * V::load(dl), r2 = V::tap(t.interp[1][0]) * V::load(dr);
    T l3 = V::tap(t.interp[2][0]) * V::load(dl), r3 = V::tap(t.interp[2][0]) * V::load(dr);
    for (std::size_t j = 1; j < kClipperPhaseTaps; ++j) {
      const T xl = V::load(dl - j);
      const T xr = V::load(dr - j);
      l1 = l1 + V::tap(t.interp[0][j]) * xl;
      r1 = r1 + V::tap(t.interp[0][j]) * xr;
      l2 = l2 + V::tap(t.interp[1][j]) * xl;
      r2 = r2 + V::tap(t.interp[1][j]) * xr;
      l3 = l3 + V::tap(t.interp[2][j]) * xl;
      r3 = r3 + V::tap(t.interp[2][j]) * xr;
    }
    const T l0 = V::tap(t.interp_centre) * V::load(dl - kCentre);
    const T r0 = V::tap(t.interp_centre) * V::load(dr - kCentre);
    const T c = V::load(r.ceiling + i);
    const T q = V::min(V::max(V::load(r.shape + i), V::splat(0.0f)), V::splat(1.0f)) * c;
    const T e = c - q;
    V::store(r.phase[0][0] + i, clip<V>(l0, c, q, e));
    V::store(r.phase[0][1] + i, clip<V>(l1, c, q, e));
    V::store(r.phase[0][2] + i, clip<V>(l2, c, q, e));
    V::store(r.phase[0][3] + i, clip<V>(l3, c, q, e));
    V::store(r.phase[1][0] + i, clip<V>(r0, c, q, e));
    V::store(r.phase[1][1] + i, clip<V>(r1, c, q, e));
    V::store(r.phase[1][2] + i, clip<V>(r2, c, q, e));
    V::store(r.phase[1][3] + i, clip<V>(r3, c, q, e));
  }
}

template <class V>
void decimate_pass(const DecimateRuns& r, const ClipperTapSets& t, std::size_t n) {
  using T = typename V::T;
  constexpr std::size_t kSpan = 2 * kClipperFilterDelay;
  for (std::size_t i = 0; i < n; i += V::kWidth) {
    // Sub-sample k of the 32 frames before frame i.
    const float* l1p = r.phase[0][1] + i - kSpan;
    const float* l2p = r.phase[0][2] + i - kSpan;
    const float* l3p = r.phase[0][3] + i - kSpan;
    const float* r1p = r.phase[1][1] + i - kSpan;
    const float* r2p = r.phase[1][2] + i - kSpan;
    const float* r3p = r.phase[1][3] + i - kSpan;
    T l1 = V::tap(t.decim[0][0]) * V::load(l1p), r1 = V::tap(t.decim[0][0]) * V::load(r1p);
    T l2 = V::tap(t.decim[1][0]) * V::load(l2p), r2 = V::tap(t.decim[1][0]) * V::load(r2p);
    T l3 = V::tap(t.decim[2][0]) * V::load(l3p), r3 = V::tap(t.decim[2][0]) * V::load(r3p);
    for (std::size_t q = 1; q < kClipperPhaseTaps; ++q) {
      l1 = l1 + V::tap(t.decim[0][q]) * V::load(l1p + q);
      r1 = r1 + V::tap(t.decim[0][q]) * V::load(r1p + q);
      l2 = l2 + V::tap(t.decim[1][q]) * V::load(l2p + q);
      r2 = r2 + V::tap(t.decim[1][q]) * V::load(r2p + q);
      l3 = l3 + V::tap(t.decim[2][q]) * V::load(l3p + q);
      r3 = r3 + V::tap(t.decim[2][q]) * V::load(r3p + q);
    }
    const float* l0p = r.phase[0][0] + i - kClipperFilterDelay;
    const float* r0p = r.phase[1][0] + i - kClipperFilterDelay;
    const T yl = ((V::tap(t.decim_centre) * V::load(l0p) + l1) + l2) + l3;
    const T yr = ((V::tap(t.decim_centre) * V::load(r0p) + r1) + r2) + r3;
    const T guard = V::splat(kernels::kDenormalGuard);
    V::store(r.out[0] + i, V::abs(yl) < guard ? V::splat(0.0f) : yl);
    V::store(r.out[1] + i, V::abs(yr) < guard ? V::splat(0.0f) : yr);
  }
}

template <class V>
void guard_target_pass(const float* left, const float* right, const float* ceiling,
                       float* target, std::size_t n) {
  using T = typename V::T;
  for (std::size_t i = 0; i < n; i += V::kWidth) {
    const T p = V::max(V::abs(V::load(left + i)), V::abs(V::load(right + i)));
    const T c = V::load(ceiling + i);
    V::store(target + i, p > c ? c / p : V::splat(1.0f));
  }
}

template <class V>
void window_min_pass(const float* target, float* out, std::size_t n) {
  using T = typename V::T;
  for (std::size_t i = 0; i < n; i += V::kWidth) {
    const float* p = target + i - (kClipperGuardWindow - 1);
    // A tree of minima: the result does not depend on the order, the latency does.
    T m[8];
    for (std::size_t k = 0; k < 8; ++k) m[k] = V::min(V::load(p + 2 * k), V::load(p + 2 * k + 1));
    const T a = V::min(V::min(m[0], m[1]), V::min(m[2], m[3]));
    const T b = V::min(V::min(m[4], m[5]), V::min(m[6], m[7]));
    const T newest = V::min(V::load(target + i), V::splat(1.0f));
    V::store(out + i, V::min(V::min(a, b), newest));
  }
}

template <class V>
void window_mean_pass(const float* gain, float* out, std::size_t n) {
  using T = typename V::T;
  for (std::size_t i = 0; i < n; i += V::kWidth) {
    const float* p = gain + i - (kClipperGuardWindow - 1);
    T s[8];
    for (std::size_t k = 0; k < 8; ++k) s[k] = V::load(p + 2 * k) + V::load(p + 2 * k + 1);
    const T a = (s[0] + s[1]) + (s[2] + s[3]);
    const T b = (s[4] + s[5]) + (s[6] + s[7]);
    V::store(out + i, ((a + b) + V::load(p + 16)) / V::splat(17.0f));
  }
}

template <class V>
void mix_output_pass(const OutputRuns& r, std::size_t n) {
  using T = typename V::T;
  for (std::size_t i = 0; i < n; i += V::kWidth) {
    const T g = V::load(r.applied + i);
    const T c = V::load(r.ceiling + i);
    const T d = V::load(r.delta + i);
    const T go = V::load(r.output_gain + i);
    T y[2], dry[2], out[2];
    for (std::size_t ch = 0; ch < 2; ++ch) {
      y[ch] = V::min(V::max(V::load(r.decimated[ch] + i) * g, V::splat(0.0f) - c), c);
      dry[ch] = V::load(r.dry[ch] + i);
      out[ch] = (y[ch] + (dry[ch] - V::splat(2.0f) * y[ch]) * d) * go;
      V::store_audio(r.audio[ch], i, n, out[ch]);
    }
    V::store(r.dry_peak + i, V::max(V::abs(dry[0]), V::abs(dry[1])));
    V::store(r.wet_peak + i, V::max(V::abs(y[0]), V::abs(y[1])));
    V::store(r.out_peak + i, V::max(V::abs(out[0]), V::abs(out[1])));
  }
}

template <class V>
void reduction_pass(const float* input_env, const float* output_env, float* out, std::size_t n) {
  using T = typename V::T;
  for (std::size_t i = 0; i < n; i += V::kWidth) {
    const T ei = V::load(input_env + i);
    const T eo = V::load(output_env + i);
    const T floor = V::splat(kLevelFloor);
    const T r = V::max(V::db(V::max(ei, floor)) - V::db(V::max(eo, floor)), V::splat(0.0f));
    V::store(out + i, ei > V::splat(1e-5f) ? r : V::splat(0.0f));
  }
}

}  // namespace

void drive(const float* x, const float* gain, float* d, std::size_t n) { drive_pass<Four>(x, gain, d, n); }
void drive_scalar(const float* x, const float* gain, float* d, std::size_t n) {
  drive_pass<One>(x, gain, d, n);
}

void interpolate_clip(const ClipRuns& r, const ClipperTapSets& t, std::size_t n) {
  interpolate_clip_pass<Four>(r, t, n);
}
void interpolate_clip_scalar(const ClipRuns& r, const ClipperTapSets& t, std::size_t n) {
  interpolate_clip_pass<One>(r, t, n);
}

void decimate(const DecimateRuns& r, const ClipperTapSets& t, std::size_t n) {
  decimate_pass<Four>(r, t, n);
}
void decimate_scalar(const DecimateRuns& r, const ClipperTapSets& t, std::size_t n) {
  decimate_pass<One>(r, t, n);
}

void guard_targets(const float* left, const float* right, const float* ceiling, float* target,
                   std::size_t n) {
  guard_target_pass<Four>(left, right, ceiling, target, n);
}
void guard_targets_scalar(const float* left, const float* right, const float* ceiling,
                          float* target, std::size_t n) {
  guard_target_pass<One>(left, right, ceiling, target, n);
}

void window_min(const float* target, float* out, std::size_t n) { window_min_pass<Four>(target, out, n); }
void window_min_scalar(const float* target, float* out, std::size_t n) {
  window_min_pass<One>(target, out, n);
}

void window_mean(const float* gain, float* out, std::size_t n) { window_mean_pass<Four>(gain, out, n); }
void window_mean_scalar(const float* gain, float* out, std::size_t n) {
  window_mean_pass<One>(gain, out, n);
}

void mix_output(const OutputRuns& r, std::size_t n) { mix_output_pass<Four>(r, n); }
void mix_output_scalar(const OutputRuns& r, std::size_t n) { mix_output_pass<One>(r, n); }

void reduction_db(const float* input_env, const float* output_env, float* out, std::size_t n) {
  reduction_pass<Four>(input_env, output_env, out, n);
}
void reduction_db_scalar(const float* input_env, const float* output_env, float* out,
                         std::size_t n) {
  reduction_pass<One>(input_env, output_env, out, n);
}

}  // namespace brovane::clipper_kernels
