#pragma once
// Noise gate and downward expander with hold. The peak of the input, or of a sidechain
// key, opens the gate; open, the gain moves toward 1, closed toward the range factor,
// through separate opening (attack) and closing (release) one-pole filters. After the
// last frame at or above the threshold the gate stays open for the hold time.
//
// The record and its free functions serve any device that embeds a gate; GateProcessor
// is the registry's processor around one record.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/builtin_spec.hpp"
#include "engine/devices/dynamics/gate/gate_settings.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/param_map.hpp"
#include "engine/processor.hpp"

namespace brovane {

// Frames per internal pass; blocks of any length are processed in chunks of this size.
inline constexpr std::size_t kGateChunk = 128;

// Working arrays for one chunk. They hold no state between calls.
struct GateScratch {
  alignas(16) std::array<float, kGateChunk> level{};  // input peak per frame
  alignas(16) std::array<float, kGateChunk> key{};    // sidechain peak per frame
  alignas(16) std::array<float, kGateChunk> gain{};   // gain after each frame's update
  alignas(16) std::array<float, kGateChunk> out_level{};
};

// Meter lanes: 0 input level, 1 output level (input level times the gain), 2 sidechain
// level (0 unless the block used the key). Level slots: 0 the attenuation in dB at the
// end of the block, 1 whether the block used the key.
struct Gate {
  MeterTapWriter meter = meter_tap_new(3, 0);
  std::span<const ParamSpec> rows = gate_rows();
  std::uint64_t hold_samples = 0;  // frames the gate stays open below the threshold
  std::uint64_t hold_counter = 0;  // hold frames left
  float sample_rate = 48000.0f;
  float threshold_gain = 0.005f;  // both replaced by the first gate_set
  float range_gain = 0.01f;
  float attack_coeff = 0.0f;  // 0: the gain follows its target at once
  float release_coeff = 0.0f;
  float gain = 1.0f;  // the gain now applied, 1 = open
  // The gain moves as target + offset with the offset decaying by the coefficient: it
  // reaches its target exactly, where target + (gain - target) c would stop an ulp or
  // more short once (1 - c)(gain - target) rounds away.
  float target = 1.0f;
  float offset = 0.0f;  // gain - target
  GateScratch scratch;

  Gate() = default;
  // One writer per tap: a copy would share it.
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;
  Gate(Gate&&) noexcept = default;
  Gate& operator=(Gate&&) noexcept = default;
};

// Stores the rate and sets the meter decimation; time constants and the hold length
// wait for the next gate_set.
void gate_prepare(Gate& g, float sample_rate);

// Derives the working values from the settings at the stored sample rate. The running
// gain and hold count stay; a new hold length counts from the next frame above the
// threshold.
void gate_set(Gate& g, const GateSettings& s);

// gate_set with the settings read from a parameter map.
void gate_set_params(Gate& g, const ParamMap& params);

// Opens the gate at once and clears the hold count; settings and meters stay.
void gate_reset(Gate& g);

// Processes one block in place (the common length of left and right). The context's
// sidechain runs are the key when both are present and at least as long as the block.
void gate_process(Gate& g, std::span<float> left, std::span<float> right,
                  const ProcessContext& context);

}  // namespace brovane
