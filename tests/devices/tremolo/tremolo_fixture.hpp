#pragma once
// A prepared tremolo and a renderer over blocks of given sizes.
#include <initializer_list>
#include <memory>

#include "engine/devices/modulation/tremolo/tremolo.hpp"
#include "tests/devices/device_signals.hpp"

namespace brovane::tremolo_test {

using namespace device_test;

inline std::unique_ptr<Tremolo> make_tremolo(const ParamMap& params, float rate = 48000.0f) {
  auto t = std::make_unique<Tremolo>();
  tremolo_prepare(*t, rate);
  tremolo_set_params(*t, params);
  return t;
}

inline void render(Tremolo& t, Stereo& s, std::initializer_list<std::size_t> sizes = {256}) {
  run_blocks(s, sizes, nullptr, [&t](std::span<float> l, std::span<float> r, const ProcessContext& c) {
    tremolo_process(t, l, r, c);
  });
}

// The gain applied to a steady input of 1 (output = gain where mix is 1).
inline Stereo gains(const ParamMap& params, std::size_t n) {
  auto t = make_tremolo(params);
  Stereo s(std::vector<float>(n, 1.0f));
  render(*t, s);
  return s;
}

}  // namespace brovane::tremolo_test
