/*
 * Builds a gate from a parameter map, runs it in place over a stereo signal, and reads the applied
 * gain back by comparing the result with an untouched copy.
 */
#pragma once
// A prepared gate, block runners and the gain it applied.
#include <cstddef>
#include <initializer_list>
#include <span>

#include "engine/devices/dynamics/gate/gate.hpp"
#include "engine/param_map.hpp"
#include "tests/devices/device_signals.hpp"

namespace brovane::gate_test {

using namespace device_test;

inline Gate make_gate(const ParamMap& params, float rate = 48000.0f) {
  Gate g;
  gate_prepare(g, rate);
  gate_set_params(g, params);
  return g;
}

inline void run_blocks(Gate& g, Stereo& s, std::initializer_list<std::size_t> sizes,
                       const Stereo* key = nullptr) {
  // The gate is captured by reference, so its gain and hold count carry over between blocks and
  // into later calls.
  device_test::run_blocks(s, sizes, key,
                          [&g](std::span<float> l, std::span<float> r, const ProcessContext& c) {
                            gate_process(g, l, r, c);
                          });
}

inline void run(Gate& g, Stereo& s, const Stereo* key = nullptr) {
  run_blocks(g, s, {s.size()}, key);
}

// The gain applied at frame i (left channel).
inline double gain_at(const Stereo& in, const Stereo& out, std::size_t i) {
  // Needs a nonzero input sample, since zero divides to infinity or NaN; 0.5 in and 0.005 out give
  // 0.01.
  return static_cast<double>(out.l[i]) / static_cast<double>(in.l[i]);
}

}  // namespace brovane::gate_test
