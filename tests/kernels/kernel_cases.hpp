#pragma once
// What every kernel test runs through: run lengths around the vector width and the
// kernels' unrolling, odd start offsets, and output runs with guard zones before and
// after them that must stay untouched.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace brovane::kernel_test {

inline std::uint32_t bits(float x) { return std::bit_cast<std::uint32_t>(x); }

inline const std::vector<std::size_t>& run_lengths() {
  static const std::vector<std::size_t> lengths = [] {
    std::vector<std::size_t> v;
    for (std::size_t n = 0; n <= 17; ++n) v.push_back(n);
    for (std::size_t n : {31u, 64u, 65u, 999u}) v.push_back(n);
    return v;
  }();
  return lengths;
}

// Start offsets into a buffer: aligned, and odd ones that put every vector access off its
// 16-byte boundary.
inline constexpr std::size_t kOffsets[] = {0, 1, 3};

inline constexpr std::size_t kGuard = 8;

// A buffer with `offset` + n floats between two guard zones, all filled with a sentinel.
class GuardedRun {
 public:
  GuardedRun(std::size_t offset, std::size_t n)
      : offset_(offset), n_(n), buf_(kGuard + offset + n + kGuard, sentinel()) {}
  float* data() { return buf_.data() + kGuard + offset_; }
  const float* data() const { return buf_.data() + kGuard + offset_; }
  std::vector<float> values() const { return {data(), data() + n_}; }
  // Whether everything outside [offset, offset + n) still holds the sentinel bits.
  bool guards_untouched() const {
    for (std::size_t i = 0; i < buf_.size(); ++i) {
      const bool inside = i >= kGuard + offset_ && i < kGuard + offset_ + n_;
      if (!inside && bits(buf_[i]) != bits(sentinel())) return false;
    }
    return true;
  }

  static float sentinel() { return std::bit_cast<float>(0x7fc0beefu); }  // a marked NaN

 private:
  std::size_t offset_;
  std::size_t n_;
  std::vector<float> buf_;
};

// Bit-for-bit equality of two runs (NaN payloads and zero signs included).
inline bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (bits(a[i]) != bits(b[i])) return false;
  }
  return true;
}

// A fixed-seed source of floats.
class Numbers {
 public:
  explicit Numbers(std::uint32_t seed) : x_(seed) {}
  // Uniform in [lo, hi).
  float uniform(float lo, float hi) {
    x_ = x_ * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(x_ >> 8) / 16777216.0f;
  }
  std::vector<float> uniform_run(std::size_t n, float lo, float hi) {
    std::vector<float> v(n);
    for (float& f : v) f = uniform(lo, hi);
    return v;
  }

 private:
  std::uint32_t x_;
};

// `values` copied into a guarded run at `offset`, so inputs start off alignment too.
inline GuardedRun placed(const std::vector<float>& values, std::size_t offset) {
  GuardedRun run(offset, values.size());
  for (std::size_t i = 0; i < values.size(); ++i) run.data()[i] = values[i];
  return run;
}

}  // namespace brovane::kernel_test
