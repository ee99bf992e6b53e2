#pragma once
// The echo's block passes around its sequential loop: the lines' read points, wobble
// offsets from the wow and flutter phases, the saturation drive, and the output stage
// (duck gain, width, wet peak, mix). Each vector form has a `_scalar` twin with the same
// operations in the same order (the same bits).
#include <cstddef>
#include <cstdint>

#include "engine/dsp/simd/f32x4.hpp"

namespace brovane::kernels {

// Frames in one run of read points (the echo's chunk).
inline constexpr std::size_t kEchoReadRun = 128;

// tanh x as the odd rational p(x) / q(x) of degrees 13 and 6 on |x| <= 7.90531, x
// clamped there (within 3e-7 of +-1 beyond it); a NaN kept. Within 1e-6 of tanh
// everywhere; cheaper than tanh4's exponential. The scalar twin gives the same bits.
[[gnu::always_inline]] inline simd::f32x4 tanh_rational4(simd::f32x4 x) {
  using namespace simd;
  // A NaN passes the clamps (they return their second operand then) and the arithmetic.
  const f32x4 c = vmin(splat(7.90531110763549805f), vmax(splat(-7.90531110763549805f), x));
  const f32x4 s = c * c;
  // Estrin's scheme: short chains for a loop that waits on the result.
  const f32x4 s2 = s * s;
  const f32x4 s4 = s2 * s2;
  const f32x4 p01 = splat(4.89352455891786e-03f) + splat(6.37261928875436e-04f) * s;
  const f32x4 p23 = splat(1.48572235717979e-05f) + splat(5.12229709037114e-08f) * s;
  const f32x4 p45 = splat(-8.60467152213735e-11f) + splat(2.00018790482477e-13f) * s;
  const f32x4 p6 = splat(-2.76076847742355e-16f);
  const f32x4 p = (p01 + p23 * s2) + (p45 + p6 * s2) * s4;
  const f32x4 q01 = splat(4.89352518554385e-03f) + splat(2.26843463243900e-03f) * s;
  const f32x4 q23 = splat(1.18534705686654e-04f) + splat(1.19825839466702e-06f) * s;
  const f32x4 q = q01 + q23 * s2;
  return c * p / q;
}
inline float tanh_rational_scalar(float x) {
  const float c = simd::smin(7.90531110763549805f, simd::smax(-7.90531110763549805f, x));
  const float s = c * c;
  const float s2 = s * s;
  const float s4 = s2 * s2;
  const float p01 = 4.89352455891786e-03f + 6.37261928875436e-04f * s;
  const float p23 = 1.48572235717979e-05f + 5.12229709037114e-08f * s;
  const float p45 = -8.60467152213735e-11f + 2.00018790482477e-13f * s;
  const float p6 = -2.76076847742355e-16f;
  const float p = (p01 + p23 * s2) + (p45 + p6 * s2) * s4;
  const float q01 = 4.89352518554385e-03f + 2.26843463243900e-03f * s;
  const float q23 = 1.18534705686654e-04f + 1.19825839466702e-06f * s;
  const float q = q01 + q23 * s2;
  return c * p / q;
}

// Where a delay of d samples (already within 1 .. length - 2) reads: the whole-sample
// index and the fraction toward the next sample, kept apart so that long lines keep
// their fraction. A whole delay reads its sample exactly.
struct EchoReadPoint {
  std::size_t at;
  std::size_t next;
  float frac;
};
inline EchoReadPoint echo_read_point(std::size_t write, std::size_t length, float d) {
  const auto whole = static_cast<std::size_t>(static_cast<std::int32_t>(d));  // d < 2^31
  const float part = d - static_cast<float>(whole);
  std::size_t at = write + length - whole;
  float frac = 0.0f;
  if (part > 0.0f) {
    at -= 1;
    frac = 1.0f - part;
  }
  if (at >= length) at -= length;
  const std::size_t next = at + 1 == length ? 0 : at + 1;
  return {at, next, frac};
}

// d limited to 1 .. hi (a NaN reads at 1).
inline float echo_limit_delay(float d, float hi) { return d >= 1.0f ? (d <= hi ? d : hi) : 1.0f; }

// The read points of a chunk's frames on the four interleaved lines (frame j of line k at
// 4 j + k): the offsets of the frames `at` and `next` (4 x index) and the fraction, for
// the main lines and for the second lines.
struct EchoReadPoints {
  alignas(16) std::int32_t main_at[kEchoReadRun], main_next[kEchoReadRun];
  alignas(16) std::int32_t second_at[kEchoReadRun], second_next[kEchoReadRun];
  alignas(16) float main_frac[kEchoReadRun], second_frac[kEchoReadRun];
};

// The lines' shared state for a run of read points.
struct EchoReadSpan {
  std::size_t write;   // the first frame's write position
  std::size_t length;  // frames per line, 4 .. 2^29
  float hi;            // longest delay, length - 2
};

// For frames i < n (n <= kEchoReadRun), written at write + i (wrapped): the main lines
// read at delay[i] x (1 + feel[i]) + wobble[i], the second lines at
// delay[i] x (1 - feel[i]) + 0.8 wobble[i], each limited by echo_limit_delay and placed by
// echo_read_point.
void echo_read_points_block(const float* delay, const float* feel, const float* wobble,
                            const EchoReadSpan& span, EchoReadPoints& out, std::size_t n);
void echo_read_points_block_scalar(const float* delay, const float* feel, const float* wobble,
                                   const EchoReadSpan& span, EchoReadPoints& out, std::size_t n);

// The wet pair from the four lines' reads of n frames (frame i's at reads[4 i .. 4 i + 3],
// in line order): wet_l[i] = reads of lines 0 + 1, wet_r[i] = lines 2 + 3.
void echo_pair_sums_block(const float* reads, float* wet_l, float* wet_r, std::size_t n);
void echo_pair_sums_block_scalar(const float* reads, float* wet_l, float* wet_r, std::size_t n);

// Wobble below this amount is off: no offset, the phases stand still.
inline constexpr float kEchoWobbleFloor = 0.0001f;

// The phases wow[i] and flutter[i] lie in [0, 1).
// out[i] = wobble[i] x scale x (2 sin(2 pi wow[i]) + 0.12 sin(2 pi flutter[i])
//          + 0.05 sin(2 pi 2.71 flutter[i])) where wobble[i] > kEchoWobbleFloor, else 0.
// Each sine is a polynomial within 1e-6 of the true one.
void echo_wobble_block(const float* wobble, const float* wow, const float* flutter, float scale,
                       float* out, std::size_t n);
void echo_wobble_block_scalar(const float* wobble, const float* wow, const float* flutter,
                              float scale, float* out, std::size_t n);

// The saturation's drive k = 1 + 5 x saturation and its inverse 1 / k.
void echo_drive_block(const float* saturation, float* drive, float* inv_drive, std::size_t n);
void echo_drive_block_scalar(const float* saturation, float* drive, float* inv_drive,
                             std::size_t n);

// The runs of the output stage for one chunk.
struct EchoOutputRuns {
  float* left;          // dry in, mixed out
  float* right;
  const float* wet_l;   // before ducking and width
  const float* wet_r;
  const float* gain;    // ducking gain
  const float* width;
  const float* mix;
  float* wet_peak;      // max(|wetL|, |wetR|) after ducking and width
};

// Per frame: wet x gain, then width (mid + side x width) where |width - 1| > 1e-5, the
// wet peak, and out = in x (1 - mix) + wet x mix.
void echo_output_block(const EchoOutputRuns& runs, std::size_t n);
void echo_output_block_scalar(const EchoOutputRuns& runs, std::size_t n);

}  // namespace brovane::kernels
