#pragma once
// The voice's stereo noise source: white, pink, brown and note-clocked digital noise,
// a one-knob tone filter, width and pan, rendered per control chunk.
#include <array>
#include <cstdint>
#include <span>

#include "engine/devices/zarv/voice/pan_gains.hpp"

namespace brovane::zarv {

enum ZarvNoiseType : std::uint64_t { kNoiseWhite = 0, kNoisePink = 1, kNoiseBrown = 2, kNoiseDigital = 3 };

inline constexpr std::size_t kZarvNoiseMaxChunk = 64;

struct ZarvNoiseState {
  std::array<std::uint32_t, 2> rng{0x12345678u, 0x9E3779B9u};
  std::array<std::array<float, 3>, 2> pink{};
  std::array<float, 2> brown{};
  std::array<float, 2> held{};
  float hold_phase = 0.0f;
  std::array<float, 2> colour{};
  std::array<float, 2> gains{};
  // Tone coefficients, kept while the colour and rate they were made for stand.
  float tone_color = 0.0f;
  float tone_rate = 0.0f;
  float a_lp = 0.0f;
  float a_hp = 0.0f;
  ZarvGainKey gain_key{};  // the level and pan of `gains`
};

struct ZarvNoiseSettings {
  std::uint64_t type = kNoiseWhite;
  float level = 1.0f;
  float pan = 0.0f;    // -1..1
  float width = 1.0f;  // 0 mono .. 1 independent channels
  float color = 0.0f;  // -1 dark .. 1 thin
};

// Note start: new generator seeds (zero seeds are replaced), filter, clock and hold states cleared.
void zarv_noise_start(ZarvNoiseState& state, std::uint32_t seed_left, std::uint32_t seed_right);

// One chunk of left.size() frames (at most 64; right the same length): writes the
// panned noise, its gains ramping from the previous chunk's (or jumping when `fresh`).
// `note_hz` clocks the digital noise. Pink draws eight frames at a time and runs its
// filters with both channels in vector lanes; zarv_noise_render_scalar is the twin,
// frame by frame, with the same bits.
void zarv_noise_render(ZarvNoiseState& state, const ZarvNoiseSettings& s, float note_hz, float sample_rate, bool fresh,
                       std::span<float> left, std::span<float> right);
void zarv_noise_render_scalar(ZarvNoiseState& state, const ZarvNoiseSettings& s, float note_hz, float sample_rate,
                              bool fresh, std::span<float> left, std::span<float> right);

}  // namespace brovane::zarv
