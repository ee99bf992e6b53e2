#pragma once
// FET compressor: a fast character compressor with a fixed -10 dBFS threshold. The input
// gain drives it into the threshold; four stepped ratios with their own knees, an `all`
// mode that blends in a harder two-stage characteristic with slower attack and faster
// release, a tanh colour stage whose drive rises with the reduction, a 5 Hz DC blocker,
// output gain and dry/wet mix. Gains, mix, slope, knee and the all-mode amount glide
// (20 ms); attack and release apply at once.
//
// The record and its free functions serve any device that embeds one; FetProcessor is
// the registry's processor around one record.
#include <array>
#include <cstddef>
#include <span>

#include "engine/builtin_spec.hpp"
#include "engine/devices/dynamics/dc_blocker.hpp"
#include "engine/devices/dynamics/fet/fet_settings.hpp"
#include "engine/devices/dynamics/one_pole_smoother.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/param_map.hpp"
#include "engine/processor.hpp"

namespace brovane {

// Knee width in dB of each step of FET_RATIO_STEPS.
inline constexpr float FET_KNEE_DB[] = {6.0f, 4.0f, 3.0f, 2.0f};

// Frames per internal pass; blocks of any length are processed in chunks of this size.
inline constexpr std::size_t kFetChunk = 128;

// Working arrays for one chunk. They hold no state between calls.
struct FetScratch {
  alignas(16) std::array<float, kFetChunk> input_gain{};
  alignas(16) std::array<float, kFetChunk> output_gain{};
  alignas(16) std::array<float, kFetChunk> mix{};
  alignas(16) std::array<float, kFetChunk> slope{};
  alignas(16) std::array<float, kFetChunk> knee{};
  alignas(16) std::array<float, kFetChunk> all{};
  alignas(16) std::array<float, kFetChunk> attack{};  // envelope coefficients per frame
  alignas(16) std::array<float, kFetChunk> release{};
  alignas(16) std::array<float, kFetChunk> drive_l{};  // driven input, then the colour stage
  alignas(16) std::array<float, kFetChunk> drive_r{};
  alignas(16) std::array<float, kFetChunk> level{};  // driven level
  alignas(16) std::array<float, kFetChunk> out_level{};
  alignas(16) std::array<float, kFetChunk> env{};  // reduction in dB after each frame
};

// Meter lanes: 0 driven input peak, 1 output peak, 2 gain reduction in dB. Level slots:
// 0 the reduction, 1 the colour amount of the last frame (0 after an empty block), 2 the
// all-mode amount.
struct FetCompressor {
  MeterTapWriter meter = meter_tap_new(3, 0);
  std::span<const ParamSpec> rows = fet_rows();
  StereoDcBlocker dc;
  float sample_rate = 48000.0f;
  OnePoleSmoother input_gain{2.0f, 2.0f};
  OnePoleSmoother output_gain{1.0f, 1.0f};
  OnePoleSmoother mix{1.0f, 1.0f};
  OnePoleSmoother slope{0.75f, 0.75f};  // 1 - 1 / ratio
  OnePoleSmoother knee{6.0f, 6.0f};     // dB
  OnePoleSmoother all{0.0f, 0.0f};      // all-mode amount
  float attack_us = 200.0f;
  float release_ms = 250.0f;
  float attack_coeff = 0.0f;
  float release_coeff = 0.0f;
  float all_attack_coeff = 0.0f;
  float all_release_coeff = 0.0f;
  float envelope_db = 0.0f;  // gain reduction
  bool primed = false;       // the next set jumps the smoothers to their targets
  FetScratch scratch;

  FetCompressor() = default;
  // One writer per tap: a copy would share it.
  FetCompressor(const FetCompressor&) = delete;
  FetCompressor& operator=(const FetCompressor&) = delete;
  FetCompressor(FetCompressor&&) noexcept = default;
  FetCompressor& operator=(FetCompressor&&) noexcept = default;
};

// Stores the rate, sets the glide and DC-blocker coefficients, clears the blockers,
// recomputes the envelope coefficients and the meter decimation; the next set jumps the
// smoothers.
void fet_prepare(FetCompressor& f, float sample_rate);

// New targets and times from the settings; the first set after prepare also moves every
// smoother to its target.
void fet_set(FetCompressor& f, const FetSettings& s);

// fet_set with the settings read from a parameter map.
void fet_set_params(FetCompressor& f, const ParamMap& params);

// Clears the envelope and the DC blockers; smoothers and coefficients stay.
void fet_reset(FetCompressor& f);

// Processes one block in place (the common length of left and right). The context is not
// used: the FET compressor has no sidechain.
void fet_process(FetCompressor& f, std::span<float> left, std::span<float> right,
                 const ProcessContext& context);

}  // namespace brovane
