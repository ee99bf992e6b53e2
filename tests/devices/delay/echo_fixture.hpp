#pragma once
// A prepared echo, block runners, and the signals the echo tests measure with.
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

#include "engine/devices/space/delay/echo.hpp"
#include "engine/param_map.hpp"
#include "tests/devices/device_signals.hpp"

namespace brovane::echo_test {

using namespace device_test;

// On the heap: the record holds its chunk scratch.
inline std::unique_ptr<Echo> make_echo(const ParamMap& params, float rate = 48000.0f) {
  std::unique_ptr<Echo> e = echo_new();
  echo_prepare(*e, rate);
  echo_set_params(*e, params);
  return e;
}

inline void run_blocks(Echo& e, Stereo& s, std::initializer_list<std::size_t> sizes,
                       double tempo = 120.0) {
  device_test::run_blocks(s, sizes, nullptr,
                          [&e, tempo](std::span<float> l, std::span<float> r, ProcessContext c) {
                            c.tempo_bpm = tempo;
                            echo_process(e, l, r, c);
                          });
}

inline void run(Echo& e, Stereo& s, double tempo = 120.0) { run_blocks(e, s, {256}, tempo); }

// A unit impulse at frame `at` on the chosen channels, silence elsewhere.
inline Stereo stereo_impulse(std::size_t n, std::size_t at, bool left = true, bool right = true) {
  Stereo s(std::vector<float>(n, 0.0f), std::vector<float>(n, 0.0f));
  if (left) s.l[at] = 1.0f;
  if (right) s.r[at] = 1.0f;
  return s;
}

// The frame of the largest magnitude in v[from, to).
inline std::size_t peak_at(const std::vector<float>& v, std::size_t from, std::size_t to) {
  std::size_t best = from;
  for (std::size_t i = from; i < to; ++i) {
    if (std::fabs(v[i]) > std::fabs(v[best])) best = i;
  }
  return best;
}

// Frequency of v[from, to) from its rising zero crossings (interpolated).
inline double zero_crossing_hz(const std::vector<float>& v, std::size_t from, std::size_t to,
                               double rate) {
  double first = -1.0, last = -1.0;
  int count = 0;
  for (std::size_t i = from + 1; i < to; ++i) {
    if (v[i - 1] < 0.0f && v[i] >= 0.0f) {
      const double t = static_cast<double>(i - 1) + v[i - 1] / (v[i - 1] - v[i]);
      if (first < 0.0) first = t;
      last = t;
      ++count;
    }
  }
  return count > 1 ? rate * (count - 1) / (last - first) : 0.0;
}

}  // namespace brovane::echo_test
