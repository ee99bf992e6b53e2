#pragma once
// The reverb's per-sample work over its eight lines, one line per lane of an f32x8:
// fractional reads, damping, glides and phasor rotation. Each vector form has a `_scalar`
// twin over eight floats with the same operations in the same order (the same bits).
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "engine/dsp/kernels/state_guard.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/dsp/simd/f32x8.hpp"

namespace brovane::kernels {

using Lanes8 = std::array<float, 8>;

[[gnu::always_inline]] inline Lanes8 to_lanes(simd::f32x8 v) {
  Lanes8 a;
  for (int k = 0; k < 8; ++k) a[k] = v[k];
  return a;
}
[[gnu::always_inline]] inline simd::f32x8 from_lanes(const Lanes8& a) { return simd::load8(a.data()); }

// The two four-lane halves of an eight-lane vector, and back. Without AVX, GCC carries
// out comparisons and selects on 32-byte vectors one lane at a time; on the halves each is
// one SSE instruction, and byte copies keep the halves in their two registers. kWide, for
// code built for AVX2, where the vector is one register: lane moves instead (a 32-byte
// reload of two 16-byte stores would miss store forwarding). Pure data movement: the bits
// stay.
template <bool kWide = false>
[[gnu::always_inline]] inline simd::f32x4 low_half(simd::f32x8 v) {
  if constexpr (kWide) {
    return __builtin_shufflevector(v, v, 0, 1, 2, 3);
  } else {
    simd::f32x4 h;
    std::memcpy(&h, &v, sizeof h);
    return h;
  }
}
template <bool kWide = false>
[[gnu::always_inline]] inline simd::f32x4 high_half(simd::f32x8 v) {
  if constexpr (kWide) {
    return __builtin_shufflevector(v, v, 4, 5, 6, 7);
  } else {
    simd::f32x4 h;
    std::memcpy(&h, reinterpret_cast<const char*>(&v) + sizeof h, sizeof h);
    return h;
  }
}
template <bool kWide = false>
[[gnu::always_inline]] inline simd::f32x8 join_halves(simd::f32x4 lo, simd::f32x4 hi) {
  if constexpr (kWide) {
    return __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
  } else {
    simd::f32x8 v;
    std::memcpy(&v, &lo, sizeof lo);
    std::memcpy(reinterpret_cast<char*>(&v) + sizeof lo, &hi, sizeof hi);
    return v;
  }
}

// Flushes lanes below the denormal guard, and non-finite ones, to 0 (settle_state4's
// test on each lane; kWide as above).
template <bool kWide = false>
[[gnu::always_inline]] inline simd::f32x8 settle8(simd::f32x8 z) {
  if constexpr (kWide) {
    using namespace simd;
    const f32x8 a = vabs8(z);
    return (f32x8)((i32x8)z & ((a >= splat8(kDenormalGuard)) & (a <= splat8(std::numeric_limits<float>::max()))));
  } else {
    return join_halves(settle_state4(low_half(z)), settle_state4(high_half(z)));
  }
}

// Where a fractional read of delay d lands in a ring of length n written at pos: d is
// limited to 1 .. n - 2 (a NaN reads at 1), p = (pos + n) - d in floats, the index floor(p)
// wrapped into the ring, the next index, and the fraction p - floor(p).
struct ReadAt8 {
  alignas(32) std::int32_t at[8];
  alignas(32) std::int32_t next[8];
  simd::f32x8 frac;
};
// The whole-sample index (wrapped) and the fraction. The limits are taken as vmax then
// vmin: for rings of three or more samples (hi >= 1) they choose as the scalar form does,
// a NaN reading at 1.
[[gnu::always_inline]] inline simd::f32x4 read_index4(simd::f32x4 d, simd::f32x4 top, float hi,
                                                       std::int32_t n, simd::i32x4& a) {
  using namespace simd;
  const f32x4 dl = vmin(vmax(d, splat(1.0f)), splat(hi));
  const f32x4 p = top - dl;
  a = __builtin_convertvector(p, i32x4);
  const f32x4 frac = p - __builtin_convertvector(a, f32x4);
  a -= (a > splat_i(n - 1)) & splat_i(n);
  return frac;
}
// Four of the eight lanes: the index, the next one and the fraction.
[[gnu::always_inline]] inline simd::f32x4 read_at4(simd::f32x4 d, simd::f32x4 top, float hi,
                                                    std::int32_t n, std::int32_t* at,
                                                    std::int32_t* next) {
  using namespace simd;
  i32x4 a;
  const f32x4 frac = read_index4(d, top, hi, n, a);
  const i32x4 b0 = a + splat_i(1);
  const i32x4 b = b0 & ~(b0 == splat_i(n));
  std::memcpy(at, &a, sizeof a);
  std::memcpy(next, &b, sizeof b);
  return frac;
}
[[gnu::always_inline]] inline ReadAt8 read_at8(simd::f32x8 d, std::size_t pos, std::size_t n) {
  ReadAt8 r;
  const float hi = static_cast<float>(n) - 2.0f;
  const simd::f32x4 top = simd::splat(static_cast<float>(pos + n));
  const auto len = static_cast<std::int32_t>(n);
  const simd::f32x4 lo = read_at4(low_half(d), top, hi, len, r.at, r.next);
  const simd::f32x4 up = read_at4(high_half(d), top, hi, len, r.at + 4, r.next + 4);
  r.frac = join_halves(lo, up);
  return r;
}

struct ReadAtScalar {
  std::size_t at, next;
  float frac;
};
inline ReadAtScalar read_at_scalar(float d, std::size_t pos, std::size_t n) {
  const float hi = static_cast<float>(n) - 2.0f;
  const float dl = d >= 1.0f ? (d <= hi ? d : hi) : 1.0f;
  const float p = static_cast<float>(pos + n) - dl;
  auto at = static_cast<std::size_t>(static_cast<std::int32_t>(p));
  const float frac = p - static_cast<float>(static_cast<std::int32_t>(p));
  if (at >= n) at -= n;
  const std::size_t next = at + 1 == n ? 0 : at + 1;
  return {at, next, frac};
}

// Eight loads at eight indices, built in registers (lanes written one at a time through
// memory would stall the vector load that follows).
[[gnu::always_inline]] inline simd::f32x8 gather8(const float* base, const std::int32_t* at) {
  return join_halves(simd::f32x4{base[at[0]], base[at[1]], base[at[2]], base[at[3]]},
                     simd::f32x4{base[at[4]], base[at[5]], base[at[6]], base[at[7]]});
}

// The sum of the eight lanes, added in lane order (the bits of simd::lane_sum8).
[[gnu::always_inline]] inline float lane_sum8(simd::f32x8 v) {
  const simd::f32x4 lo = low_half(v), hi = high_half(v);
  return lo[0] + lo[1] + lo[2] + lo[3] + hi[0] + hi[1] + hi[2] + hi[3];
}

// Eight fractional reads of eight rings interleaved frame by frame (ring k at
// buffer[frame x 8 + k]), one lane at a time.
inline Lanes8 read_lines8_scalar(const float* buffer, const Lanes8& d, std::size_t pos,
                                 std::size_t n) {
  Lanes8 out;
  for (std::size_t k = 0; k < 8; ++k) {
    const ReadAtScalar r = read_at_scalar(d[k], pos, n);
    const float a = buffer[r.at * 8 + k];
    out[k] = a + (buffer[r.next * 8 + k] - a) * r.frac;
  }
  return out;
}

// read_lines8_scalar from a buffer of n + 1 frames whose last frame is a copy of frame 0: the
// sample after frame n - 1 is the next frame in memory, so each lane's two loads share
// one index.
template <bool kWide = false>
[[gnu::always_inline]] inline simd::f32x8 read_mirrored_lines8(const float* buffer, simd::f32x8 d,
                                                               std::size_t pos, std::size_t n) {
  using namespace simd;
  const float hi = static_cast<float>(n) - 2.0f;
  const f32x4 top = splat(static_cast<float>(pos + n));
  const auto len = static_cast<std::int32_t>(n);
  i32x4 lo, up;
  const f32x4 frac_lo = read_index4(low_half<kWide>(d), top, hi, len, lo);
  const f32x4 frac_up = read_index4(high_half<kWide>(d), top, hi, len, up);
  alignas(32) std::int32_t at[8];
  const i32x4 at_lo = (lo << 3) + i32x4{0, 1, 2, 3}, at_up = (up << 3) + i32x4{4, 5, 6, 7};
  std::memcpy(at, &at_lo, sizeof at_lo);
  std::memcpy(at + 4, &at_up, sizeof at_up);
  const float* next = buffer + 8;
  const f32x8 a = join_halves<kWide>(f32x4{buffer[at[0]], buffer[at[1]], buffer[at[2]], buffer[at[3]]},
                                     f32x4{buffer[at[4]], buffer[at[5]], buffer[at[6]], buffer[at[7]]});
  const f32x8 b = join_halves<kWide>(f32x4{next[at[0]], next[at[1]], next[at[2]], next[at[3]]},
                                     f32x4{next[at[4]], next[at[5]], next[at[6]], next[at[7]]});
  return a + (b - a) * join_halves<kWide>(frac_lo, frac_up);
}

// Writes frame pos of such a buffer, and its copy when pos is 0.
[[gnu::always_inline]] inline void store_mirrored_frame8(float* buffer, std::size_t pos,
                                                         std::size_t n, simd::f32x8 v) {
  simd::store8(buffer + pos * 8, v);
  if (pos == 0) simd::store8(buffer + n * 8, v);
}

// Eight fractional reads of one ring at eight delays.
[[gnu::always_inline]] inline simd::f32x8 read_taps8(const float* ring, simd::f32x8 d,
                                                     std::size_t pos, std::size_t n) {
  const ReadAt8 r = read_at8(d, pos, n);
  const simd::f32x8 a = gather8(ring, r.at);
  const simd::f32x8 b = gather8(ring, r.next);
  return a + (b - a) * r.frac;
}
inline Lanes8 read_taps8_scalar(const float* ring, const Lanes8& d, std::size_t pos,
                                std::size_t n) {
  Lanes8 out;
  for (std::size_t k = 0; k < 8; ++k) {
    const ReadAtScalar r = read_at_scalar(d[k], pos, n);
    out[k] = ring[r.at] + (ring[r.next] - ring[r.at]) * r.frac;
  }
  return out;
}

// Fractional reads of one ring at four consecutive frames: frame k is written at pos + k
// (wrapped) and reads at delay d[k]. Where the four reads land on four consecutive
// samples, their loads are whole vectors (the same values).
// read_frames4 with the four frames' write positions given (wrapped).
[[gnu::always_inline]] inline simd::f32x4 read_frames_at4(const float* ring, simd::f32x4 d,
                                                          simd::i32x4 at_pos, std::size_t n) {
  using namespace simd;
  const auto len = static_cast<std::int32_t>(n);
  const i32x4 step = {0, 1, 2, 3};
  const f32x4 top = __builtin_convertvector(at_pos + splat_i(len), f32x4);
  const f32x4 dl = vmin(vmax(d, splat(1.0f)), splat(static_cast<float>(n) - 2.0f));
  const f32x4 p = top - dl;
  i32x4 at = __builtin_convertvector(p, i32x4);
  const f32x4 frac = p - __builtin_convertvector(at, f32x4);
  at -= (at > splat_i(len - 1)) & splat_i(len);
  const std::int32_t first = at[0];
  f32x4 a, b;
  if (all_lanes(at == splat_i(first) + step) && first + 4 < len) {
    a = load4(ring + first);
    b = load4(ring + first + 1);
  } else {
    const i32x4 next0 = at + splat_i(1);
    const i32x4 next = next0 & ~(next0 == splat_i(len));
    a = f32x4{ring[at[0]], ring[at[1]], ring[at[2]], ring[at[3]]};
    b = f32x4{ring[next[0]], ring[next[1]], ring[next[2]], ring[next[3]]};
  }
  return a + (b - a) * frac;
}
[[gnu::always_inline]] inline simd::f32x4 read_frames4(const float* ring, simd::f32x4 d,
                                                       std::size_t pos, std::size_t n) {
  using namespace simd;
  const auto len = static_cast<std::int32_t>(n);
  i32x4 at_pos = splat_i(static_cast<std::int32_t>(pos)) + i32x4{0, 1, 2, 3};
  at_pos -= (at_pos > splat_i(len - 1)) & splat_i(len);
  return read_frames_at4(ring, d, at_pos, n);
}
inline std::array<float, 4> read_frames4_scalar(const float* ring, const std::array<float, 4>& d,
                                                std::size_t pos, std::size_t n) {
  std::array<float, 4> out;
  for (std::size_t k = 0; k < 4; ++k) {
    const std::size_t at = pos + k >= n ? pos + k - n : pos + k;
    const ReadAtScalar r = read_at_scalar(d[k], at, n);
    out[k] = ring[r.at] + (ring[r.next] - ring[r.at]) * r.frac;
  }
  return out;
}

// The signed sums of m frames of eight lanes (frame j's lanes at lanes[8 j .. 8 j + 7]):
// out[j] = the lanes times their signs, added in lane order.
void signed_lane_sums(const float* lanes, simd::f32x8 signs, float* out, std::size_t m);
void signed_lane_sums_scalar(const float* lanes, const Lanes8& signs, float* out, std::size_t m);

// The mix of the tails and the early reflections ahead of the low cut, in place on the
// tails over n frames: tail[j] = side[j] x ge + tail[j] x gt with
// gt = min(2 (1 - early[j]), 1) x output_gain x 0.5 and
// ge = min(2 early[j], 1) x early_level x output_gain x 0.5, min as std::min chooses.
// Without early sides (null) they count as 0.
struct TailMix {
  const float* early;  // the early amount per frame
  const float* early_l;
  const float* early_r;
  float output_gain;
  float early_level;
};
void tail_mix_block(const TailMix& mix, float* tail_l, float* tail_r, std::size_t n);
void tail_mix_block_scalar(const TailMix& mix, float* tail_l, float* tail_r, std::size_t n);

// The width in place over n frames: l, r = near l + far r, far l + near r with
// near = 0.5 + 0.5 width[j] and far = 0.5 - 0.5 width[j].
void width_block(const float* width, float* l, float* r, std::size_t n);
void width_block_scalar(const float* width, float* l, float* r, std::size_t n);

// One fractional read (the diffusers).
inline float read_one(const float* ring, float d, std::size_t pos, std::size_t n) {
  const ReadAtScalar r = read_at_scalar(d, pos, n);
  return ring[r.at] + (ring[r.next] - ring[r.at]) * r.frac;
}

// One side's four diffusing all-passes in series over m frames. Frame j writes every
// ring at (pos + j) mod n, and diffuser k reads at delay base[k] x size[j] x spread:
// t = x + g v, then the next diffuser's input is v - g t and the ring takes t (flushed).
// in and out may be the same run. Each diffuser runs over the whole run before the next
// (its ring is its own), four frames to a vector where the reads reach no cell those four
// frames write; the scalar twin goes frame by frame.
struct DiffuserSide {
  float* const* rings;  // four rings of length n
  const float* base;    // four delays in samples at size 1
  float spread;
  float g;
};
void diffuse_side(const DiffuserSide& side, const float* size, const float* in, float* out,
                  std::size_t pos, std::size_t n, std::size_t m);
void diffuse_side_scalar(const DiffuserSide& side, const float* size, const float* in,
                         float* out, std::size_t pos, std::size_t n, std::size_t m);

// The line damping: state = pole x state + (1 - pole) x y (flushed); returns state x gain.
template <bool kWide = false>
[[gnu::always_inline]] inline simd::f32x8 damp8(simd::f32x8& state, simd::f32x8 pole,
                                                simd::f32x8 gain, simd::f32x8 y) {
  state = settle8<kWide>(pole * state + (simd::splat8(1.0f) - pole) * y);
  return state * gain;
}
inline Lanes8 damp8_scalar(Lanes8& state, const Lanes8& pole, const Lanes8& gain,
                           const Lanes8& y) {
  Lanes8 out;
  for (std::size_t k = 0; k < 8; ++k) {
    state[k] = settle_state_scalar(pole[k] * state[k] + (1.0f - pole[k]) * y[k]);
    out[k] = state[k] * gain[k];
  }
  return out;
}

// x moves toward its target by coeff of the distance.
[[gnu::always_inline]] inline void glide8(simd::f32x8& x, simd::f32x8 target, float coeff) {
  x += (target - x) * simd::splat8(coeff);
}
inline void glide8_scalar(Lanes8& x, const Lanes8& target, float coeff) {
  for (std::size_t k = 0; k < 8; ++k) x[k] += (target[k] - x[k]) * coeff;
}

// Whether one glide8 step leaves the bits of every lane of x as they are (then so does
// every later step: the step depends on x, the target and the coefficient only).
[[gnu::always_inline]] inline bool glide8_settled(simd::f32x8 x, simd::f32x8 target, float coeff) {
  simd::f32x8 next = x;
  glide8(next, target, coeff);
  using simd::i32x4;
  const i32x4 same = ((i32x4)low_half(next) == (i32x4)low_half(x)) &
                     ((i32x4)high_half(next) == (i32x4)high_half(x));
  return (same[0] & same[1] & same[2] & same[3]) != 0;
}

// Each phasor (c, s) turns by the angle whose cosine is cos_step and whose sine is sine[k].
[[gnu::always_inline]] inline void rotate8(simd::f32x8& c, simd::f32x8& s, float cos_step,
                                           simd::f32x8 sine) {
  const simd::f32x8 k = simd::splat8(cos_step);
  const simd::f32x8 nc = c * k - s * sine;
  s = s * k + c * sine;
  c = nc;
}
inline void rotate8_scalar(Lanes8& c, Lanes8& s, float cos_step, const Lanes8& sine) {
  for (std::size_t k = 0; k < 8; ++k) {
    const float nc = c[k] * cos_step - s[k] * sine[k];
    s[k] = s[k] * cos_step + c[k] * sine[k];
    c[k] = nc;
  }
}

}  // namespace brovane::kernels
