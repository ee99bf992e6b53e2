#pragma once
// The echo's settings as its parameter rows describe them.
#include <span>

#include "engine/builtin_spec.hpp"
#include "engine/param_map.hpp"

namespace brovane {

struct EchoSettings {
  float time_ms;
  float sync;  // beats; 0 = free time
  float feedback;
  float ping_pong;
  float low_cut;
  float high_cut;
  float mix;
  float style;
  float feel;  // percent
  float saturation;
  float wobble;
  float duck;
  float width;
  float heads;
};

// The echo's rows ("delay"); see device_rows for when to call it.
std::span<const ParamSpec> echo_rows();

// Every field from the map; missing keys and NaN values take the row defaults.
EchoSettings read_echo_settings(const ParamMap& params, std::span<const ParamSpec> rows);

}  // namespace brovane
