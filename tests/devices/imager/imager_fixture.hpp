/*
 * Builds a StereoImager ready to run and pushes a test signal through it in place, in blocks whose
 * sizes the test picks. Each block reaches imager_process with the ProcessContext that the shared
 * device runner supplies.
 */
#pragma once
// A prepared stereo imager and its block runners.
#include <cstddef>
#include <initializer_list>
#include <span>

#include "engine/devices/modulation/imager/imager.hpp"
#include "engine/param_map.hpp"
#include "tests/devices/device_signals.hpp"

namespace brovane::imager_test {

using namespace device_test;

inline constexpr double kRate = 48000.0;

inline StereoImager make_imager(const ParamMap& params, float rate = 48000.0f) {
  StereoImager im;
  imager_prepare(im, rate);
  imager_set_params(im, params);
  return im;
}

inline void run_blocks(StereoImager& im, Stereo& s, std::initializer_list<std::size_t> sizes) {
  device_test::run_blocks(s, sizes, nullptr,
                          [&im](std::span<float> l, std::span<float> r, const ProcessContext& c) {
                            imager_process(im, l, r, c);
                          });
}

inline void run(StereoImager& im, Stereo& s) { run_blocks(im, s, {256}); }

// Decorrelated noise of equal power in both channels.
inline Stereo decorrelated_noise(std::size_t n, double amp = 0.5) {
  // Different seeds keep the channels unrelated; with equal seeds the pair would be mono and its
  // side zero.
  return Stereo(noise(n, amp, 101), noise(n, amp, 202));
}

}  // namespace brovane::imager_test
