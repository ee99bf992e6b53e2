#pragma once
// A prepared reverb, block runners, impulse responses and the measures the reverb tests
// take of them: octave bands, decay time by Schroeder integration, correlation.
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <numbers>
#include <span>
#include <vector>

#include "engine/devices/space/reverb/space_reverb.hpp"
#include "engine/param_map.hpp"
#include "tests/devices/device_signals.hpp"

namespace brovane::reverb_test {

using namespace device_test;

inline std::unique_ptr<SpaceReverb> make_reverb(const ParamMap& params, float rate = 48000.0f) {
  std::unique_ptr<SpaceReverb> r = space_new();
  space_set_sample_rate(*r, rate);
  space_set_params(*r, params);
  return r;
}

inline void run_blocks(SpaceReverb& r, Stereo& s, std::initializer_list<std::size_t> sizes,
                       double tempo = 120.0) {
  device_test::run_blocks(s, sizes, nullptr,
                          [&r, tempo](std::span<float> l, std::span<float> rt, ProcessContext c) {
                            c.tempo_bpm = tempo;
                            space_process(r, l, rt, c);
                          });
}

inline void run(SpaceReverb& r, Stereo& s, double tempo = 120.0) {
  run_blocks(r, s, {256}, tempo);
}

// The wet response (mix 1) to a unit impulse at frame 0 on both channels.
inline Stereo impulse_response(ParamMap params, std::size_t n, float rate = 48000.0f) {
  params["mix"] = 1.0;
  auto r = make_reverb(params, rate);
  Stereo s(std::vector<float>(n, 0.0f));
  s.l[0] = s.r[0] = 1.0f;
  run(*r, s);
  return s;
}

// One octave band of a signal: a cookbook band-pass (0 dB at the centre), in doubles.
inline std::vector<double> octave_band(const std::vector<float>& x, double centre, double rate) {
  const double w = 2.0 * std::numbers::pi * centre / rate;
  const double alpha = std::sin(w) / (2.0 * std::numbers::sqrt2);
  const double a0 = 1.0 + alpha;
  const double b0 = alpha / a0, b2 = -alpha / a0;
  const double a1 = -2.0 * std::cos(w) / a0, a2 = (1.0 - alpha) / a0;
  std::vector<double> y(x.size());
  double z1 = 0.0, z2 = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double v = b0 * x[i] + z1;
    z1 = -a1 * v + z2;
    z2 = b2 * x[i] - a2 * v;
    y[i] = v;
  }
  return y;
}

// T60 from the Schroeder backward integral of h: the line through its -5 and -35 dB
// points, extended to 60 dB.
inline double schroeder_t60(const std::vector<double>& h, double rate) {
  std::vector<double> e(h.size() + 1, 0.0);
  for (std::size_t i = h.size(); i-- > 0;) e[i] = e[i + 1] + h[i] * h[i];
  auto time_at = [&](double db) {
    const double level = e[0] * std::pow(10.0, db / 10.0);
    std::size_t i = 0;
    while (i < h.size() && e[i] > level) ++i;
    return static_cast<double>(i) / rate;
  };
  return 2.0 * (time_at(-35.0) - time_at(-5.0));
}

// Correlation coefficient of a[from, to) and b[from, to).
inline double correlation(const std::vector<float>& a, const std::vector<float>& b,
                          std::size_t from, std::size_t to) {
  double ab = 0.0, aa = 0.0, bb = 0.0;
  for (std::size_t i = from; i < to; ++i) {
    ab += static_cast<double>(a[i]) * b[i];
    aa += static_cast<double>(a[i]) * a[i];
    bb += static_cast<double>(b[i]) * b[i];
  }
  return ab / std::sqrt(aa * bb);
}

// The first frame whose magnitude exceeds `floor`, or v.size().
inline std::size_t first_above(const std::vector<float>& v, double floor, std::size_t from = 0) {
  for (std::size_t i = from; i < v.size(); ++i) {
    if (std::fabs(v[i]) > floor) return i;
  }
  return v.size();
}

}  // namespace brovane::reverb_test
