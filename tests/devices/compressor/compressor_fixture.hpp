#pragma once
// Small helpers for the compressor tests: building a prepared compressor, test signals,
// running blocks and reading what came out.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <numbers>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "engine/devices/dynamics/compressor/compressor.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/param_map.hpp"
#include "engine/processor.hpp"

namespace brovane::compressor_test {

inline double db_to_gain(double db) { return std::pow(10.0, db / 20.0); }
inline double gain_to_db(double g) { return 20.0 * std::log10(g); }

// A compressor at `rate` with `params` applied (missing keys take the defaults).
inline Compressor make_compressor(const ParamMap& params, float rate = 48000.0f) {
  Compressor c;
  compressor_prepare(c, rate);
  compressor_set_params(c, params);
  return c;
}

// A square wave of amplitude `amp` alternating every sample: the peak detector sees a
// steady level while the sign changes.
inline std::vector<float> square(std::size_t n, double amp) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<float>(i % 2 == 0 ? amp : -amp);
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

// Stereo buffers processed in place.
struct Stereo {
  std::vector<float> l, r;
  Stereo() = default;
  Stereo(std::vector<float> left, std::vector<float> right)
      : l(std::move(left)), r(std::move(right)) {}
  explicit Stereo(std::vector<float> both) : l(both), r(std::move(both)) {}
  std::size_t size() const { return l.size(); }
};

// Processes the whole buffer as one block, with an optional sidechain key.
inline void run(Compressor& c, Stereo& s, const Stereo* key = nullptr) {
  ProcessContext ctx;
  if (key != nullptr) {
    ctx.sidechain_left = std::span<const float>(key->l);
    ctx.sidechain_right = std::span<const float>(key->r);
  }
  compressor_process(c, s.l, s.r, ctx);
}

// Processes the buffer in blocks of the given sizes (repeating the list); the sidechain,
// when given, is cut into the same blocks.
inline void run_blocks(Compressor& c, Stereo& s, std::initializer_list<std::size_t> sizes,
                       const Stereo* key = nullptr) {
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
      compressor_process(c, std::span<float>(s.l.data() + pos, n),
                         std::span<float>(s.r.data() + pos, n), ctx);
      pos += n;
    }
  }
}

// Gain reduction in dB seen at frame i: how much quieter the output is than the input.
inline double reduction_at(const Stereo& in, const Stereo& out, std::size_t i) {
  return -gain_to_db(std::fabs(static_cast<double>(out.l[i])) /
                     std::fabs(static_cast<double>(in.l[i])));
}

inline std::vector<float> lane_values(const Compressor& c, std::size_t lane) {
  const MeterRing& ring = c.meter.tap->lane(lane);
  return tap_read_last(ring, static_cast<std::size_t>(ring.write_count()));
}

inline float level_slot(const Compressor& c, std::size_t i) { return c.meter.tap->level(i); }

}  // namespace brovane::compressor_test
