/*
 * Runs the clipper's signal path as stateless passes, each written once as a template over a lane
 * type that fixes how many frames a step covers. Driven input is interpolated and clipped,
 * decimated to the base rate, measured against the ceiling to get guard gains, then multiplied by
 * the smoothed gain, clamped and mixed into the caller's audio. The passes share data only through
 * the runs the caller hands in, so each must have filled its whole chunk before the next reads it,
 * and histories must already lie in front of the pointers.
 */
#include "engine/devices/dynamics/clipper/clipper_kernels.hpp"

#include <bit>
#include <cstdint>

#include "engine/dsp/kernels/level_kernels.hpp"
#include "engine/dsp/kernels/state_guard.hpp"
#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/dsp/simd/avx2_dispatch.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/dsp/simd/f32x8.hpp"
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
  // A comparison leaves each lane all ones or all zeros, so a mask with one nonzero lane counts as
  // true.
  static bool any(i32x4 m) { return !simd::all_lanes(m == simd::splat_i(0)); }
  // |mag| with the sign of src.
  static T with_sign(T mag, T src) {
    // The sign bit is ORed in, not replaced, so mag must be non-negative; clip meets this as long
    // as the ceiling is not negative.
    const i32x4 sign = (i32x4)src & simd::splat_i(static_cast<std::int32_t>(0x80000000u));
    return (f32x4)((i32x4)mag | sign);
  }
};

// Eight frames in the lanes of a 32-byte vector, for the filter passes' AVX2 builds (two
// SSE registers on the baseline); every member inlines, so no call passes one by value.
struct Eight {
  using T = simd::f32x8;
  using M = simd::i32x8;
  // Eight has no load_audio, store_audio or db, so it fits only passes that stay inside the
  // clipper's own runs.
  static constexpr std::size_t kWidth = 8;
  [[gnu::always_inline]] static T load(const float* p) { return simd::load8(p); }
  [[gnu::always_inline]] static void store(float* p, T v) { simd::store8(p, v); }
  // Lane 0 stands for the whole tap because the tap sets hold the same value in all four lanes.
  [[gnu::always_inline]] static T tap(f32x4 t) { return simd::splat8(t[0]); }
  [[gnu::always_inline]] static T splat(float x) { return simd::splat8(x); }
  [[gnu::always_inline]] static T max(T a, T b) { return simd::vmax8(a, b); }
  [[gnu::always_inline]] static T min(T a, T b) { return simd::vmin8(a, b); }
  [[gnu::always_inline]] static T abs(T a) { return simd::vabs8(a); }
  [[gnu::always_inline]] static T tanh(T a) { return kernels::tanh8(a); }
  [[gnu::always_inline]] static bool any(M m) {
    // The two halves of the mask are ORed so that one four-lane test covers all eight lanes.
    return !simd::no_lanes(__builtin_shufflevector(m, m, 0, 1, 2, 3) |
                           __builtin_shufflevector(m, m, 4, 5, 6, 7));
  }
  [[gnu::always_inline]] static T with_sign(T mag, T src) {
    const M sign = (M)src & simd::splat8_i(static_cast<std::int32_t>(0x80000000u));
    return (T)((M)mag | sign);
  }
};

// The one-frame form behind the scalar twins. Its audio access ignores n because a step of one
// frame cannot run past the end.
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
  // With n = 5 the four-wide form steps at i = 0 and 4 and writes d[0 .. 7], so gain and d need
  // room up to the next multiple of four, while load_audio stops the caller's input at n.
  for (std::size_t i = 0; i < n; i += V::kWidth) {
    V::store(d + i, V::load_audio(x, i, n) * V::load(gain + i));
  }
}

// Shapes the magnitude and puts the sign back last, so both polarities follow one curve. With c =
// 1, q = 0.3 and e = 0.7, u = -1 gives 0.7 + 0.3 tanh(1) = 0.928 and returns -0.928. The tanh part
// leaves e with slope 1, so the curve has no corner where the knee starts.
template <class V>
[[gnu::always_inline]] inline typename V::T clip(typename V::T u, typename V::T c, typename V::T q,
                                                typename V::T e) {
  using T = typename V::T;
  const T a = V::abs(u);
  const auto soft = (a > e) & (q >= V::splat(kHardKnee));
  T b = a;
  // The tanh is skipped when no lane is inside its knee. Otherwise the vector forms compute it in
  // every lane and the select drops the unwanted results, among them a division by a zero q.
  if (V::any(soft)) b = soft ? e + q * V::tanh((a - e) / q) : a;
  // For a hard clip b is still |u|, so this minimum does all the clipping; for a soft one it holds
  // back rounding above the ceiling.
  return V::with_sign(V::min(b, c), u);
}

template <class V>
[[gnu::always_inline]] inline void interpolate_clip_pass(const ClipRuns& r, const ClipperTapSets& t,
                                                       std::size_t from, std::size_t n) {
  using T = typename V::T;
  constexpr std::size_t kLast = kClipperPhaseTaps - 1;
  for (std::size_t i = from; i < n; i += V::kWidth) {
    T u[2][4];
    for (std::size_t ch = 0; ch < 2; ++ch) {
      const float* d = r.drive[ch] + i;
      // Three independent sums per channel keep the adders busy.
      T s = V::load(d), x = V::load(d - kLast);
      T even = V::tap(t.interp_even[0]) * (s + x);
      T odd = V::tap(t.interp_odd[0]) * (s - x);
      T mid = V::tap(t.interp_mid[0]) * (s + x);
      for (std::size_t j = 1; j < kClipperHalfTaps; ++j) {
        s = V::load(d - j);
        x = V::load(d - (kLast - j));
        even = even + V::tap(t.interp_even[j]) * (s + x);
        odd = odd + V::tap(t.interp_odd[j]) * (s - x);
        mid = mid + V::tap(t.interp_mid[j]) * (s + x);
      }
      u[ch][0] = V::tap(t.interp_centre) * V::load(d - kClipperFilterDelay);
      // Adding the sums restores p_1[j] on x_j and p_1[31 - j] on x_31-j; subtracting swaps the
      // two taps, which is phase 3. Sixteen pairs of products thus serve two sub-samples.
      u[ch][1] = even + odd;
      u[ch][2] = mid;
      u[ch][3] = even - odd;
    }
    // One ceiling and shape value per base frame serves its four sub-samples in both channels.
    const T c = V::load(r.ceiling + i);
    // Clamping the shape keeps q within 0 .. c, so the knee start e cannot fall below zero.
    const T q = V::min(V::max(V::load(r.shape + i), V::splat(0.0f)), V::splat(1.0f)) * c;
    const T e = c - q;
    for (std::size_t ch = 0; ch < 2; ++ch) {
      for (std::size_t k = 0; k < 4; ++k) V::store(r.phase[ch][k] + i, clip<V>(u[ch][k], c, q, e));
    }
  }
}

}  // namespace

float clip_value(float u, float ceiling, float shape) {
  const float q = simd::smin(simd::smax(shape, 0.0f), 1.0f) * ceiling;
  return clip<One>(u, ceiling, q, ceiling - q);
}

namespace {

template <class V>
[[gnu::always_inline]] inline void decimate_pass(const DecimateRuns& r, const ClipperTapSets& t,
                                               std::size_t from, std::size_t n) {
  using T = typename V::T;
  constexpr std::size_t kSpan = 2 * kClipperFilterDelay;
  constexpr std::size_t kLast = kClipperPhaseTaps - 1;
  constexpr std::size_t kHalf = kClipperHalfTaps;
  const T guard = V::splat(kernels::kDenormalGuard);
  // Frame i reads sub-samples of frames i - 32 .. i - 1, none of its own. Later frames of the
  // chunk, and the later lanes of a step, read sub-samples of this chunk, so interpolate_clip must
  // have finished it first.
  for (std::size_t i = from; i < n; i += V::kWidth) {
    for (std::size_t ch = 0; ch < 2; ++ch) {
      // Sub-sample k of the 32 frames before frame i.
      const float* c0 = r.phase[ch][0] + i - kSpan;
      const float* c1 = r.phase[ch][1] + i - kSpan;
      const float* c2 = r.phase[ch][2] + i - kSpan;
      const float* c3 = r.phase[ch][3] + i - kSpan;
      // Three independent sums: the outer taps' two halves and the middle taps.
      T low = V::tap(t.decim_outer[0]) * (V::load(c1) + V::load(c3 + kLast));
      T high = V::tap(t.decim_outer[kHalf]) * (V::load(c1 + kHalf) + V::load(c3 + kLast - kHalf));
      T mid = V::tap(t.decim_mid[0]) * (V::load(c2) + V::load(c2 + kLast));
      for (std::size_t q = 1; q < kHalf; ++q) {
        // Counted in sub-samples from frame i, c1[0] lies at -127 and c3[31] at -1, both 63 away
        // from the centre at -64, so they share h[127]. Moving q forward in c1 and backward in c3
        // keeps each pair equally far from the centre.
        low = low + V::tap(t.decim_outer[q]) * (V::load(c1 + q) + V::load(c3 + kLast - q));
        const std::size_t h = kHalf + q;
        high = high + V::tap(t.decim_outer[h]) * (V::load(c1 + h) + V::load(c3 + kLast - h));
        mid = mid + V::tap(t.decim_mid[q]) * (V::load(c2 + q) + V::load(c2 + kLast - q));
      }
      // The brackets fix the order of the additions; another grouping would round differently.
      const T y = ((V::tap(t.decim_centre) * V::load(c0 + kClipperFilterDelay) + low) + high) + mid;
      // A decaying tail ends in exact zeros instead of ever smaller values. A NaN fails the
      // comparison and passes through.
      V::store(r.out[ch] + i, V::abs(y) < guard ? V::splat(0.0f) : y);
    }
  }
}

template <class V>
void guard_target_pass(const float* left, const float* right, const float* ceiling,
                       float* target, std::size_t n) {
  using T = typename V::T;
  for (std::size_t i = 0; i < n; i += V::kWidth) {
    // The louder channel sets one gain for both, which keeps the stereo balance.
    const T p = V::max(V::abs(V::load(left + i)), V::abs(V::load(right + i)));
    const T c = V::load(ceiling + i);
    // With left 0.5, right -1.25 and ceiling 1 the target is 0.8, which brings right to -1 and
    // left to 0.4. In the vector form a silent lane may divide by zero; the select gives it 1.
    V::store(target + i, p > c ? c / p : V::splat(1.0f));
  }
}

// p[0 .. 15] folded by op as a tree: the result does not depend on the order for the
// minimum, and the tree keeps the latency of a 16-long chain out of both.
template <class V, class Op>
typename V::T fold16(const float* p, Op op) {
  using T = typename V::T;
  T m[8];
  // Each load starts one frame later than the last, so lane w folds p[w .. w + 15]. A sum does
  // depend on the grouping, so every width has to use this same tree to give the same bits.
  for (std::size_t k = 0; k < 8; ++k) m[k] = op(V::load(p + 2 * k), V::load(p + 2 * k + 1));
  const T a = op(op(m[0], m[1]), op(m[2], m[3]));
  const T b = op(op(m[4], m[5]), op(m[6], m[7]));
  return op(a, b);
}

// A target of 0.8 at frame t holds the result at or below 0.8 for frames t .. t + 16, which gives
// the mean a full window of lowered gains by the time the delayed sample arrives.
template <class V>
void window_min_pass(const float* target, float* out, std::size_t n) {
  using T = typename V::T;
  const auto min = [](T a, T b) { return V::min(a, b); };
  for (std::size_t i = 0; i < n; i += V::kWidth) {
    const T before = fold16<V>(target + i - (kClipperGuardWindow - 1), min);
    V::store(out + i, V::min(before, V::min(V::load(target + i), V::splat(1.0f))));
  }
}

// The mean at frame t + 16 covers exactly frames t .. t + 16. If the gains fed in stay at or under
// the window minimum, the sample from frame t, mixed 16 frames late, meets a gain no higher than
// its own target, reached by a ramp and not a step.
template <class V>
void window_mean_pass(const float* gain, float* out, std::size_t n) {
  using T = typename V::T;
  const auto add = [](T a, T b) { return a + b; };
  for (std::size_t i = 0; i < n; i += V::kWidth) {
    const T before = fold16<V>(gain + i - (kClipperGuardWindow - 1), add);
    // The 17 is kClipperGuardWindow and fold16 supplies the other 16 gains, so all three must
    // change together. Seventeen gains of 1 give exactly 1, so an idle guard leaves the signal
    // untouched.
    V::store(out + i, (before + V::load(gain + i)) / V::splat(17.0f));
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
      // This clamp is the final bound on the wet value: whatever the guard gain leaves above the
      // ceiling, by rounding or otherwise, stops here.
      y[ch] = V::min(V::max(V::load(r.decimated[ch] + i) * g, V::splat(0.0f) - c), c);
      dry[ch] = V::load(r.dry[ch] + i);
      // With dry 1.2 and y 1.0, d = 0 gives 1.0 and d = 1 gives the difference 0.2. Halfway, at d
      // = 0.5, y cancels and half the dry signal, 0.6, remains.
      out[ch] = (y[ch] + (dry[ch] - V::splat(2.0f) * y[ch]) * d) * go;
      // This overwrites the caller's buffer, so drive must have read these frames before.
      V::store_audio(r.audio[ch], i, n, out[ch]);
    }
    // Dry and wet peaks are taken ahead of the delta mix and the output gain, so neither control
    // moves them; the output peak follows both.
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
    // Flooring both envelopes keeps the logarithm away from zero. Envelopes of 1.0 and 0.5 read
    // 6.02 dB; an output above the input reads 0.
    const T r = V::max(V::db(V::max(ei, floor)) - V::db(V::max(eo, floor)), V::splat(0.0f));
    // At or under 1e-5, which is -100 dB, the ratio of two tiny envelopes is not shown.
    V::store(out + i, ei > V::splat(1e-5f) ? r : V::splat(0.0f));
  }
}

}  // namespace

void drive(const float* x, const float* gain, float* d, std::size_t n) { drive_pass<Four>(x, gain, d, n); }
void drive_scalar(const float* x, const float* gain, float* d, std::size_t n) {
  drive_pass<One>(x, gain, d, n);
}

// The filter passes run eight frames at a time (one register each with AVX2, chosen at
// run time), the last few four at a time.
namespace {
// With n = 13, Eight takes frames 0 .. 7 and Four steps at 8 and 12, computing up to frame 15. A
// full chunk of 128 goes through Eight alone.
[[gnu::always_inline]] inline void interpolate_clip_body(const ClipRuns& r, const ClipperTapSets& t,
                                                         std::size_t n) {
  const std::size_t whole = n / 8 * 8;
  interpolate_clip_pass<Eight>(r, t, 0, whole);
  interpolate_clip_pass<Four>(r, t, whole, n);
}
[[gnu::always_inline]] inline void decimate_body(const DecimateRuns& r, const ClipperTapSets& t,
                                                 std::size_t n) {
  const std::size_t whole = n / 8 * 8;
  decimate_pass<Eight>(r, t, 0, whole);
  decimate_pass<Four>(r, t, whole, n);
}
}  // namespace

BROVANE_AVX2_DISPATCH(void, interpolate_clip, (const ClipRuns& r, const ClipperTapSets& t, std::size_t n),
                      (r, t, n))
void interpolate_clip_scalar(const ClipRuns& r, const ClipperTapSets& t, std::size_t n) {
  interpolate_clip_pass<One>(r, t, 0, n);
}

BROVANE_AVX2_DISPATCH(void, decimate, (const DecimateRuns& r, const ClipperTapSets& t, std::size_t n),
                      (r, t, n))
void decimate_scalar(const DecimateRuns& r, const ClipperTapSets& t, std::size_t n) {
  decimate_pass<One>(r, t, 0, n);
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
