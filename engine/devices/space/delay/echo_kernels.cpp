/*
 * Computes the per-frame numeric stages of the echo: the wobble offset from two phases, the
 * saturation drive with its reciprocal, the read positions in the circular lines, the pair sums
 * and the final output mix. The wobble offsets feed the read positions, and the pair sums give the
 * wet runs that the output stage ducks, widens and mixes into the dry signal. Each block kernel
 * works on four frames at once and has a scalar twin with the same formulas. Nothing is kept
 * between calls.
 */
#include "engine/devices/space/delay/echo_kernels.hpp"

#include <cstring>

#include "engine/dsp/simd/lane_shuffles.hpp"

namespace brovane::kernels {

using simd::f32x4;
using simd::load_at;
using simd::splat;
using simd::store_at;

namespace {

// sin(2 pi p) for p in [0, 1) as sin(pi x) = x (x^2 - 1) P(x^2) with x = 2 p - 1 in
// [-1, 1): the factor keeps 0 and 1/2 exact, P is a minimax fit of degree 4 (within
// 3e-7 of the sine in float arithmetic).
[[gnu::always_inline]] inline f32x4 sin_2pi_unit4(f32x4 p) {
  // Traced for p = 0.25: x = -0.5, s = 0.25, q comes to about 2.6667, and -0.5 * -0.75 * 2.6667
  // gives 1.
  const f32x4 x = splat(2.0f) * p - splat(1.0f);
  const f32x4 s = x * x;
  f32x4 q = splat(0.005973305553197861f);
  q = q * s + splat(-0.07445939630270004f);
  q = q * s + splat(0.5237804651260376f);
  q = q * s + splat(-2.0260837078094482f);
  q = q * s + splat(3.1415913105010986f);
  return x * (s - splat(1.0f)) * q;
}
// Uses the same coefficients in the same order as the four-lane version; a change to one must be
// made in both or their results drift apart.
inline float sin_2pi_unit_scalar(float p) {
  const float x = 2.0f * p - 1.0f;
  const float s = x * x;
  float q = 0.005973305553197861f;
  q = q * s + -0.07445939630270004f;
  q = q * s + 0.5237804651260376f;
  q = q * s + -2.0260837078094482f;
  q = q * s + 3.1415913105010986f;
  return x * (s - 1.0f) * q;
}

// The fractional part of a phase in [0, 2^23).
[[gnu::always_inline]] inline f32x4 unit_part4(f32x4 u) {
  // The integer conversion truncates toward zero, which equals the floor only because the phase is
  // not negative.
  return u - __builtin_convertvector(__builtin_convertvector(u, simd::i32x4), f32x4);
}
inline float unit_part_scalar(float u) {
  return u - static_cast<float>(static_cast<std::int32_t>(u));
}

}  // namespace

namespace {

// echo_read_point of four limited delays for frames written at w (wrapped): offsets of
// `at` and `next`, and the fraction.
[[gnu::always_inline]] inline f32x4 read_points4(f32x4 d, simd::i32x4 w, std::int32_t length,
                                                 float hi, std::int32_t* at, std::int32_t* next) {
  using namespace simd;
  // vmax then vmin: a NaN reads at 1, as the scalar limit does (hi >= 1).
  const f32x4 dl = vmin(vmax(d, splat(1.0f)), splat(hi));
  // Splits the delay so the read lands between two stored frames. With w = 10, length = 100 and a
  // delay of 2.25: whole = 2, part = 0.25, a = 107 wrapped to 7, next = 8 and the fraction is
  // 0.75, that is position 7.75.
  const i32x4 whole = __builtin_convertvector(dl, i32x4);
  const f32x4 part = dl - __builtin_convertvector(whole, f32x4);
  const i32x4 frac_on = part > splat(0.0f);
  // Adding the length first keeps the offset from going negative, provided the limit hi does not
  // exceed the length. Since w is below the length and the delay is at least 1, one subtraction is
  // enough to wrap.
  i32x4 a = w + splat_i(length) - whole + frac_on;  // frac_on is -1 where set
  a -= (a > splat_i(length - 1)) & splat_i(length);
  // The following frame wraps to 0 when it reaches the length; the mask clears just those lanes.
  const i32x4 b0 = a + splat_i(1);
  const i32x4 b = b0 & ~(b0 == splat_i(length));
  // Frames become float offsets: the four lines are interleaved, so one frame spans four floats.
  const i32x4 a4 = a << 2, b4 = b << 2;
  std::memcpy(at, &a4, sizeof a4);
  std::memcpy(next, &b4, sizeof b4);
  // A whole delay reads its frame exactly, with fraction 0, instead of stepping one frame further
  // back.
  return frac_on ? splat(1.0f) - part : splat(0.0f);
}

}  // namespace

void echo_read_points_block(const float* delay, const float* feel, const float* wobble,
                            const EchoReadSpan& span, EchoReadPoints& out, std::size_t n) {
  using namespace simd;
  const auto length = static_cast<std::int32_t>(span.length);
  // Four consecutive write positions, one per lane. A single subtraction wraps them, here and
  // after each step of four, so the write position must start below the length and the length must
  // be at least 4.
  i32x4 w = splat_i(static_cast<std::int32_t>(span.write)) + i32x4{0, 1, 2, 3};
  w -= (w > splat_i(length - 1)) & splat_i(length);
  for (std::size_t i = 0; i < n; i += 4) {
    const f32x4 dl = load_at(delay, i, n), f = load_at(feel, i, n), wob = load_at(wobble, i, n);
    // Feel moves the two reads in opposite directions. A delay of 1000 with feel 0.1 and wobble 10
    // gives 1110 for the main read and 908 for the second.
    const f32x4 dm = dl * (splat(1.0f) + f) + wob;
    const f32x4 ds = dl * (splat(1.0f) - f) + splat(0.8f) * wob;
    // These stores are whole groups even when n ends inside one, so the output runs need room for
    // n rounded up to a multiple of four.
    store4(out.main_frac + i, read_points4(dm, w, length, span.hi, out.main_at + i, out.main_next + i));
    store4(out.second_frac + i,
           read_points4(ds, w, length, span.hi, out.second_at + i, out.second_next + i));
    w += splat_i(4);
    w -= (w > splat_i(length - 1)) & splat_i(length);
  }
}

void echo_read_points_block_scalar(const float* delay, const float* feel, const float* wobble,
                                   const EchoReadSpan& span, EchoReadPoints& out, std::size_t n) {
  std::size_t write = span.write;
  for (std::size_t i = 0; i < n; ++i) {
    const float dm = echo_limit_delay(delay[i] * (1.0f + feel[i]) + wobble[i], span.hi);
    const float ds = echo_limit_delay(delay[i] * (1.0f - feel[i]) + 0.8f * wobble[i], span.hi);
    const EchoReadPoint pm = echo_read_point(write, span.length, dm);
    const EchoReadPoint ps = echo_read_point(write, span.length, ds);
    out.main_at[i] = static_cast<std::int32_t>(4 * pm.at);
    out.main_next[i] = static_cast<std::int32_t>(4 * pm.next);
    out.main_frac[i] = pm.frac;
    out.second_at[i] = static_cast<std::int32_t>(4 * ps.at);
    out.second_next[i] = static_cast<std::int32_t>(4 * ps.next);
    out.second_frac[i] = ps.frac;
    write = write + 1 == span.length ? 0 : write + 1;
  }
}

void echo_pair_sums_block(const float* reads, float* wet_l, float* wet_r, std::size_t n) {
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    // Loads four frames of four lines; after the transpose each vector holds one line over four
    // frames, so a + b is the left pair and c + d the right.
    f32x4 a = simd::load4(reads + 4 * i), b = simd::load4(reads + 4 * i + 4),
          c = simd::load4(reads + 4 * i + 8), d = simd::load4(reads + 4 * i + 12);
    lanes::transpose4(a, b, c, d);
    simd::store4(wet_l + i, a + b);
    simd::store4(wet_r + i, c + d);
  }
  // The remaining zero to three frames take the scalar path.
  echo_pair_sums_block_scalar(reads + 4 * i, wet_l + i, wet_r + i, n - i);
}

void echo_pair_sums_block_scalar(const float* reads, float* wet_l, float* wet_r, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    wet_l[i] = reads[4 * i] + reads[4 * i + 1];
    wet_r[i] = reads[4 * i + 2] + reads[4 * i + 3];
  }
}

void echo_wobble_block(const float* wobble, const float* wow, const float* flutter, float scale,
                       float* out, std::size_t n) {
  for (std::size_t i = 0; i < n; i += 4) {
    const f32x4 wob = load_at(wobble, i, n);
    const f32x4 fl = load_at(flutter, i, n);
    // The wow sine dominates, and two small flutter sines roughen it. The weights bound the shape
    // to about 2.17 either way. The factor 2.71 takes the phase past 1, so it is reduced first:
    // 0.5 becomes 1.355, then 0.355.
    const f32x4 shape = splat(2.0f) * sin_2pi_unit4(load_at(wow, i, n)) + splat(0.12f) * sin_2pi_unit4(fl) +
                        splat(0.05f) * sin_2pi_unit4(unit_part4(splat(2.71f) * fl));
    const f32x4 w = wob * splat(scale) * shape;
    // At or below the floor the offset is exactly zero, so the delay is left unmodulated.
    store_at(out, i, n, wob > splat(kEchoWobbleFloor) ? w : splat(0.0f));
  }
}

void echo_wobble_block_scalar(const float* wobble, const float* wow, const float* flutter,
                              float scale, float* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const float fl = flutter[i];
    const float shape = 2.0f * sin_2pi_unit_scalar(wow[i]) + 0.12f * sin_2pi_unit_scalar(fl) +
                        0.05f * sin_2pi_unit_scalar(unit_part_scalar(2.71f * fl));
    const float w = wobble[i] * scale * shape;
    out[i] = wobble[i] > kEchoWobbleFloor ? w : 0.0f;
  }
}

void echo_drive_block(const float* saturation, float* drive, float* inv_drive, std::size_t n) {
  for (std::size_t i = 0; i < n; i += 4) {
    // Saturation 0 gives a drive of 1, 0.5 gives 3.5 and 1 gives 6, so the reciprocal is finite
    // over that range.
    const f32x4 k = splat(1.0f) + splat(5.0f) * load_at(saturation, i, n);
    store_at(drive, i, n, k);
    store_at(inv_drive, i, n, splat(1.0f) / k);
  }
}

void echo_drive_block_scalar(const float* saturation, float* drive, float* inv_drive,
                             std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const float k = 1.0f + 5.0f * saturation[i];
    drive[i] = k;
    inv_drive[i] = 1.0f / k;
  }
}

namespace {

// Frames i .. i + 3 of the output stage; `n` is the run's length (partial at its end).
[[gnu::always_inline]] inline void echo_output4(const EchoOutputRuns& r, std::size_t i,
                                                std::size_t n) {
  using namespace simd;
  const f32x4 g = load_at(r.gain, i, n);
  f32x4 wl = load_at(r.wet_l, i, n) * g;
  f32x4 wr = load_at(r.wet_r, i, n) * g;
  const f32x4 w = load_at(r.width, i, n);
  // Mid and side are both taken before either channel is overwritten. With wet values 0.6 and 0.2
  // and width 2, mid is 0.4 and side 0.4, giving 0.8 and 0; width 0 leaves mid in both channels.
  const f32x4 mid = (wl + wr) * splat(0.5f);
  const f32x4 side = (wl - wr) * splat(0.5f) * w;
  // Near width 1 the wet values bypass the mid and side sums, which would otherwise add rounding.
  const i32x4 spread = vabs(w - splat(1.0f)) > splat(0.00001f);
  wl = spread ? mid + side : wl;
  wr = spread ? mid - side : wr;
  // The peak is taken after ducking and width but before the mix, so it shows the wet level even
  // at mix 0.
  store_at(r.wet_peak, i, n, vmax(vabs(wl), vabs(wr)));
  const f32x4 m = load_at(r.mix, i, n);
  const f32x4 dry = splat(1.0f) - m;
  // A linear crossfade in place: mix 0 keeps the dry input, mix 1 leaves only the wet signal.
  store_at(r.left, i, n, load_at(r.left, i, n) * dry + wl * m);
  store_at(r.right, i, n, load_at(r.right, i, n) * dry + wr * m);
}

}  // namespace

void echo_output_block(const EchoOutputRuns& r, std::size_t n) {
  // Whole groups with a run length that makes every access whole, then the rest.
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) echo_output4(r, i, i + 4);
  if (i < n) echo_output4(r, i, n);
}

void echo_output_block_scalar(const EchoOutputRuns& r, std::size_t n) {
  using namespace simd;
  for (std::size_t i = 0; i < n; ++i) {
    const float g = r.gain[i];
    float wl = r.wet_l[i] * g;
    float wr = r.wet_r[i] * g;
    const float w = r.width[i];
    // Same threshold as the lane version, as a branch rather than a select.
    if (sabs(w - 1.0f) > 0.00001f) {
      const float mid = (wl + wr) * 0.5f;
      const float side = (wl - wr) * 0.5f * w;
      wl = mid + side;
      wr = mid - side;
    }
    r.wet_peak[i] = smax(sabs(wl), sabs(wr));
    const float m = r.mix[i];
    const float dry = 1.0f - m;
    r.left[i] = r.left[i] * dry + wl * m;
    r.right[i] = r.right[i] * dry + wr * m;
  }
}

}  // namespace brovane::kernels
