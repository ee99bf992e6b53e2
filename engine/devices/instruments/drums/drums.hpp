#pragma once
// The basic drum kit: twelve synthesized drums (no samples) played by MIDI notes, one
// voice each, every voice a sum of up to four sources (a swept sine tone, filtered noise,
// six metallic squares and a click), panned and levelled per drum, then a kit-wide
// saturation and the output gain. The closed hat chokes the open hat.
//
// Meter: one raw lane (the mean of both outputs, every frame); slots 0..11 the drums'
// activity.
#include <array>
#include <cstdint>
#include <span>

#include "engine/builtin_spec.hpp"
#include "engine/devices/instruments/drums/drum_recipes.hpp"
#include "engine/devices/instruments/drums/drums_settings.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/param_map.hpp"
#include "engine/processor.hpp"

namespace brovane {

inline constexpr std::uint32_t kDrumNoiseSeed = 0x12345678u;
inline constexpr std::uint32_t kDrumDeclickSamples = 96;

struct DrumVoice {
  std::uint32_t counter = 0;  // samples since the hit
  float velocity_gain = 0.0f;
  float tone_phase = 0.0f;
  std::array<float, 6> metal_phase{};
  float noise_ic1 = 0.0f, noise_ic2 = 0.0f;
  float metal_ic1 = 0.0f, metal_ic2 = 0.0f;
  std::uint32_t noise = kDrumNoiseSeed;  // never reset by a hit
  float tone_env = 0.0f, noise_env = 0.0f, metal_env = 0.0f;
  float pitch_env = 1.0f;  // the sweep's envelope (pitch factor ^ counter)
  float last = 0.0f;
  float declick = 0.0f;
  std::uint32_t declick_left = 0;
  float fade = 1.0f;
  bool active = false;
};

struct DrumSynth {
  MeterTapWriter meter = meter_tap_new(0, 1);
  std::span<const ParamSpec> rows = drums_rows();
  std::array<DrumSound, kDrumCount> sounds{};
  std::array<DrumVoice, kDrumCount> voices{};
  std::array<float, 6> family_gain{1, 1, 1, 1, 1, 1};
  float sample_rate = 48000.0f;
  float tune = 1.0f;
  float decay = 1.0f;
  float tone = 0.0f;
  float drive = 0.15f;
  float gain = 0.5011872f;
  float stage_drive = 1.75f;  // the output stage: x -> tanh(x drive 0.8) norm
  float stage_norm = 0.0f;

  DrumSynth();
  DrumSynth(const DrumSynth&) = delete;
  DrumSynth& operator=(const DrumSynth&) = delete;
};

void drums_prepare(DrumSynth& d, float sample_rate);
void drums_set(DrumSynth& d, const DrumsSettings& s);
void drums_set_params(DrumSynth& d, const ParamMap& params);
void drums_reset(DrumSynth& d);
// Starts drum k at MIDI velocity 1..127.
void drums_trigger(DrumSynth& d, std::size_t k, std::uint8_t velocity);
void drums_process(DrumSynth& d, std::span<float> left, std::span<float> right, const ProcessContext& context);
// Adds every sounding or declicking voice over out[0..n) of both channels, before the
// output stage; false when no voice had anything to add.
bool render_drum_voices(DrumSynth& d, float* left, float* right, std::size_t n);
// The same one voice at a time, frame by frame: the same bits.
bool render_drum_voices_scalar(DrumSynth& d, float* left, float* right, std::size_t n);
// The kit-wide saturation and output gain over both channels, in place.
void drums_output_stage(const DrumSynth& d, float* left, float* right, std::size_t n);
void drums_output_stage_scalar(const DrumSynth& d, float* left, float* right, std::size_t n);

}  // namespace brovane
