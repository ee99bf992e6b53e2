#pragma once
// Small helpers for the compressor tests: building a prepared compressor, running blocks
// and reading what came out (the test signals are the shared device ones).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "engine/devices/dynamics/compressor/compressor.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/param_map.hpp"
#include "engine/processor.hpp"
#include "tests/devices/device_signals.hpp"

namespace brovane::compressor_test {

using device_test::db_to_gain;
using device_test::gain_to_db;
using device_test::noise;
using device_test::sine;
using device_test::square;
using device_test::Stereo;

// A compressor at `rate` with `params` applied (missing keys take the defaults).
inline Compressor make_compressor(const ParamMap& params, float rate = 48000.0f) {
  Compressor c;
  compressor_prepare(c, rate);
  compressor_set_params(c, params);
  return c;
}

// Processes the whole buffer as one block, with an optional sidechain key.
inline void run(Compressor& c, Stereo& s, const Stereo* key = nullptr) {
  ProcessContext ctx;
  if (key != nullptr) {
    ctx.sidechain_left = std::span<const float>(key->l);
    ctx.sidechain_right = std::span<const float>(key->r);
  }
  compressor_process(c, s.l, s.r, ctx);
}

// Processes the buffer in blocks of the given sizes (repeating the list); the sidechain,
// when given, is cut into the same blocks.
inline void run_blocks(Compressor& c, Stereo& s, std::initializer_list<std::size_t> sizes,
                       const Stereo* key = nullptr) {
  device_test::run_blocks(
      s, sizes, key, [&c](std::span<float> l, std::span<float> r, const ProcessContext& ctx) {
        compressor_process(c, l, r, ctx);
      });
}

// Gain reduction in dB seen at frame i: how much quieter the output is than the input.
inline double reduction_at(const Stereo& in, const Stereo& out, std::size_t i) {
  return -gain_to_db(std::fabs(static_cast<double>(out.l[i])) /
                     std::fabs(static_cast<double>(in.l[i])));
}

inline std::vector<float> lane_values(const Compressor& c, std::size_t lane) {
  const MeterRing& ring = c.meter.tap->lane(lane);
  return tap_read_last(ring, static_cast<std::size_t>(ring.write_count()));
}

inline float level_slot(const Compressor& c, std::size_t i) { return c.meter.tap->level(i); }

}  // namespace brovane::compressor_test
