#pragma once
// Row indexes of Glorn's parameter table that the processor reads, by name (the tests
// check each against the table).
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "engine/numeric.hpp"

namespace brovane::glorn_row {

inline constexpr std::size_t level_db = 0;
inline constexpr std::size_t voicing = 1;
inline constexpr std::size_t priority = 2;
inline constexpr std::size_t glide_ms = 3;
inline constexpr std::size_t glide_mode = 4;
inline constexpr std::size_t glide_curve = 5;
inline constexpr std::size_t bend_range = 6;
inline constexpr std::size_t modwheel = 7;
inline constexpr std::size_t age = 8;
inline constexpr std::size_t transpose = 9;
inline constexpr std::size_t tune = 10;
inline constexpr std::size_t env_trigger = 11;
inline constexpr std::size_t osc1_wave = 12;  // oscillator N's wave, shape, octave, semi, fine at osc1_wave + 5 (N - 1) + k
inline constexpr std::size_t osc2_wave = 17;
inline constexpr std::size_t osc3_wave = 22;
inline constexpr std::size_t osc2_sync = 27;
inline constexpr std::size_t osc3_lfo = 28;
inline constexpr std::size_t osc3_keytrack = 29;
inline constexpr std::size_t sub_octave = 30;
inline constexpr std::size_t sub_wave = 31;
inline constexpr std::size_t noise_type = 32;
inline constexpr std::size_t mix_osc1 = 33;
inline constexpr std::size_t mix_osc2 = 34;
inline constexpr std::size_t mix_osc3 = 35;
inline constexpr std::size_t mix_sub = 36;
inline constexpr std::size_t mix_noise = 37;
inline constexpr std::size_t feedback = 38;
inline constexpr std::size_t cutoff = 39;
inline constexpr std::size_t resonance = 40;
inline constexpr std::size_t slope = 41;
inline constexpr std::size_t drive = 42;
inline constexpr std::size_t keytrack = 43;
inline constexpr std::size_t env_amount = 44;
inline constexpr std::size_t bass_comp = 45;
inline constexpr std::size_t filter_velocity = 46;
inline constexpr std::size_t fenv_attack_ms = 47;  // attack, decay, sustain, release, loop, velocity; the amp envelope 6 on
inline constexpr std::size_t aenv_attack_ms = 53;
inline constexpr std::size_t lfo1_shape = 59;  // shape, rate, sync, retrig; LFO 2 four on
inline constexpr std::size_t lfo2_shape = 63;
inline constexpr std::size_t mod1_src = 67;  // src, dst, amount, wheel; matrix row N at mod1_src + 4 (N - 1)
inline constexpr std::size_t arp_on = 91;
inline constexpr std::size_t arp_mode = 92;
inline constexpr std::size_t arp_octaves = 93;
inline constexpr std::size_t arp_rate = 94;
inline constexpr std::size_t arp_gate = 95;
inline constexpr std::size_t arp_swing = 96;
inline constexpr std::size_t arp_latch = 97;
inline constexpr std::size_t seq_on = 98;
inline constexpr std::size_t seq_rate = 99;
inline constexpr std::size_t seq_length = 100;
inline constexpr std::size_t seq_gate = 101;
inline constexpr std::size_t seq_swing = 102;
inline constexpr std::size_t seq_latch = 103;
inline constexpr std::size_t seq_s1_note = 104;  // step N's note, on, tie, accent, glide at seq_s1_note + 5 (N - 1) + k
inline constexpr std::size_t out_drive = 184;
inline constexpr std::size_t delay_on = 185;
inline constexpr std::size_t delay_sync = 186;
inline constexpr std::size_t delay_ms = 187;
inline constexpr std::size_t delay_feedback = 188;
inline constexpr std::size_t delay_mix = 189;
inline constexpr std::size_t delay_tone = 190;
inline constexpr std::size_t spring_on = 191;
inline constexpr std::size_t spring_decay = 192;
inline constexpr std::size_t spring_mix = 193;
inline constexpr std::size_t spring_tone = 194;

// Offsets inside an oscillator's, an envelope's and an LFO's rows.
inline constexpr std::size_t osc_wave = 0, osc_shape = 1, osc_octave = 2, osc_semi = 3, osc_fine = 4;
inline constexpr std::size_t env_attack = 0, env_decay = 1, env_sustain = 2, env_release = 3, env_loop = 4,
                             env_velocity = 5;
inline constexpr std::size_t lfo_shape = 0, lfo_rate = 1, lfo_sync = 2, lfo_retrig = 3;

// A choice or stepped value as a table index: rounded, negative as 0, at most `last`.
inline std::size_t index_of(float v, std::size_t last) {
  return std::min(saturating_cast<std::size_t>(std::max(std::round(v), 0.0f)), last);
}

}  // namespace brovane::glorn_row
