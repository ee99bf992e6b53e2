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

// The tone filter y = b y + a x (b = 1 - a), and the powers of b its four-frame blocks
// take: p[k] = b^(k + 1) within a block, q = b^4, b^8, b^12, b^16 across the blocks, and
// the scan's factors s1 = 0, b^4, b^4, b^4 and s2 = 0, 0, b^8, b^8 (0 where no block lies
// that far back). Each is written out for eight lanes, both channels' blocks, so the
// lanes load them whole.
struct ZarvToneCoeffs {
  using Lanes = std::array<float, 8>;
  alignas(32) Lanes a{};
  std::array<Lanes, 4> p{};
  Lanes q{};
  Lanes s1{};
  Lanes s2{};
};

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
  ZarvToneCoeffs lp{};
  ZarvToneCoeffs hp{};
  ZarvGainKey gain_key{};  // the level and pan of `gains`
  // The lanes' next group of draws, made ahead by the call before: its blocks' start
  // states (left's in 0-3, right's in 4-7) and each channel's states 4, 8, 12 and 16 steps
  // on. They are functions of lanes 0 and 4 of the starts alone, so they serve whenever
  // those equal `rng`.
  alignas(32) std::array<std::uint32_t, 8> next_starts{};
  alignas(32) std::array<std::uint32_t, 8> next_jumps{};
  // The same group's draws, its four steps as the lanes take them: (x >> 8) - 2^23.
  alignas(32) std::array<std::int32_t, 32> next_draws{};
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
// `note_hz` clocks the digital noise. White and pink draw in vector lanes, four blocks of
// four frames of both channels at once, run pink's filters there frame by frame, and their
// tone filter takes each 16 frames as four blocks of four (see ZarvToneCoeffs); brown and
// digital run theirs frame by frame. zarv_noise_render_scalar is the twin, frame by frame
// and block by block, with the same bits.
void zarv_noise_render(ZarvNoiseState& state, const ZarvNoiseSettings& s, float note_hz, float sample_rate, bool fresh,
                       std::span<float> left, std::span<float> right);
void zarv_noise_render_scalar(ZarvNoiseState& state, const ZarvNoiseSettings& s, float note_hz, float sample_rate,
                              bool fresh, std::span<float> left, std::span<float> right);

}  // namespace brovane::zarv
