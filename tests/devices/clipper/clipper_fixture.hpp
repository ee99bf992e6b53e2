#pragma once
// A prepared clipper, block runs and the measurements the clipper tests share.
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

#include "engine/devices/dynamics/clipper/clipper.hpp"
#include "engine/param_map.hpp"
#include "tests/devices/device_signals.hpp"

namespace brovane::clipper_test {

using namespace device_test;

inline constexpr std::size_t kLatency = kClipperLatency;

inline std::unique_ptr<Clipper> make_clipper(const ParamMap& params, float rate = 48000.0f) {
  auto c = std::make_unique<Clipper>();
  clipper_prepare(*c, rate);
  clipper_set_params(*c, params);
  return c;
}

inline void run_blocks(Clipper& c, Stereo& s, std::initializer_list<std::size_t> sizes) {
  device_test::run_blocks(s, sizes, nullptr,
                          [&c](std::span<float> l, std::span<float> r, const ProcessContext&) {
                            clipper_process(c, l, r);
                          });
}

inline void run(Clipper& c, Stereo& s) { run_blocks(c, s, {256}); }

// A square of `freq` Hz (whole periods of frames) at amplitude amp.
inline std::vector<float> square_wave(std::size_t n, double amp, std::size_t period) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<float>((i % period) < period / 2 ? amp : -amp);
  return v;
}

// Noise at amplitude amp low-passed at 16 kHz (48 kHz rate).
inline std::vector<float> band_limited_noise(std::size_t n, double amp, std::uint32_t seed) {
  return low_passed(noise(n, amp, seed), 16000.0 / 48000.0);
}

// Energy of a - b delayed by `delay`, relative to that of a, in dB, over [from, to).
inline double null_db(const std::vector<float>& in, const std::vector<float>& out,
                      std::size_t delay, std::size_t from, std::size_t to) {
  double e_in = 0.0, e_diff = 0.0;
  for (std::size_t i = from; i < to; ++i) {
    const double x = in[i - delay];
    const double d = static_cast<double>(out[i]) - x;
    e_in += x * x;
    e_diff += d * d;
  }
  return 10.0 * std::log10(e_diff / e_in);
}

// Energy of out relative to that of in over [from, to), in dB.
inline double relative_db(const std::vector<float>& in, const std::vector<float>& out,
                          std::size_t from, std::size_t to) {
  double e_in = 0.0, e_out = 0.0;
  for (std::size_t i = from; i < to; ++i) {
    e_in += static_cast<double>(in[i]) * in[i];
    e_out += static_cast<double>(out[i]) * out[i];
  }
  return 10.0 * std::log10(e_out / e_in);
}

}  // namespace brovane::clipper_test
