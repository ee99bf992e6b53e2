#pragma once
// The vocoder's settings as its parameter rows (and the project's key and scale) give them.
#include <array>
#include <cstdint>
#include <span>

#include "engine/builtin_spec.hpp"
#include "engine/param_map.hpp"

namespace brovane {

enum class VocoderNotes : std::uint32_t { Follow = 0, Chord = 1, Midi = 2, Harmony = 3 };
enum class VocoderWave : std::uint32_t { Saw = 0, Square = 1, Pulse = 2, Super = 3 };

struct VocoderSettings {
  std::uint32_t carrier = 0;  // 1 sidechain, 0 synth
  std::uint32_t notes = 3;
  std::uint32_t chord = 3;
  std::uint32_t key = 0;
  std::uint32_t wave = 3;
  std::uint32_t bands = 20;  // as set, 8..32
  std::int32_t root = 48;
  std::int32_t octave = 0;
  float snap = 1.0f;
  float glide_ms = 25.0f;
  std::array<std::uint8_t, 12> mask{1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1};  // 1 = in the scale
  float detune = 0.3f;
  float noise = 0.04f;
  float low_hz = 90.0f;
  float high_hz = 9000.0f;
  float formant = 0.0f;  // semitones
  float sharpness = 0.5f;
  float clarity = 0.6f;
  float consonants = 0.6f;
  float attack_ms = 3.0f;
  float release_ms = 60.0f;
  float gate_db = -60.0f;
  float tilt_db = 0.0f;
  float width = 0.35f;
  float mix = 1.0f;
  float output_gain = 1.0f;  // linear
  bool freeze = false;
};

// The vocoder's rows; see device_rows for when to call it.
std::span<const ParamSpec> vocoder_rows();

// Every field from the map: missing keys (and NaN values) take the row defaults, choices
// are rounded then limited, continuous values clamped to what the processing accepts.
// With `follow_project` on and a project key of 0 or more (`_pkey`) the project's key and
// scale (`_pscale`, chromatic when absent) replace `key` and `scale`.
VocoderSettings read_vocoder_settings(const ParamMap& params, std::span<const ParamSpec> rows);

// The twelve-entry mask of scale row `scale` (0..12) on pitch class `key`.
std::array<std::uint8_t, 12> vocoder_note_mask(std::uint32_t key, std::uint32_t scale);

}  // namespace brovane
