/*
 * Builds a chorus that is ready to process and sends stereo signals through it in place, block by
 * block. A chorus is prepared for its sample rate first and given its parameters second. The
 * runners pass no sidechain key, and the short form uses blocks of 256 frames.
 */
#pragma once
// A prepared chorus and its block runners.
#include <cstddef>
#include <initializer_list>
#include <span>

#include "engine/devices/modulation/chorus/chorus.hpp"
#include "engine/param_map.hpp"
#include "tests/devices/device_signals.hpp"

namespace brovane::chorus_test {

using namespace device_test;

inline constexpr double kRate = 48000.0;

inline Chorus make_chorus(const ParamMap& params, float rate = 48000.0f) {
  Chorus c;
  chorus_prepare(c, rate);
  chorus_set_params(c, params);
  return c;
}

inline void run_blocks(Chorus& c, Stereo& s, std::initializer_list<std::size_t> sizes) {
  device_test::run_blocks(s, sizes, nullptr,
                          [&c](std::span<float> l, std::span<float> r, const ProcessContext& x) {
                            chorus_process(c, l, r, x);
                          });
}

inline void run(Chorus& c, Stereo& s) { run_blocks(c, s, {256}); }

}  // namespace brovane::chorus_test
