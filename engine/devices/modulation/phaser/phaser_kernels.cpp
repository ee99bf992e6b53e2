/*
 * Does the phaser's chunk-wide arithmetic four floats at a time. The interleave spreads per-frame
 * values into left-right pairs, the coefficient pass turns those pairs into break frequencies and
 * all-pass coefficients, and the mix splits the wet pairs back into two channels over the dry
 * signal. Between the last two, the caller runs the chains, which need the coefficients and
 * produce the wet pairs. No state is kept between calls.
 */
#include "engine/devices/modulation/phaser/phaser_kernels.hpp"

#include "engine/devices/modulation/lfo_kernels.hpp"
#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/dsp/simd/lane_shuffles.hpp"

namespace brovane::kernels {
namespace {

using simd::f32x4;

// Octaves swept to each side of the centre at depth 1. With a centre of 800 Hz and depth 0.7 the
// reach is 1.75 octaves, from about 238 to 2691 Hz.
constexpr float kOctaves = 2.5f;
constexpr float kMinHz = 20.0f;
// Keeps the break frequency under half the sample rate, where the coefficient would reach 1 and
// put a stage's pole on the unit circle. At 48000 Hz the cap is 21600 Hz.
constexpr float kMaxFraction = 0.45f;

}  // namespace

void phaser_coefficients(const float* phase, const float* depth, const float* center,
                         float sample_rate, float* freq, float* coeff, std::size_t n) {
  const f32x4 lo = simd::splat(kMinHz);
  const f32x4 hi = simd::splat(kMaxFraction * sample_rate);
  const float half_period = 0.5f / sample_rate;
  for (std::size_t i = 0; i < n; i += 4) {
    const f32x4 w = low_sine4(simd::load_at(phase, i, n));
    const f32x4 octaves = kOctaves * simd::load_at(depth, i, n) * w;
    const f32x4 f =
        simd::vmin(simd::vmax(simd::load_at(center, i, n) * exp2_4(octaves), lo), hi);
    // In cycles (2 pi angle = pi f / rate), within (0, 0.225]: the sine and the cosine
    // (the sine of 1/4 - angle) both come from the first quarter of the cycle.
    const f32x4 angle = f * half_period;
    const f32x4 s = vector_math_detail::sin_2pi_quarter4(angle);
    const f32x4 c = vector_math_detail::sin_2pi_quarter4(0.25f - angle);
    simd::store_at(freq, i, n, f);
    // Sine and cosine are both positive in this range, so the sum can't be zero. At a quarter of
    // the sample rate they are equal and the coefficient is 0; lower frequencies give negative
    // values, higher ones positive.
    simd::store_at(coeff, i, n, (s - c) / (s + c));
  }
}

void phaser_coefficients_scalar(const float* phase, const float* depth, const float* center,
                                float sample_rate, float* freq, float* coeff, std::size_t n) {
  const float hi = kMaxFraction * sample_rate;
  const float half_period = 0.5f / sample_rate;
  for (std::size_t i = 0; i < n; ++i) {
    const float w = low_sine_scalar(phase[i]);
    // The products are grouped as in the vector form; multiplying depth by w first could round
    // differently and break the bit match.
    const float octaves = kOctaves * depth[i] * w;
    const float f = simd::smin(simd::smax(center[i] * exp2_scalar(octaves), kMinHz), hi);
    const float angle = f * half_period;
    const float s = vector_math_detail::sin_2pi_quarter_scalar(angle);
    const float c = vector_math_detail::sin_2pi_quarter_scalar(0.25f - angle);
    freq[i] = f;
    coeff[i] = (s - c) / (s + c);
  }
}

void phaser_interleave(const float* phase, const float* spread, const float* depth,
                       const float* center, const float* left, const float* right,
                       const PhaserPairs& out, std::size_t m) {
  using lanes::mix;
  using lanes::swizzle;
  std::size_t i = 0;
  for (; i + 4 <= m; i += 4) {
    const f32x4 pl = simd::load4(phase + i);
    // Adding the spread can pass the end of the cycle, so the right phase is wrapped: 0.9 + 0.25
    // becomes 0.15.
    const f32x4 pr = frac4(pl + simd::load4(spread + i));
    // Indices 0 to 3 pick from the first vector and 4 to 7 from the second, giving l0 r0 l1 r1
    // here and l2 r2 l3 r3 in the next store.
    simd::store4(out.phase2 + 2 * i, mix<0, 4, 1, 5>(pl, pr));
    simd::store4(out.phase2 + 2 * i + 4, mix<2, 6, 3, 7>(pl, pr));
    const f32x4 d = simd::load4(depth + i);
    simd::store4(out.depth2 + 2 * i, swizzle<0, 0, 1, 1>(d));
    simd::store4(out.depth2 + 2 * i + 4, swizzle<2, 2, 3, 3>(d));
    const f32x4 c = simd::load4(center + i);
    simd::store4(out.center2 + 2 * i, swizzle<0, 0, 1, 1>(c));
    simd::store4(out.center2 + 2 * i + 4, swizzle<2, 2, 3, 3>(c));
    const f32x4 l = simd::load4(left + i);
    const f32x4 r = simd::load4(right + i);
    simd::store4(out.input2 + 2 * i, mix<0, 4, 1, 5>(l, r));
    simd::store4(out.input2 + 2 * i + 4, mix<2, 6, 3, 7>(l, r));
  }
  // One to three frames are left, too few for a full load. Pair pointers advance twice as far as
  // frame pointers: with m = 7 the rest starts at frame 4 and pair element 8.
  if (i < m) {
    const PhaserPairs rest{out.phase2 + 2 * i, out.depth2 + 2 * i, out.center2 + 2 * i,
                           out.input2 + 2 * i};
    phaser_interleave_scalar(phase + i, spread + i, depth + i, center + i, left + i, right + i,
                             rest, m - i);
  }
}

void phaser_interleave_scalar(const float* phase, const float* spread, const float* depth,
                              const float* center, const float* left, const float* right,
                              const PhaserPairs& out, std::size_t m) {
  for (std::size_t i = 0; i < m; ++i) {
    out.phase2[2 * i] = phase[i];
    out.phase2[2 * i + 1] = frac_scalar(phase[i] + spread[i]);
    out.depth2[2 * i] = out.depth2[2 * i + 1] = depth[i];
    out.center2[2 * i] = out.center2[2 * i + 1] = center[i];
    out.input2[2 * i] = left[i];
    out.input2[2 * i + 1] = right[i];
  }
}

void phaser_mix(const float* wet2, const float* mix, float* left, float* right, std::size_t m) {
  std::size_t i = 0;
  for (; i + 4 <= m; i += 4) {
    const f32x4 w0 = simd::load4(wet2 + 2 * i);
    const f32x4 w1 = simd::load4(wet2 + 2 * i + 4);
    const f32x4 k = simd::load4(mix + i);
    const f32x4 dry = 1.0f - k;
    // Even elements are the left channel, odd ones the right. The dry samples are read before the
    // store replaces them, which lets the mix work in place.
    simd::store4(left + i, lanes::mix<0, 2, 4, 6>(w0, w1) * k + simd::load4(left + i) * dry);
    simd::store4(right + i, lanes::mix<1, 3, 5, 7>(w0, w1) * k + simd::load4(right + i) * dry);
  }
  // A full store here would write past the m frames of left and right.
  if (i < m) phaser_mix_scalar(wet2 + 2 * i, mix + i, left + i, right + i, m - i);
}

void phaser_mix_scalar(const float* wet2, const float* mix, float* left, float* right,
                       std::size_t m) {
  for (std::size_t i = 0; i < m; ++i) {
    const float k = mix[i];
    left[i] = wet2[2 * i] * k + left[i] * (1.0f - k);
    right[i] = wet2[2 * i + 1] * k + right[i] * (1.0f - k);
  }
}

}  // namespace brovane::kernels
