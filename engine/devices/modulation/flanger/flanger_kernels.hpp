#pragma once
// The flanger's block passes, vector forms and their `_scalar` twins (same bits).
#include <cstddef>
#include <cstdint>

namespace brovane::kernels {

// The sweep in one place: delay times and their limits in samples.
struct FlangerSweep {
  float samples_per_ms;
  float zero_delay;  // the through-zero dry delay
  float min_delay;   // 0.5
  float max_delay;   // line length - 3
};

// Read delays in samples for both channels, left at phase[i] and right at
// frac(phase[i] + spread[i]): the triangle's normal sweep from delay_ms down to
// delay_ms (1 - depth) (never below 0.02 ms), crossfaded by the through-zero amount
// with the swing of depth x delay_ms around the zero delay, then held to the limits (a
// value that is not finite reads the shortest delay).
void flanger_delays(const FlangerSweep& sweep, const float* phase, const float* spread,
                    const float* delay_ms, const float* depth, const float* zero, float* left,
                    float* right, std::size_t m);
void flanger_delays_scalar(const FlangerSweep& sweep, const float* phase, const float* spread,
                           const float* delay_ms, const float* depth, const float* zero,
                           float* left, float* right, std::size_t m);

// wet[i] = mix[i] (1 - 2 zero[i]) (inverted through zero), dry[i] = 1 - mix[i].
void flanger_gains(const float* mix, const float* zero, float* wet, float* dry, std::size_t m);
void flanger_gains_scalar(const float* mix, const float* zero, float* wet, float* dry,
                          std::size_t m);

// Where each frame of a line of `length` (below 2^30) reads, for a chunk whose first
// frame writes at `write` (below length), the write moving on a frame each time: the read
// position length + w - delay[i], its whole part folded into the line as first[i], the
// sample after it as second[i] (0 after the end), and the fraction between them.
void flanger_reads(const float* delay, std::size_t length, std::size_t write, std::int32_t* first,
                   std::int32_t* second, float* fraction, std::size_t m);
void flanger_reads_scalar(const float* delay, std::size_t length, std::size_t write,
                          std::int32_t* first, std::int32_t* second, float* fraction,
                          std::size_t m);

}  // namespace brovane::kernels
