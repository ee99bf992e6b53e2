#pragma once
// A prepared multiband compressor, block runners, and the frequency responses the
// crossovers must have (from the designed sections, in double precision).
#include <cmath>
#include <complex>
#include <cstddef>
#include <initializer_list>
#include <numbers>
#include <span>
#include <vector>

#include "engine/devices/dynamics/multiband/multiband.hpp"
#include "engine/param_map.hpp"
#include "tests/devices/device_signals.hpp"

namespace brovane::multiband_test {

using namespace device_test;
using Complex = std::complex<double>;

inline MultibandCompressor make_multiband(const ParamMap& params, float rate = 48000.0f) {
  MultibandCompressor mb;
  multiband_set_sample_rate(mb, rate);
  multiband_set_params(mb, params);
  return mb;
}

inline void run_blocks(MultibandCompressor& mb, Stereo& s, std::initializer_list<std::size_t> sizes,
                       const Stereo* key = nullptr) {
  device_test::run_blocks(s, sizes, key,
                          [&mb](std::span<float> l, std::span<float> r, const ProcessContext& ctx) {
                            multiband_process(mb, l, r, ctx);
                          });
}

inline void run(MultibandCompressor& mb, Stereo& s, const Stereo* key = nullptr) {
  run_blocks(mb, s, {256}, key);
}

// Every ratio 1: the device is linear, its output the bands times their gains.
inline ParamMap linear(double low_gain_db = 0.0, double mid_gain_db = 0.0,
                       double high_gain_db = 0.0) {
  return {{"low_ratio", 1.0},           {"mid_ratio", 1.0},
          {"high_ratio", 1.0},          {"low_gain_db", low_gain_db},
          {"mid_gain_db", mid_gain_db}, {"high_gain_db", high_gain_db}};
}

// The response at f of a run h (an impulse response) at `rate`.
inline Complex spectrum_at(const std::vector<float>& h, double f, double rate) {
  Complex sum = 0.0;
  const double w = -2.0 * std::numbers::pi * f / rate;
  for (std::size_t n = 0; n < h.size(); ++n) sum += static_cast<double>(h[n]) * std::polar(1.0, w * n);
  return sum;
}

// The response at f of one section with coefficients c at `rate`.
inline Complex section_response(const BiquadCoeffs& c, double f, double rate) {
  const Complex z1 = std::polar(1.0, -2.0 * std::numbers::pi * f / rate);
  const Complex z2 = z1 * z1;
  return (Complex(c.b0) + Complex(c.b1) * z1 + Complex(c.b2) * z2) /
         (1.0 + Complex(c.a1) * z1 + Complex(c.a2) * z2);
}

// Low-pass and high-pass of a pair, each the square of its section.
struct PairResponse {
  Complex low, high;
};
inline PairResponse pair_response(double fc, double f, double rate) {
  const auto r = static_cast<float>(rate);
  const auto c = static_cast<float>(fc);
  const Complex lp = section_response(design_biquad(BiquadKind::LowPass, r, c, 0.7071f, 0.0f), f, rate);
  const Complex hp = section_response(design_biquad(BiquadKind::HighPass, r, c, 0.7071f, 0.0f), f, rate);
  return {lp * lp, hp * hp};
}

// |g_l LP_l^2 (LP_h^2 + HP_h^2) + g_m HP_l^2 LP_h^2 + g_h HP_l^2 HP_h^2| at f, as a complex
// value: the whole device with every ratio 1 and linear band gains g.
inline Complex band_sum_response(double f_low, double f_high, double f, double rate, double gl,
                                 double gm, double gh) {
  const PairResponse lo = pair_response(f_low, f, rate);
  const PairResponse hi = pair_response(f_high, f, rate);
  return gl * lo.low * (hi.low + hi.high) + gm * lo.high * hi.low + gh * lo.high * hi.high;
}

// The impulse response of both channels through a fresh device with `params`.
inline std::vector<float> impulse_response(const ParamMap& params, std::size_t n = 32768) {
  MultibandCompressor mb = make_multiband(params);
  std::vector<float> x(n, 0.0f);
  x[0] = 1.0f;
  Stereo s(x);
  run(mb, s);
  return s.l;
}

}  // namespace brovane::multiband_test
