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
  const V m = y < lo ? lo : y;
  const V v = hi < m ? hi : m;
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
  Mask<V> drive_on;
  bool any_drive;  // some lane shapes its input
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

  ZARV_FILTER_INLINE V read(V delay) const {
    V r = splat<V>(0.0f);
    for (std::size_t l = 0; l < kWidth<V>; ++l) {
      if (l >= active) break;
      const CombTap& t = tap[l];
      // The position stays above 2 (delays are at most N - 2), so truncation is floor.
      const float p = static_cast<float>(static_cast<std::int32_t>(t.idx + t.length)) - delay[l];
      const auto i = static_cast<std::uint32_t>(p);
      const float f = p - static_cast<float>(static_cast<std::int32_t>(i));
      const float a = t.m[i & t.mask];
      r[l] = a + (t.m[(i + 1) & t.mask] - a) * f;
    }
    return r;
  }
  ZARV_FILTER_INLINE void write(V y) {
    for (std::size_t l = 0; l < kWidth<V>; ++l) {
      if (l >= active) break;
      CombTap& t = tap[l];
      t.m[t.idx & t.mask] = y[l];
      t.idx = (t.idx + 1) & t.mask;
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
// every ramp of the frame, and is exactly 1 at the last frame.
template <class V>
ZARV_FILTER_INLINE V ramp_fraction(std::size_t j, float fn) {
  const float f = static_cast<float>(j);
  if constexpr (kWidth<V> == 4) {
    return f32x4{f, f + 1.0f, f + 2.0f, f + 3.0f} / fn;
  } else {
    return splat<V>(f / fn);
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

// Frames first + 1 .. first + m of a call of n frames. The one-voice form computes four
// frames per pack and spreads each frame's value over all four lanes of its vector.
template <class V>
ZARV_FILTER_INLINE void fill_block(std::uint64_t type, const Ramps<V>& r, std::size_t first, std::size_t m,
                                   float fn, Block<V>& b) {
  constexpr std::size_t step = kPackFrames<V>;
  const V g0 = per_pack(r.g0), dg = per_pack(r.dg), k0 = per_pack(r.k0), dk = per_pack(r.dk);
  const V mix0 = per_pack(r.mix0), dmix = per_pack(r.dmix), drive0 = per_pack(r.drive0),
          ddrive = per_pack(r.ddrive);
  const V delay0 = per_pack(r.delay0), ddelay = per_pack(r.ddelay);
  V gf[3];
  for (std::size_t s = 0; s < 3; ++s) gf[s] = per_pack(r.gf[s]);
  const V sqrt2 = splat<V>(1.4142135f);
  // Results of a pack, frame by frame (a frame's value in lane 0 of the one-voice form).
  auto put = [&](V (&dst)[kBlock], std::size_t i, V v) __attribute__((always_inline)) {
    if constexpr (step == 4) {
      for (std::size_t f = 0; f < 4; ++f) dst[i + f] = splat<V>(v[f]);
    } else {
      dst[i] = v;
    }
  };
  auto svf = [&](SvfCoeffs<V>& c, std::size_t i, V g, V k) __attribute__((always_inline)) {
    const V a1 = 1.0f / (1.0f + g * (g + k));
    const V a2 = g * a1;
    put(c.a1, i, a1);
    put(c.a2, i, a2);
    put(c.a3, i, g * a2);
  };
  for (std::size_t i = 0; i < m; i += step) {
    const V t = ramp_fraction<V>(first + i + 1, fn);
    const V g = g0 + dg * t;
    const V k = k0 + dk * t;
    put(b.k, i, k);
    put(b.mix, i, mix0 + dmix * t);
    if (r.any_drive) {
      const V d = 1.0f + 7.0f * (drive0 + ddrive * t);
      const V root_d = lane_sqrt(d);
      put(b.d, i, d);
      put(b.root_d, i, root_d);
    }
    if (type <= kPeak) {
      svf(b.sec[0], i, g, k);
      if (type == kLp24 || type == kHp24) svf(b.sec[1], i, g, sqrt2);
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
      put(b.delay, i, delay0 + ddelay * t);
    } else {
      for (std::size_t s = 0; s < 3; ++s) svf(b.sec[s], i, gf[s], k);
    }
  }
}

// Trapezoidal state-variable section at frame i; returns low, sets band.
template <class V>
ZARV_FILTER_INLINE V svf(V in, const SvfCoeffs<V>& c, std::size_t i, V& s1, V& s2, V& band) {
  const V t = in - s2;
  band = c.a1[i] * s1 + c.a2[i] * t;
  const V low = s2 + c.a2[i] * s1 + c.a3[i] * t;
  s1 = 2.0f * band - s1;
  s2 = 2.0f * low - s2;
  return low;
}

template <class V>
ZARV_FILTER_INLINE V ladder(V x, const Block<V>& b, std::size_t i, V (&s)[4]) {
  const V k = b.k[i];
  const V big_g = b.big_g[i];
  const V sum = (b.g3[i] * s[0] + b.g2[i] * s[1] + big_g * s[2] + s[3]) * b.inv_one_g[i];
  V in = soft_clip(((1.0f + k / 2.0f) * x - k * sum) * b.inv_den[i]);
  for (V& st : s) {
    const V v = (in - st) * big_g;
    const V y = st + v;
    st = y + v;
    in = y;
  }
  return in;
}

// The wet value of one channel group at frame i.
template <std::uint64_t type, class V>
ZARV_FILTER_INLINE V wet(const Ramps<V>& r, const Block<V>& b, std::size_t i, V xp, Channel<V>& c, Comb<V>& comb) {
  const V k = b.k[i];
  V band;
  switch (type) {  // a constant: one loop per type
    case kLp12: return svf(xp, b.sec[0], i, c.s[0], c.s[1], band);
    case kLp24: {
      const V low = svf(xp, b.sec[0], i, c.s[0], c.s[1], band);
      return svf(low, b.sec[1], i, c.s[2], c.s[3], band);
    }
    case kHp12: {
      const V low = svf(xp, b.sec[0], i, c.s[0], c.s[1], band);
      return xp - k * band - low;
    }
    case kHp24: {
      const V low = svf(xp, b.sec[0], i, c.s[0], c.s[1], band);
      const V high = xp - k * band - low;
      const V low2 = svf(high, b.sec[1], i, c.s[2], c.s[3], band);
      return high - splat<V>(1.4142135f) * band - low2;
    }
    case kBandPass: svf(xp, b.sec[0], i, c.s[0], c.s[1], band); return k * band;
    case kNotch: svf(xp, b.sec[0], i, c.s[0], c.s[1], band); return xp - k * band;
    case kPeak: {
      const V low = svf(xp, b.sec[0], i, c.s[0], c.s[1], band);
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
      svf(xp, b.sec[0], i, c.s[0], c.s[1], b1);
      svf(xp, b.sec[1], i, c.s[2], c.s[3], b2);
      svf(xp, b.sec[2], i, c.s[4], c.s[5], b3);
      return 2.0f * (k * b1 + 0.6f * k * b2 + 0.35f * k * b3);
    }
  }
}

// One frame of one channel group, in place.
template <std::uint64_t type, class V>
ZARV_FILTER_INLINE void run_frame(const Ramps<V>& r, const Block<V>& b, std::size_t i, Channel<V>& c, Comb<V>& comb,
                                  V& io) {
  const V x = io;
  V xp = x;
  if (r.any_drive) {
    const V driven = soft_clip(b.d[i] * x) / b.root_d[i];
    xp = r.drive_on ? driven : x;
  }
  io = x + b.mix[i] * (wet<type>(r, b, i, xp, c, comb) - x);
}

// C (1 or 2) channel groups over m frames of a block, in place in io, the groups
// interleaved frame by frame so their independent chains overlap. Named local copies of
// the states and comb taps stay in registers across the stores. kSteady: every frame
// takes the block's first values (a call whose settings hold).
template <std::uint64_t type, bool kSteady, class V, std::size_t C>
ZARV_FILTER_INLINE void run_block_of(const Ramps<V>& r, const Block<V>& b, Channel<V> (&chan)[C],
                                     Comb<V> (&comb)[C], std::size_t m, V (&io)[C][kBlock]) {
  static_assert(C == 1 || C == 2);
  Channel<V> c0 = chan[0];
  Comb<V> t0 = comb[0];
  Channel<V> c1 = chan[C - 1];
  Comb<V> t1 = comb[C - 1];
  for (std::size_t i = 0; i < m; ++i) {
    const std::size_t j = kSteady ? 0 : i;
    run_frame<type>(r, b, j, c0, t0, io[0][i]);
    if constexpr (C == 2) run_frame<type>(r, b, j, c1, t1, io[C - 1][i]);
  }
  chan[0] = c0;
  comb[0] = t0;
  if constexpr (C == 2) {
    chan[C - 1] = c1;
    comb[C - 1] = t1;
  }
}

template <bool kSteady = false, class V, std::size_t C>
ZARV_FILTER_INLINE void run_block(std::uint64_t type, const Ramps<V>& r, const Block<V>& b, Channel<V> (&c)[C],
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
ZARV_FILTER_INLINE void set_ramp_lane(Ramps<V>& r, std::size_t l, const Coeffs& c) {
  r.g0[l] = c.g0;
  r.dg[l] = c.dg;
  r.k0[l] = c.k0;
  r.dk[l] = c.dk;
  r.drive0[l] = c.drive0;
  r.ddrive[l] = c.ddrive;
  r.mix0[l] = c.mix0;
  r.dmix[l] = c.dmix;
  r.delay0[l] = c.delay0;
  r.ddelay[l] = c.ddelay;
  r.damp[l] = c.damp;
  for (std::size_t j = 0; j < 3; ++j) r.gf[j][l] = c.gf[j];
  r.drive_on[l] = c.drive_on ? -1 : 0;
  r.any_drive = r.any_drive || c.drive_on;
}

// How many state-variable states a type runs on (the others, and the ladder or comb
// states of the other types, wait untouched in the state for a later type change).
ZARV_FILTER_INLINE std::size_t svf_states(std::uint64_t type) {
  if (type == kLp24 || type == kHp24) return 4;
  if (type <= kPeak) return 2;
  return type == kFormant ? 6 : 0;
}

template <class V>
ZARV_FILTER_INLINE void load_channel(Channel<V>& c, std::size_t l, const ZarvFilterState& st, int ch,
                                     std::uint64_t type) {
  for (std::size_t i = 0; i < svf_states(type); ++i) c.s[i][l] = st.svf[ch][i];
  if (type == kLadder) {
    for (std::size_t i = 0; i < 4; ++i) c.l[i][l] = st.ladder[ch][i];
  }
  if (type == kComb) c.z[l] = st.comb_damp[ch];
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
// eight lanes: whole octets of frames by transposes, the rest one by one.
ZARV_FILTER_INLINE void gather_frames(float* const (&buf)[8], std::size_t count, std::size_t first, std::size_t m,
                                      f32x8 (&out)[kBlock]) {
  std::size_t i = 0;
  if (count == 8) {
    for (; i + 8 <= m; i += 8) {
      f32x8 rows[8];
      for (std::size_t l = 0; l < 8; ++l) rows[l] = simd::load8(buf[l] + first + i);
      lanes::transpose8(rows);
      for (std::size_t f = 0; f < 8; ++f) out[i + f] = rows[f];
    }
  }
  for (; i < m; ++i) {
    f32x8 x{};
    for (std::size_t l = 0; l < count; ++l) x[l] = buf[l][first + i];
    out[i] = x;
  }
}

ZARV_FILTER_INLINE void scatter_frames(float* const (&buf)[8], std::size_t count, std::size_t first, std::size_t m,
                                       const f32x8 (&in)[kBlock]) {
  std::size_t i = 0;
  if (count == 8) {
    for (; i + 8 <= m; i += 8) {
      f32x8 rows[8];
      for (std::size_t f = 0; f < 8; ++f) rows[f] = in[i + f];
      lanes::transpose8(rows);
      for (std::size_t l = 0; l < 8; ++l) simd::store8(buf[l] + first + i, rows[l]);
    }
  }
  for (; i < m; ++i) {
    for (std::size_t l = 0; l < count; ++l) buf[l][first + i] = in[i][l];
  }
}

namespace {
[[gnu::always_inline]] inline void filter_lanes8_body(const ZarvFilterVoice* voices, std::size_t count, std::size_t n) {
  // Limits per voice, then tan and the power of 40 for all eight lanes at once.
  float g_arg[8], res[8], f_arg[3][8];
  CallInput in[8];
  for (std::size_t l = 0; l < 8; ++l) {
    prepare_call(*voices[l < count ? l : 0].state, voices[l < count ? l : 0].settings, in[l]);
    g_arg[l] = in[l].g_arg;
    res[l] = in[l].res;
    for (std::size_t j = 0; j < 3; ++j) f_arg[j][l] = in[l].f_arg[j];
  }
  const std::uint64_t type = in[0].type;
  const f32x8 g = kernels::tan8(simd::load8(g_arg));
  f32x8 k;
  if (type <= kPeak) {
    const f32x8 p40 = kernels::exp2_8(simd::load8(res) * static_cast<float>(coeffs::kLog2Of40));
    for (std::size_t l = 0; l < 8; ++l) k[l] = coeffs::svf_k_of(p40[l]);
  } else {
    for (std::size_t l = 0; l < 8; ++l) k[l] = plain_k(type, res[l]);
  }
  f32x8 gf[3];
  for (std::size_t j = 0; j < 3; ++j) gf[j] = type == kFormant ? kernels::tan8(simd::load8(f_arg[j])) : g;

  Ramps<f32x8> r;  // every lane set below
  r.drive_on = Mask<f32x8>{};
  r.any_drive = false;
  Channel<f32x8> c[2];
  c[0].clear();
  c[1].clear();
  Comb<f32x8> comb[2];
  float* bufs[2][8];
  for (std::size_t l = 0; l < count; ++l) {
    const float gfl[3] = {gf[0][l], gf[1][l], gf[2][l]};
    ZarvFilterState& st = *voices[l].state;
    Coeffs co;
    finish_call(st, in[l], g[l], k[l], gfl, co);
    set_ramp_lane(r, l, co);
    bufs[0][l] = voices[l].left;
    bufs[1][l] = voices[l].right;
    for (int ch = 0; ch < 2; ++ch) {
      load_channel(c[ch], l, st, ch, type);
      comb[ch].tap[l] = comb_tap(st, ch);
    }
  }
  for (std::size_t l = count; l < 8; ++l) {  // idle lanes repeat lane 0's ramps on silence
    for (int ch = 0; ch < 2; ++ch) bufs[ch][l] = bufs[ch][0];
    r.g0[l] = r.g0[0];
    r.dg[l] = r.dg[0];
    r.k0[l] = r.k0[0];
    r.dk[l] = r.dk[0];
    r.drive0[l] = r.drive0[0];
    r.ddrive[l] = r.ddrive[0];
    r.mix0[l] = r.mix0[0];
    r.dmix[l] = r.dmix[0];
    r.delay0[l] = r.delay0[0];
    r.ddelay[l] = r.ddelay[0];
    r.damp[l] = r.damp[0];
    for (std::size_t j = 0; j < 3; ++j) r.gf[j][l] = r.gf[j][0];
  }
  for (int ch = 0; ch < 2; ++ch) comb[ch].active = count;

  const float fn = static_cast<float>(n);
  Block<f32x8> b;
  f32x8 io[2][kBlock];
  for (std::size_t first = 0; first < n; first += kBlock) {
    const std::size_t m = std::min(kBlock, n - first);
    fill_block(type, r, first, m, fn, b);
    for (int ch = 0; ch < 2; ++ch) gather_frames(bufs[ch], count, first, m, io[ch]);
    run_block(type, r, b, c, comb, m, io);
    for (int ch = 0; ch < 2; ++ch) scatter_frames(bufs[ch], count, first, m, io[ch]);
  }
  for (std::size_t l = 0; l < count; ++l) {
    for (int ch = 0; ch < 2; ++ch) save_channel(c[ch], l, *voices[l].state, ch, type);
    voices[l].state->comb_write = comb[1].tap[l].idx;
  }
}
}  // namespace
BROVANE_AVX2_DISPATCH(void, filter_lanes8, (const ZarvFilterVoice* voices, std::size_t count, std::size_t n), (voices, count, n))

}  // namespace filter_frames

std::size_t zarv_comb_length(float sample_rate) {
  const float fs = filter_coeffs::rate(sample_rate);
  const float want = std::floor(fs / 25.0f) + 8.0f;
  std::size_t n = 1;
  while (n < filter_frames::kCombMaxLength && static_cast<float>(n) < want) n <<= 1;
  return n;
}

void zarv_filter_set_sample_rate(ZarvFilterState& st, float sample_rate) {
  st.sample_rate = filter_coeffs::rate(sample_rate);
  st.comb_memory.assign(2 * zarv_comb_length(st.sample_rate), 0.0f);
  zarv_filter_reset(st);
}

void zarv_filter_reset(ZarvFilterState& st) {
  st.svf = {};
  st.ladder = {};
  std::fill(st.comb_memory.begin(), st.comb_memory.end(), 0.0f);
  st.comb_write = 0;
  st.comb_damp = {};
  st.primed = false;
}

namespace filter_frames {
namespace {
[[gnu::always_inline]] inline void filter_one_body(ZarvFilterState& st, const ZarvFilterSettings& s,
                                                   std::span<float> left, std::span<float> right) {
  namespace ff = filter_frames;
  namespace fc = filter_coeffs;
  const std::size_t n = left.size();
  ff::CallInput in;
  ff::prepare_call(st, s, in);
  // g, then k, then the formant g's: each only when its own inputs moved.
  ZarvFilterMemo& memo = st.memo;
  if (!(in.g_arg == memo.g_arg)) {
    memo.g_arg = in.g_arg;
    memo.g = kernels::tan_scalar(in.g_arg);
  }
  if (!(in.type == memo.type && in.res == memo.res)) {
    memo.type = in.type;
    memo.res = in.res;
    memo.k = in.type <= kPeak ? fc::svf_k_of(kernels::exp2_scalar(in.res * static_cast<float>(fc::kLog2Of40)))
                              : ff::plain_k(in.type, in.res);
  }
  if (in.type == kFormant) {
    for (std::size_t j = 0; j < 3; ++j) {
      if (in.f_arg[j] == memo.f_arg[j]) continue;
      memo.f_arg[j] = in.f_arg[j];
      memo.gf[j] = kernels::tan_scalar(in.f_arg[j]);
    }
  }
  const float gf[3] = {in.type == kFormant ? memo.gf[0] : memo.g, in.type == kFormant ? memo.gf[1] : memo.g,
                       in.type == kFormant ? memo.gf[2] : memo.g};
  ff::Coeffs c;
  ff::finish_call(st, in, memo.g, memo.k, gf, c);
  // Left and right run side by side in lanes 0 and 1 (lanes 2 and 3 idle).
  // Whole vectors built in registers (lanes stored one by one and then loaded as a vector
  // would stall the call's first frames).
  ff::Ramps<f32x4> r;
  r.g0 = ff::splat<f32x4>(c.g0);
  r.dg = ff::splat<f32x4>(c.dg);
  r.k0 = ff::splat<f32x4>(c.k0);
  r.dk = ff::splat<f32x4>(c.dk);
  r.drive0 = ff::splat<f32x4>(c.drive0);
  r.ddrive = ff::splat<f32x4>(c.ddrive);
  r.mix0 = ff::splat<f32x4>(c.mix0);
  r.dmix = ff::splat<f32x4>(c.dmix);
  r.delay0 = ff::splat<f32x4>(c.delay0);
  r.ddelay = ff::splat<f32x4>(c.ddelay);
  r.damp = ff::splat<f32x4>(c.damp);
  for (std::size_t j = 0; j < 3; ++j) r.gf[j] = ff::splat<f32x4>(c.gf[j]);
  r.drive_on = simd::i32x4{} + (c.drive_on ? -1 : 0);
  r.any_drive = c.drive_on;
  ff::Channel<f32x4> chan[1];
  chan[0].clear();
  for (std::size_t i = 0; i < ff::svf_states(c.type); ++i) chan[0].s[i] = f32x4{st.svf[0][i], st.svf[1][i], 0.0f, 0.0f};
  if (c.type == kLadder) {
    for (std::size_t i = 0; i < 4; ++i) chan[0].l[i] = f32x4{st.ladder[0][i], st.ladder[1][i], 0.0f, 0.0f};
  }
  if (c.type == kComb) chan[0].z = f32x4{st.comb_damp[0], st.comb_damp[1], 0.0f, 0.0f};
  ff::Comb<f32x4> comb[1];
  comb[0].active = 2;
  for (int ch = 0; ch < 2; ++ch) comb[0].tap[ch] = ff::comb_tap(st, ch);
  const std::size_t nr = std::min(n, right.size());
  const float fn = static_cast<float>(n);
  const bool steady = ff::steady_call(c);
  ff::Block<f32x4> b;
  f32x4 io[1][ff::kBlock];
  // Held settings: the first frame's values, once, serve every frame.
  if (steady) ff::fill_block(c.type, r, 0, 1, fn, b);
  for (std::size_t first = 0; first < n; first += ff::kBlock) {
    const std::size_t m = std::min(ff::kBlock, n - first);
    float* pl = left.data() + first;
    float* pr = right.data() + first;
    const std::size_t mr = nr > first ? std::min(m, nr - first) : 0;
    std::size_t i = 0;
    if (mr == m) {  // four frames of both sides at a time: {l, r, 0, 0} per frame
      const f32x4 zero{};
      for (; i + 4 <= m; i += 4) {
        const f32x4 l4 = simd::load4(pl + i), r4 = simd::load4(pr + i);
        const f32x4 lo = __builtin_shufflevector(l4, r4, 0, 4, 1, 5), hi = __builtin_shufflevector(l4, r4, 2, 6, 3, 7);
        io[0][i] = __builtin_shufflevector(lo, zero, 0, 1, 4, 5);
        io[0][i + 1] = __builtin_shufflevector(lo, zero, 2, 3, 4, 5);
        io[0][i + 2] = __builtin_shufflevector(hi, zero, 0, 1, 4, 5);
        io[0][i + 3] = __builtin_shufflevector(hi, zero, 2, 3, 4, 5);
      }
    }
    for (; i < m; ++i) io[0][i] = f32x4{pl[i], i < mr ? pr[i] : 0.0f, 0.0f, 0.0f};
    if (steady) {
      ff::run_block<true>(c.type, r, b, chan, comb, m, io);
    } else {
      ff::fill_block(c.type, r, first, m, fn, b);
      ff::run_block(c.type, r, b, chan, comb, m, io);
    }
    i = 0;
    if (mr == m) {
      for (; i + 4 <= m; i += 4) {
        const f32x4 a = __builtin_shufflevector(io[0][i], io[0][i + 1], 0, 4, 1, 5);      // l0 l1 r0 r1
        const f32x4 b2 = __builtin_shufflevector(io[0][i + 2], io[0][i + 3], 0, 4, 1, 5);  // l2 l3 r2 r3
        simd::store4(pl + i, __builtin_shufflevector(a, b2, 0, 1, 4, 5));
        simd::store4(pr + i, __builtin_shufflevector(a, b2, 2, 3, 6, 7));
      }
    }
    for (std::size_t f = i; f < m; ++f) pl[f] = io[0][f][0];
    for (std::size_t f = i; f < mr; ++f) pr[f] = io[0][f][1];
  }
  for (int ch = 0; ch < 2; ++ch) ff::save_channel(chan[0], static_cast<std::size_t>(ch), st, ch, c.type);
  st.comb_write = comb[0].tap[1].idx;
}
}  // namespace
BROVANE_AVX2_DISPATCH(void, filter_one,
                      (ZarvFilterState & st, const ZarvFilterSettings& s, std::span<float> left,
                       std::span<float> right),
                      (st, s, left, right))
}  // namespace filter_frames

void zarv_filter(ZarvFilterState& st, const ZarvFilterSettings& s, std::span<float> left, std::span<float> right) {
  if (left.empty() || st.comb_memory.empty()) return;
  filter_frames::filter_one(st, s, left, right);
}

void zarv_filter_lanes(std::span<const ZarvFilterVoice> voices, std::size_t n) {
  if (n == 0) return;
  ZarvFilterVoice batch[kZarvFilterLanes];
  std::size_t count = 0;
  std::uint64_t type = 0;
  for (const ZarvFilterVoice& v : voices) {
    if (v.state == nullptr || v.state->comb_memory.empty()) continue;
    const std::uint64_t t = std::min<std::uint64_t>(v.settings.filter_type, kFormant);
    if (count == 0) type = t;
    if (t != type || count == kZarvFilterLanes) {  // another type, or past eight voices: one at a time
      zarv_filter(*v.state, v.settings, std::span(v.left, n), std::span(v.right, n));
      continue;
    }
    batch[count++] = v;
  }
  if (count > 0) filter_frames::filter_lanes8(batch, count, n);
}

}  // namespace brovane::zarv
