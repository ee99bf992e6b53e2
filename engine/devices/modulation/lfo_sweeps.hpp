#pragma once
// Where the phaser, flanger and tremolo are in their sweep at an LFO phase, as their
// editors draw it. Phases are in cycles; only the fractional part counts, and channel c
// (0 left, 1 right) reads the phase plus c times the offset. The point forms follow the
// formulas exactly; the run forms evaluate many phases in one vector pass (within a few
// units in the last place of the point forms), each with a `_scalar` twin giving the
// same bits one value at a time.
#include <cstddef>

namespace brovane {

// p - floor(p) in [0, 1); a phase that is not finite gives 0.
float sweep_fraction(float phase);

// centre x 2^(2.5 x depth x sin(2 pi x - pi / 2)), in Hz.
struct PhaserSweep {
  float centre_hz = 800.0f;
  float depth = 0.7f;
  float offset = 0.25f;  // stereo spread in degrees / 360
};
float phaser_sweep(const PhaserSweep& s, float phase, int channel);

// t = 1 - 4 |x - 0.5|; through zero delay x depth x t, else
// max(delay x (1 - depth x (0.5 t + 0.5)), 0.02), in ms.
inline constexpr float kFlangerSweepFloorMs = 0.02f;
struct FlangerSweep {
  float delay_ms = 2.5f;
  float depth = 0.8f;
  float offset = 0.0f;
  bool through_zero = false;
};
float flanger_sweep(const FlangerSweep& s, float phase, int channel);

// The level (1 - depth x (0.5 - 0.5 g)) x mix + (1 - mix) with g the shape at x: 0 sine
// (and any other index) sin(2 pi x - pi / 2), 1 triangle 1 - 4 |x - 0.5|, 2 square +1
// below 0.5 else -1, 3 saw 1 - 2x. The dry floor is 1 - mix.
struct TremoloSweep {
  int shape = 0;
  float mix = 1.0f;
  float depth = 0.6f;
  float offset = 0.0f;  // stereo phase in degrees / 360
};
struct TremoloLevel {
  float gain = 1.0f;
  float floor = 0.0f;
};
TremoloLevel tremolo_gain(const TremoloSweep& s, float phase, int channel);

// out[i] = the sweep at phases[i] for one channel, i < n.
void phaser_sweep_run(const PhaserSweep& s, const float* phases, int channel, float* out, std::size_t n);
void phaser_sweep_run_scalar(const PhaserSweep& s, const float* phases, int channel, float* out, std::size_t n);
void flanger_sweep_run(const FlangerSweep& s, const float* phases, int channel, float* out, std::size_t n);
void flanger_sweep_run_scalar(const FlangerSweep& s, const float* phases, int channel, float* out,
                              std::size_t n);
// The gain only.
void tremolo_gain_run(const TremoloSweep& s, const float* phases, int channel, float* out, std::size_t n);
void tremolo_gain_run_scalar(const TremoloSweep& s, const float* phases, int channel, float* out,
                             std::size_t n);

}  // namespace brovane
