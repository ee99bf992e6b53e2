#pragma once
// A prepared phaser, a renderer over blocks, and the first-order all-pass it is built of.
#include <cmath>
#include <complex>
#include <initializer_list>
#include <memory>
#include <numbers>

#include "engine/devices/modulation/phaser/phaser.hpp"
#include "tests/devices/device_signals.hpp"

namespace brovane::phaser_test {

using namespace device_test;

inline std::unique_ptr<Phaser> make_phaser(const ParamMap& params, float rate = 48000.0f) {
  auto p = std::make_unique<Phaser>();
  phaser_prepare(*p, rate);
  phaser_set_params(*p, params);
  return p;
}

inline void render(Phaser& p, Stereo& s, std::initializer_list<std::size_t> sizes = {256}) {
  run_blocks(s, sizes, nullptr, [&p](std::span<float> l, std::span<float> r, const ProcessContext& c) {
    phaser_process(p, l, r, c);
  });
}

// The response of one stage, (a + z^-1) / (1 + a z^-1), with a = (t - 1) / (t + 1) and
// t = tan(pi break / rate).
inline std::complex<double> allpass(double freq, double break_hz, double rate) {
  const double t = std::tan(std::numbers::pi * break_hz / rate);
  const double a = (t - 1.0) / (t + 1.0);
  const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * freq / rate);
  return (a + z1) / (1.0 + a * z1);
}

// A still sweep, no feedback, half wet.
inline const ParamMap kStill{{"depth", 0.0}, {"feedback", 0.0}, {"mix", 0.5}, {"stages", 6.0},
                             {"center_hz", 800.0}};

}  // namespace brovane::phaser_test
