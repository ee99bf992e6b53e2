#pragma once
// Guards for recursive states (filter memories, envelopes). Values below the guard are
// flushed so that they never sit in the slow denormal range; a NaN or an infinity would
// otherwise stick in a recursion forever.
#include <bit>
#include <cstdint>
#include <limits>

#include "engine/dsp/simd/f32x4.hpp"

namespace brovane::kernels {

inline constexpr float kDenormalGuard = 1e-20f;

// The lanes whose values may stay: finite and not below the guard in magnitude.
inline simd::i32x4 usable4(simd::f32x4 z) {
  using namespace simd;
  const f32x4 a = vabs(z);
  return (a >= splat(kDenormalGuard)) & (a <= splat(std::numeric_limits<float>::max()));
}
inline bool usable_scalar(float z) {
  const float a = simd::sabs(z);
  return a >= kDenormalGuard && a <= std::numeric_limits<float>::max();
}

// The state itself where usable, else 0.
inline simd::f32x4 settle_state4(simd::f32x4 z) { return usable4(z) ? z : simd::splat(0.0f); }
inline float settle_state_scalar(float z) { return usable_scalar(z) ? z : 0.0f; }

// settle_state_scalar (the same value) by one test of the bits, taken as a branch: in a
// recursion whose state is nearly always usable it stays off the state's dependency chain.
inline float settle_state_rare_scalar(float z) {
  constexpr std::uint32_t kLow = std::bit_cast<std::uint32_t>(kDenormalGuard);
  constexpr std::uint32_t kHigh = std::bit_cast<std::uint32_t>(std::numeric_limits<float>::max());
  const std::uint32_t a = std::bit_cast<std::uint32_t>(z) & 0x7fffffffu;
  if (a - kLow > kHigh - kLow) [[unlikely]] return 0.0f;
  return z;
}

}  // namespace brovane::kernels
