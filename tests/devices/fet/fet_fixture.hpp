#pragma once
// A prepared FET compressor, block runners and steady measurements on squares.
#include <cstddef>
#include <initializer_list>
#include <span>

#include "engine/devices/dynamics/fet/fet.hpp"
#include "engine/param_map.hpp"
#include "tests/devices/device_signals.hpp"

namespace brovane::fet_test {

using namespace device_test;

inline constexpr double kRate = 48000.0;

inline void prepare(FetCompressor& f, const ParamMap& params, float rate = 48000.0f) {
  fet_prepare(f, rate);
  fet_set_params(f, params);
}

inline void run_blocks(FetCompressor& f, Stereo& s, std::initializer_list<std::size_t> sizes) {
  device_test::run_blocks(s, sizes, nullptr,
                          [&f](std::span<float> l, std::span<float> r, const ProcessContext& c) {
                            fet_process(f, l, r, c);
                          });
}

inline void run(FetCompressor& f, Stereo& s, std::size_t block = 256) { run_blocks(f, s, {block}); }

struct Steady {
  double reduction_db;  // the envelope after the run
  double peak_dbfs;     // output peak over the last 0.1 s
};

// One second of a 1 kHz square at `level_dbfs` on both channels through a new compressor.
inline Steady steady_square(const ParamMap& params, double level_dbfs) {
  FetCompressor f;
  prepare(f, params);
  Stereo s(square_wave(48000, db_to_gain(level_dbfs), 1000.0, kRate));
  run(f, s);
  return {f.envelope_db, gain_to_db(peak(s.l, s.size() - 4800, s.size()))};
}

}  // namespace brovane::fet_test
