#pragma once
// The retro effect's one random source: a 32-bit xorshift generator and the two ways its
// draws become numbers.
#include <cstdint>

namespace brovane {

inline constexpr std::uint32_t kRetroSeed = 625341585u;

struct XorShift32 {
  std::uint32_t state = kRetroSeed;

  std::uint32_t next() {
    std::uint32_t x = state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    state = x;
    return x;
  }
};

// [-1, 1) in steps of 2^-23, exactly.
inline float bipolar(std::uint32_t x) {
  return static_cast<float>(x >> 8) * 1.1920928955078125e-7f - 1.0f;
}
// [0, 1).
inline float unipolar(std::uint32_t x) { return (bipolar(x) + 1.0f) * 0.5f; }

}  // namespace brovane
