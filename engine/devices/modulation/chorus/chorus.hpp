#pragma once
// Stereo chorus: each channel a delay line read with linear interpolation at a delay of
// delay_ms + depth_ms x LFO, one sine LFO for both channels with the right channel a
// quarter period ahead (sin 2 pi (phase + 0.25)). The read is fed back into its own line
// and mixed with the dry signal, which falls to half as the mix rises to 1.
//
// The record and its free functions serve any device that embeds a chorus;
// ChorusProcessor is the registry's processor around one record.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/builtin_spec.hpp"
#include "engine/devices/modulation/chorus/chorus_settings.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/param_map.hpp"
#include "engine/processor.hpp"

namespace brovane {

// Frames per internal pass at most. A pass is also shorter than the shortest delay (0.5
// ms), so that its reads never see its own writes.
inline constexpr std::size_t kChorusChunk = 64;

// One channel's reads in each frame of a chunk: between index and the sample after it
// (sample 0 after sample N - 1), frac of the way; the two values read, the wet output and
// the value written back.
struct ChorusReads {
  alignas(16) std::array<std::int32_t, kChorusChunk> index{};
  alignas(16) std::array<float, kChorusChunk> frac{};
  alignas(16) std::array<float, kChorusChunk> at_index{};
  alignas(16) std::array<float, kChorusChunk> at_next{};
  alignas(16) std::array<float, kChorusChunk> wet{};
  alignas(16) std::array<float, kChorusChunk> write{};
};

// Working arrays for one chunk. They hold no state between calls.
struct ChorusScratch {
  alignas(16) std::array<float, kChorusChunk> phase{};  // the LFO phase of each frame
  ChorusReads left;
  ChorusReads right;
};

// No meter lanes. Level slots after every block: 0 the LFO phase, 1 the block's peak of
// max(|out left|, |out right|).
struct Chorus {
  // N samples each, sized by chorus_prepare, and a copy of sample 0 after them (what an
  // interpolated read past sample N - 1 reads).
  std::vector<float> delay_left;
  std::vector<float> delay_right;
  MeterTapWriter meter = meter_tap_new(0, 0);
  std::span<const ParamSpec> rows = chorus_rows();
  std::uint64_t write_pos = 0;
  float sample_rate = 48000.0f;
  float phase = 0.0f;  // LFO phase in cycles
  float rate_hz = 0.8f;
  float depth_ms = 3.0f;
  float delay_ms = 12.0f;
  float feedback = 0.0f;
  float mix = 0.4f;
  ChorusScratch scratch;

  Chorus() = default;
  // One writer per tap: a copy would share it.
  Chorus(const Chorus&) = delete;
  Chorus& operator=(const Chorus&) = delete;
  Chorus(Chorus&&) noexcept = default;
  Chorus& operator=(Chorus&&) noexcept = default;
};

// Stores the rate and makes both lines 0.1 x rate samples of zeros (allocates: off the
// audio path); the write position restarts at 0.
void chorus_prepare(Chorus& c, float sample_rate);

// The five settings as given (no clamp).
void chorus_set(Chorus& c, const ChorusSettings& s);
void chorus_set_params(Chorus& c, const ParamMap& params);

// Zeros both lines; the phase and the write position stay.
void chorus_reset(Chorus& c);

// The state of a freshly prepared chorus: lines zeroed, the LFO phase and the write
// position back at 0 (a host's reset expects the output of a fresh activation).
void chorus_restart(Chorus& c);

// Processes one block in place (the common length of left and right); the context is not
// read. Nothing happens before chorus_prepare. A block whose output is not finite clears
// the lines as reset does.
void chorus_process(Chorus& c, std::span<float> left, std::span<float> right,
                    const ProcessContext& context);

}  // namespace brovane
