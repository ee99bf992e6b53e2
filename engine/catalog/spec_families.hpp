#pragma once
// Each family of devices keeps its spec rows in its own file; the table in
// builtin_spec.cpp puts them in table order by id.
#include <span>

#include "engine/builtin_spec.hpp"

namespace brovane::specs {

// eq, compressor, gate, deesser, saturator, limiter, amp, multiband, imager,
// transient, chorus, fet, opto, buscomp, clipper, tubeeq, retro, bassenh
std::span<const BuiltinSpec> dynamics_and_tone_specs();

// delay, reverb, synth, tune, drums, click, voice, resonance, rider, halftime,
// vocoder, phaser, flanger, tremolo
std::span<const BuiltinSpec> time_and_voice_specs();

// shimmer, ott, distortion, shifter, gater, autowah, pump, zarv
std::span<const BuiltinSpec> wavetable_synth_specs();

// glorn, thrumel, sampled, snib, dolvek, tamrisk
std::span<const BuiltinSpec> instrument_and_tool_specs();

}  // namespace brovane::specs
