#pragma once
// The basic synthesizer: sixteen voices of one oscillator (polyBLEP saw and square, sine,
// triangle), a linear-attack, exponential decay and release envelope and a resonant
// low-pass each, rendered mono from the block's MIDI notes onto both channels. The
// oldest note is stolen when every voice is taken (a releasing voice still counts).
//
// Meter: one raw lane (the left output, every sample); slot 0 the sounding voices, slot
// 1 the loudest envelope level.
#include <cstdint>
#include <span>

#include "engine/builtin_spec.hpp"
#include "engine/devices/instruments/synth/synth_settings.hpp"
#include "engine/devices/instruments/synth/synth_voices.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/param_map.hpp"
#include "engine/processor.hpp"

namespace brovane {

struct SimpleSynth {
  MeterTapWriter meter = meter_tap_new(0, 1);
  std::span<const ParamSpec> rows = synth_rows();
  SynthVoices voices;
  SynthShape shape;
  std::uint64_t note_ons = 0;
  float sample_rate = 48000.0f;
  float cutoff = 6000.0f;
  float resonance = 0.8f;

  SimpleSynth() = default;
  SimpleSynth(const SimpleSynth&) = delete;
  SimpleSynth& operator=(const SimpleSynth&) = delete;
};

void synth_prepare(SimpleSynth& s, float sample_rate);
void synth_set(SimpleSynth& s, const SynthSettings& settings);
void synth_set_params(SimpleSynth& s, const ParamMap& params);
void synth_reset(SimpleSynth& s);
// Renders the block (the common length of left and right) from the context's events.
void synth_process(SimpleSynth& s, std::span<float> left, std::span<float> right, const ProcessContext& context);
// Adds every sounding voice over a run of the block into out (the vector groups, or the
// plain loops that the tests compare).
void synth_render(SimpleSynth& s, std::span<float> out);
void synth_render_scalar(SimpleSynth& s, std::span<float> out);

}  // namespace brovane
