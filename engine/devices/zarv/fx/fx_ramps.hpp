#pragma once
// The effect units' and the rack's per-frame blends over one call: four frames at a time
// and one at a time (the `_scalar` twins, same operations in the same order, so the same
// bits). Frame i (0-based) of an n-frame ramp from a to b stands at a + (b - a)(i + 1) / n.
#include <cstddef>

#include "engine/dsp/simd/f32x4.hpp"
#include "engine/dsp/simd/simd_path.hpp"

namespace brovane::zarv {

namespace fx_ramps_detail {
inline simd::f32x4 frame_fraction4(std::size_t i, float fn) {
  const float f = static_cast<float>(i + 1);
  return simd::f32x4{f, f + 1.0f, f + 2.0f, f + 3.0f} / fn;
}
inline float frame_fraction(std::size_t i, float fn) { return static_cast<float>(i + 1) / fn; }

// Frames from `first` on, one at a time.
inline void blend_tail(float* wet, const float* dry, float a, float d, std::size_t first, std::size_t n) {
  const float fn = static_cast<float>(n);
  for (std::size_t i = first; i < n; ++i) wet[i] = dry[i] + (wet[i] - dry[i]) * (a + d * frame_fraction(i, fn));
}
inline void gain_tail(float* io, float a, float d, std::size_t first, std::size_t n) {
  const float fn = static_cast<float>(n);
  for (std::size_t i = first; i < n; ++i) io[i] *= a + d * frame_fraction(i, fn);
}
inline void mix_tail(float* wet, const float* dry, float mix, std::size_t first, std::size_t n) {
  for (std::size_t i = first; i < n; ++i) wet[i] = dry[i] + (wet[i] - dry[i]) * mix;
}
}  // namespace fx_ramps_detail

// wet[i] = dry[i] + (wet[i] - dry[i]) x ramp(a, b).
inline void fx_blend_ramp_scalar(float* wet, const float* dry, float a, float b, std::size_t n) {
  fx_ramps_detail::blend_tail(wet, dry, a, b - a, 0, n);
}
inline void fx_blend_ramp(float* wet, const float* dry, float a, float b, std::size_t n) {
  const float fn = static_cast<float>(n);
  const float d = b - a;
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const simd::f32x4 g = a + d * fx_ramps_detail::frame_fraction4(i, fn);
    const simd::f32x4 x = simd::load4(dry + i);
    simd::store4(wet + i, x + (simd::load4(wet + i) - x) * g);
  }
  fx_ramps_detail::blend_tail(wet, dry, a, d, i, n);
}

// io[i] x= ramp(a, b).
inline void fx_gain_ramp_scalar(float* io, float a, float b, std::size_t n) {
  fx_ramps_detail::gain_tail(io, a, b - a, 0, n);
}
inline void fx_gain_ramp(float* io, float a, float b, std::size_t n) {
  const float fn = static_cast<float>(n);
  const float d = b - a;
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    simd::store4(io + i, simd::load4(io + i) * (a + d * fx_ramps_detail::frame_fraction4(i, fn)));
  }
  fx_ramps_detail::gain_tail(io, a, d, i, n);
}

// wet[i] = dry[i] + (wet[i] - dry[i]) x mix.
inline void fx_mix_scalar(float* wet, const float* dry, float mix, std::size_t n) {
  fx_ramps_detail::mix_tail(wet, dry, mix, 0, n);
}
inline void fx_mix(float* wet, const float* dry, float mix, std::size_t n) {
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const simd::f32x4 x = simd::load4(dry + i);
    simd::store4(wet + i, x + (simd::load4(wet + i) - x) * mix);
  }
  fx_ramps_detail::mix_tail(wet, dry, mix, i, n);
}

// Whether the scalar twins run (the scalar path, for tests).
inline bool fx_scalar_path() { return simd_path() == SimdPath::Scalar; }

}  // namespace brovane::zarv
