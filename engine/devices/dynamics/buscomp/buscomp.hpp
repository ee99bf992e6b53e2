#pragma once
// Stereo-linked, feed-forward bus ("glue") compressor with stepped ratio, attack and
// release, a program-dependent automatic release (a fast and a slow envelope of the
// reduction, the larger one applied), a high-pass on what the detector hears, and an
// optional sidechain key. Threshold, ratio slope, make-up and mix glide over 20 ms.
//
// The record and its free functions are what the drum machine's kit bus drives directly;
// BusCompressorProcessor is the registry's processor around one record.
#include <array>
#include <cstddef>
#include <span>

#include "engine/builtin_spec.hpp"
#include "engine/devices/dynamics/buscomp/buscomp_settings.hpp"
#include "engine/devices/dynamics/one_pole_smoother.hpp"
#include "engine/dsp/biquad.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/param_map.hpp"
#include "engine/processor.hpp"

namespace brovane {

// Frames per internal pass; blocks of any length are processed in chunks of this size.
inline constexpr std::size_t kBusCompressorChunk = 128;

// Working arrays for one chunk. They hold no state between calls.
struct BusCompressorScratch {
  alignas(16) std::array<float, kBusCompressorChunk> key_l{};  // filtered key
  alignas(16) std::array<float, kBusCompressorChunk> key_r{};
  alignas(16) std::array<float, kBusCompressorChunk> det{};
  alignas(16) std::array<float, kBusCompressorChunk> env{};     // applied reduction, dB
  alignas(16) std::array<float, kBusCompressorChunk> level{};
  alignas(16) std::array<float, kBusCompressorChunk> threshold{};
  alignas(16) std::array<float, kBusCompressorChunk> slope{};
  alignas(16) std::array<float, kBusCompressorChunk> makeup{};
  alignas(16) std::array<float, kBusCompressorChunk> mix{};
};

// Meter lanes: 0 input peak, 1 output peak, 2 gain reduction in dB, 3 sidechain key level
// (0 unless the block used the key). Level slots after each block: 0 the reduction in
// dB, 1 whether the block used the key, 2 the slow envelope (0 with manual release).
struct BusCompressor {
  MeterTapWriter meter = meter_tap_new(4, 0);
  std::span<const ParamSpec> rows = bus_compressor_rows();
  std::array<BiquadSection, 2> detector_filter{};  // left, right key; pass-through at first
  float sample_rate = 48000.0f;
  OnePoleSmoother threshold_db{-10.0f, -10.0f, 0.001f};
  OnePoleSmoother slope{0.75f, 0.75f, 0.001f};  // 1 - 1 / ratio
  OnePoleSmoother makeup{1.0f, 1.0f, 0.001f};   // linear
  OnePoleSmoother mix{1.0f, 1.0f, 0.001f};
  // One-pole factors exp(-1 / (T x rate)); 0 follows the target at once.
  float attack_coeff = 0.0f;
  float release_coeff = 0.0f;
  float auto_fast_release_coeff = 0.0f;  // 0.1 s
  float auto_slow_release_coeff = 0.0f;  // 1.2 s
  float auto_slow_attack_coeff = 0.0f;   // 0.4 s
  float applied_sc_hpf_hz = 20.0f;       // 0 after prepare: the next set redesigns
  float fast_env_db = 0.0f;
  float slow_env_db = 0.0f;
  bool auto_release = true;
  bool detector_filter_on = false;
  bool primed = false;  // off: the next set jumps the glides to their targets
  BusCompressorScratch scratch;

  BusCompressor() = default;
  // One writer per tap: a copy would share it.
  BusCompressor(const BusCompressor&) = delete;
  BusCompressor& operator=(const BusCompressor&) = delete;
  BusCompressor(BusCompressor&&) noexcept = default;
  BusCompressor& operator=(BusCompressor&&) noexcept = default;
};

// Stores the rate, sets the glide and automatic-release time constants and the meter
// decimation; the next bus_compressor_set_params designs the filters and jumps the glides.
void bus_compressor_prepare(BusCompressor& c, float sample_rate);

// Reads the whole map (missing keys take the row defaults). Ratio, attack and release
// take their nearest steps; attack, release, the release mode and the filter change at
// once, the other values glide.
void bus_compressor_set_params(BusCompressor& c, const ParamMap& params);

// Clears both envelopes and the detector filter states; settings and glides stay.
void bus_compressor_reset(BusCompressor& c);

// Processes one block in place (the common length of left and right). The context's
// sidechain runs are the key when both are present and at least as long as the block.
void bus_compressor_process(BusCompressor& c, std::span<float> left, std::span<float> right,
                            const ProcessContext& context);

}  // namespace brovane
