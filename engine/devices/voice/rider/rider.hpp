#pragma once
// Vocal rider: rides the gain of a voice toward a target loudness, like an engineer on
// the fader before the compressor. A mono detector (through an 80 Hz high-pass when
// voice_only is on) keeps a slow (30 ms) and a fast (8 ms) mean square; while the two
// agree within 6 dB the ride gain moves at speed_ms toward target - slow level, at most
// range_db either way. During an onset or a sudden drop the ride holds; below gate_db a
// boost falls back toward 0 dB in 40 ms and a cut is held. An output trim glides behind
// it. Feed-forward, no latency.
//
// The record and its free functions serve any device that embeds a rider; RiderProcessor
// is the registry's processor around one record.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/builtin_spec.hpp"
#include "engine/devices/voice/rider/rider_settings.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/param_map.hpp"
#include "engine/processor.hpp"

namespace brovane {

// Frames per internal pass; blocks of any length are processed in chunks of this size.
inline constexpr std::size_t kRiderChunk = 128;

// Meter lanes: 0 input RMS and 1 output RMS (input RMS x the applied gain), the largest
// of each period; 2 the ride gain in dB, the last of each period. Level slots, after
// each block:
enum RiderSlot : std::size_t {
  kRiderGainSlot,   // ride gain in dB
  kRiderGatedSlot,  // 1 when the fast level is below the gate
  kRiderLevelSlot,  // input RMS in dB (slow mean square)
};

// Working arrays for one chunk. They hold no state between calls.
struct RiderScratch {
  alignas(16) std::array<float, kRiderChunk> slow{};  // slow mean square, then its RMS
  alignas(16) std::array<float, kRiderChunk> fast{};  // fast mean square
  alignas(16) std::array<float, kRiderChunk> wanted{};       // the ride's aim in dB
  alignas(16) std::array<std::int32_t, kRiderChunk> how{};   // the ride's step (rider.cpp)
  alignas(16) std::array<float, kRiderChunk> ride{};  // ride gain in dB after each frame
  alignas(16) std::array<float, kRiderChunk> trim{};  // smoothed output gain
  alignas(16) std::array<float, kRiderChunk> mid{};   // the detector's mono input
};

struct VocalRider {
  MeterTapWriter meter = meter_tap_new(3, 0, {{kRiderLevelSlot, kTapRestDb}, {kRiderGatedSlot, 1.0f}});  // holding, as reset leaves it
  std::span<const ParamSpec> rows = rider_rows();
  float sample_rate = 48000.0f;
  float target_db = -18.0f;
  float range_db = 6.0f;
  float speed_ms = 250.0f;
  float speed_coeff = 0.0f;  // ride, 1 - exp(-1 / (speed x rate))
  float slow_coeff = 0.0f;   // 30 ms
  float fast_coeff = 0.0f;   // 8 ms
  float release_coeff = 0.0f;  // a boost falling back under the gate, 40 ms
  float gate_db = -50.0f;
  float output_gain = 1.0f;
  float trim = 1.0f;  // the output gain on its way to output_gain
  float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;  // 80 Hz high-pass
  float z1 = 0.0f, z2 = 0.0f;
  float ms_slow = 0.0f;
  float ms_fast = 0.0f;
  float ride_db = 0.0f;
  bool voice_only = true;
  bool gated = true;
  RiderScratch scratch;

  // Prepared for 48000 Hz with every parameter at its default.
  VocalRider();
  // One writer per tap: a copy would share it.
  VocalRider(const VocalRider&) = delete;
  VocalRider& operator=(const VocalRider&) = delete;
  VocalRider(VocalRider&&) noexcept = default;
  VocalRider& operator=(VocalRider&&) noexcept = default;
};

// Stores the rate, sets the meter decimation, derives every coefficient and clears the
// ride (as rider_reset).
void rider_prepare(VocalRider& r, float sample_rate);

// Reads the whole map (missing keys take the row defaults). The coefficients are derived
// again only when speed_ms changes.
void rider_set_params(VocalRider& r, const ParamMap& params);

// Ride gain 0, detector and filter cleared, gated, the output trim at its target.
void rider_reset(VocalRider& r);

// Processes one block in place (the common length of left and right). An empty block
// still refreshes the level slots.
void rider_process(VocalRider& r, std::span<float> left, std::span<float> right);

}  // namespace brovane
