#pragma once
// Test signals and block runners shared by the device tests: stereo buffers processed in
// place, squares (a steady peak with changing sign), sines, seeded noise, and the values
// a meter lane has written.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <numbers>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "engine/dsp/tap.hpp"
#include "engine/processor.hpp"

namespace brovane::device_test {

inline double db_to_gain(double db) { return std::pow(10.0, db / 20.0); }
inline double gain_to_db(double g) { return 20.0 * std::log10(g); }

// Amplitude `amp` alternating in sign every frame.
inline std::vector<float> square(std::size_t n, double amp) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<float>(i % 2 == 0 ? amp : -amp);
  return v;
}

// A square wave of `freq` Hz (+amp for the first half of each period, -amp for the
// second): a steady peak that a peak detector holds.
inline std::vector<float> square_wave(std::size_t n, double amp, double freq, double rate) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double phase = std::fmod(static_cast<double>(i) * freq / rate, 1.0);
    v[i] = static_cast<float>(phase < 0.5 ? amp : -amp);
  }
  return v;
}

inline std::vector<float> sine(std::size_t n, double amp, double freq, double rate,
                               double phase = 0.0) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) {
    v[i] = static_cast<float>(
        amp * std::sin(2.0 * std::numbers::pi * freq * static_cast<double>(i) / rate + phase));
  }
  return v;
}

// Uniform noise in [-amp, amp) from a fixed seed.
inline std::vector<float> noise(std::size_t n, double amp, std::uint32_t seed) {
  std::vector<float> v(n);
  std::uint32_t x = seed;
  for (float& s : v) {
    x = x * 1664525u + 1013904223u;
    s = static_cast<float>(amp * (static_cast<double>(x >> 8) / 8388608.0 - 1.0));
  }
  return v;
}

inline std::vector<float> concat(std::initializer_list<std::vector<float>> parts) {
  std::vector<float> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

struct Stereo {
  std::vector<float> l, r;
  Stereo() = default;
  Stereo(std::vector<float> left, std::vector<float> right)
      : l(std::move(left)), r(std::move(right)) {}
  explicit Stereo(std::vector<float> both) : l(both), r(std::move(both)) {}
  std::size_t size() const { return l.size(); }
};

// Calls process(left, right, context) over the buffer in blocks of the given sizes
// (repeating the list); the sidechain, when given, is cut into the same blocks.
template <class Process>
void run_blocks(Stereo& s, std::initializer_list<std::size_t> sizes, const Stereo* key,
                Process&& process) {
  std::size_t pos = 0;
  while (pos < s.size()) {
    for (std::size_t want : sizes) {
      if (pos >= s.size()) break;
      const std::size_t n = want < s.size() - pos ? want : s.size() - pos;
      ProcessContext ctx;
      if (key != nullptr) {
        ctx.sidechain_left = std::span<const float>(key->l.data() + pos, n);
        ctx.sidechain_right = std::span<const float>(key->r.data() + pos, n);
      }
      process(std::span<float>(s.l.data() + pos, n), std::span<float>(s.r.data() + pos, n), ctx);
      pos += n;
    }
  }
}

// Everything a lane has written, oldest first (at most its length).
inline std::vector<float> lane_values(const MeterTap& tap, std::size_t lane) {
  const MeterRing& ring = tap.lane(lane);
  return tap_read_last(ring, static_cast<std::size_t>(
                                 std::min<std::uint64_t>(ring.write_count(), ring.length())));
}

// Largest magnitude of v[from, to).
inline double peak(const std::vector<float>& v, std::size_t from, std::size_t to) {
  double p = 0.0;
  for (std::size_t i = from; i < to; ++i) p = std::max(p, std::fabs(static_cast<double>(v[i])));
  return p;
}

}  // namespace brovane::device_test
