#pragma once
// The effect units' delay memories: power-of-two lengths, written at a running index and
// read behind it with linear interpolation.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/dsp/simd/f32x4.hpp"
#include "engine/dsp/simd/f32x8.hpp"

namespace brovane::zarv {

// The smallest power of two at least `samples` (1 for anything below 1, at most 2^24).
inline std::uint32_t fx_memory_length(double samples) {
  std::uint32_t n = 1;
  while (n < (1u << 24) && static_cast<double>(n) < samples) n <<= 1;
  return n;
}

struct FxDelayMemory {
  std::vector<float> samples;  // a power-of-two length
  std::uint32_t mask = 0;

  // Off the audio thread: `length` zeroed samples (a power of two).
  void assign(std::uint32_t length) {
    samples.assign(length, 0.0f);
    mask = length - 1;
  }
  void clear() { std::fill(samples.begin(), samples.end(), 0.0f); }
  bool empty() const { return samples.empty(); }

  // The value `delay` samples (0 .. length - 2) behind index w: between the samples at
  // delays floor(delay) and floor(delay) + 1, the nearer one exact at a whole delay.
  [[gnu::always_inline]] float read(std::uint32_t w, float delay) const;
};

// FxDelayMemory::read on a memory's samples and mask (a loop that stores into the audio
// keeps them in registers).
[[gnu::always_inline]] inline float fx_read(const float* samples, std::uint32_t mask, std::uint32_t w, float delay) {
  const auto whole = static_cast<std::int32_t>(delay);  // truncation is floor: delay >= 0
  const float frac = delay - static_cast<float>(whole);
  const std::uint32_t near = w - static_cast<std::uint32_t>(whole);
  const float b = samples[near & mask];
  const float a = samples[(near - 1) & mask];
  return b + (a - b) * frac;
}

[[gnu::always_inline]] inline float FxDelayMemory::read(std::uint32_t w, float delay) const {
  return fx_read(samples.data(), mask, w, delay);
}

// Four reads as FxDelayMemory::read gives them, lane k from memory `mem[k]` (all of one
// mask) at delay[k] (0 .. length - 2) behind w. The delays split into whole and fractional
// parts four at a time, and the samples gather into registers: lanes stored one by one and
// then loaded as a vector would stall.
[[gnu::always_inline]] inline simd::f32x4 fx_read4(const float* const (&mem)[4], std::uint32_t mask, std::uint32_t w,
                                                   simd::f32x4 delay) {
  const simd::i32x4 whole = __builtin_convertvector(delay, simd::i32x4);  // truncation is floor: delay >= 0
  const simd::f32x4 frac = delay - __builtin_convertvector(whole, simd::f32x4);
  auto at = [&](int k, std::uint32_t back) __attribute__((always_inline)) {
    return mem[k][(w - static_cast<std::uint32_t>(whole[k]) - back) & mask];
  };
  const simd::f32x4 b{at(0, 0), at(1, 0), at(2, 0), at(3, 0)};
  const simd::f32x4 a{at(0, 1), at(1, 1), at(2, 1), at(3, 1)};
  return b + (a - b) * frac;
}

// Up to eight memories in lanes, interleaved frame by frame (lane k's sample at index t
// sits at 8 t + k): one vector store writes a frame of all of them.
struct FxLaneDelay {
  std::vector<float> samples;  // 8 x a power-of-two count of frames
  std::uint32_t mask = 0;      // frames - 1

  // Off the audio thread: `frames` zeroed frames (a power of two).
  void assign(std::uint32_t frames) {
    samples.assign(std::size_t{frames} * 8, 0.0f);
    mask = frames - 1;
  }
  void clear() { std::fill(samples.begin(), samples.end(), 0.0f); }
  bool empty() const { return samples.empty(); }
  std::uint32_t frames() const { return mask + 1; }

  [[gnu::always_inline]] void write(std::uint32_t w, simd::f32x8 v) {
    simd::store8(samples.data() + std::size_t{w} * 8, v);
  }
  // Lanes 0 .. N - 1 read as FxDelayMemory::read would at delays whole + frac behind w
  // (whole the truncated delays, frac what is left); the other lanes 0.
  template <std::size_t N>
  [[gnu::always_inline]] simd::f32x8 read(std::uint32_t w, simd::i32x8 whole, simd::f32x8 frac) const {
    return read_lanes<N>(w, whole, frac, std::make_index_sequence<8>{});
  }

 private:
  // Built from registers: lanes stored one by one and then loaded as a vector would stall.
  template <std::size_t N, std::size_t... K>
  [[gnu::always_inline]] simd::f32x8 read_lanes(std::uint32_t w, simd::i32x8 whole, simd::f32x8 frac,
                                                std::index_sequence<K...>) const {
    const float* p = samples.data();
    const std::uint32_t m = mask;
    const simd::f32x8 b{(K < N ? p[((w - static_cast<std::uint32_t>(whole[K])) & m) * 8 + K] : 0.0f)...};
    const simd::f32x8 a{(K < N ? p[((w - static_cast<std::uint32_t>(whole[K]) - 1) & m) * 8 + K] : 0.0f)...};
    return b + (a - b) * frac;
  }
};

// Left and right memories written at one index.
struct FxStereoDelay {
  FxDelayMemory left, right;
  std::uint32_t write = 0;

  // Off the audio thread: both memories `length` zeroed samples, the index at 0.
  void assign(std::uint32_t length) {
    left.assign(length);
    right.assign(length);
    write = 0;
  }
  void clear() {
    left.clear();
    right.clear();
  }
};

}  // namespace brovane::zarv
