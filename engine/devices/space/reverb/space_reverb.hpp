#pragma once
// Algorithmic stereo reverb with six algorithms in one record: classic (a mono sum into
// eight parallel damped combs and four series all-passes per channel) and five voicings
// of an eight-line feedback delay network (pre-delay, early reflections, four diffusing
// all-passes per channel, a Householder matrix, per-line damping and modulation; space
// adds an all-pass inside every line). All end in one output stage: low cut, width,
// optional high cut, the crossfade between algorithms, ducking by the dry signal, mix.
//
// The record and its free functions serve any device that embeds the reverb (the drum
// machine's kit bus); SpaceReverbProcessor is the registry's processor around one record.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/builtin_spec.hpp"
#include "engine/devices/space/reverb/space_reverb_settings.hpp"
#include "engine/devices/modulation/smoothed_param.hpp"
#include "engine/devices/space/space_ducking.hpp"
#include "engine/dsp/biquad_lanes.hpp"
#include "engine/dsp/simd/f32x8.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/param_map.hpp"
#include "engine/processor.hpp"

namespace brovane {

// Frames per internal pass; blocks of any length are processed in chunks of this size.
inline constexpr std::size_t kSpaceChunk = 128;

// The smoothed values, in their order.
enum SpaceSmoothed : std::size_t {
  kSpacePredelay = 0,  // samples
  kSpaceSize,
  kSpaceModDepth,
  kSpaceEarly,
  kSpaceWidth,
  kSpaceMix,
  kSpaceDuck,
  kSpaceSmoothedCount,
};

// Working arrays for one chunk. They hold no state between calls.
struct SpaceScratch {
  alignas(16) std::array<std::array<float, kSpaceChunk>, kSpaceSmoothedCount> smoothed{};
  alignas(16) std::array<float, kSpaceChunk> wet_l{};
  alignas(16) std::array<float, kSpaceChunk> wet_r{};
  alignas(16) std::array<float, kSpaceChunk> fade{};  // min(crossfade gain, 1) per frame
  alignas(16) std::array<float, kSpaceChunk> detector{};
  alignas(16) std::array<float, kSpaceChunk> work{};
  alignas(16) std::array<float, kSpaceChunk> gain{};
  alignas(16) std::array<float, kSpaceChunk> wet_peak{};
  // The classic bank's runs: the comb input, each bank's output, the eight comb runs.
  alignas(16) std::array<float, kSpaceChunk> classic_in{};
  alignas(16) std::array<float, kSpaceChunk> classic_l{};
  alignas(16) std::array<float, kSpaceChunk> classic_r{};
  alignas(16) std::array<float, 8 * kSpaceChunk> classic_runs{};
  // The network's runs: size factor, pre-delay reads, diffused inputs, early sums, line
  // outputs, tails.
  alignas(16) std::array<float, kSpaceChunk> size_factor{};
  alignas(16) std::array<float, kSpaceChunk> pre_l{};
  alignas(16) std::array<float, kSpaceChunk> pre_r{};
  alignas(16) std::array<float, kSpaceChunk> diffused_l{};  // after the four diffusers
  alignas(16) std::array<float, kSpaceChunk> diffused_r{};
  alignas(16) std::array<float, kSpaceChunk> early_l{};
  alignas(16) std::array<float, kSpaceChunk> early_r{};
  alignas(16) std::array<float, 8 * kSpaceChunk> line_outs{};
  alignas(16) std::array<float, kSpaceChunk> tail_l{};
  alignas(16) std::array<float, kSpaceChunk> tail_r{};
};

// One channel's classic bank: eight combs with their low-pass states and four all-passes,
// each kind in one buffer (a delay at start .. start + length).
struct ClassicBank {
  std::vector<float> combs;
  std::array<std::uint32_t, 8> comb_start{}, comb_length{}, comb_index{};
  simd::f32x8 comb_state = simd::splat8(0.0f);
  std::vector<float> allpasses;
  std::array<std::uint32_t, 4> allpass_start{}, allpass_length{}, allpass_index{};
};

// Meter lanes: 0 input peak, 1 wet peak. Slots after each block: 0 the ducking reduction
// in dB, 1 the first modulation phasor's phase (0..1), 2 the active algorithm, 3 the decay
// time in seconds.
struct SpaceReverb {
  ClassicBank classic_l, classic_r;
  // The eight lines and the eight in-line all-passes interleaved frame by frame
  // ([frame][line]), each with one more frame that repeats frame 0; the diffusers one
  // buffer each. All share one length and position.
  std::vector<float> lines;
  std::vector<float> line_allpasses;
  std::array<std::vector<float>, 4> diffusers_l, diffusers_r;
  std::vector<float> predelay_l, predelay_r;
  MeterTapWriter meter = meter_tap_new(2, 0);
  std::span<const ParamSpec> rows = space_reverb_rows();
  std::array<SmoothedParam, kSpaceSmoothedCount> smoothed{};
  std::uint32_t active_algo = 1;
  std::uint32_t target_algo = 1;
  simd::f32x8 damp_state = simd::splat8(0.0f);
  simd::f32x8 line_length = simd::splat8(0.0f);  // running, samples
  simd::f32x8 line_gain = simd::splat8(0.0f);
  simd::f32x8 line_pole = simd::splat8(0.0f);
  std::size_t line_pos = 0;
  std::size_t predelay_pos = 0;
  simd::f32x8 phasor_cos = simd::splat8(1.0f);
  simd::f32x8 phasor_sin = simd::splat8(0.0f);
  BiquadLanes low_cut;   // lane 0 left, lane 1 right
  BiquadLanes high_cut;  // lane 0 left, lane 1 right
  SpaceDucker ducker;
  float sample_rate = 48000.0f;
  float fade_gain = 1.0f;  // algorithm crossfade
  float smoothing = 0.002f;  // the 30 ms coefficient
  std::uint32_t renorm_count = 0;
  float predelay_target = 1.0f;  // samples
  float decay_s = 1.8f;
  float damping = 0.4f;
  float mod_rate = 0.6f;
  float predelay_ms = 20.0f;
  float predelay_sync = 0.0f;
  bool reinit_lines = false;
  bool has_processed = false;
  bool high_cut_on = false;
  SpaceScratch scratch;

  SpaceReverb() = default;
  // One writer per tap: a copy would share it.
  SpaceReverb(const SpaceReverb&) = delete;
  SpaceReverb& operator=(const SpaceReverb&) = delete;
  SpaceReverb(SpaceReverb&&) noexcept = default;
  SpaceReverb& operator=(SpaceReverb&&) noexcept = default;
};

// A new reverb: plate, nothing allocated, audio passes untouched until a sample rate.
std::unique_ptr<SpaceReverb> space_new();

// Sizes and zeroes every buffer and sets the rate's coefficients. Smoothed values, the
// algorithms and the filter designs stay: send the map again.
void space_set_sample_rate(SpaceReverb& r, float sample_rate);

// Applies the settings and redesigns the low-cut and high-cut filters.
void space_set(SpaceReverb& r, const SpaceReverbSettings& s);

// space_set with the settings read from a parameter map.
void space_set_params(SpaceReverb& r, const ParamMap& params);

// Zeroes every comb, all-pass, line and diffuser and the filter states; positions stay.
void space_clear_lines(SpaceReverb& r);

// Silences the reverb (its parameters stay); the next block takes its line settings at
// once.
void space_reset(SpaceReverb& r);

// Processes one block in place (the common length of left and right). Reads the
// context's tempo only.
void space_process(SpaceReverb& r, std::span<float> left, std::span<float> right,
                   const ProcessContext& context);

// A new reference to the reverb's meter tap.
std::shared_ptr<MeterTap> space_meter_tap(const SpaceReverb& r);

}  // namespace brovane
