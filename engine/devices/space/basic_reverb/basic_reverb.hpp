#pragma once
// A small stereo reverb for devices that embed one (no plug-in of its own): eight damped
// comb filters in parallel, then four all-passes in series, per channel (the right
// channel's lengths 23 samples longer), the classic tunings scaled to the sample rate.
// Before it a pre-delay on the scaled mono input; after it a low-cut on the wet signal,
// a width matrix and the dry/wet mix.
//
// The owner default-constructs the record, calls basic_reverb_set_sample_rate (which
// allocates: off the audio path) and basic_reverb_set_params, then processes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/dsp/biquad_lanes.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/param_map.hpp"
#include "engine/processor.hpp"

namespace brovane {

inline constexpr std::size_t kReverbCombs = 8;
inline constexpr std::size_t kReverbAllPasses = 4;
// Frames per run at most: the damping stores and the low-cut states are checked for tiny
// and non-finite values whenever the running frame count reaches a multiple of it.
inline constexpr std::size_t kReverbRun = 32;

struct ReverbComb {
  std::vector<float> buffer;
  std::uint64_t pos = 0;
};

struct ReverbAllPass {
  std::vector<float> buffer;
  std::uint64_t pos = 0;
};

// Working arrays for one run. They hold no state between calls.
struct BasicReverbScratch {
  alignas(16) std::array<float, kReverbRun> input{};   // the pre-delayed mono input
  alignas(16) std::array<float, kReverbRun> wet_l{};   // comb sums, then all-pass outputs
  alignas(16) std::array<float, kReverbRun> wet_r{};
  alignas(16) std::array<float, kReverbRun> level{};   // meter values
};

// Short lanes (one offer per frame each): 0 the input peak max(|left|, |right|), 1 the wet
// peak max(|wet left|, |wet right|) x 3. No level slots.
struct BasicReverb {
  std::array<ReverbComb, kReverbCombs> combs_left;
  std::array<ReverbComb, kReverbCombs> combs_right;
  std::array<ReverbAllPass, kReverbAllPasses> allpasses_left;
  std::array<ReverbAllPass, kReverbAllPasses> allpasses_right;
  std::vector<float> predelay_buffer;  // the scaled mono input
  MeterTapWriter meter = meter_tap_new(2, 0);
  std::uint64_t predelay_pos = 0;
  std::uint64_t predelay_samples = 1;
  // The combs' damping stores in vector lanes: lanes of stores[k] are combs 4k .. 4k + 3
  // counting the left ones, then the right ones.
  std::array<simd::f32x4, 4> stores{};
  BiquadLanes low_cut;  // lane 0 left, lane 1 right
  float sample_rate = 48000.0f;
  float size = 0.6f;     // 0 .. 1: comb feedback size x 0.28 + 0.7
  float damping = 0.4f;  // 0 .. 1: comb damping damping x 0.4
  float width = 1.0f;
  float mix = 0.2f;
  std::uint32_t check_phase = 0;  // frames since the last state check
  std::size_t shortest = 1;       // the shortest comb or all-pass buffer
  BasicReverbScratch scratch;

  BasicReverb() = default;
  // One writer per tap: a copy would share it.
  BasicReverb(const BasicReverb&) = delete;
  BasicReverb& operator=(const BasicReverb&) = delete;
  BasicReverb(BasicReverb&&) noexcept = default;
  BasicReverb& operator=(BasicReverb&&) noexcept = default;
};

// Zeroed buffers for the rate (combs and all-passes scaled from 44.1 kHz, a 250 ms
// pre-delay buffer), positions and stores 0, the meter's rates. The pre-delay length and
// the low-cut wait for the next basic_reverb_set_params.
void basic_reverb_set_sample_rate(BasicReverb& reverb, float sample_rate);

// size and damping clamped to 0 .. 1; a missing or non-finite value takes its default
// (size 0.6, damping 0.4, width 1, mix 0.2, predelay_ms 20, low_cut 200 Hz). The
// pre-delay is at least one frame and at most the buffer length minus one.
void basic_reverb_set_params(BasicReverb& reverb, const ParamMap& params);

// Clears every buffer, store and low-cut state (positions stay).
void basic_reverb_reset(BasicReverb& reverb);

// Processes one block in place (the common length of left and right); the context is not
// read. Nothing happens before basic_reverb_set_sample_rate. A block whose output is not
// finite clears the state as reset does.
void basic_reverb_process(BasicReverb& reverb, std::span<float> left, std::span<float> right,
                          const ProcessContext& context);

}  // namespace brovane
