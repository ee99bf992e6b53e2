#pragma once
// Feed-forward, stereo-linked peak compressor: one detector value per frame drives one
// gain for both channels. Soft-knee gain computer in dB, range cap, attack/release
// smoothing of the reduction, make-up gain and dry/wet mix. The detector hears the
// input or a sidechain key, optionally high-passed, and can be monitored (key listen).
//
// The record and its free functions are what other devices embed (a compressor in an
// effect unit, on a drum pad or a bus); CompressorProcessor (compressor_processor.hpp)
// is the registry's processor around one record.
#include <array>
#include <cstddef>
#include <span>

#include "engine/devices/dynamics/compressor/compressor_settings.hpp"
#include "engine/dsp/biquad.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/param_map.hpp"
#include "engine/processor.hpp"

namespace brovane {

// Frames per internal pass; blocks of any length are processed in chunks of this size.
inline constexpr std::size_t kCompressorChunk = 128;

// Working arrays for one chunk. They hold no state between calls.
struct CompressorScratch {
  alignas(16) std::array<float, kCompressorChunk> key_l{};
  alignas(16) std::array<float, kCompressorChunk> key_r{};
  alignas(16) std::array<float, kCompressorChunk> det{};
  alignas(16) std::array<float, kCompressorChunk> env{};
  alignas(16) std::array<float, kCompressorChunk> level{};
};

// Meter lanes: 0 input level, 1 output level (the detector in key-listen mode),
// 2 gain reduction in dB, 3 sidechain level (0 unless the block used the key).
// Level slots: 0 the reduction at the end of the block, 1 whether the block used the key.
//
// A new record holds the default settings at 48 kHz, except that its reduction follows
// its target at once until the first compressor_set.
struct Compressor {
  MeterTapWriter meter = meter_tap_new(4, 0);
  std::array<BiquadSection, 2> key_filter{};  // left, right
  float sample_rate = 48000.0f;
  // Derived from the settings by compressor_set.
  float threshold_db{};
  float ratio{};  // at least 1
  float knee_db{};
  float attack_coeff{};  // 0: the reduction follows its target at once
  float release_coeff{};
  float makeup_gain{};
  float mix{};
  float range_db{};  // at least 0
  bool key_filter_on{};
  bool key_listen{};
  // Whether process offers its levels to the meter (an embedded compressor whose meter
  // nobody reads turns it off; the audio is the same either way).
  bool metered = true;
  float gain_reduction_db = 0.0f;  // the only envelope state
  CompressorScratch scratch;

  Compressor();
  // One writer per tap: a copy would share it.
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;
  Compressor(Compressor&&) noexcept = default;
  Compressor& operator=(Compressor&&) noexcept = default;
};

// Stores the rate and sets the meter decimation; filters and time constants wait for the
// next compressor_set.
void compressor_prepare(Compressor& c, float sample_rate);

// Derives the coefficients from the settings, at the sample rate stored at the time of
// the call.
void compressor_set(Compressor& c, const CompressorSettings& settings);

// compressor_set with the settings a parameter map describes (compressor_settings).
void compressor_set_params(Compressor& c, const ParamMap& params);

// Clears the envelope and the key filter states; settings and meters stay.
void compressor_reset(Compressor& c);

// Processes one block in place. The block length is left.size(); right must hold as many
// samples (only the common length is processed otherwise). The context's sidechain runs
// are the key when both are present and at least as long as the block.
void compressor_process(Compressor& c, std::span<float> left, std::span<float> right,
                        const ProcessContext& context);

}  // namespace brovane
