/*
 * Builds prepared de-essers and runs stereo test signals through them in place. The rate is stored
 * before the parameters are set, because the filters are designed for it. Envelope, glide and
 * filter states carry over between runs on the same DeEsser.
 */
#pragma once
// A prepared de-esser and block runners.
#include <cstddef>
#include <initializer_list>
#include <span>

#include "engine/devices/dynamics/deesser/deesser.hpp"
#include "engine/param_map.hpp"
#include "tests/devices/device_signals.hpp"

namespace brovane::deesser_test {

using namespace device_test;

inline DeEsser make_deesser(const ParamMap& params, float rate = 48000.0f) {
  DeEsser d;
  deesser_prepare(d, rate);
  deesser_set_params(d, params);
  return d;
}

inline void run_blocks(DeEsser& d, Stereo& s, std::initializer_list<std::size_t> sizes) {
  device_test::run_blocks(s, sizes, nullptr,
                          [&d](std::span<float> l, std::span<float> r, const ProcessContext&) {
                            deesser_process(d, l, r);
                          });
}

inline void run(DeEsser& d, Stereo& s) { run_blocks(d, s, {s.size()}); }

}  // namespace brovane::deesser_test
