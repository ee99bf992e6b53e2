#pragma once
// A prepared retro effect, block runners (the transport playing unless told) and the
// settings its tests share.
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <span>
#include <string_view>

#include "engine/devices/colour/retro/retro.hpp"
#include "engine/param_map.hpp"
#include "tests/devices/device_signals.hpp"

namespace brovane::retro_test {

using namespace device_test;

constexpr double kRate = 48000.0;
constexpr std::size_t kLatency = 288;

// Heap-held: the record carries its run buffers.
inline std::unique_ptr<Retro> make_retro(const ParamMap& params, float rate = 48000.0f) {
  auto r = std::make_unique<Retro>();
  retro_prepare(*r, rate);
  retro_set_params(*r, params);
  return r;
}

inline void run(Retro& r, Stereo& x, bool playing = true,
                std::initializer_list<std::size_t> sizes = {256}) {
  device_test::run_blocks(x, sizes, nullptr,
                          [&r, playing](std::span<float> l, std::span<float> rr, const ProcessContext& c) {
                            ProcessContext ctx = c;
                            ctx.playing = playing;
                            retro_process(r, l, rr, ctx);
                          });
}

// Every module off, tone flat, fully wet at 0 dB: a plain delay.
inline const ParamMap kNeutral = {{"magnitude", 0.0}, {"tone", 0.0}, {"mix", 1.0}, {"output_db", 0.0}};

// One module at `amount`, the other five off, tone flat.
inline ParamMap alone(std::string_view module, double amount) {
  ParamMap p = {{"noise", 0.0}, {"wobble", 0.0}, {"distort", 0.0}, {"digital", 0.0},
                {"space", 0.0}, {"magnetic", 0.0}, {"tone", 0.0}};
  p[std::string(module)] = amount;
  return p;
}

}  // namespace brovane::retro_test
