/*
 * Sets up an OptoCompressor and streams Stereo test signals through opto_process, which overwrites
 * the buffers in place. The compressor keeps its state between calls, so a signal cut into several
 * runs carries on where the last one stopped.
 */
#pragma once
// A prepared opto compressor, block runners and steady measurements on squares.
#include <cstddef>
#include <initializer_list>
#include <span>

#include "engine/devices/dynamics/opto/opto.hpp"
#include "engine/param_map.hpp"
#include "tests/devices/device_signals.hpp"

namespace brovane::opto_test {

using namespace device_test;

inline constexpr double kRate = 48000.0;

inline void prepare(OptoCompressor& o, const ParamMap& params, float rate = 48000.0f) {
  opto_prepare(o, rate);
  opto_set_params(o, params);
}

inline void run_blocks(OptoCompressor& o, Stereo& s, std::initializer_list<std::size_t> sizes) {
  device_test::run_blocks(s, sizes, nullptr,
                          [&o](std::span<float> l, std::span<float> r, const ProcessContext& c) {
                            opto_process(o, l, r, c);
                          });
}

inline void run(OptoCompressor& o, Stereo& s, std::size_t block = 256) {
  run_blocks(o, s, {block});
}

// A 1 kHz square at `level_dbfs` on both channels.
inline Stereo square_of(double seconds, double level_dbfs) {
  // The cast drops any fraction of a frame, so 30 s gives 1440000 frames; 0 dBFS becomes an
  // amplitude of 1.0.
  return Stereo(square_wave(static_cast<std::size_t>(seconds * kRate), db_to_gain(level_dbfs),
                            1000.0, kRate));
}

}  // namespace brovane::opto_test
