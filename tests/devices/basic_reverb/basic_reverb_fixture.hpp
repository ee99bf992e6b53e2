#pragma once
// A basic reverb built as its owner builds it, its block runner and impulse responses.
#include <cstddef>
#include <initializer_list>
#include <span>
#include <vector>

#include "engine/devices/space/basic_reverb/basic_reverb.hpp"
#include "engine/param_map.hpp"
#include "tests/devices/device_signals.hpp"

namespace brovane::basic_reverb_test {

using namespace device_test;

inline constexpr double kRate = 48000.0;

inline BasicReverb make_reverb(const ParamMap& params, float rate = 48000.0f) {
  BasicReverb r;
  basic_reverb_set_sample_rate(r, rate);
  basic_reverb_set_params(r, params);
  return r;
}

inline void run_blocks(BasicReverb& r, Stereo& s, std::initializer_list<std::size_t> sizes) {
  device_test::run_blocks(s, sizes, nullptr,
                          [&r](std::span<float> l, std::span<float> rr, const ProcessContext& c) {
                            basic_reverb_process(r, l, rr, c);
                          });
}

inline void run(BasicReverb& r, Stereo& s) { run_blocks(r, s, {256}); }

// The response to a unit impulse in both channels, n frames.
inline Stereo impulse_response(BasicReverb& r, std::size_t n) {
  std::vector<float> x(n, 0.0f);
  x[0] = 1.0f;
  Stereo s(x);
  run(r, s);
  return s;
}

// Index of the first non-zero value at or after `from`, or v.size().
inline std::size_t first_nonzero(const std::vector<float>& v, std::size_t from = 0) {
  for (std::size_t i = from; i < v.size(); ++i) {
    if (v[i] != 0.0f) return i;
  }
  return v.size();
}

}  // namespace brovane::basic_reverb_test
