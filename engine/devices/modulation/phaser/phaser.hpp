#pragma once
// Stereo phaser: a chain of first-order all-pass stages per channel whose break
// frequency sweeps exponentially around a centre with the LFO (the right channel offset
// by `spread`), with feedback from the chain output to its input and a dry/wet mix.
// A change of the stage count crossfades from the old tap to the new over 10 ms.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/builtin_spec.hpp"
#include "engine/devices/modulation/lfo.hpp"
#include "engine/devices/modulation/modulation_meter.hpp"
#include "engine/devices/modulation/phaser/phaser_settings.hpp"
#include "engine/devices/modulation/smoothed_param.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/param_map.hpp"
#include "engine/processor.hpp"

namespace brovane {

inline constexpr std::size_t kPhaserChunk = 64;
inline constexpr std::size_t kPhaserMaxStages = 12;
inline constexpr std::uint32_t kPhaserMinStages = 2;

// Both chains side by side: lane 0 left, lane 1 right (lanes 2, 3 stay 0). Every stage
// keeps its previous input and output; a stage's previous input is the previous output
// of the stage before it, so only the first stage's is kept apart.
struct PhaserChains {
  simd::f32x4 input{};
  std::array<simd::f32x4, kPhaserMaxStages> output{};
  simd::f32x4 feedback{};  // the last wet sample of each channel
};

// Working arrays for one chunk; the `2` arrays hold left and right of each frame side by
// side. No state between calls.
struct PhaserScratch {
  alignas(16) std::array<float, kPhaserChunk> phase{};
  alignas(16) std::array<float, kPhaserChunk> spread{};
  alignas(16) std::array<float, kPhaserChunk> feedback{};
  alignas(16) std::array<float, kPhaserChunk> mix{};
  alignas(16) std::array<float, kPhaserChunk> level{};
  alignas(16) std::array<float, 2 * kPhaserChunk> phase2{};
  alignas(16) std::array<float, 2 * kPhaserChunk> depth2{};
  alignas(16) std::array<float, 2 * kPhaserChunk> center2{};
  alignas(16) std::array<float, 2 * kPhaserChunk> freq2{};
  alignas(16) std::array<float, 2 * kPhaserChunk> coeff2{};
  alignas(16) std::array<float, 2 * kPhaserChunk> input2{};
  alignas(16) std::array<float, 2 * kPhaserChunk> wet2{};
};

// Meter lanes and slots 0, 1 as modulation_meter.hpp says; slot 2 the left break
// frequency of the block's last frame (0 after an empty block).
struct Phaser {
  MeterTapWriter meter = modulation_meter_new();
  std::span<const ParamSpec> rows = phaser_rows();
  SmoothedParam depth;
  SmoothedParam feedback;
  SmoothedParam center_hz;
  SmoothedParam spread;  // cycles
  SmoothedParam mix;
  PhaserChains chains;
  std::uint32_t stages = 6;           // the count faded to (or in use)
  std::uint32_t previous_stages = 6;  // the count faded from
  std::uint32_t pending_stages = 6;   // the newest count asked for, held while a fade runs
  LfoState lfo;
  float sample_rate = 48000.0f;
  float crossfade = 0.0f;  // weight of the previous count's tap, 1 down to 0
  float rate_hz = 0.4f;
  float sync = 0.0f;
  PhaserScratch scratch;

  Phaser() = default;
  Phaser(const Phaser&) = delete;
  Phaser& operator=(const Phaser&) = delete;
};

// Stage counts round to the nearest whole number within 2 .. 12.
std::uint32_t phaser_stage_count(float value);

// Stores the rate, sets the smoothing coefficients (20 ms) and the meter decimation,
// then resets.
void phaser_prepare(Phaser& p, float sample_rate);
// A new stage count starts a fade, or waits for the running one to end.
void phaser_set(Phaser& p, const PhaserSettings& s);
void phaser_set_params(Phaser& p, const ParamMap& params);
// Chains, feedback and LFO cleared; the newest stage count in use at once; smoothed
// values at their targets.
void phaser_reset(Phaser& p);
void phaser_process(Phaser& p, std::span<float> left, std::span<float> right,
                    const ProcessContext& context);

}  // namespace brovane
