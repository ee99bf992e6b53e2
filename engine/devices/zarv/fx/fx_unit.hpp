#pragma once
// The interface of Zarv's effect units: what the rack (and a standalone wrapper) calls on
// each unit, and what a unit's process receives besides its audio.
#include <cstddef>
#include <span>

#include "engine/dsp/simd/simd_path.hpp"
#include "engine/processor.hpp"

namespace brovane::zarv {

// No unit is ever given more frames than this in one process call.
inline constexpr std::size_t kFxMaxFrames = 64;
// Live values a unit's readout may fill.
inline constexpr std::size_t kFxReadoutCount = 8;

struct FxContext {
  const ProcessContext& process;  // tempo, transport, tempo map, sidechain
  float sample_rate = 48000.0f;
  float note_hz = 220.0f;  // the newest note's frequency; 220 when there is none
  // The vector path in use when the context was made (once per rack step): the units pick
  // their build and their scalar twins from it without asking again on every call.
  SimdPath path = simd_path();
};

// Whether the scalar twins run (the scalar path, for tests).
inline bool fx_scalar_path(const FxContext& context) { return context.path == SimdPath::Scalar; }

// A unit's settings are the rows after its `_on` and `_pos` rows, in table order.
class FxUnit {
 public:
  virtual ~FxUnit() = default;
  // Off the audio thread (may allocate).
  virtual void set_sample_rate(float sample_rate, std::size_t max_block) = 0;
  // Clears the audio state.
  virtual void reset() = 0;
  // reset, and the running phases and counters a reset keeps back at their start: the unit
  // as it was fresh (a device of its own restarts so; the rack only resets).
  virtual void restart() { reset(); }
  // Settings from the patch as applied (not modulated); most units read them in process.
  virtual void configure(std::span<const float> settings) { (void)settings; }
  // In place over left.size() frames (at most kFxMaxFrames; right as long).
  virtual void process(std::span<const float> settings, std::span<float> left, std::span<float> right,
                       const FxContext& context) = 0;
  // Fills live values; they start at 0.
  virtual void readout(std::span<float, kFxReadoutCount> values) const { (void)values; }
};

}  // namespace brovane::zarv
