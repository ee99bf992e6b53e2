#pragma once
// The per-frame arithmetic shared by the one-voice filter and the eight-voice lane pass.
#include "engine/devices/zarv/voice/filter.hpp"

#include <algorithm>
#include <cmath>

#include "engine/devices/zarv/voice/filter_coeffs.hpp"
#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/dsp/simd/avx2_dispatch.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/dsp/simd/f32x8.hpp"
#include "engine/dsp/simd/lane_shuffles.hpp"

namespace brovane::zarv {

// The per-frame arithmetic, written once for one voice (its two channels in the lanes of
// an f32x4) and for eight voices (one voice a lane of an f32x8, the two channels side by
// side): the same operations in the same order, so every lane gives zarv_filter's bits.
namespace filter_frames {

namespace coeffs = filter_coeffs;
using simd::f32x4;
using simd::f32x8;
using simd::i32x8;

#define ZARV_FILTER_INLINE [[gnu::always_inline]] inline

// 2, its value hidden from the compiler (which makes 2 x an add).
ZARV_FILTER_INLINE float hidden_two() {
  float two = 2.0f;
#if defined(__x86_64__)
  asm("" : "+x"(two));
#endif
  return two;
}

constexpr float kPiF = 3.1415927f;
constexpr std::size_t kCombMaxLength = std::size_t{1} << 20;

template <class V>
inline constexpr std::size_t kWidth = sizeof(V) / sizeof(float);

template <class V>
using Mask = std::conditional_t<kWidth<V> == 4, simd::i32x4, i32x8>;

template <class V>
ZARV_FILTER_INLINE V splat(float x) {
  return V{} + x;
}

// rational_tanh lane by lane.
template <class V>
ZARV_FILTER_INLINE V soft_clip(V y) {
  const V lo = splat<V>(-3.0f), hi = splat<V>(3.0f);
  V v;
  if constexpr (kWidth<V> == 4) {
    // maxps and minps make these selects exactly, NaN included.
    v = simd::vmin(hi, simd::vmax(lo, y));
  } else {
    const V m = y < lo ? lo : y;
    v = hi < m ? hi : m;
  }
  const V v2 = v * v;
  return v * (27.0f + v2) / (27.0f + 9.0f * v2);
}

// std::sqrt lane by lane: sqrtps rounds each lane as sqrtss does one float.
ZARV_FILTER_INLINE f32x4 lane_sqrt(f32x4 x) { return (f32x4)_mm_sqrt_ps((__m128)x); }
ZARV_FILTER_INLINE f32x8 lane_sqrt(f32x8 x) {
  const f32x4 lo = lane_sqrt(f32x4{__builtin_shufflevector(x, x, 0, 1, 2, 3)});
  const f32x4 hi = lane_sqrt(f32x4{__builtin_shufflevector(x, x, 4, 5, 6, 7)});
  return __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
}

// One call's limited settings for one voice, before the transcendental functions.
struct CallInput {
  std::uint64_t type;
  float cutoff, res, drive, mix, morph;
  float g_arg;      // pi cutoff / fs
  float f_arg[3];   // pi F_j / fs (formant)
};

// One call's coefficients for one voice.
struct Coeffs {
  std::uint64_t type;
  float g0, dg, k0, dk, drive0, ddrive, mix0, dmix, delay0, ddelay;
  float damp;
  float gf[3];
  bool drive_on;
};

// The ramps of every lane.
template <class V>
struct Ramps {
  V g0, dg, k0, dk, drive0, ddrive, mix0, dmix, delay0, ddelay, damp;
  V gf[3];
  // 2, for the sections' doublings (exact as an add or a multiply): where the chain binds
  // it is a constant, so they stay adds; where the adds bind (eight voices of a type with
  // two or three sections) its value is hidden from the compiler, so they run on the
  // multiply pipes.
  V two;
  Mask<V> drive_on;
  bool any_drive;  // some lane shapes its input
  bool k_moves, mix_moves;  // some lane ramps k, or the mix
};

template <class V>
struct Channel {
  V s[6];
  V l[4];
  V z;
  // Zeroed vector by vector (an aggregate's {} becomes a string store that costs more
  // than the 16-frame call's filtering).
  ZARV_FILTER_INLINE void clear() {
    for (V& v : s) v = V{};
    for (V& v : l) v = V{};
    z = V{};
  }
};

// Comb memory of each lane: one channel's half, its mask and the write index.
struct CombTap {
  float* m = nullptr;
  std::uint32_t mask = 0;
  std::uint32_t length = 0;
  std::uint32_t idx = 0;
};

template <class V>
struct Comb {
  CombTap tap[kWidth<V>];
  std::size_t active = kWidth<V>;

  ZARV_FILTER_INLINE static float read_tap(const CombTap& t, float delay) {
    // The position stays above 2 (delays are at most N - 2), so truncation is floor.
    const float p = static_cast<float>(static_cast<std::int32_t>(t.idx + t.length)) - delay;
    const auto i = static_cast<std::uint32_t>(p);
    const float f = p - static_cast<float>(static_cast<std::int32_t>(i));
    const float a = t.m[i & t.mask];
    return a + (t.m[(i + 1) & t.mask] - a) * f;
  }
  ZARV_FILTER_INLINE static void write_tap(CombTap& t, float y) {
    t.m[t.idx & t.mask] = y;
    t.idx = (t.idx + 1) & t.mask;
  }
  ZARV_FILTER_INLINE V read(V delay) const {
    if constexpr (kWidth<V> == 4) {
      // One voice: its two channels, the vector built in registers (lanes stored one by
      // one and loaded back as a vector would stall every frame).
      return V{read_tap(tap[0], delay[0]), read_tap(tap[1], delay[1]), 0.0f, 0.0f};
    } else {
      V r = splat<V>(0.0f);
      for (std::size_t l = 0; l < kWidth<V>; ++l) {
        if (l >= active) break;
        r[l] = read_tap(tap[l], delay[l]);
      }
      return r;
    }
  }
  ZARV_FILTER_INLINE void write(V y) {
    if constexpr (kWidth<V> == 4) {
      write_tap(tap[0], y[0]);
      write_tap(tap[1], y[1]);
    } else {
      for (std::size_t l = 0; l < kWidth<V>; ++l) {
        if (l >= active) break;
        write_tap(tap[l], y[l]);
      }
    }
  }
};

constexpr std::size_t kBlock = 64;

// A state-variable section's per-frame coefficients: a1 = 1 / (1 + g (g + k)), a2 = g a1,
// a3 = g a2. They depend only on the frame's g and k, so both channels share them.
template <class V>
struct SvfCoeffs {
  V a1[kBlock], a2[kBlock], a3[kBlock];
};

// The ramped values and coefficients of up to kBlock frames, for both channels. The
// ladder keeps 1 / (1 + g) and 1 / (1 + k G^4), so its loop multiplies where it would divide.
template <class V>
struct Block {
  V k[kBlock], d[kBlock], root_d[kBlock], mix[kBlock], delay[kBlock];
  SvfCoeffs<V> sec[3];
  V big_g[kBlock], g2[kBlock], g3[kBlock], inv_one_g[kBlock], inv_den[kBlock];
};

// The one-voice filter fills its blocks four frames at a time (an f32x4 of frames) and
// spreads each frame's value over its vector's lanes; the lanes fill one frame (of eight
// voices) at a time. Lane by lane the operations are those of one frame.
template <class V>
inline constexpr std::size_t kPackFrames = kWidth<V> == 4 ? 4 : 1;

// Frame j (1..n) of a ramp stands at start + delta (j / n); the fraction is shared by
// every ramp of the frame, and is exactly 1 at the last frame. Frames j .. j + W - 1.
template <class V>
ZARV_FILTER_INLINE V ramp_fractions(std::size_t j, float fn) {
  const float f = static_cast<float>(j);
  if constexpr (kWidth<V> == 4) {
    return V{f, f + 1.0f, f + 2.0f, f + 3.0f} / fn;
  } else {
    return V{f, f + 1.0f, f + 2.0f, f + 3.0f, f + 4.0f, f + 5.0f, f + 6.0f, f + 7.0f} / fn;
  }
}

// A value of one voice spread over a pack: lane l of an f32x4 pack is frame l of the
// voice, whose values sit in lane 0 of the one-voice ramps.
template <class V>
ZARV_FILTER_INLINE V per_pack(V v) {
  if constexpr (kWidth<V> == 4) {
    return splat<V>(v[0]);
  } else {
    return v;
  }
}

// A call's ramps spread for its packs.
template <class V>
struct PackRamps {
  V g0, dg, k0, dk, mix0, dmix, drive0, ddrive, delay0, ddelay;
  V gf[3];
  bool any_drive, k_moves, mix_moves;
  ZARV_FILTER_INLINE explicit PackRamps(const Ramps<V>& r)
      : g0(per_pack(r.g0)), dg(per_pack(r.dg)), k0(per_pack(r.k0)), dk(per_pack(r.dk)), mix0(per_pack(r.mix0)),
        dmix(per_pack(r.dmix)), drive0(per_pack(r.drive0)), ddrive(per_pack(r.ddrive)), delay0(per_pack(r.delay0)),
        ddelay(per_pack(r.ddelay)), gf{per_pack(r.gf[0]), per_pack(r.gf[1]), per_pack(r.gf[2])},
        any_drive(r.any_drive), k_moves(r.k_moves), mix_moves(r.mix_moves) {}
};

// Entry i (a pack of frames at fractions t; the one-voice form spreads each frame's
// value over all four lanes of its vector).
template <class V>
ZARV_FILTER_INLINE void fill_pack(std::uint64_t type, const PackRamps<V>& p, std::size_t i, V t, Block<V>& b) {
  constexpr std::size_t step = kPackFrames<V>;
  const V sqrt2 = splat<V>(1.4142135f);
  // Results of a pack, frame by frame (a frame's value in lane 0 of the one-voice form).
  auto put = [&](V (&dst)[kBlock], std::size_t at, V v) __attribute__((always_inline)) {
    if constexpr (step == 4) {
      // splat's 0 + x for the four frames at once, then each frame's lane broadcast.
      const V z = V{} + v;
      dst[at] = __builtin_shufflevector(z, z, 0, 0, 0, 0);
      dst[at + 1] = __builtin_shufflevector(z, z, 1, 1, 1, 1);
      dst[at + 2] = __builtin_shufflevector(z, z, 2, 2, 2, 2);
      dst[at + 3] = __builtin_shufflevector(z, z, 3, 3, 3, 3);
    } else {
      dst[at] = v;
    }
  };
  auto svf = [&](SvfCoeffs<V>& c, V g, V k) __attribute__((always_inline)) {
    const V a1 = 1.0f / (1.0f + g * (g + k));
    const V a2 = g * a1;
    put(c.a1, i, a1);
    put(c.a2, i, a2);
    put(c.a3, i, g * a2);
  };
  // A ramp that moves in no lane stands at its start (start + 0 x fraction is the start
  // for the finite, non-negative-zero starts every ramp has).
  const V g = p.g0 + p.dg * t;
  const V k = p.k_moves ? p.k0 + p.dk * t : p.k0;
  if (type != kLp12 && type != kLp24) put(b.k, i, k);  // the low-passes read k only here
  if (p.mix_moves) put(b.mix, i, p.mix0 + p.dmix * t);
  if (p.any_drive) {
    const V d = 1.0f + 7.0f * (p.drive0 + p.ddrive * t);
    const V root_d = lane_sqrt(d);
    put(b.d, i, d);
    put(b.root_d, i, root_d);
  }
  if (type <= kPeak) {
    svf(b.sec[0], g, k);
    if (type == kLp24 || type == kHp24) svf(b.sec[1], g, sqrt2);
  } else if (type == kLadder) {
    const V one_g = 1.0f + g;
    const V big_g = g / one_g;
    const V g2 = big_g * big_g;
    const V g3 = g2 * big_g;
    put(b.inv_one_g, i, 1.0f / one_g);
    put(b.big_g, i, big_g);
    put(b.g2, i, g2);
    put(b.g3, i, g3);
    put(b.inv_den, i, 1.0f / (1.0f + k * (g3 * big_g)));
  } else if (type == kComb) {
    put(b.delay, i, p.delay0 + p.ddelay * t);
  } else {
    for (std::size_t s = 0; s < 3; ++s) svf(b.sec[s], p.gf[s], k);
  }
}

// The lanes' fractions of frames first + 1 .. first + m, eight frames to a division
// (each quotient positive, so its broadcast is splat's 0 + t).
ZARV_FILTER_INLINE void lane_fractions(std::size_t first, std::size_t m, float fn, float (&frac)[kBlock]) {
  for (std::size_t i = 0; i < m; i += 8) simd::store8(frac + i, ramp_fractions<f32x8>(first + i + 1, fn));
}

// Frames first + 1 .. first + m of a call of n frames.
template <class V>
ZARV_FILTER_INLINE void fill_block(std::uint64_t type, const Ramps<V>& r, std::size_t first, std::size_t m,
                                   float fn, Block<V>& b) {
  constexpr std::size_t step = kPackFrames<V>;
  const PackRamps<V> p(r);
  [[maybe_unused]] float frac[kBlock];
  if constexpr (step == 1) lane_fractions(first, m, fn, frac);
  for (std::size_t i = 0; i < m; i += step) {
    if constexpr (step == 1) {
      fill_pack(type, p, i, simd::splat8(frac[i]), b);
    } else {
      fill_pack(type, p, i, ramp_fractions<V>(first + i + 1, fn), b);
    }
  }
}

// Trapezoidal state-variable section at frame i; returns low, sets band.
template <class V>
ZARV_FILTER_INLINE V svf(V in, const SvfCoeffs<V>& c, std::size_t i, V& s1, V& s2, V& band, V two) {
  const V t = in - s2;
  band = c.a1[i] * s1 + c.a2[i] * t;
  const V low = s2 + c.a2[i] * s1 + c.a3[i] * t;
  s1 = two * band - s1;
  s2 = two * low - s2;
  return low;
}

// The ladder's input ((1 + k/2) x - k (G^3 s0 + G^2 s1 + G s2 + s3) / (1 + g)) / (1 + k G^4),
// with c = k / (1 + g) / (1 + k G^4) taken into each state's weight and the states
// subtracted in the order the stages make them. Stage j's output y_j = (1 - G) s_j +
// G y_(j-1) is written out as b_j + G^(j+1) in, where b_j gathers the stage states of
// the frame's start, so every stage's output is a multiply and an add from the input and
// the chain from one frame to the next is the clipper, a stage, its state and the input's
// last two terms.
template <class V>
ZARV_FILTER_INLINE V ladder(V x, const Block<V>& b, std::size_t i, V (&s)[4]) {
  const V k = b.k[i];
  const V big_g = b.big_g[i];
  const V g2 = b.g2[i], g3 = b.g3[i];
  const V den = b.inv_den[i];
  const V c = k * b.inv_one_g[i] * den;
  const V head = (1.0f + k / 2.0f) * x * den;
  const V in = soft_clip((((head - (c * g3) * s[0]) - (c * g2) * s[1]) - (c * big_g) * s[2]) - c * s[3]);
  const V keep = 1.0f - big_g;
  const V b0 = keep * s[0];
  const V b1 = keep * s[1] + big_g * b0;
  const V b2 = keep * s[2] + big_g * b1;
  const V b3 = keep * s[3] + big_g * b2;
  const V y0 = b0 + big_g * in;
  const V y1 = b1 + g2 * in;
  const V y2 = b2 + g3 * in;
  const V y3 = b3 + (g3 * big_g) * in;
  s[0] = y0 + (in - s[0]) * big_g;
  s[1] = y1 + (y0 - s[1]) * big_g;
  s[2] = y2 + (y1 - s[2]) * big_g;
  s[3] = y3 + (y2 - s[3]) * big_g;
  return y3;
}

// The wet value of one channel group at frame i.
template <std::uint64_t type, class V>
ZARV_FILTER_INLINE V wet(const Ramps<V>& r, const Block<V>& b, std::size_t i, V xp, Channel<V>& c, Comb<V>& comb) {
  const V k = type == kLp12 || type == kLp24 ? V{} : b.k[i];  // the low-passes leave b.k unset
  V band;
  switch (type) {  // a constant: one loop per type
    case kLp12: return svf(xp, b.sec[0], i, c.s[0], c.s[1], band, r.two);
    case kLp24: {
      const V low = svf(xp, b.sec[0], i, c.s[0], c.s[1], band, r.two);
      return svf(low, b.sec[1], i, c.s[2], c.s[3], band, r.two);
    }
    case kHp12: {
      const V low = svf(xp, b.sec[0], i, c.s[0], c.s[1], band, r.two);
      return xp - k * band - low;
    }
    case kHp24: {
      const V low = svf(xp, b.sec[0], i, c.s[0], c.s[1], band, r.two);
      const V high = xp - k * band - low;
      const V low2 = svf(high, b.sec[1], i, c.s[2], c.s[3], band, r.two);
      return high - splat<V>(1.4142135f) * band - low2;
    }
    case kBandPass: svf(xp, b.sec[0], i, c.s[0], c.s[1], band, r.two); return k * band;
    case kNotch: svf(xp, b.sec[0], i, c.s[0], c.s[1], band, r.two); return xp - k * band;
    case kPeak: {
      const V low = svf(xp, b.sec[0], i, c.s[0], c.s[1], band, r.two);
      return 2.0f * low - xp + k * band;
    }
    case kLadder: return ladder(xp, b, i, c.l);
    case kComb: {
      const V rd = comb.read(b.delay[i]);
      c.z = (c.z - rd) * r.damp + rd;
      const V y = xp + k * c.z + 1e-20f;
      comb.write(y);
      return (1.0f - k / 2.0f) * y;
    }
    default: {
      V b1, b2, b3;
      svf(xp, b.sec[0], i, c.s[0], c.s[1], b1, r.two);
      svf(xp, b.sec[1], i, c.s[2], c.s[3], b2, r.two);
      svf(xp, b.sec[2], i, c.s[4], c.s[5], b3, r.two);
      return 2.0f * (k * b1 + 0.6f * k * b2 + 0.35f * k * b3);
    }
  }
}

// The dry/wet mix at frame i (a held mix leaves b.mix unset).
template <class V>
ZARV_FILTER_INLINE V mix_at(const Ramps<V>& r, const Block<V>& b, std::size_t i) {
  return r.mix_moves ? b.mix[i] : r.mix0;
}

// Frame i's output from its dry input x and the filter's wet value y.
template <class V>
ZARV_FILTER_INLINE V mixed(const Ramps<V>& r, const Block<V>& b, std::size_t i, V x, V y) {
  return x + mix_at(r, b, i) * (y - x);
}

// The input stage at frame i: the soft-clipped drive in the lanes that have it on.
template <class V>
ZARV_FILTER_INLINE V driven(const Ramps<V>& r, const Block<V>& b, std::size_t i, V x) {
  const V d = soft_clip(b.d[i] * x) / b.root_d[i];
  return r.drive_on ? d : x;
}

// One frame of one channel group, in place.
template <std::uint64_t type, class V>
ZARV_FILTER_INLINE void run_frame(const Ramps<V>& r, const Block<V>& b, std::size_t i, Channel<V>& c, Comb<V>& comb,
                                  V& io) {
  const V x = io;
  const V xp = r.any_drive ? driven(r, b, i, x) : x;
  io = mixed(r, b, i, x, wet<type>(r, b, i, xp, c, comb));
}

// How many state-variable states a type runs on (the others, and the ladder or comb
// states of the other types, wait untouched in the state for a later type change).
ZARV_FILTER_INLINE constexpr std::size_t svf_states(std::uint64_t type) {
  if (type == kLp24 || type == kHp24) return 4;
  if (type <= kPeak) return 2;
  return type == kFormant ? 6 : 0;
}

// The states a type runs on, from one channel group to another.
template <std::uint64_t type, class V>
ZARV_FILTER_INLINE void copy_states(Channel<V>& dst, const Channel<V>& src) {
  for (std::size_t i = 0; i < svf_states(type); ++i) dst.s[i] = src.s[i];
  if constexpr (type == kLadder) {
    for (std::size_t i = 0; i < 4; ++i) dst.l[i] = src.l[i];
  }
  if constexpr (type == kComb) dst.z = src.z;
}

// C (1 or 2) channel groups over m frames of a block, in place in io, the groups
// interleaved frame by frame so their independent chains overlap. Named local copies of
// the states and comb taps stay in registers across the stores. kSteady: every frame
// takes the block's first values (a call whose settings hold). In the eight-voice form
// the drive runs before as a pass of its own, so the filter's loop holds little more
// than its states in the sixteen registers. The dry/wet mix runs in the loop of a held
// call (it fills pipes the sections' chains leave idle, where a pass after the loop waits
// for them) and as a pass after the other loops (in the one that fills its block as it
// goes it would push filter states out of the registers).
//
// `fill` (eight-voice form, no drive): the block is filled here, each frame's values
// kFillAhead frames ahead of its filtering, so the divisions overlap the filter's chains.
// How far ahead of its filtering a frame's values are filled in the eight-voice loop:
// far enough that a frame's divisions are done before its sections want them.
inline constexpr std::size_t kFillAhead = 3;
template <std::uint64_t type, bool kSteady, class V, std::size_t C>
ZARV_FILTER_INLINE void run_block_of(const Ramps<V>& r, Block<V>& b, Channel<V> (&chan)[C], Comb<V> (&comb)[C],
                                     std::size_t m, V (&io)[C][kBlock], const PackRamps<V>* fill = nullptr,
                                     const float* frac = nullptr) {
  static_assert(C == 1 || C == 2);
  constexpr bool kSplit = kWidth<V> == 8;
  auto at = [](std::size_t i) __attribute__((always_inline)) { return kSteady ? 0 : i; };
  // Eight voices: where the mix runs.
  constexpr bool kMixInLoop = kSplit && kSteady;
  [[maybe_unused]] V w[C][kBlock];  // the driven input, then the filter's output where the mix runs after
  [[maybe_unused]] const V(*in)[kBlock] = io;
  if constexpr (kSplit) {
    if (r.any_drive) {
      for (std::size_t i = 0; i < m; ++i) {
        for (std::size_t g = 0; g < C; ++g) w[g][i] = driven(r, b, at(i), io[g][i]);
      }
      in = w;
    }
  }
  // Only the comb reads its taps: the other types leave them where they are.
  using Taps = std::conditional_t<type == kComb, Comb<V>, Comb<V>&>;
  Channel<V> c0, c1;  // the states the type runs on
  copy_states<type>(c0, chan[0]);
  Taps t0 = comb[0];
  copy_states<type>(c1, chan[C - 1]);
  Taps t1 = comb[C - 1];
  if constexpr (kSplit && !kSteady) {
    if (fill) {
      for (std::size_t i = 0; i < std::min(kFillAhead, m); ++i) fill_pack(type, *fill, i, simd::splat8(frac[i]), b);
    }
  }
  for (std::size_t i = 0; i < m; ++i) {
    const std::size_t j = at(i);
    if constexpr (kSplit && !kSteady) {
      if (fill && i + kFillAhead < m) {
        fill_pack(type, *fill, i + kFillAhead, simd::splat8(frac[i + kFillAhead]), b);
      }
    }
    if constexpr (kMixInLoop) {
      const V y0 = wet<type>(r, b, j, in[0][i], c0, t0);
      io[0][i] = mixed(r, b, j, io[0][i], y0);
      if constexpr (C == 2) {
        const V y1 = wet<type>(r, b, j, in[C - 1][i], c1, t1);
        io[C - 1][i] = mixed(r, b, j, io[C - 1][i], y1);
      }
    } else if constexpr (kSplit) {
      w[0][i] = wet<type>(r, b, j, in[0][i], c0, t0);
      if constexpr (C == 2) w[C - 1][i] = wet<type>(r, b, j, in[C - 1][i], c1, t1);
    } else {
      run_frame<type>(r, b, j, c0, t0, io[0][i]);
      if constexpr (C == 2) run_frame<type>(r, b, j, c1, t1, io[C - 1][i]);
    }
  }
  copy_states<type>(chan[0], c0);
  if constexpr (type == kComb) comb[0] = t0;
  if constexpr (C == 2) {
    copy_states<type>(chan[C - 1], c1);
    if constexpr (type == kComb) comb[C - 1] = t1;
  }
  if constexpr (kSplit && !kMixInLoop) {
    for (std::size_t i = 0; i < m; ++i) {
      for (std::size_t g = 0; g < C; ++g) io[g][i] = mixed(r, b, at(i), io[g][i], w[g][i]);
    }
  }
}

template <bool kSteady = false, class V, std::size_t C>
ZARV_FILTER_INLINE void run_block(std::uint64_t type, const Ramps<V>& r, Block<V>& b, Channel<V> (&c)[C],
                                  Comb<V> (&comb)[C], std::size_t m, V (&io)[C][kBlock]) {
  switch (type) {
    case kLp12: run_block_of<kLp12, kSteady>(r, b, c, comb, m, io); break;
    case kLp24: run_block_of<kLp24, kSteady>(r, b, c, comb, m, io); break;
    case kHp12: run_block_of<kHp12, kSteady>(r, b, c, comb, m, io); break;
    case kHp24: run_block_of<kHp24, kSteady>(r, b, c, comb, m, io); break;
    case kBandPass: run_block_of<kBandPass, kSteady>(r, b, c, comb, m, io); break;
    case kNotch: run_block_of<kNotch, kSteady>(r, b, c, comb, m, io); break;
    case kPeak: run_block_of<kPeak, kSteady>(r, b, c, comb, m, io); break;
    case kLadder: run_block_of<kLadder, kSteady>(r, b, c, comb, m, io); break;
    case kComb: run_block_of<kComb, kSteady>(r, b, c, comb, m, io); break;
    default: run_block_of<kFormant, kSteady>(r, b, c, comb, m, io); break;
  }
}

// Whether every frame of a call takes the values of its first: no ramp moves (start +
// 0 x fraction is the start, bit for bit, for the finite starts every ramp has).
ZARV_FILTER_INLINE bool steady_call(const Coeffs& c) {
  return c.dg == 0.0f && c.dk == 0.0f && c.dmix == 0.0f && c.ddrive == 0.0f && c.ddelay == 0.0f;
}

ZARV_FILTER_INLINE float comb_delay(float fs, float cutoff, std::uint64_t length) {
  return std::fmin(static_cast<float>(length - 2), std::fmax(fs / cutoff, 2.0f));
}

// Written in place (a returned copy of the record would be read back in pieces the
// processor cannot forward from its stores).
ZARV_FILTER_INLINE void prepare_call(const ZarvFilterState& st, const ZarvFilterSettings& s, CallInput& in) {
  const float fs = st.sample_rate;
  in.type = std::min<std::uint64_t>(s.filter_type, kFormant);
  in.cutoff = coeffs::cutoff(s.cutoff_hz, fs);
  in.res = coeffs::unit(s.res);
  in.drive = coeffs::unit(s.drive);
  in.mix = coeffs::unit(s.mix);
  in.morph = coeffs::unit(s.morph);
  in.g_arg = kPiF * in.cutoff / fs;
  for (std::size_t j = 0; j < 3; ++j) {
    in.f_arg[j] = in.type == kFormant ? kPiF * coeffs::formant_hz(j, in.morph, in.cutoff, fs) / fs : in.g_arg;
  }
}

// k of the types without a transcendental function (the state-variable types take
// svf_k_of of a power of 40).
ZARV_FILTER_INLINE float plain_k(std::uint64_t type, float res) {
  if (type == kLadder) return coeffs::ladder_k(res);
  if (type == kComb) return coeffs::comb_feedback(res);
  return coeffs::formant_k(res);
}

// This call's coefficients from its g, k and formant g's, in place; moves the state's
// ramp starts on.
ZARV_FILTER_INLINE void finish_call(ZarvFilterState& st, const CallInput& in, float g, float k, const float (&gf)[3],
                                    Coeffs& c) {
  const float fs = st.sample_rate;
  const std::uint64_t length = st.comb_memory.size() / 2;
  c.delay0 = 0.0f;
  c.ddelay = 0.0f;
  c.type = in.type;
  if (!st.primed) {
    st.prev_g = g;
    st.prev_k = k;
    st.prev_drive = in.drive;
    st.prev_mix = in.mix;
    st.prev_cutoff = in.cutoff;
    st.primed = true;
  }
  c.g0 = st.prev_g;
  c.dg = g - st.prev_g;
  c.k0 = st.prev_k;
  c.dk = k - st.prev_k;
  c.drive0 = st.prev_drive;
  c.ddrive = in.drive - st.prev_drive;
  c.drive_on = in.drive > 0.0f || st.prev_drive > 0.0f;
  c.mix0 = st.prev_mix;
  c.dmix = in.mix - st.prev_mix;
  if (in.type == kComb) {
    c.delay0 = comb_delay(fs, st.prev_cutoff, length);
    c.ddelay = comb_delay(fs, in.cutoff, length) - c.delay0;
  }
  c.damp = coeffs::comb_damping(in.morph);
  for (std::size_t j = 0; j < 3; ++j) c.gf[j] = gf[j];
  st.prev_g = g;
  st.prev_k = k;
  st.prev_drive = in.drive;
  st.prev_mix = in.mix;
  st.prev_cutoff = in.cutoff;
}

template <class V>
ZARV_FILTER_INLINE void save_channel(const Channel<V>& c, std::size_t l, ZarvFilterState& st, int ch,
                                     std::uint64_t type) {
  for (std::size_t i = 0; i < svf_states(type); ++i) st.svf[ch][i] = c.s[i][l];
  if (type == kLadder) {
    for (std::size_t i = 0; i < 4; ++i) st.ladder[ch][i] = c.l[i][l];
  }
  if (type == kComb) st.comb_damp[ch] = c.z[l];
}

ZARV_FILTER_INLINE CombTap comb_tap(ZarvFilterState& st, int ch) {
  const auto length = static_cast<std::uint32_t>(st.comb_memory.size() / 2);
  return {st.comb_memory.data() + static_cast<std::size_t>(ch) * length, length - 1, length,
          static_cast<std::uint32_t>(st.comb_write)};
}

// Frames first .. first + m of every voice's buffers to and from frame vectors of the
// eight lanes: whole octets of frames by transposes, the rest a frame at a time with the
// vector built in registers (lanes stored one by one and loaded back as a vector would
// stall each frame). Every lane reads (lanes past count repeat voice 0's buffers); only
// the first count are written.
ZARV_FILTER_INLINE void gather_frames(float* const (&buf)[8], std::size_t first, std::size_t m,
                                      f32x8 (&out)[kBlock]) {
  std::size_t i = 0;
  for (; i + 8 <= m; i += 8) {
    // Unrolled, so the rows stay in registers through the transpose.
    f32x8 rows[8];
#pragma GCC unroll 8
    for (std::size_t l = 0; l < 8; ++l) rows[l] = simd::load8(buf[l] + first + i);
    lanes::transpose8(rows);
#pragma GCC unroll 8
    for (std::size_t f = 0; f < 8; ++f) out[i + f] = rows[f];
  }
  for (; i < m; ++i) {
    const std::size_t k = first + i;
    out[i] = f32x8{buf[0][k], buf[1][k], buf[2][k], buf[3][k], buf[4][k], buf[5][k], buf[6][k], buf[7][k]};
  }
}

ZARV_FILTER_INLINE void scatter_frames(float* const (&buf)[8], std::size_t count, std::size_t first, std::size_t m,
                                       const f32x8 (&in)[kBlock]) {
  std::size_t i = 0;
  for (; i + 8 <= m; i += 8) {
    f32x8 rows[8];
#pragma GCC unroll 8
    for (std::size_t f = 0; f < 8; ++f) rows[f] = in[i + f];
    lanes::transpose8(rows);
#pragma GCC unroll 8
    for (std::size_t l = 0; l < 8; ++l) {
      if (l < count) simd::store8(buf[l] + first + i, rows[l]);
    }
  }
  for (; i < m; ++i) {
    for (std::size_t l = 0; l < count; ++l) buf[l][first + i] = in[i][l];
  }
}

// Filters count (1..8) voices of one type over n frames, a voice a lane (filter_lanes.cpp).
void filter_lanes8(const ZarvFilterVoice* voices, std::size_t count, std::size_t n);

}  // namespace filter_frames

}  // namespace brovane::zarv
