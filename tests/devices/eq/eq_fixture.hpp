#pragma once
// A prepared equalizer record, parameter maps by band, and the reference responses: the
// cookbook and Butterworth analog prototypes at the pre-warped frequency, in doubles.
#include <cmath>
#include <complex>
#include <cstddef>
#include <memory>
#include <numbers>
#include <string>

#include "engine/devices/eq/parametric_eq.hpp"
#include "engine/param_map.hpp"
#include "tests/devices/device_signals.hpp"

namespace brovane::eq_test {

using namespace device_test;

inline constexpr double kRate = 48000.0;

inline std::string key(int band, const char* field) {
  return "b" + std::to_string(band) + "_" + field;
}

// Band `band` (1 .. 24) switched on with the given settings, added to `p`.
inline void add_band(ParamMap& p, int band, int type, double freq, double gain, double q,
                     double slope = 12.0, int place = 0) {
  p[key(band, "on")] = 1.0;
  p[key(band, "type")] = type;
  p[key(band, "freq")] = freq;
  p[key(band, "gain")] = gain;
  p[key(band, "q")] = q;
  p[key(band, "slope")] = slope;
  p[key(band, "place")] = place;
}

inline ParamMap one_band(int type, double freq, double gain, double q, double slope = 12.0,
                         int place = 0) {
  ParamMap p;
  add_band(p, 1, type, freq, gain, q, slope, place);
  return p;
}

inline std::unique_ptr<ParametricEq> make_eq(const ParamMap& params, double rate = kRate) {
  auto eq = std::make_unique<ParametricEq>();
  eq_prepare(*eq, rate);
  eq_set_params(*eq, params);
  return eq;
}

inline void run(ParametricEq& eq, Stereo& s) { eq_process(eq, s.l, s.r); }

// Runs frames [from, to) of s.
inline void run(ParametricEq& eq, Stereo& s, std::size_t from, std::size_t to) {
  eq_process(eq, std::span<float>(s.l.data() + from, to - from),
             std::span<float>(s.r.data() + from, to - from));
}

// The gain in dB the processor gives a sine of `freq` (both channels), measured over the
// last second of 1.5 s (whole cycles for whole-Hz frequencies).
inline double rendered_db(const ParamMap& params, double freq, double amp = 0.25) {
  const std::size_t n = 72000, from = 24000;
  Stereo s(sine(n, amp, freq, kRate));
  auto eq = make_eq(params);
  run(*eq, s);
  return gain_to_db(tone_amplitude(s.l, from, n, freq, kRate) / amp);
}

inline double x_of(double f, double rate = kRate) { return std::tan(std::numbers::pi * f / rate); }

// The reference magnitude in dB of one band at f: the analog prototype evaluated at
// s = j tan(pi f / rate) / tan(pi f0 / rate).
inline double reference_db(int type, double f0, double gain_db, double q, double slope, double f,
                           double rate = kRate) {
  using C = std::complex<double>;
  const double fc = std::clamp(f0, 5.0, 0.49 * rate);
  const C s(0.0, x_of(f, rate) / x_of(fc, rate));
  const double a = std::pow(10.0, std::clamp(gain_db, -60.0, 60.0) / 40.0);
  q = std::clamp(q, 0.05, 40.0);
  const double sa = std::sqrt(a);
  C h;
  switch (type) {
    case 0: h = (s * s + s * (a / q) + 1.0) / (s * s + s / (a * q) + 1.0); break;
    case 1: h = a * (s * s + s * (sa / q) + a) / (a * s * s + s * (sa / q) + 1.0); break;
    case 2: h = a * (a * s * s + s * (sa / q) + 1.0) / (s * s + s * (sa / q) + a); break;
    case 5: h = (s * s + 1.0) / (s * s + s / q + 1.0); break;
    case 6: h = (s / q) / (s * s + s / q + 1.0); break;
    case 7: h = (a * s * s + s * (sa / q) + 1.0) / (s * s + s * (sa / q) + a); break;
    default: {
      const int poles = slope == 96.0 ? 16 : static_cast<int>(slope / 6.0);
      h = 1.0;
      const bool low_cut = type == 3;
      if (poles % 2 == 1) h *= low_cut ? s / (s + 1.0) : 1.0 / (s + 1.0);
      for (int j = 0; j < poles / 2; ++j) {
        const double k = 2.0 * std::sin((2.0 * j + 1.0) * std::numbers::pi / (2.0 * poles)) *
                         0.7071067811865476 / q;
        h *= (low_cut ? s * s : C(1.0)) / (s * s + k * s + 1.0);
      }
    }
  }
  return 20.0 * std::log10(std::abs(h));
}

// The band designed as the processor designs it, at the rate, with its own gain.
inline EqBandFilter design(int type, double freq, double gain, double q, double slope = 12.0,
                           double rate = kRate) {
  EqBand b;
  b.type = static_cast<EqBandType>(type);
  b.freq = freq;
  b.gain = gain;
  b.q = q;
  b.slope = slope;
  EqBandFilter f;
  f.count = eq_band_filter(b, rate, gain, f.sections.data());
  return f;
}

inline double response_db(int type, double freq, double gain, double q, double slope, double f) {
  return eq_response_at(design(type, freq, gain, q, slope), x_of(f));
}

}  // namespace brovane::eq_test
