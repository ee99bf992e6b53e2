#pragma once
// Opto compressor: a slow, program-dependent leveller modelled on a light-dependent cell.
// A peak detector drives a soft-knee gain computer (about 3:1 with a 12 dB knee, or 12:1
// with a 5 dB knee when limiting); a fast envelope (10 ms attack, 60 ms release) and a
// slow one (0.8 s attack, 1 to 5 s release) follow its reduction, and the larger of the
// fast one and half the slow one applies. The slow release lengthens with a cell memory
// that grows while the cell works hard. A tanh output stage adds even-harmonic warmth,
// then make-up gain, a 5 Hz DC blocker and dry/wet mix. Threshold, make-up, mix, warmth
// and the limit amount glide (25 ms).
//
// The record and its free functions serve any device that embeds one; OptoProcessor is
// the registry's processor around one record.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/builtin_spec.hpp"
#include "engine/devices/dynamics/dc_blocker.hpp"
#include "engine/devices/dynamics/one_pole_smoother.hpp"
#include "engine/devices/dynamics/opto/opto_settings.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/param_map.hpp"
#include "engine/processor.hpp"

namespace brovane {

// Frames per internal pass; blocks of any length are processed in chunks of this size.
inline constexpr std::size_t kOptoChunk = 128;

// The slow release follows the cell memory on a fixed grid of this many frames, counted
// from prepare or reset, so that the output does not depend on how blocks are cut.
inline constexpr std::uint32_t kOptoReleaseGrid = 256;

// Working arrays for one chunk. They hold no state between calls.
struct OptoScratch {
  alignas(16) std::array<float, kOptoChunk> threshold{};
  alignas(16) std::array<float, kOptoChunk> makeup{};
  alignas(16) std::array<float, kOptoChunk> mix{};
  alignas(16) std::array<float, kOptoChunk> warmth{};
  alignas(16) std::array<float, kOptoChunk> limit{};
  alignas(16) std::array<float, kOptoChunk> level{};  // input level
  alignas(16) std::array<float, kOptoChunk> out_level{};
  alignas(16) std::array<float, kOptoChunk> detector{};   // then the reduction it aims at, dB
  alignas(16) std::array<float, kOptoChunk> reduction{};  // total reduction, dB
  alignas(16) std::array<float, kOptoChunk> wet_l{};      // the warmth stage's output
  alignas(16) std::array<float, kOptoChunk> wet_r{};
};

// Meter lanes: 0 input peak, 1 output peak, 2 total reduction in dB. Level slots: 0 the
// total reduction, 1 the cell memory, 2 the slow release time in seconds, 3 half the slow
// envelope.
struct OptoCompressor {
  MeterTapWriter meter = meter_tap_new(3, 0);
  std::span<const ParamSpec> rows = opto_rows();
  StereoDcBlocker dc;
  float sample_rate = 48000.0f;
  OnePoleSmoother threshold{-14.8f, -14.8f};  // dB
  OnePoleSmoother makeup{1.0f, 1.0f};
  OnePoleSmoother mix{1.0f, 1.0f};
  OnePoleSmoother warmth{0.3f, 0.3f};
  OnePoleSmoother limit{0.0f, 0.0f};  // limit amount
  // Cell state.
  float detector = 0.0f;
  float fast = 0.0f;    // fast reduction envelope, dB
  float slow = 0.0f;    // slow reduction envelope, dB
  float memory = 0.0f;  // 0 to 1
  float reduction = 0.0f;
  // One-pole coefficients.
  float detector_attack = 0.0f;
  float detector_release = 0.0f;
  float fast_attack = 0.0f;
  float fast_release = 0.0f;
  float slow_attack = 0.0f;
  float memory_rise = 0.0f;
  float memory_decay = 0.0f;
  float slow_release = 0.0f;     // taken from the memory at each grid point
  std::uint32_t grid_phase = 0;  // frames since the last grid point
  bool primed = false;           // the next set jumps the smoothers to their targets
  OptoScratch scratch;

  OptoCompressor() = default;
  // One writer per tap: a copy would share it.
  OptoCompressor(const OptoCompressor&) = delete;
  OptoCompressor& operator=(const OptoCompressor&) = delete;
  OptoCompressor(OptoCompressor&&) noexcept = default;
  OptoCompressor& operator=(OptoCompressor&&) noexcept = default;
};

// Stores the rate, computes the cell's coefficients and the glide and DC-blocker ones,
// clears the blockers and sets the meter decimation; the next set jumps the smoothers.
void opto_prepare(OptoCompressor& o, float sample_rate);

// New targets from the settings; the first set after prepare also moves every smoother to
// its target.
void opto_set(OptoCompressor& o, const OptoSettings& s);

// opto_set with the settings read from a parameter map.
void opto_set_params(OptoCompressor& o, const ParamMap& params);

// Clears the DC blockers and the cell state (and restarts the release grid); smoothers
// and coefficients stay.
void opto_reset(OptoCompressor& o);

// Processes one block in place (the common length of left and right). The context is not
// used: the opto compressor has no sidechain.
void opto_process(OptoCompressor& o, std::span<float> left, std::span<float> right,
                  const ProcessContext& context);

// The slow release time in seconds for a cell memory: clamp(memory, 0, 1) x 4 + 1.
float opto_slow_release_seconds(float memory);

}  // namespace brovane
