#pragma once
// Level-independent transient shaper. Three peak envelopes with different time constants
// tell how far the signal is into an onset (the fast envelope ahead of the slow one) or a
// decay (the long-release envelope above the fast one); those differences in dB, scaled
// to 0..1, weight the attack and sustain gains. Being differences of levels in dB, they
// do not depend on the input level.
//
// The record and its free functions serve any device that embeds a shaper (the drum
// machine's pads run one each); TransientProcessor is the registry's processor around
// one record.
#include <array>
#include <cstddef>
#include <span>

#include "engine/builtin_spec.hpp"
#include "engine/devices/dynamics/transient/transient_settings.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/param_map.hpp"

namespace brovane {

// Frames per internal pass; blocks of any length are processed in chunks of this size.
inline constexpr std::size_t kTransientChunk = 128;

// Working arrays for one chunk. They hold no state between calls.
struct TransientScratch {
  template <class T>
  using Run = std::array<T, kTransientChunk>;
  alignas(16) Run<simd::f32x4> envelopes{};  // {fast, slow, sustain, sustain} per frame
  alignas(16) Run<float> peak{};
  alignas(16) Run<float> gain_db{};  // the targets, then the smoothed gain in dB
  alignas(16) Run<float> out_peak{};
};

// Meter lanes (short): 0 the input peak, 1 the output peak, 2 the gain in dB (the latest
// value of each period). Level slot 0: the gain in dB at the end of the block.
struct TransientShaper {
  MeterTapWriter meter = make_meter();
  std::span<const ParamSpec> rows = transient_rows();
  float sample_rate = 48000.0f;
  float attack_db = 0.0f;
  float sustain_db = 0.0f;
  float fast_env = 0.0f;
  float slow_env = 0.0f;
  float sustain_env = 0.0f;
  float gain_db = 0.0f;
  TransientScratch scratch;

  TransientShaper() = default;
  // One writer per tap: a copy would share it.
  TransientShaper(const TransientShaper&) = delete;
  TransientShaper& operator=(const TransientShaper&) = delete;
  TransientShaper(TransientShaper&&) noexcept = default;
  TransientShaper& operator=(TransientShaper&&) noexcept = default;

 private:
  static MeterTapWriter make_meter();
};

// Stores the rate and sets the meter decimation.
void transient_set_sample_rate(TransientShaper& t, float sample_rate);

// Stores both amounts as they are.
void transient_set(TransientShaper& t, const TransientSettings& s);

// transient_set with the settings read from a parameter map (0 dB for a missing key).
void transient_set_params(TransientShaper& t, const ParamMap& params);

// Clears the three envelopes and the gain; settings and meters stay.
void transient_reset(TransientShaper& t);

// Processes one block in place (the common length of left and right). The time
// constants follow the stored rate at every call.
void transient_process(TransientShaper& t, std::span<float> left, std::span<float> right);

}  // namespace brovane
