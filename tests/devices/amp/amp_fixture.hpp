#pragma once
// A prepared amp, block runners, and tone measurements: the level of one frequency in a
// rendered sine, and the designed response of a list of biquads.
#include <cmath>
#include <complex>
#include <cstddef>
#include <initializer_list>
#include <numbers>
#include <span>
#include <vector>

#include "engine/devices/colour/amp/amp.hpp"
#include "engine/dsp/biquad.hpp"
#include "engine/param_map.hpp"
#include "tests/devices/device_signals.hpp"

namespace brovane::amp_test {

using namespace device_test;

inline AmpSim make_amp(const ParamMap& params, float rate = 48000.0f) {
  AmpSim a;
  amp_set_sample_rate(a, rate);
  amp_set_params(a, params);
  return a;
}

// Every section state, z1 and z2 of each lane.
inline std::vector<float> section_states(const AmpSim& a) {
  std::vector<float> v;
  for (const BiquadLanes& s : a.sections) {
    for (int lane = 0; lane < 4; ++lane) {
      v.push_back(s.z1[lane]);
      v.push_back(s.z2[lane]);
    }
  }
  return v;
}

inline void run_blocks(AmpSim& a, Stereo& s, std::initializer_list<std::size_t> sizes) {
  device_test::run_blocks(s, sizes, nullptr,
                          [&a](std::span<float> l, std::span<float> r, const ProcessContext& c) {
                            amp_process(a, l, r, c);
                          });
}

inline void run(AmpSim& a, Stereo& s, std::size_t block = 256) { run_blocks(a, s, {block}); }

// The amplitude of `freq` in v[from, from + n) (n frames holding whole periods).
inline double amplitude_at(const std::vector<float>& v, std::size_t from, std::size_t n,
                           double freq, double rate) {
  std::complex<double> sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double w = 2.0 * std::numbers::pi * freq * static_cast<double>(i + from) / rate;
    sum += static_cast<double>(v[from + i]) * std::polar(1.0, -w);
  }
  return 2.0 * std::abs(sum) / static_cast<double>(n);
}

// Gain in dB of the amp on a steady sine at `amp` (linear): one second, the second half
// measured (0.5 s holds whole periods of every frequency that is a multiple of 2 Hz).
inline double sine_gain_db(const ParamMap& params, double freq, double amp = 0.01) {
  constexpr double kRate = 48000.0;
  AmpSim a = make_amp(params);
  Stereo s(sine(48000, amp, freq, kRate));
  run(a, s);
  return gain_to_db(amplitude_at(s.l, 24000, 24000, freq, kRate) / amp);
}

// |H(e^jw)| in dB of one biquad.
inline double biquad_gain_db(const BiquadCoeffs& c, double rate, double freq) {
  const std::complex<double> z = std::polar(1.0, -2.0 * std::numbers::pi * freq / rate);
  const double b0 = c.b0, b1 = c.b1, b2 = c.b2, a1 = c.a1, a2 = c.a2;
  const std::complex<double> num = b0 + (b1 + b2 * z) * z;
  const std::complex<double> den = 1.0 + (a1 + a2 * z) * z;
  return gain_to_db(std::abs(num / den));
}

}  // namespace brovane::amp_test
