#pragma once
// Guitar and bass amp simulator. Each channel runs the same chain: input filters voiced
// per model, a biased soft-clipping preamp stage, band limiting, one or two further
// clipping stages for the crunch and high-gain models, a four-band tone stack, an
// optional fixed cabinet response and an output level. No oversampling.
//
// The record and its free functions serve any device that embeds an amp; AmpProcessor
// is the registry's processor around one record.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/builtin_spec.hpp"
#include "engine/devices/colour/amp/amp_settings.hpp"
#include "engine/dsp/biquad_lanes.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/param_map.hpp"
#include "engine/processor.hpp"

namespace brovane {

// One model's voicing.
struct AmpModel {
  float input_high_pass_hz;
  float peak_db;             // the 750 Hz peak
  float band_low_pass_hz;
  float drive;               // of the second clipping stage; 0: no second stage
  bool third_stage;          // tanh(2.5 s) after the second stage
};

inline constexpr AmpModel kAmpModels[3] = {
    {90.0f, 2.0f, 9000.0f, 0.0f, false},   // clean
    {90.0f, 6.0f, 7500.0f, 2.5f, false},   // crunch
    {140.0f, 9.0f, 6500.0f, 6.0f, true},   // high gain
};

// A channel's sections in running order; both channels use the same slots.
enum AmpSection : std::size_t {
  kAmpInputHighPass,  // model frequency, Q 0.707
  kAmpVoicePeak,      // 750 Hz, Q 0.6, model gain
  kAmpHighPass160,
  kAmpBandLowPass,    // model frequency, Q 0.707
  kAmpHighPass60,     // after the second clipping stage only
  kAmpToneStack,      // bass, mid, treble, presence
  kAmpCabinet = kAmpToneStack + 4,  // six fixed stages
  kAmpSectionCount = kAmpCabinet + 6,
};

// Section states are checked for values to flush (below the denormal guard, or not
// finite) after every kAmpRun frames of the running frame count, so where blocks begin
// does not change the result.
inline constexpr std::size_t kAmpRun = 32;

// Frames per pass of the chain; longer blocks are processed in chunks of this size.
inline constexpr std::size_t kAmpChunk = 256;

// Working array for one chunk: left and right interleaved. It holds no state between calls.
struct AmpScratch {
  alignas(16) std::array<float, 2 * kAmpChunk> pairs{};
};

// What the sections were last designed from; a set that changes nothing redesigns
// nothing.
struct AmpDesignKey {
  float sample_rate = 0.0f;  // 0: nothing designed yet
  std::uint8_t model = 0;
  std::array<float, 4> tone{};
};

// Meter: one long lane with (out left + out right) x 0.5 of every frame. Level slots
// after every block, all linear: 0 the largest input magnitude, 1 the largest magnitude
// entering the first clipping stage, 2 the largest output magnitude.
struct AmpSim {
  MeterTapWriter meter = meter_tap_new(0, 1);
  std::span<const ParamSpec> rows = amp_rows();
  // Lane 0 the left channel's section, lane 1 the right channel's; lanes 2 and 3 idle.
  std::array<BiquadLanes, kAmpSectionCount> sections{};  // pass-through until designed
  float sample_rate = 48000.0f;
  float pre_gain = 4.0f;  // linear
  float level = 1.0f;     // linear
  bool cab_on = true;
  std::uint8_t model = 1;
  std::uint32_t run_phase = 0;  // frames since the last state check
  AmpDesignKey designed;
  AmpScratch scratch;

  AmpSim() = default;
  // One writer per tap: a copy would share it.
  AmpSim(const AmpSim&) = delete;
  AmpSim& operator=(const AmpSim&) = delete;
  AmpSim(AmpSim&&) noexcept = default;
  AmpSim& operator=(AmpSim&&) noexcept = default;
};

// Stores the rate and sets the meter decimation; the sections wait for the next
// amp_set / amp_set_params.
void amp_set_sample_rate(AmpSim& a, float sample_rate);

// Derives the working values from the settings at the stored sample rate: the model
// rounded half away from zero and clamped to 0..2, the gains from dB, the sections
// designed. Section states stay.
void amp_set(AmpSim& a, const AmpSettings& s);

// amp_set with the settings read from a parameter map.
void amp_set_params(AmpSim& a, const ParamMap& params);

// Clears every section state; settings and meters stay.
void amp_reset(AmpSim& a);

// Processes one block in place (the common length of left and right); the context is not
// read. A block whose output is not finite leaves the states cleared, as amp_reset does.
void amp_process(AmpSim& a, std::span<float> left, std::span<float> right,
                 const ProcessContext& context);

}  // namespace brovane
