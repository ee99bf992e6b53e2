#pragma once
// Three-band compressor. Fourth-order crossovers at the low and the high frequency split
// each channel into low, mid and high bands whose sum is flat in magnitude; each band has
// its own threshold, ratio and output gain (hard knee), with one attack and one release
// for all bands. Each band's detector hears the larger of its two channels, or, with a
// sidechain key, the same band of the key split by the same crossovers.
//
// The record and its free functions serve any device that embeds the compressor;
// MultibandProcessor is the registry's processor around one record.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/builtin_spec.hpp"
#include "engine/devices/dynamics/multiband/crossover_tree.hpp"
#include "engine/devices/dynamics/multiband/multiband_settings.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/param_map.hpp"
#include "engine/processor.hpp"

namespace brovane {

// Frames per internal pass; blocks of any length are processed in chunks of this size.
inline constexpr std::size_t kMultibandChunk = 128;

// Working arrays for one chunk. They hold no state between calls.
struct MultibandScratch {
  template <class T>
  using Run = std::array<T, kMultibandChunk>;
  alignas(16) Run<simd::f32x4> low_parts{};
  alignas(16) Run<simd::f32x4> mid_high{};
  alignas(16) Run<simd::f32x4> key_low_rest{};
  alignas(16) Run<simd::f32x4> key_mid_high{};
  // Band signals: low left, low right, mid left, mid right, high left, high right.
  alignas(16) std::array<Run<float>, 6> band{};
  // Channel runs on their way: the low all-pass's high outputs, then the key's bands.
  alignas(16) std::array<Run<float>, 4> channels{};
  alignas(16) std::array<Run<float>, 3> detector{};
  alignas(16) std::array<Run<float>, 3> reduction{};  // the targets, then the reductions
  alignas(16) Run<float> mid{};
};

// Meter lanes: 0, 1, 2 the low, mid and high reduction in dB; 3, 4, 5 their detector
// levels (linear), all short; 6 the input mid signal and 7 the output mid signal, long,
// one value per frame. Level slots: 0, 1, 2 the reductions at the end of the block;
// 3, 4, 5 the largest detector level of each band within the block in dB (-180 for an
// empty block).
struct MultibandCompressor {
  MeterTapWriter meter = meter_tap_new(6, 2, {{3, kTapRestDb}, {4, kTapRestDb}, {5, kTapRestDb}});
  std::span<const ParamSpec> rows = multiband_rows();
  InputTree input;  // every section passes through until the first multiband_set
  KeyTree key;
  float sample_rate = 48000.0f;
  std::array<float, 3> threshold_db{-20.0f, -20.0f, -20.0f};
  std::array<float, 3> ratio{2.0f, 2.0f, 2.0f};  // at least 1
  std::array<float, 3> band_gain{1.0f, 1.0f, 1.0f};
  std::array<float, 3> band_reduction_db{};
  float attack_coeff = 0.0f;
  float release_coeff = 0.0f;
  std::uint32_t check_phase = 0;  // frames since the crossover states were last checked
  MultibandScratch scratch;

  MultibandCompressor();
  // One writer per tap: a copy would share it.
  MultibandCompressor(const MultibandCompressor&) = delete;
  MultibandCompressor& operator=(const MultibandCompressor&) = delete;
  MultibandCompressor(MultibandCompressor&&) noexcept = default;
  MultibandCompressor& operator=(MultibandCompressor&&) noexcept = default;
};

// Stores the rate and sets the meter decimation; the crossovers and time constants wait
// for the next multiband_set.
void multiband_set_sample_rate(MultibandCompressor& mb, float sample_rate);

// The high crossover in use: the set one, at least 1.5 times the low one (the panel
// draws the band boundary there too).
float multiband_high_crossover(float low_freq, float high_freq);

// Redesigns the crossovers at the stored rate (the high one at least 1.5 times the low
// one; section states stay) and derives the band settings and time constants.
void multiband_set(MultibandCompressor& mb, const MultibandSettings& s);

// multiband_set with the settings read from a parameter map.
void multiband_set_params(MultibandCompressor& mb, const ParamMap& params);

// Clears the three reductions and every section state; settings and meters stay.
void multiband_reset(MultibandCompressor& mb);

// Processes one block in place (the common length of left and right). The context's
// sidechain runs are the key when both are present and at least as long as the block.
void multiband_process(MultibandCompressor& mb, std::span<float> left, std::span<float> right,
                       const ProcessContext& context);

}  // namespace brovane
