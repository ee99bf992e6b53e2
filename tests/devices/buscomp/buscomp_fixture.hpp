#pragma once
// A prepared bus compressor, block runs and the reduction read off its output.
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

#include "engine/devices/dynamics/buscomp/buscomp.hpp"
#include "engine/param_map.hpp"
#include "tests/devices/device_signals.hpp"

namespace brovane::buscomp_test {

using namespace device_test;

inline std::unique_ptr<BusCompressor> make_bus(const ParamMap& params, float rate = 48000.0f) {
  auto c = std::make_unique<BusCompressor>();
  bus_compressor_prepare(*c, rate);
  bus_compressor_set_params(*c, params);
  return c;
}

inline void run_blocks(BusCompressor& c, Stereo& s, std::initializer_list<std::size_t> sizes,
                       const Stereo* key = nullptr) {
  device_test::run_blocks(
      s, sizes, key, [&c](std::span<float> l, std::span<float> r, const ProcessContext& ctx) {
        bus_compressor_process(c, l, r, ctx);
      });
}

inline void run(BusCompressor& c, Stereo& s, const Stereo* key = nullptr) {
  run_blocks(c, s, {256}, key);
}

// A 1 kHz square (48 frames a period at 48 kHz) at `db` dBFS.
inline std::vector<float> square_1k(std::size_t n, double db) {
  std::vector<float> v(n);
  const float a = static_cast<float>(db_to_gain(db));
  for (std::size_t i = 0; i < n; ++i) v[i] = (i % 48) < 24 ? a : -a;
  return v;
}

// Gain reduction in dB at frame i: how much quieter the output is than the input.
inline double reduction_at(const Stereo& in, const Stereo& out, std::size_t i) {
  return -gain_to_db(std::fabs(static_cast<double>(out.l[i])) /
                     std::fabs(static_cast<double>(in.l[i])));
}

}  // namespace brovane::buscomp_test
