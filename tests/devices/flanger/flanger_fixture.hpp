#pragma once
// A prepared flanger, a renderer over blocks, and impulse responses.
#include <initializer_list>
#include <memory>

#include "engine/devices/modulation/flanger/flanger.hpp"
#include "tests/devices/device_signals.hpp"

namespace brovane::flanger_test {

using namespace device_test;

inline std::unique_ptr<Flanger> make_flanger(const ParamMap& params, float rate = 48000.0f) {
  auto f = std::make_unique<Flanger>();
  flanger_prepare(*f, rate);
  flanger_set_params(*f, params);
  return f;
}

inline void render(Flanger& f, Stereo& s, std::initializer_list<std::size_t> sizes = {256},
                   const ProcessContext& context = {}) {
  run_blocks(s, sizes, nullptr, [&](std::span<float> l, std::span<float> r, const ProcessContext&) {
    flanger_process(f, l, r, context);
  });
}

// A static comb: no sweep, no feedback, half wet.
inline const ParamMap kStaticComb{{"depth", 0.0}, {"feedback", 0.0}, {"mix", 0.5}, {"delay_ms", 2.5}};

}  // namespace brovane::flanger_test
