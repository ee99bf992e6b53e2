#pragma once
// A prepared transient shaper, block runners, and the gain curve it applies.
#include <cstddef>
#include <initializer_list>
#include <span>
#include <vector>

#include "engine/devices/dynamics/transient/transient.hpp"
#include "engine/param_map.hpp"
#include "tests/devices/device_signals.hpp"

namespace brovane::transient_test {

using namespace device_test;

inline TransientShaper make_shaper(const ParamMap& params, float rate = 48000.0f) {
  TransientShaper t;
  transient_set_sample_rate(t, rate);
  transient_set_params(t, params);
  return t;
}

inline void run_blocks(TransientShaper& t, Stereo& s, std::initializer_list<std::size_t> sizes) {
  device_test::run_blocks(s, sizes, nullptr,
                          [&t](std::span<float> l, std::span<float> r, const ProcessContext&) {
                            transient_process(t, l, r);
                          });
}

inline void run(TransientShaper& t, Stereo& s) { run_blocks(t, s, {256}); }

// The smoothed gain in dB after each frame of `signal` (both channels), one frame per
// block (the result does not depend on the block size).
inline std::vector<double> gain_curve(const ParamMap& params, const std::vector<float>& signal,
                                      float rate = 48000.0f) {
  TransientShaper t = make_shaper(params, rate);
  std::vector<double> curve;
  curve.reserve(signal.size());
  for (float x : signal) {
    float l = x, r = x;
    transient_process(t, {&l, 1}, {&r, 1});
    curve.push_back(t.gain_db);
  }
  return curve;
}

// The frame at `ms` milliseconds.
inline std::size_t frame_at(double ms, float rate) {
  return static_cast<std::size_t>(ms * static_cast<double>(rate) / 1000.0);
}

}  // namespace brovane::transient_test
