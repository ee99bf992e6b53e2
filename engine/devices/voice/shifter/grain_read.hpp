#pragma once
// One grain of the shifter and its reads: the window weight and the interpolated read of
// both channels at an output time, one sample at a time, and the same over a run of
// output times (a vector pass with its scalar twin) while the grain's shape is fixed.
#include <cstddef>
#include <cstdint>

#include "engine/devices/voice/shifter/input_rings.hpp"
#include "engine/devices/voice/shifter/sinc_table.hpp"

namespace brovane {

struct Grain {
  double centre = 0.0;  // output time of the peak
  double delay = 0.0;   // output time minus source time at the centre
  float left_half = 0.0f;
  float right_half = 0.0f;
  float rate = 1.0f;
  float gain = 1.0f;
  bool active = false;
};

// Both channels at source position pos, read when the clock is at `now` (pos <= now).
void read_grain(const InputRings& rings, const SincTable& table, std::int64_t now, double pos,
                float& out_l, float& out_r);

// Adds grain g's weighted read at output time `now` to wet_l and wet_r; false (adding
// nothing) when `now` lies outside the grain's window.
bool grain_add(const InputRings& rings, const SincTable& table, const Grain& g, std::int64_t now,
               float& wet_l, float& wet_r);

// Extra room the run passes may touch past the end of their arrays (left unchanged).
inline constexpr std::size_t kGrainRunPad = 7;

// grain_add at output times t0 .. t0 + n - 1 into wet_l[k], wet_r[k], with sounded[k] set to
// -1 where the grain sounded. The vector pass reads eight times at once: where their read
// positions are one sample apart at one phase, it runs the eight-tap read as a filter over
// the ring, else it reads them one by one; each array needs kGrainRunPad values of room.
void grain_run(const InputRings& rings, const SincTable& table, const Grain& g, std::uint64_t t0,
               std::size_t n, float* wet_l, float* wet_r, std::int32_t* sounded);
void grain_run_scalar(const InputRings& rings, const SincTable& table, const Grain& g,
                      std::uint64_t t0, std::size_t n, float* wet_l, float* wet_r,
                      std::int32_t* sounded);

}  // namespace brovane
