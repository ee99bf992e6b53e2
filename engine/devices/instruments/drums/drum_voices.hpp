#pragma once
// The drum voices' sound, before the kit's output stage: every source of a voice frame
// by frame, one voice at a time (the scalar form), or up to four voices side by side in
// the lanes of one vector (the same bits, voice by voice and frame by frame).
#include <cstddef>
#include <cstdint>

#include "engine/devices/instruments/drums/drums.hpp"

namespace brovane {

// What a voice's sound needs besides its state, worked out once per run.
struct DrumVoicePlan {
  DrumSound sound;
  float tone_f, noise_f, metal_f, pitch_f;  // envelope factors per frame
  float fe, fd;                             // the sweep: end and start - end, in Hz
  float drum_gain, gain_l, gain_r;
  float noise_a1, noise_a2, noise_a3, noise_k;  // the noise and metal filters
  float metal_a1, metal_a2, metal_a3;
  float metal_inc[6];
  bool bursts;
};

// What every voice of a run shares.
struct DrumRunShape {
  float sample_rate;
  std::uint32_t burst;      // frames of each clap burst
  std::uint32_t click_len;  // frames of the click
};

DrumRunShape drum_run_shape(const DrumSynth& d);
DrumVoicePlan drum_voice_plan(const DrumSynth& d, std::size_t k);

// Adds voice k (sounding or declicking) over out[0..n) of both channels.
void render_drum_voice_scalar(DrumVoice& v, const DrumVoicePlan& p, const DrumRunShape& shape,
                              float* left, float* right, std::size_t n);

// The same for `count` (1..4) voices at once, added in the order given.
void render_drum_voice_lanes(DrumVoice* const* voices, const DrumVoicePlan* const* plans,
                             std::size_t count, const DrumRunShape& shape, float* left,
                             float* right, std::size_t n);

}  // namespace brovane
