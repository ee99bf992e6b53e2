/*
 * Evaluates the nine saturation curves and blends two finished curve outputs while a mode changes.
 * Each formula is written once against a small set of operations, so single values, plain loops
 * and four-lane loops share it. The block pass picks its curve first and then steps four floats at
 * a time, handing the index and total length to every load and store. Nothing is remembered
 * between calls; a fade needs both curves' outputs ready and overwrites the current one.
 */
#include "engine/devices/colour/saturator/saturator_kernels.hpp"

#include <bit>
#include <cmath>
#include <cstdint>

#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/dsp/simd/f32x4.hpp"

namespace brovane::kernels {
namespace {

using simd::f32x4;

// The operations the curves need, for one float and for four lanes: the same arithmetic
// on each, so one template gives both forms.
struct Scalar {
  using V = float;
  static V k(float c) { return c; }
  static V tanh(V x) { return tanh_scalar(x); }
  static V exp(V x) { return exp_scalar(x); }
  static V pow(V x, float y) { return pow_scalar(x, y); }
  static V abs(V x) { return simd::sabs(x); }
  static V min(V a, V b) { return simd::smin(a, b); }
  static V max(V a, V b) { return simd::smax(a, b); }
  static V clamp(V x, float lo, float hi) { return min(max(x, lo), hi); }
  // The sign of s on the magnitude of m.
  static V with_sign(V m, V s) {
    return std::bit_cast<float>((std::bit_cast<std::uint32_t>(m) & 0x7fffffffu) |
                                (std::bit_cast<std::uint32_t>(s) & 0x80000000u));
  }
  static V pick_ge0(V x, V if_ge, V if_lt) { return x >= 0.0f ? if_ge : if_lt; }
  // Replaces v by +0 wherever x is zero of either sign. The power curves need it because their
  // floored argument gives a tiny nonzero result there.
  static V zero_where_zero(V x, V v) { return x == 0.0f ? 0.0f : v; }
};

struct Vector {
  using V = f32x4;
  static V k(float c) { return simd::splat(c); }
  static V tanh(V x) { return tanh4(x); }
  static V exp(V x) { return exp4(x); }
  static V pow(V x, float y) { return pow4(x, simd::splat(y)); }
  static V abs(V x) { return simd::vabs(x); }
  static V min(V a, V b) { return simd::vmin(a, b); }
  static V max(V a, V b) { return simd::vmax(a, b); }
  static V clamp(V x, float lo, float hi) { return min(max(x, k(lo)), k(hi)); }
  static V with_sign(V m, V s) {
    using simd::i32x4;
    return (V)(((i32x4)m & simd::splat_i(0x7fffffff)) | ((i32x4)s & simd::splat_i(INT32_MIN)));
  }
  // Both alternatives are computed for all lanes and the comparison merely selects, so the
  // discarded one may have overflowed without affecting the result.
  static V pick_ge0(V x, V if_ge, V if_lt) { return x >= k(0.0f) ? if_ge : if_lt; }
  static V zero_where_zero(V x, V v) { return x == k(0.0f) ? k(0.0f) : v; }
};

// Smallest positive normal float: pow's argument never goes below it.
constexpr float kTiny = 1.17549435e-38f;

template <class O>
[[gnu::always_inline]] inline typename O::V curve(std::uint8_t mode, typename O::V x) {
  using V = typename O::V;
  switch (mode) {
    case 0:
      return O::tanh(x);
    case 1: {
      // Both halves have slope 1 at zero, so they join smoothly, but their limits differ: 1 above
      // and -1/0.7 = -1.43 below. An input of 1 gives 0.632, and -1 gives -0.719.
      const V pos = O::k(1.0f) - O::exp(O::k(0.0f) - x);
      const V neg = (O::k(1.0f) - O::exp(O::k(0.7f) * x)) / O::k(-0.7f);
      return O::pick_ge0(x, pos, neg);
    }
    case 2:
      return O::min(O::k(1.0f), O::max(O::k(-1.0f), x));
    case 3: {
      // The power works on the magnitude, since a fractional power of a negative number is
      // undefined, and the sign is put back afterwards. For x = 0.1, tanh(0.3) = 0.291 and
      // 0.291^0.6 = 0.477.
      const V t = O::tanh(O::k(3.0f) * x);
      const V a = O::abs(t);
      return O::zero_where_zero(a, O::with_sign(O::pow(O::max(a, O::k(kTiny)), 0.6f), t));
    }
    case 4: {
      // The constants are tanh(0.3) and 1 - tanh(0.3)^2, the value and slope of the shifted tanh
      // at zero. Removing them maps 0 to 0 with unit slope; changing the 0.3 bias means
      // recomputing both. The limits are about 0.774 and -1.411.
      const V e = O::clamp(x, -12.0f, 12.0f);
      return (O::tanh(e + O::k(0.3f)) - O::k(0.2913126f)) / O::k(0.9151371f);
    }
    case 5: {
      // At the clamp limit |e|^2.5 is about 3e37, still within float range; a much larger input
      // would turn the quotient into e / infinity. The squared term is positive for either sign,
      // so the limits are 1.05 and -0.95.
      const V e = O::clamp(x, -1e15f, 1e15f);
      const V e2 = e * e;
      const V a = O::abs(e);
      const V p = O::zero_where_zero(a, O::pow(O::max(a, O::k(kTiny)), 2.5f));
      return e / O::pow(O::k(1.0f) + p, 0.4f) + O::k(0.05f) * e2 / (e2 + O::k(1.0f));
    }
    case 6: {
      const V e = O::clamp(x, -12.0f, 12.0f);
      const V e2 = e * e;
      // The even term adds at most 0.08 before the tanh, which makes the halves unequal: 1 gives
      // tanh(1.04) = 0.778, and -1 gives tanh(-0.96) = -0.744.
      return O::tanh(e + O::k(0.08f) * e2 / (e2 + O::k(1.0f)));
    }
    case 7: {
      // The upper limit keeps e^4 at 1e36, inside float range. At the lower limit exp(-36)
      // vanishes beside 1, so the negative half has already reached -1/1.8 = -0.556.
      const V e = O::clamp(x, -20.0f, 1e9f);
      const V e2 = e * e;
      const V pos = e / O::pow(O::k(1.0f) + e2 * e2, 0.25f);
      const V neg = (O::k(1.0f) - O::exp(O::k(1.8f) * e)) / O::k(-1.8f);
      return O::pick_ge0(x, pos, neg);
    }
    default: {
      // The clamp holds c^8 to 1e32. The 0.15 offset is subtracted again after limiting, and the
      // factors 2 and 0.5 cancel for small signals, leaving a slope near 1 with limits of 0.425
      // and -0.575.
      const V c = O::clamp(O::k(2.0f) * x + O::k(0.15f), -1e4f, 1e4f);
      const V c2 = c * c;
      const V c4 = c2 * c2;
      return (c / O::pow(O::k(1.0f) + c4 * c4, 0.125f) - O::k(0.15f)) * O::k(0.5f);
    }
  }
}

// M is a compile-time constant, so the switch inside the inlined curve folds to one case and the
// loop carries no branch on the mode.
template <std::uint8_t M>
void curve_run(const float* in, float* out, std::size_t n) {
  for (std::size_t i = 0; i < n; i += 4) {
    simd::store_at(out, i, n, curve<Vector>(M, simd::load_at(in, i, n)));
  }
}

}  // namespace

float saturator_curve_scalar(std::uint8_t mode, float x) { return curve<Scalar>(mode, x); }

void saturator_curve_block(std::uint8_t mode, const float* in, float* out, std::size_t n) {
  // One loop per curve, so that the choice is made once per block.
  switch (mode) {
    case 0: return curve_run<0>(in, out, n);
    case 1: return curve_run<1>(in, out, n);
    case 2: return curve_run<2>(in, out, n);
    case 3: return curve_run<3>(in, out, n);
    case 4: return curve_run<4>(in, out, n);
    case 5: return curve_run<5>(in, out, n);
    case 6: return curve_run<6>(in, out, n);
    case 7: return curve_run<7>(in, out, n);
    default: return curve_run<8>(in, out, n);
  }
}

void saturator_curve_block_scalar(std::uint8_t mode, const float* in, float* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = curve<Scalar>(mode, in[i]);
}

void saturator_fade_block(float* cur, const float* prev, const float* fade, std::size_t frames,
                          std::size_t width) {
  using namespace simd;
  const std::size_t n = frames * width;
  // width is 4 or 8 (2 or 4 sub-samples of a pair): whole vectors never straddle frames.
  for (std::size_t i = 0; i < n; i += 4) {
    // One fade value serves a whole frame: with width 8, the vectors at i = 8 and i = 12 both read
    // fade[1]. A fade of 1 leaves the previous curve alone, 0 the current one.
    const f32x4 k = splat(fade[i / width]);
    const f32x4 c = load_at(cur, i, n);
    store_at(cur, i, n, c * (splat(1.0f) - k) + k * load_at(prev, i, n));
  }
}

void saturator_fade_block_scalar(float* cur, const float* prev, const float* fade,
                                 std::size_t frames, std::size_t width) {
  for (std::size_t i = 0; i < frames * width; ++i) {
    const float k = fade[i / width];
    cur[i] = cur[i] * (1.0f - k) + k * prev[i];
  }
}

}  // namespace brovane::kernels
