#pragma once
// A prepared saturator, block runners and the measurements its tests share.
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <span>

#include "engine/devices/colour/saturator/saturator.hpp"
#include "engine/param_map.hpp"
#include "tests/devices/device_signals.hpp"

namespace brovane::saturator_test {

using namespace device_test;

constexpr double kRate = 48000.0;

// Heap-held: the record carries its run buffers.
inline std::unique_ptr<Saturator> make_saturator(const ParamMap& params, float rate = 48000.0f) {
  auto s = std::make_unique<Saturator>();
  saturator_prepare(*s, rate);
  saturator_set_params(*s, params);
  return s;
}

inline void run_blocks(Saturator& s, Stereo& x, std::initializer_list<std::size_t> sizes) {
  device_test::run_blocks(x, sizes, nullptr,
                          [&s](std::span<float> l, std::span<float> r, const ProcessContext& c) {
                            saturator_process(s, l, r, c);
                          });
}

inline void run(Saturator& s, Stereo& x) { run_blocks(s, x, {256}); }

// The left output for a sine of `amp` at `freq` (both channels), after the settings have
// settled: the first 4800 frames are dropped.
inline std::vector<float> sine_response(const ParamMap& params, double amp, double freq,
                                        std::size_t frames = 4800 + 48000) {
  auto s = make_saturator(params);
  Stereo x(sine(frames, amp, freq, kRate));
  run(*s, x);
  return std::vector<float>(x.l.begin() + 4800, x.l.end());
}

// Gain in dB at `freq` of the component at that frequency, for a sine of `amp`.
inline double gain_db_at(const ParamMap& params, double amp, double freq) {
  const std::vector<float> y = sine_response(params, amp, freq);
  return gain_to_db(tone_amplitude(y, 0, y.size(), freq, kRate) / amp);
}

}  // namespace brovane::saturator_test
