#pragma once
// The voice shifter's knob values as its parameter rows describe them.
#include <span>

#include "engine/builtin_spec.hpp"
#include "engine/param_map.hpp"

namespace brovane {

struct VoiceSettings {
  float pitch;  // semitones
  float formant;  // semitones
  float quantize;
  float follow_project;
  float key;
  float scale;
  float robot;
  float robot_note;
  float drive_db;
  float mix;
  float output_db;
  float mode;
  float voice;
};

// The rows of "voice"; see device_rows for when to call it.
std::span<const ParamSpec> voice_rows();

// Every field from the map; missing keys and NaN values take the row defaults.
VoiceSettings read_voice_settings(const ParamMap& params, std::span<const ParamSpec> rows);

}  // namespace brovane
