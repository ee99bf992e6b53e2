#pragma once
// Shared pieces of the amp matcher's tests: 64-bit cookbook biquads (the reference the
// cabinet curves and the chain's filters are measured against), a chain set up from
// plain settings, and the processor run over stereo buffers.
#include <cmath>
#include <complex>
#include <cstddef>
#include <initializer_list>
#include <numbers>
#include <span>
#include <vector>

#include "engine/devices/dolvek/dolvek.hpp"
#include "engine/devices/dolvek/rig/rig_chain.hpp"
#include "engine/devices/eq/eq_curve_gain.hpp"
#include "tests/devices/device_signals.hpp"

namespace brovane::dolvek::dolvek_test {

using device_test::Stereo;

// The cookbook biquad of a kind in 64 bits (a0 normalised), a1 / a2 as denominators.
struct Biquad64 {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

inline Biquad64 cookbook(BiquadKind kind, double rate, double f, double q, double gain_db) {
  const double a = std::pow(10.0, gain_db / 40.0);
  const double w = 2.0 * std::numbers::pi * f / rate;
  const double cw = std::cos(w), sw = std::sin(w);
  const double alpha = sw / (2.0 * q);
  double b0 = 1, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
  switch (kind) {
    case BiquadKind::LowPass:
      b0 = (1 - cw) / 2, b1 = 1 - cw, b2 = (1 - cw) / 2, a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
      break;
    case BiquadKind::HighPass:
      b0 = (1 + cw) / 2, b1 = -(1 + cw), b2 = (1 + cw) / 2, a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
      break;
    case BiquadKind::Peak:
      b0 = 1 + alpha * a, b1 = -2 * cw, b2 = 1 - alpha * a, a0 = 1 + alpha / a, a1 = -2 * cw, a2 = 1 - alpha / a;
      break;
    case BiquadKind::LowShelf: {
      const double s = 2 * std::sqrt(a) * alpha;
      b0 = a * ((a + 1) - (a - 1) * cw + s), b1 = 2 * a * ((a - 1) - (a + 1) * cw), b2 = a * ((a + 1) - (a - 1) * cw - s);
      a0 = (a + 1) + (a - 1) * cw + s, a1 = -2 * ((a - 1) + (a + 1) * cw), a2 = (a + 1) + (a - 1) * cw - s;
      break;
    }
    case BiquadKind::HighShelf: {
      const double s = 2 * std::sqrt(a) * alpha;
      b0 = a * ((a + 1) + (a - 1) * cw + s), b1 = -2 * a * ((a - 1) + (a + 1) * cw), b2 = a * ((a + 1) + (a - 1) * cw - s);
      a0 = (a + 1) - (a - 1) * cw + s, a1 = 2 * ((a - 1) - (a + 1) * cw), a2 = (a + 1) - (a - 1) * cw - s;
      break;
    }
    default:
      break;
  }
  return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

// |H| in dB at f.
inline double response_db(const Biquad64& q, double rate, double f) {
  const std::complex<double> z = std::polar(1.0, -2.0 * std::numbers::pi * f / rate);
  const std::complex<double> num = q.b0 + q.b1 * z + q.b2 * z * z;
  const std::complex<double> den = 1.0 + q.a1 * z + q.a2 * z * z;
  return 20.0 * std::log10(std::abs(num) / std::abs(den));
}

// The summed gain of band settings in 64 bits, each band designed at `rate`.
inline double bands_db(std::span<const BiquadSetting> bands, double rate, double f) {
  double sum = 0.0;
  for (const BiquadSetting& b : bands) sum += response_db(cookbook(b.kind, rate, b.frequency, b.q, b.gain_db), rate, f);
  return sum;
}

// A chain at `rate` with its filters designed for `settings`.
inline RigChain designed_chain(const ChainSettings& settings, const RigVoicing& voicing, RigInstrument instrument,
                               float rate = 48000.0f) {
  RigChain c = new_rig_chain(rate);
  update_chain_filters(c, settings, voicing, instrument);
  return c;
}

inline std::vector<float> run_chain(RigChain& c, const ChainSettings& s, const RigVoicing& v, std::vector<float> x) {
  for (float& sample : x) sample = run_rig_model(c, sample, s, v);
  return x;
}

// Settings that leave a chain linear and flat: no trim, 15 Hz tight, no push, flat tone,
// the cabinet fully in, unit level.
inline ChainSettings flat_settings() {
  ChainSettings s;
  s.input_gain = 1.0f;
  s.tight = 15.0f;
  s.cab_blend = 1.0f;
  s.output_level = 1.0f;
  return s;
}

// The gain in dB of a steady sine through a chain: the level over the last half of a
// two-second run against the input's.
inline double sine_gain_db(RigChain c, const ChainSettings& s, const RigVoicing& v, double f, double rate = 48000.0) {
  const std::size_t n = static_cast<std::size_t>(rate) * 2;
  const std::vector<float> in = device_test::sine(n, 0.1, f, rate);
  const std::vector<float> out = run_chain(c, s, v, in);
  double e_in = 0.0, e_out = 0.0;
  for (std::size_t i = n / 2; i < n; ++i) {
    e_in += static_cast<double>(in[i]) * in[i];
    e_out += static_cast<double>(out[i]) * out[i];
  }
  return 10.0 * std::log10(e_out / e_in);
}

// Runs the record over the buffer in blocks of the given sizes (repeating the list).
inline void run_dolvek(Dolvek& d, Stereo& s, std::initializer_list<std::size_t> sizes, bool playing = false) {
  device_test::run_blocks(s, sizes, nullptr, [&](std::span<float> l, std::span<float> r, ProcessContext c) {
    c.playing = playing;
    dolvek_process(d, l, r, c);
  });
}

}  // namespace brovane::dolvek::dolvek_test
