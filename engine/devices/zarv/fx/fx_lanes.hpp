#pragma once
// The units' eight-lane sine, cosine (of 2 pi x) and exp2: the vector functions, or with
// `scalar` (the scalar path, for tests) their scalar twins lane by lane.
#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/dsp/simd/f32x8.hpp"

namespace brovane::zarv {

[[gnu::always_inline]] inline simd::f32x8 fx_sin_2pi8(simd::f32x8 q, bool scalar) {
  if (!scalar) return kernels::sin_2pi8(q);
  simd::f32x8 y;
  for (int k = 0; k < 8; ++k) y[k] = kernels::sin_2pi_scalar(q[k]);
  return y;
}
// fx_sin_2pi8 of phases in [0, 1]: there the wrap onto [-0.5, 0.5] is one compare and
// subtraction, with the full wrap's bits.
[[gnu::always_inline]] inline simd::f32x8 fx_sin_2pi8_unit(simd::f32x8 q, bool scalar) {
  if (scalar) return fx_sin_2pi8(q, true);
  return kernels::vector_math_detail::sin_2pi_half_lanes(q > simd::splat8(0.5f) ? q - simd::splat8(1.0f) : q);
}
[[gnu::always_inline]] inline simd::f32x8 fx_cos_2pi8(simd::f32x8 q, bool scalar) {
  if (!scalar) return kernels::cos_2pi8(q);
  simd::f32x8 y;
  for (int k = 0; k < 8; ++k) y[k] = kernels::cos_2pi_scalar(q[k]);
  return y;
}
[[gnu::always_inline]] inline simd::f32x8 fx_exp2_8(simd::f32x8 x, bool scalar) {
  if (!scalar) return kernels::exp2_8(x);
  simd::f32x8 y;
  for (int k = 0; k < 8; ++k) y[k] = kernels::exp2_scalar(x[k]);
  return y;
}

}  // namespace brovane::zarv
