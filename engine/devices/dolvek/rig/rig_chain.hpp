#pragma once
// One channel of a rig at one sample rate: input trim, tight high-pass, push peak, the
// voicing's gain stages (four times oversampled, with couplings, sag and output drive),
// a DC blocker with the clean low band added back, the rig's model (a capture or a
// learned network) when the chain holds one, the tone stack, the cabinet with its blend,
// and the output level. update_chain_filters runs once per block, then
// run_rig_model once per sample; nothing here allocates after reserve_cabinet.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/devices/dolvek/cab/cab_convolver.hpp"
#include "engine/devices/dolvek/nam/nam_model.hpp"
#include "engine/devices/dolvek/neural/learned_net.hpp"
#include "engine/devices/dolvek/rig/rig_voicings.hpp"
#include "engine/dsp/biquad.hpp"
#include "engine/dsp/oversampler.hpp"

namespace brovane::dolvek {

struct ChainSettings {
  float input_gain = 1.0f;   // linear
  float stage_drive = 0.0f;  // dB, shared among the stages by the voicing
  float tight = 15.0f;       // Hz
  float push = 0.0f;         // dB
  float sag = 0.0f;
  float low_clean = 0.0f;
  float bass = 0.0f;  // dB
  float mid = 0.0f;
  float treble = 0.0f;
  float presence = 0.0f;
  float cab_blend = 1.0f;     // 0 .. 1
  float output_level = 1.0f;  // linear
  float model_drive = 1.0f;   // linear

  static constexpr std::size_t kCount = 13;
  float& at(std::size_t i) { return (&input_gain)[i]; }
  float at(std::size_t i) const { return (&input_gain)[i]; }
};
static_assert(sizeof(ChainSettings) == ChainSettings::kCount * sizeof(float));

// Whether every setting equals the other's (a NaN never does).
bool same_settings(const ChainSettings& a, const ChainSettings& b);

struct RigChain {
  std::optional<LearnedNet> learned;  // its own copy; only when there is no capture
  std::optional<NamModel> nam;        // its own copy
  CabConvolver cab;  // one tap of 1.0 until a cabinet is set
  ChainSettings designed{};
  std::uint8_t designed_instrument = 2;  // 2: never designed
  const RigVoicing* designed_voicing = nullptr;
  Oversampler oversampler{};
  std::array<float, 4> coupling{};  // tracking and output of coupling 1, then of coupling 2
  BiquadSection bass, mid, treble, presence;
  float sample_rate = 48000.0f;
  BiquadSection tight, push, low_clean;
  float sag_envelope = 0.0f;
  float blocker_in = 0.0f;
  float blocker_out = 0.0f;
  std::array<float, 3> stage_gain{1.0f, 1.0f, 1.0f};
  std::array<float, 3> stage_rest{};  // f(bias) of each stage, what silence maps to
  float coupling_hp = 0.0f;
  float coupling_lp = 1.0f;
  float sag_attack = 0.0f;
  float sag_release = 0.0f;
  float drive_peak = 0.0f;
  float sag_gain = 1.0f;
};

RigChain new_rig_chain(float sample_rate);

// Room for cabinets of up to `taps` taps without allocating; the cabinet becomes one tap
// of 1.0. Allocates.
void reserve_cabinet(RigChain& chain, std::size_t taps);

// The taps as the chain's cabinet (none give a tap of 1), from silence, with room made
// for them. Allocates: the audio thread installs a kernel made beforehand instead.
void set_chain_cabinet(RigChain& chain, std::span<const float> taps);

// A cabinet made by make_cab_kernel, from silence. Allocates nothing: a kernel beyond
// what reserve_cabinet made room for is refused (false) and the cabinet stays.
[[nodiscard]] bool set_chain_cabinet_kernel(RigChain& chain, const CabKernel& kernel);

// Redesigns the filters, stage gains and one-pole coefficients when the settings, the
// instrument or the voicing changed since the last design.
void update_chain_filters(RigChain& chain, const ChainSettings& settings, const RigVoicing& voicing,
                          RigInstrument instrument);

// One sample through the chain. A model's output that is not finite counts as 0.
float run_rig_model(RigChain& chain, float x, const ChainSettings& settings, const RigVoicing& voicing);

// Frames per run of run_rig_block.
inline constexpr std::size_t kChainRun = 64;

// The model step of one sample: g after the stages, a the trimmed input.
float run_chain_model(RigChain& chain, float g, float a, const ChainSettings& settings);

// Per-frame values that move within a block: input gain, cabinet blend, output level.
struct FrameRamps {
  const float* input_gain;
  const float* cab_blend;
  const float* output_level;
};

// run_rig_model over m frames (at most kChainRun) of both channels, the same bits: the
// stage section as passes over the run's sub-samples with the two channels side by side
// in lanes. `right` none runs the left chain alone (mono). The settings are `s` except
// for the ramps.
void run_rig_block(RigChain& left, RigChain* right, float* left_io, float* right_io, std::size_t m,
                   const ChainSettings& s, const FrameRamps& ramps, const RigVoicing& voicing);

// The front, the stages and the tone stack of each input sample (no cabinet, no output
// level), appended to `output`.
void run_chain_front_block(RigChain& chain, const ChainSettings& settings, const RigVoicing& voicing,
                           std::span<const float> input, std::vector<float>& output);

// The running state of `source` into `destination` (a chain of the same rig), the
// model's included where both hold one of the same shape.
void copy_chain_state(RigChain& destination, const RigChain& source);

// Every running state back to its start, the model to its warm or settled state;
// coefficients stay.
void reset_chain(RigChain& chain);

// reset_chain, and the filters designed afresh at the next update_chain_filters.
void clear_chain_state(RigChain& chain);

// Filter states below 1e-20 in magnitude set to exactly 0 (after a block).
void settle_chain_filters(RigChain& chain);

}  // namespace brovane::dolvek
