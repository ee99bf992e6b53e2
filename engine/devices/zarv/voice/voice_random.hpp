#pragma once
// The voice's random draws: one xorshift32 step, mapped to [-1, 1).
#include <cstdint>

namespace brovane::zarv {

constexpr std::uint32_t zarv_random_step(std::uint32_t x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x;
}

inline float zarv_random(std::uint32_t& x) {
  x = zarv_random_step(x);
  return static_cast<float>(x >> 8) * 0x1p-23f - 1.0f;
}

}  // namespace brovane::zarv
