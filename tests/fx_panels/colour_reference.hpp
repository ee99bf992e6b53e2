#pragma once
// Independent references for the colour panels' tests: the audio-EQ cookbook's analog
// prototypes in double precision (the bilinear transform maps them exactly, at
// W = tan(w / 2) / tan(w0 / 2)), and the Fourier series of a hard-clipped sine.
#include <cmath>
#include <numbers>

#include "engine/dsp/biquad.hpp"
#include "panels/testing/fake_editor.hpp"
#include "engine/panel_snapshot.hpp"

namespace brovane::testing {

inline double cookbook_db(BiquadKind kind, double rate, double f0, double q, double gain_db, double f) {
  const double w = std::tan(std::numbers::pi * f / rate) / std::tan(std::numbers::pi * f0 / rate);
  const double w2 = w * w;
  const double a = std::pow(10.0, gain_db / 40.0);
  const double ra = std::sqrt(a);
  const double res = (1.0 - w2) * (1.0 - w2) + (w / q) * (w / q);
  double mag = 1.0;
  switch (kind) {
    case BiquadKind::LowPass: mag = 1.0 / std::sqrt(res); break;
    case BiquadKind::HighPass: mag = w2 / std::sqrt(res); break;
    case BiquadKind::Peak: {
      const double n = (1.0 - w2) * (1.0 - w2) + (w * a / q) * (w * a / q);
      const double d = (1.0 - w2) * (1.0 - w2) + (w / (a * q)) * (w / (a * q));
      mag = std::sqrt(n / d);
      break;
    }
    case BiquadKind::LowShelf: {
      const double n = (a - w2) * (a - w2) + (ra * w / q) * (ra * w / q);
      const double d = (1.0 - a * w2) * (1.0 - a * w2) + (ra * w / q) * (ra * w / q);
      mag = a * std::sqrt(n / d);
      break;
    }
    case BiquadKind::HighShelf: {
      const double n = (1.0 - a * w2) * (1.0 - a * w2) + (ra * w / q) * (ra * w / q);
      const double d = (a - w2) * (a - w2) + (ra * w / q) * (ra * w / q);
      mag = a * std::sqrt(n / d);
      break;
    }
    default: break;
  }
  return 20.0 * std::log10(mag);
}

// Harmonic n (odd) of clamp(A sin t, -1, 1), A > 1: (4 / pi) times the integral over a
// quarter period.
inline double clipped_sine_harmonic(double amplitude, int n) {
  const double alpha = std::asin(1.0 / amplitude);
  double inner;
  if (n == 1) {
    inner = amplitude / 2.0 * (alpha - std::sin(2.0 * alpha) / 2.0);
  } else {
    inner = amplitude / 2.0 * (std::sin((n - 1) * alpha) / (n - 1) - std::sin((n + 1) * alpha) / (n + 1));
  }
  return 4.0 / std::numbers::pi * (inner + std::cos(n * alpha) / n);
}

// The snapshot's parameter map as the editor fills it: every parameter of the device.
inline void fill_snapshot(PanelSnapshot& snapshot, const FakeEditor& editor) {
  for (std::size_t i = 0; i < editor.params().size(); ++i) snapshot.params[editor.params()[i].id] = editor.value(i);
}

}  // namespace brovane::testing
