#pragma once
// The phase engine shared by the modulation effects. Free, the LFO runs at rate_hz and
// its phase is recomputed every block from an anchor (the phase and increment in force
// when the rate last changed), so block sizes never change where it is. Synced (sync >
// 0 beats per cycle), the phase follows the song position while the transport plays and
// a free-running beat while it is stopped. The effects draw their own waveforms from the
// returned start phase and increment.
#include <cstdint>

#include "engine/processor.hpp"

namespace brovane {

// All zero after construction and after reset.
struct LfoState {
  double phase = 0.0;        // at the end of the last block, in [0, 1)
  double free_beat = 0.0;    // synced with the transport stopped: the running beat
  double anchor_phase = 0.0; // free: the phase when the rate in use took effect
  std::uint64_t samples_since_anchor = 0;
  double anchor_increment = 0.0;  // free: the increment anchored; 0 = no anchor
};

struct LfoBlock {
  double start_phase = 0.0;  // of the block's first frame, in [0, 1)
  double increment = 0.0;    // cycles per frame
  float rate = 0.0f;         // cycles per second, for the meter tap
};

// Tempos below this count as this.
inline constexpr double kLfoMinTempoBpm = 20.0;

// x - floor(x) in [0, 1); a value that is not finite gives 0.
double lfo_wrap(double x);

// Advances the state over one block of `frames` and returns the block's phase. A beat
// position, phase or increment that is not finite restarts at 0.
LfoBlock lfo_advance(LfoState& state, const ProcessContext& context, float sample_rate,
                     float rate_hz, float sync, std::uint64_t frames);

}  // namespace brovane
