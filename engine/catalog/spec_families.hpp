#pragma once
// Each family of devices keeps its description rows in its own file (<family>_specs.cpp);
// the big devices are each a family of one. The device table (engine/devices/
// device_table.cpp) puts them in table order by id.
#include <span>

#include "engine/builtin_spec.hpp"

namespace brovane::specs {

// compressor, gate, deesser, limiter, multiband, transient, fet, opto, buscomp, clipper,
// ott, pump
std::span<const BuiltinSpec> dynamics_specs();

// eq
std::span<const BuiltinSpec> eq_specs();

// saturator, bassenh, tubeeq, retro, distortion, amp
std::span<const BuiltinSpec> colour_specs();

// chorus, phaser, flanger, tremolo, imager, shifter, autowah, gater
std::span<const BuiltinSpec> modulation_specs();

// delay, reverb, shimmer
std::span<const BuiltinSpec> space_specs();

// tune, voice, rider, resonance, halftime
std::span<const BuiltinSpec> voice_specs();

// synth, drums, click
std::span<const BuiltinSpec> instruments_specs();

// The big devices, one row each.
std::span<const BuiltinSpec> zarv_specs();
std::span<const BuiltinSpec> glorn_specs();
std::span<const BuiltinSpec> thrumel_specs();
std::span<const BuiltinSpec> snib_specs();
std::span<const BuiltinSpec> sampled_specs();
std::span<const BuiltinSpec> dolvek_specs();
std::span<const BuiltinSpec> tamrisk_specs();
std::span<const BuiltinSpec> vocoder_specs();

}  // namespace brovane::specs
