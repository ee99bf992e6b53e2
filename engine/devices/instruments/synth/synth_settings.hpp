#pragma once
// The basic synthesizer's settings as its parameter rows describe them.
#include <span>

#include "engine/builtin_spec.hpp"
#include "engine/param_map.hpp"

namespace brovane {

struct SynthSettings {
  float wave;
  float attack_ms;
  float decay_ms;
  float sustain;
  float release_ms;
  float cutoff;
  float resonance;
  float gain_db;
};

std::span<const ParamSpec> synth_rows();

// Every field from the map; missing keys and NaN values take the row defaults.
SynthSettings read_synth_settings(const ParamMap& params, std::span<const ParamSpec> rows);

}  // namespace brovane
