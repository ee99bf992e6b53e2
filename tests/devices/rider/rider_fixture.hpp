#pragma once
// A prepared rider, block runs, and tones at a set RMS level the rider tests share.
#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

#include "engine/devices/voice/rider/rider.hpp"
#include "engine/param_map.hpp"
#include "tests/devices/device_signals.hpp"

namespace brovane::rider_test {

using namespace device_test;

inline constexpr double kRate = 48000.0;

inline std::unique_ptr<VocalRider> make_rider(const ParamMap& params, float rate = 48000.0f) {
  auto r = std::make_unique<VocalRider>();
  rider_prepare(*r, rate);
  rider_set_params(*r, params);
  return r;
}

inline void run(VocalRider& r, Stereo& s, std::size_t block = 256, std::size_t from = 0,
                std::size_t to = static_cast<std::size_t>(-1)) {
  to = std::min(to, s.size());
  for (std::size_t pos = from; pos < to; pos += block) {
    const std::size_t n = std::min(block, to - pos);
    rider_process(r, std::span<float>(s.l.data() + pos, n), std::span<float>(s.r.data() + pos, n));
  }
}

// A sine whose RMS is `rms_db` dBFS.
inline std::vector<float> tone_at(std::size_t n, double rms_db, double freq = 1000.0,
                                  double rate = kRate) {
  return sine(n, std::sqrt(2.0) * db_to_gain(rms_db), freq, rate);
}

inline float slot(const VocalRider& r, std::size_t i) { return r.meter.tap->level(i); }

}  // namespace brovane::rider_test
