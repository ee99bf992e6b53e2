#pragma once
// Shared pieces of the vocoder tests: a prepared record, signals (a voice made of noise
// with a resonant peak, a hiss, sung sines), block runners that watch the record between
// blocks, and band levels measured through the bank's own analysis bands.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <functional>
#include <memory>
#include <numbers>
#include <numeric>
#include <vector>

#include "engine/devices/voice/vocoder/vocoder.hpp"
#include "engine/dsp/biquad.hpp"
#include "tests/devices/device_signals.hpp"

namespace brovane::vocoder_test {

using namespace brovane::device_test;

inline constexpr float kRate = 48000.0f;

inline std::size_t ms(double t, double rate = kRate) {
  return static_cast<std::size_t>(t * 0.001 * rate);
}

inline std::unique_ptr<Vocoder> make_vocoder(const ParamMap& params, float rate = kRate) {
  auto v = std::make_unique<Vocoder>();
  vocoder_set_sample_rate(*v, rate);
  vocoder_set_params(*v, params);
  return v;
}

// A record that has run `settle_ms` of silence: a band count other than the default and a
// formant shift are in place by then (a shift of 12 semitones glides for 200 ms).
inline std::unique_ptr<Vocoder> settled_vocoder(const ParamMap& params, float rate = kRate,
                                                double settle_ms = 30.0) {
  auto v = make_vocoder(params, rate);
  std::vector<float> l(ms(settle_ms, rate), 0.0f), r = l;
  vocoder_process(*v, l, r, {});
  return v;
}

// Noise (fixed seed) through a peak filter of +24 dB at `peak_hz`: a vowel-like voice
// with one formant.
inline std::vector<float> resonant_noise(std::size_t n, double peak_hz, std::uint32_t seed,
                                         double amp = 0.2) {
  std::vector<float> x = noise(n, amp, seed);
  BiquadSection f{design_biquad(BiquadKind::Peak, kRate, static_cast<float>(peak_hz), 0.7f, 24.0f)};
  for (float& s : x) s = 0.1f * f.process(s);
  return x;
}

// Noise above 4.5 kHz: a held "s".
inline std::vector<float> hiss(std::size_t n, std::uint32_t seed) {
  std::vector<float> x = noise(n, 0.3, seed);
  BiquadSection a{design_biquad(BiquadKind::HighPass, kRate, 6000.0f, 0.7071f, 0.0f)};
  BiquadSection b{design_biquad(BiquadKind::HighPass, kRate, 6000.0f, 0.7071f, 0.0f)};
  for (float& s : x) s = b.process(a.process(s));
  return x;
}

// A sung note: a sine at the MIDI pitch with its second and third harmonics.
inline std::vector<float> sung(std::size_t n, double midi, double rate = kRate) {
  const double f = 440.0 * std::pow(2.0, (midi - 69.0) / 12.0);
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = 2.0 * std::numbers::pi * f * static_cast<double>(i) / rate;
    v[i] = static_cast<float>(0.3 * std::sin(t) + 0.1 * std::sin(2 * t) + 0.05 * std::sin(3 * t));
  }
  return v;
}

// Runs mono `voice` (both channels) through the record in blocks of `block`, calling
// `after(frames done)` after every block; the sidechain, when given, is cut likewise.
inline Stereo run(Vocoder& v, const std::vector<float>& voice, std::size_t block = 256,
                  const std::vector<float>* carrier = nullptr,
                  const std::function<void(std::size_t)>& after = {}) {
  Stereo s(voice);
  for (std::size_t pos = 0; pos < s.size(); pos += block) {
    const std::size_t n = std::min(block, s.size() - pos);
    ProcessContext ctx;
    if (carrier != nullptr) {
      ctx.sidechain_left = std::span<const float>(carrier->data() + pos, n);
      ctx.sidechain_right = std::span<const float>(carrier->data() + pos, n);
    }
    vocoder_process(v, std::span<float>(s.l.data() + pos, n), std::span<float>(s.r.data() + pos, n),
                    ctx);
    if (after) after(pos + n);
  }
  return s;
}

// The level in dB of x[from, to) in each analysis band of the record's bank: x through
// the band's three sections (in doubles), then its mean power.
inline std::vector<double> band_levels_db(const Vocoder& v, const std::vector<float>& x,
                                          std::size_t from, std::size_t to) {
  std::vector<double> out;
  for (std::uint32_t b = 0; b < v.bands_in_use; ++b) {
    const double b0 = v.bank.analysis.b0[b], a1 = v.bank.analysis.a1[b], a2 = v.bank.analysis.a2[b];
    double s1[3] = {}, s2[3] = {}, power = 0.0;
    for (std::size_t i = 0; i < to; ++i) {
      double y = x[i];
      for (int k = 0; k < 3; ++k) {
        const double in = y;
        y = b0 * in + s1[k];
        s1[k] = s2[k] - a1 * y;
        s2[k] = -b0 * in - a2 * y;
      }
      if (i >= from) power += y * y;
    }
    out.push_back(10.0 * std::log10(power / static_cast<double>(to - from) + 1e-30));
  }
  return out;
}

inline double correlation(const std::vector<double>& a, const std::vector<double>& b) {
  const double n = static_cast<double>(a.size());
  const double ma = std::accumulate(a.begin(), a.end(), 0.0) / n;
  const double mb = std::accumulate(b.begin(), b.end(), 0.0) / n;
  double sab = 0.0, saa = 0.0, sbb = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    sab += (a[i] - ma) * (b[i] - mb);
    saa += (a[i] - ma) * (a[i] - ma);
    sbb += (b[i] - mb) * (b[i] - mb);
  }
  return sab / std::sqrt(saa * sbb);
}

inline std::size_t loudest(const std::vector<double>& levels) {
  return static_cast<std::size_t>(std::max_element(levels.begin(), levels.end()) - levels.begin());
}

inline std::vector<double> minus(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> d(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) d[i] = a[i] - b[i];
  return d;
}

// The frequency in [lo, hi] where tone_amplitude of v[from, to) peaks (grid then halving).
inline double partial_hz(const std::vector<float>& v, std::size_t from, std::size_t to, double lo,
                         double hi) {
  double best = lo, best_amp = -1.0;
  const int grid = 40;
  for (int round = 0; round < 3; ++round) {
    const double step = (hi - lo) / grid;
    for (int k = 0; k <= grid; ++k) {
      const double f = lo + step * k;
      const double a = tone_amplitude(v, from, to, f, kRate);
      if (a > best_amp) {
        best_amp = a;
        best = f;
      }
    }
    lo = best - step;
    hi = best + step;
  }
  return best;
}

inline double cents(double f, double ref) { return 1200.0 * std::log2(f / ref); }

}  // namespace brovane::vocoder_test
