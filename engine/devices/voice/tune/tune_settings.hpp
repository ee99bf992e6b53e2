#pragma once
// The pitch correction's knob values as its parameter rows describe them (the key, scale
// and look-ahead come from the shared key and scale readers).
#include <span>

#include "engine/builtin_spec.hpp"
#include "engine/param_map.hpp"

namespace brovane {

struct TuneSettings {
  float voice;
  float hard_tune;
  float speed_ms;
  float humanize;
  float vibrato;
  float amount;
  float vib_depth;
  float vib_rate_hz;
  float vib_delay_ms;
  float tolerance;  // cents
  float transpose;  // semitones
  float fine;       // cents
  float reference_hz;
  float detune;  // cents
  float formant;  // semitones
  float formant_follow;
  float mix;
  float output_db;
  float midi_target;
  float range_low;
  float range_high;
};

// The rows of "tune"; see device_rows for when to call it.
std::span<const ParamSpec> tune_rows();

// Every field from the map; missing keys and NaN values take the row defaults.
TuneSettings read_tune_settings(const ParamMap& params, std::span<const ParamSpec> rows);

}  // namespace brovane
