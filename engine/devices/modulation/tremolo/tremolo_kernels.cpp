/*
 * Turns LFO phases into target gains, and applies gains to audio in place by way of a dry/wet mix.
 * The two halves don't call each other: the caller smooths the targets through its corner one-pole
 * before handing them back as gains. The shape is picked once per run and becomes a template
 * argument, so the frame loops carry no switch. No state is kept here. The vector and scalar forms
 * spell out the same operations in the same order, and a change to one must be made in the other
 * for their bits to stay equal.
 */
#include "engine/devices/modulation/tremolo/tremolo_kernels.hpp"

#include <limits>

#include "engine/devices/modulation/lfo_kernels.hpp"

namespace brovane::kernels {
namespace {

using simd::f32x4;

// A target that is not finite (from a depth beyond the float range) reads 1.
inline f32x4 finite_or_unity4(f32x4 g) {
  // NaN fails this comparison just as infinity does, so both read 1. Without it a bad target would
  // enter the caller's recursive corner filter and stay there.
  return simd::vabs(g) <= std::numeric_limits<float>::max() ? g : simd::splat(1.0f);
}
inline float finite_or_unity_scalar(float g) {
  return simd::sabs(g) <= std::numeric_limits<float>::max() ? g : 1.0f;
}

// The shape is a compile-time choice, so each instantiation keeps a single return.
template <TremoloShape S>
f32x4 wave4(f32x4 f) {
  if constexpr (S == TremoloShape::Triangle) return triangle4(f);
  if constexpr (S == TremoloShape::Square) return square4(f);
  if constexpr (S == TremoloShape::Saw) return saw4(f);
  if constexpr (S == TremoloShape::Sine) return low_sine4(f);
}

template <TremoloShape S>
float wave_scalar(float f) {
  if constexpr (S == TremoloShape::Triangle) return triangle_scalar(f);
  if constexpr (S == TremoloShape::Square) return square_scalar(f);
  if constexpr (S == TremoloShape::Saw) return saw_scalar(f);
  if constexpr (S == TremoloShape::Sine) return low_sine_scalar(f);
}

template <TremoloShape S>
void targets4(const float* phase, const float* offset, const float* depth, float* left,
              float* right, std::size_t m) {
  // m need not be a multiple of 4: with m = 6 the second pass starts at 4 with two frames left,
  // which is why the load and store helpers are given m.
  for (std::size_t i = 0; i < m; i += 4) {
    const f32x4 pl = simd::load_at(phase, i, m);
    const f32x4 d = simd::load_at(depth, i, m);
    // The wave's -1 to 1 becomes a dip of 0 to depth: at depth 0.5, w = 1 gives gain 1, w = 0
    // gives 0.75 and w = -1 gives 0.5.
    simd::store_at(left, i, m, finite_or_unity4(1.0f - d * (0.5f - 0.5f * wave4<S>(pl))));
    if (right == nullptr) continue;
    // The sum can pass one cycle, so it is wrapped: phase 0.75 with offset 0.5 reads the wave at
    // 0.25.
    const f32x4 pr = frac4(pl + simd::load_at(offset, i, m));
    simd::store_at(right, i, m, finite_or_unity4(1.0f - d * (0.5f - 0.5f * wave4<S>(pr))));
  }
}

template <TremoloShape S>
void targets_scalar(const float* phase, const float* offset, const float* depth, float* left,
                    float* right, std::size_t m) {
  for (std::size_t i = 0; i < m; ++i) {
    left[i] = finite_or_unity_scalar(1.0f - depth[i] * (0.5f - 0.5f * wave_scalar<S>(phase[i])));
    if (right == nullptr) continue;
    const float pr = frac_scalar(phase[i] + offset[i]);
    right[i] = finite_or_unity_scalar(1.0f - depth[i] * (0.5f - 0.5f * wave_scalar<S>(pr)));
  }
}

}  // namespace

void tremolo_targets(TremoloShape shape, const float* phase, const float* offset,
                     const float* depth, float* left, float* right, std::size_t m) {
  switch (shape) {
    case TremoloShape::Triangle: return targets4<TremoloShape::Triangle>(phase, offset, depth, left, right, m);
    case TremoloShape::Square: return targets4<TremoloShape::Square>(phase, offset, depth, left, right, m);
    case TremoloShape::Saw: return targets4<TremoloShape::Saw>(phase, offset, depth, left, right, m);
    case TremoloShape::Sine: break;
  }
  // Sine lands here, and so would a value outside the enumerators.
  targets4<TremoloShape::Sine>(phase, offset, depth, left, right, m);
}

void tremolo_targets_scalar(TremoloShape shape, const float* phase, const float* offset,
                            const float* depth, float* left, float* right, std::size_t m) {
  switch (shape) {
    case TremoloShape::Triangle: return targets_scalar<TremoloShape::Triangle>(phase, offset, depth, left, right, m);
    case TremoloShape::Square: return targets_scalar<TremoloShape::Square>(phase, offset, depth, left, right, m);
    case TremoloShape::Saw: return targets_scalar<TremoloShape::Saw>(phase, offset, depth, left, right, m);
    case TremoloShape::Sine: break;
  }
  targets_scalar<TremoloShape::Sine>(phase, offset, depth, left, right, m);
}

void tremolo_apply(float* x, const float* gain, const float* mix, std::size_t m) {
  for (std::size_t i = 0; i < m; i += 4) {
    const f32x4 k = simd::load_at(mix, i, m);
    // Mix 0 leaves the sample as it is and mix 1 applies the whole gain; mix 0.25 with gain 0.6
    // multiplies by 0.15 + 0.75 = 0.9.
    simd::store_at(x, i, m, simd::load_at(x, i, m) * (k * simd::load_at(gain, i, m) + (1.0f - k)));
  }
}

void tremolo_apply_scalar(float* x, const float* gain, const float* mix, std::size_t m) {
  for (std::size_t i = 0; i < m; ++i) x[i] *= mix[i] * gain[i] + (1.0f - mix[i]);
}

void tremolo_apply_both(float* left, float* right, const float* gain, const float* mix,
                        std::size_t m) {
  for (std::size_t i = 0; i < m; i += 4) {
    const f32x4 k = simd::load_at(mix, i, m);
    const f32x4 g = k * simd::load_at(gain, i, m) + (1.0f - k);
    simd::store_at(left, i, m, simd::load_at(left, i, m) * g);
    simd::store_at(right, i, m, simd::load_at(right, i, m) * g);
  }
}

void tremolo_apply_both_scalar(float* left, float* right, const float* gain, const float* mix,
                               std::size_t m) {
  for (std::size_t i = 0; i < m; ++i) {
    const float g = mix[i] * gain[i] + (1.0f - mix[i]);
    left[i] *= g;
    right[i] *= g;
  }
}

}  // namespace brovane::kernels
