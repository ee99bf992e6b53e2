#pragma once
// The steps of the drum sources shared by the scalar voice and the voices in lanes: the
// same operations in the same order for one voice or four, so both give the same bits.
#include <cmath>
#include <cstdint>

#include "engine/devices/instruments/drums/drums.hpp"
#include "engine/dsp/simd/f32x4.hpp"

namespace brovane::drum_sources {

using simd::f32x4;
using simd::i32x4;
using u32x4 = std::uint32_t __attribute__((vector_size(16)));

constexpr float kPi = 3.14159265358979f;
constexpr float kDeclickSamples = static_cast<float>(kDrumDeclickSamples);

// --- noise and metal: their filter

// The state-variable filter of the noise and metal sources (two integrators): one
// sample, band-pass and low-pass outputs.
template <class T>
[[gnu::always_inline]] inline void svf_run(const T& x, const T& a1, const T& a2, const T& a3, T& ic1,
                                           T& ic2, T& bp, T& lp) {
  const T d = x - ic2;
  bp = a1 * ic1 + a2 * d;
  lp = ic2 + a2 * ic1 + a3 * d;
  ic1 = 2.0f * bp - ic1;
  ic2 = 2.0f * lp - ic2;
}

// --- noise

template <class T>
[[gnu::always_inline]] inline T xorshift(T n) {
  n ^= n << 13;
  n ^= n >> 17;
  n ^= n << 5;
  return n;
}

// The uniform white sample of a noise word: its value as a float (rounded once) x 2^-31 - 1.
inline float white_of(std::uint32_t n) { return static_cast<float>(n) * 0x1p-32f * 2.0f - 1.0f; }
inline f32x4 white_of(u32x4 n) {
  // The high and low halves convert exactly; their sum rounds once, as the one conversion.
  const f32x4 high = __builtin_convertvector((i32x4)(n >> 16), f32x4) * 65536.0f;
  const f32x4 low = __builtin_convertvector((i32x4)(n & 0xffffu), f32x4);
  return (high + low) * 0x1p-32f * 2.0f - 1.0f;
}

// --- clap: the noise's three bursts

inline float burst_amp(std::uint32_t j, std::uint32_t burst) {
  return 1.0f - static_cast<float>(j % burst) / static_cast<float>(burst);
}

// --- click

inline float click_value(std::uint32_t j, std::uint32_t click_len, float level) {
  return std::sin(static_cast<float>(j) * kPi / static_cast<float>(click_len)) * level;
}

// --- the voice's end

// The largest of three, the first of equals (as std::max of a list).
template <class T>
[[gnu::always_inline]] inline T largest(T a, T b, T c) {
  T m = a < b ? b : a;
  return m < c ? c : m;
}

}  // namespace brovane::drum_sources
