#pragma once
// Signals and measurements of the pitch-correction tests: tones of known frequency, and
// an f0 estimate of a rendered output that does not use the device's own detector (the
// peak of a Hann-windowed spectrum, refined by a ternary search on frequency).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <numbers>
#include <vector>

#include "engine/devices/voice/tune/tune_processor.hpp"
#include "engine/param_map.hpp"
#include "tests/devices/device_signals.hpp"

namespace brovane::tune_test {

using device_test::Stereo;

inline double midi_of(double hz) { return 69.0 + 12.0 * std::log2(hz / 440.0); }
inline double cents(double hz, double ref) { return 1200.0 * std::log2(hz / ref); }

// A band-limited sawtooth of `freq` Hz (harmonics below 0.45 x rate), amplitude about amp.
inline std::vector<float> saw(std::size_t n, double amp, double freq, double rate) {
  std::vector<float> v(n, 0.0f);
  const int harmonics = static_cast<int>(0.45 * rate / freq);
  for (std::size_t i = 0; i < n; ++i) {
    double s = 0.0;
    const double ph = 2.0 * std::numbers::pi * freq * static_cast<double>(i) / rate;
    for (int k = 1; k <= harmonics; ++k) s += std::sin(k * ph) / k;
    v[i] = static_cast<float>(amp * 0.6 * s);
  }
  return v;
}

// |windowed DTFT| of v[from, to) at `freq` (the phasor advanced by rotation).
inline double hann_magnitude(const std::vector<float>& v, std::size_t from, std::size_t to,
                             double freq, double rate) {
  const double w = 2.0 * std::numbers::pi * freq / rate;
  const double n = static_cast<double>(to - from);
  const double cw = std::cos(w), sw = std::sin(w);
  const double cv = std::cos(2.0 * std::numbers::pi / n), sv = std::sin(2.0 * std::numbers::pi / n);
  double pr = 1.0, pi = 0.0;  // e^{-i w k}
  double qr = 1.0, qi = 0.0;  // e^{i 2 pi k / n}, for the window
  double re = 0.0, im = 0.0;
  for (std::size_t i = from; i < to; ++i) {
    const double x = (0.5 - 0.5 * qr) * v[i];
    re += x * pr;
    im += x * pi;
    const double npr = pr * cw + pi * sw, npi = pi * cw - pr * sw;
    pr = npr;
    pi = npi;
    const double nqr = qr * cv - qi * sv, nqi = qi * cv + qr * sv;
    qr = nqr;
    qi = nqi;
  }
  return std::hypot(re, im);
}

// The frequency of the strongest spectral peak within about 11 % of `guess`.
inline double measure_f0(const std::vector<float>& v, std::size_t from, std::size_t to,
                         double guess, double rate) {
  double best = guess, best_mag = -1.0;
  for (int k = -40; k <= 40; ++k) {
    const double f = guess * std::pow(2.0, k * 0.00375);
    const double m = hann_magnitude(v, from, to, f, rate);
    if (m > best_mag) {
      best_mag = m;
      best = f;
    }
  }
  double a = best * std::pow(2.0, -0.004), b = best * std::pow(2.0, 0.004);
  for (int it = 0; it < 40; ++it) {
    const double m1 = a + (b - a) / 3.0, m2 = b - (b - a) / 3.0;
    if (hann_magnitude(v, from, to, m1, rate) < hann_magnitude(v, from, to, m2, rate)) {
      a = m1;
    } else {
      b = m2;
    }
  }
  return 0.5 * (a + b);
}

inline std::unique_ptr<TuneProcessor> make_tune(const ParamMap& params, float rate = 48000.0f) {
  auto p = std::make_unique<TuneProcessor>();
  p->prepare(rate, 1024);
  p->set_params(params);
  return p;
}

// A context carrying MIDI events.
inline ProcessContext with_events(std::span<const MidiEvent> events) {
  ProcessContext c;
  c.events = events;
  return c;
}

// Runs a stereo buffer through the processor in blocks of 256.
inline void run(TuneProcessor& p, Stereo& s, const ProcessContext& first = {}) {
  for (std::size_t pos = 0; pos < s.size(); pos += 256) {
    const std::size_t n = std::min<std::size_t>(256, s.size() - pos);
    p.process(s.l.data() + pos, s.r.data() + pos, static_cast<std::uint32_t>(n),
              pos == 0 ? first : ProcessContext{});
  }
}

// Speed 0 and humanize 0, the base of the correction tests, with `more` on top.
inline ParamMap instant(ParamMap more = {}) {
  ParamMap m = {{"speed_ms", 0.0}, {"humanize", 0.0}, {"_pkey", -1.0}, {"_pscale", 2.0}};
  for (const auto& [k, v] : more) m[k] = v;
  return m;
}

// A steady tone, its settings on top of instant(), and the output frequency they give in
// C major.
struct CorrectionCase {
  const char* name;
  double input_hz;
  ParamMap params;
  double output_hz;
};

inline std::vector<CorrectionCase> correction_cases() {
  return {
      {"A4 + 30 cents", 447.69, {{"amount", 1.0}}, 440.0},
      {"half amount", 447.69, {{"amount", 0.5}}, 443.83},
      {"within tolerance", 447.69, {{"tolerance", 50.0}}, 447.69},
      {"A sharp is not in C major", 460.0, {}, 440.0},
      {"reference 445", 447.69, {{"reference_hz", 445.0}}, 445.0},
      {"transpose a fifth", 440.0, {{"transpose", 7.0}}, 659.26},
      {"detune +50", 440.0 * std::pow(2.0, 0.4 / 12.0), {{"detune", 50.0}},
       440.0 * std::pow(2.0, 0.5 / 12.0)},
  };
}

}  // namespace brovane::tune_test
