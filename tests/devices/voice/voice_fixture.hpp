#pragma once
// The voice shifter's tests: a processor given its settings before prepare (so the glides
// start on their targets), block runners, and the tone and f0 helpers of the pitch
// correction's tests.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/devices/voice/voice/voice_processor.hpp"
#include "engine/param_map.hpp"
#include "tests/devices/device_signals.hpp"
#include "tests/devices/tune/tune_fixture.hpp"

namespace brovane::voice_test {

using device_test::Stereo;
using tune_test::cents;
using tune_test::measure_f0;
using tune_test::saw;

inline constexpr double kRate = 48000.0;

inline std::unique_ptr<VoiceProcessor> make_voice(const ParamMap& params,
                                                  std::uint32_t max_block = 1024) {
  auto p = std::make_unique<VoiceProcessor>();
  p->set_params(params);
  p->prepare(static_cast<float>(kRate), max_block);
  return p;
}

// Runs any processor over a stereo buffer in blocks of `block`.
inline void run(Processor& p, Stereo& s, std::size_t block = 256) {
  for (std::size_t pos = 0; pos < s.size(); pos += block) {
    const std::size_t n = std::min(block, s.size() - pos);
    p.process(s.l.data() + pos, s.r.data() + pos, static_cast<std::uint32_t>(n), {});
  }
}

// A saw whose pitch swings +-depth cents around `freq` at `rate_hz` (a sung vibrato).
inline std::vector<float> vibrato_saw(std::size_t n, double amp, double freq, double depth,
                                      double rate_hz) {
  std::vector<float> v(n);
  double phase = 0.0;
  const int harmonics = static_cast<int>(0.4 * kRate / (freq * 1.1));
  for (std::size_t i = 0; i < n; ++i) {
    double s = 0.0;
    for (int k = 1; k <= harmonics; ++k) s += std::sin(k * phase) / k;
    v[i] = static_cast<float>(amp * 0.6 * s);
    const double f = freq * std::pow(2.0, depth / 1200.0 *
                                               std::sin(2.0 * std::numbers::pi * rate_hz * i / kRate));
    phase += 2.0 * std::numbers::pi * f / kRate;
  }
  return v;
}

}  // namespace brovane::voice_test
