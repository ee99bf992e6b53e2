// The eight-voice pass: one voice a lane, every lane bit-identical to zarv_filter.
#include "engine/devices/zarv/voice/filter_frames.hpp"

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace brovane::zarv::filter_frames {

namespace {

// Idle lanes (past count) stand in for lane 0: they read its state, settings and
// buffers, and nothing of theirs is written back.
struct LaneVoices {
  ZarvFilterState* st[8];
  const ZarvFilterSettings* set[8];
  float* buf[2][8];
};

// One value of every lane's record, built in registers (values stored lane by lane and
// then loaded as a vector would wait on the stores).
template <class T, class F>
ZARV_FILTER_INLINE f32x8 lanes_of(const T (&x)[8], F f) {
  return f32x8{f(x[0]), f(x[1]), f(x[2]), f(x[3]), f(x[4]), f(x[5]), f(x[6]), f(x[7])};
}

// Runs of two or four floats, one run a lane's record, to and from vectors of the eight
// lanes (vector j holding float j of every run): a load or store per run and in-lane
// shuffles, where lane-by-lane inserts and extracts would cost one each per value.
using Rows = const float* const (&)[8];
using u64x4 = std::uint64_t __attribute__((vector_size(32)));

ZARV_FILTER_INLINE void lanes_of4(Rows p, f32x8 (&out)[4]) {
  f32x8 r[4];
#pragma GCC unroll 4
  for (int l = 0; l < 4; ++l) {
    const f32x4 lo = simd::load4(p[l]), hi = simd::load4(p[l + 4]);
    r[l] = __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
  }
  const f32x8 t0 = lanes::mix8<0, 8, 1, 9, 4, 12, 5, 13>(r[0], r[1]);
  const f32x8 t1 = lanes::mix8<2, 10, 3, 11, 6, 14, 7, 15>(r[0], r[1]);
  const f32x8 t2 = lanes::mix8<0, 8, 1, 9, 4, 12, 5, 13>(r[2], r[3]);
  const f32x8 t3 = lanes::mix8<2, 10, 3, 11, 6, 14, 7, 15>(r[2], r[3]);
  out[0] = lanes::mix8<0, 1, 8, 9, 4, 5, 12, 13>(t0, t2);
  out[1] = lanes::mix8<2, 3, 10, 11, 6, 7, 14, 15>(t0, t2);
  out[2] = lanes::mix8<0, 1, 8, 9, 4, 5, 12, 13>(t1, t3);
  out[3] = lanes::mix8<2, 3, 10, 11, 6, 7, 14, 15>(t1, t3);
}

// The first `count` lanes' runs written back.
ZARV_FILTER_INLINE void rows_of4(const f32x8 (&in)[4], float* const (&p)[8], std::size_t count) {
  const f32x8 t0 = lanes::mix8<0, 8, 1, 9, 4, 12, 5, 13>(in[0], in[1]);
  const f32x8 t1 = lanes::mix8<2, 10, 3, 11, 6, 14, 7, 15>(in[0], in[1]);
  const f32x8 t2 = lanes::mix8<0, 8, 1, 9, 4, 12, 5, 13>(in[2], in[3]);
  const f32x8 t3 = lanes::mix8<2, 10, 3, 11, 6, 14, 7, 15>(in[2], in[3]);
  const f32x8 r[4] = {lanes::mix8<0, 1, 8, 9, 4, 5, 12, 13>(t0, t2), lanes::mix8<2, 3, 10, 11, 6, 7, 14, 15>(t0, t2),
                      lanes::mix8<0, 1, 8, 9, 4, 5, 12, 13>(t1, t3), lanes::mix8<2, 3, 10, 11, 6, 7, 14, 15>(t1, t3)};
#pragma GCC unroll 8
  for (std::size_t l = 0; l < count; ++l) {
    const f32x8 x = r[l % 4];
    simd::store4(p[l], l < 4 ? f32x4{__builtin_shufflevector(x, x, 0, 1, 2, 3)}
                             : f32x4{__builtin_shufflevector(x, x, 4, 5, 6, 7)});
  }
}

ZARV_FILTER_INLINE void lanes_of2(Rows p, f32x8 (&out)[2]) {
  std::uint64_t pair[8];
#pragma GCC unroll 8
  for (int l = 0; l < 8; ++l) std::memcpy(&pair[l], p[l], sizeof pair[l]);
  const auto p0 = (f32x8)u64x4{pair[0], pair[1], pair[4], pair[5]};
  const auto p1 = (f32x8)u64x4{pair[2], pair[3], pair[6], pair[7]};
  out[0] = lanes::mix8<0, 2, 8, 10, 4, 6, 12, 14>(p0, p1);
  out[1] = lanes::mix8<1, 3, 9, 11, 5, 7, 13, 15>(p0, p1);
}

ZARV_FILTER_INLINE void rows_of2(f32x8 a, f32x8 b, float* const (&p)[8], std::size_t count) {
  const auto lo = (u64x4)lanes::mix8<0, 8, 1, 9, 4, 12, 5, 13>(a, b);   // runs 0, 1, 4, 5
  const auto hi = (u64x4)lanes::mix8<2, 10, 3, 11, 6, 14, 7, 15>(a, b);  // runs 2, 3, 6, 7
  const std::uint64_t pair[8] = {lo[0], lo[1], hi[0], hi[1], lo[2], lo[3], hi[2], hi[3]};
#pragma GCC unroll 8
  for (std::size_t l = 0; l < count; ++l) std::memcpy(p[l], &pair[l], sizeof pair[l]);
}

// The rows of every lane's record at a member (runs start there).
template <class T, class F>
ZARV_FILTER_INLINE void rows_at(const T (&x)[8], F f, const float* (&p)[8]) {
#pragma GCC unroll 8
  for (int l = 0; l < 8; ++l) p[l] = f(x[l]);
}
template <class T, class F>
ZARV_FILTER_INLINE void rows_at(const T (&x)[8], F f, float* (&p)[8]) {
#pragma GCC unroll 8
  for (int l = 0; l < 8; ++l) p[l] = f(x[l]);
}

// The states the type runs on (the others are left unset: no pass reads them).
template <std::uint64_t type>
ZARV_FILTER_INLINE void load_lanes(const LaneVoices& v, Channel<f32x8> (&c)[2]) {
  constexpr std::size_t states = svf_states(type);
  const float* p[8];
  for (int ch = 0; ch < 2; ++ch) {
    if constexpr (states >= 4) {
      rows_at(v.st, [&](ZarvFilterState* s) { return s->svf[ch].data(); }, p);
      f32x8 r[4];
      lanes_of4(p, r);
      for (int i = 0; i < 4; ++i) c[ch].s[i] = r[i];
    }
    if constexpr (states % 4 == 2) {
      rows_at(v.st, [&](ZarvFilterState* s) { return s->svf[ch].data() + (states - 2); }, p);
      f32x8 r[2];
      lanes_of2(p, r);
      c[ch].s[states - 2] = r[0];
      c[ch].s[states - 1] = r[1];
    }
    if constexpr (type == kLadder) {
      rows_at(v.st, [&](ZarvFilterState* s) { return s->ladder[ch].data(); }, p);
      lanes_of4(p, c[ch].l);
    }
  }
  if constexpr (type == kComb) {
    rows_at(v.st, [](ZarvFilterState* s) { return s->comb_damp.data(); }, p);
    f32x8 r[2];
    lanes_of2(p, r);
    c[0].z = r[0];
    c[1].z = r[1];
  }
}

template <std::uint64_t type>
ZARV_FILTER_INLINE void save_lanes(const LaneVoices& v, std::size_t count, const Channel<f32x8> (&c)[2]) {
  constexpr std::size_t states = svf_states(type);
  float* p[8];
  for (int ch = 0; ch < 2; ++ch) {
    if constexpr (states >= 4) {
      rows_at(v.st, [&](ZarvFilterState* s) { return s->svf[ch].data(); }, p);
      const f32x8 r[4] = {c[ch].s[0], c[ch].s[1], c[ch].s[2], c[ch].s[3]};
      rows_of4(r, p, count);
    }
    if constexpr (states % 4 == 2) {
      rows_at(v.st, [&](ZarvFilterState* s) { return s->svf[ch].data() + (states - 2); }, p);
      rows_of2(c[ch].s[states - 2], c[ch].s[states - 1], p, count);
    }
    if constexpr (type == kLadder) {
      rows_at(v.st, [&](ZarvFilterState* s) { return s->ladder[ch].data(); }, p);
      rows_of4(c[ch].l, p, count);
    }
  }
  if constexpr (type == kComb) {
    rows_at(v.st, [](ZarvFilterState* s) { return s->comb_damp.data(); }, p);
    rows_of2(c[0].z, c[1].z, p, count);
  }
}

// Masks of every lane: whether all, or any, are set.
ZARV_FILTER_INLINE bool every_lane(i32x8 m) {
  const simd::i32x4 a = __builtin_shufflevector(m, m, 0, 1, 2, 3) & __builtin_shufflevector(m, m, 4, 5, 6, 7);
  const simd::i32x4 b = a & __builtin_shufflevector(a, a, 2, 3, 0, 1);
  return (b[0] & b[1]) != 0;
}
ZARV_FILTER_INLINE bool any_lane(i32x8 m) {
  const simd::i32x4 a = __builtin_shufflevector(m, m, 0, 1, 2, 3) | __builtin_shufflevector(m, m, 4, 5, 6, 7);
  const simd::i32x4 b = a | __builtin_shufflevector(a, a, 2, 3, 0, 1);
  return (b[0] | b[1]) != 0;
}

// filter_coeffs::limit lane by lane (the same selects).
ZARV_FILTER_INLINE f32x8 lane_limit(f32x8 x, f32x8 lo, f32x8 hi) {
  const f32x8 m = x > lo ? x : lo;
  return m < hi ? m : hi;
}
ZARV_FILTER_INLINE f32x8 lane_unit(f32x8 x) { return lane_limit(x, splat<f32x8>(0.0f), splat<f32x8>(1.0f)); }

// The runs the lanes move whole.
static_assert(std::is_standard_layout_v<ZarvFilterState> && std::is_standard_layout_v<ZarvFilterSettings>);
#define ZARV_NEXT_FLOAT(T, a, b) static_assert(offsetof(T, b) == offsetof(T, a) + sizeof(float))
ZARV_NEXT_FLOAT(ZarvFilterSettings, cutoff_hz, res);
ZARV_NEXT_FLOAT(ZarvFilterSettings, res, drive);
ZARV_NEXT_FLOAT(ZarvFilterSettings, drive, morph);
ZARV_NEXT_FLOAT(ZarvFilterState, sample_rate, prev_g);
ZARV_NEXT_FLOAT(ZarvFilterState, prev_g, prev_k);
ZARV_NEXT_FLOAT(ZarvFilterState, prev_k, prev_drive);
ZARV_NEXT_FLOAT(ZarvFilterState, prev_drive, prev_mix);
ZARV_NEXT_FLOAT(ZarvFilterState, prev_mix, prev_cutoff);
ZARV_NEXT_FLOAT(ZarvFilterMemo, g_arg, g);
ZARV_NEXT_FLOAT(ZarvFilterMemo, res, k);
#undef ZARV_NEXT_FLOAT

// prepare_call's limited settings of every lane, and what the states hold.
struct LaneInput {
  f32x8 fs, cutoff, res, drive, mix, morph, g_arg;
  f32x8 f_arg[3];  // formant
  f32x8 prev_g, prev_k, prev_drive, prev_mix, prev_cutoff;
  f32x8 memo_g_arg, memo_g, memo_res, memo_k;
  i32x8 primed;
};

template <std::uint64_t type>
ZARV_FILTER_INLINE void lane_input(const LaneVoices& v, LaneInput& in) {
  using St = const ZarvFilterState*;
  const float* p[8];
  f32x8 r[4];
  rows_at(v.set, [](const ZarvFilterSettings* s) { return &s->cutoff_hz; }, p);
  lanes_of4(p, r);
  in.mix = lane_unit(lanes_of(v.set, [](const ZarvFilterSettings* s) { return s->mix; }));
  rows_at(v.st, [](St s) { return &s->sample_rate; }, p);
  f32x8 q[4];
  lanes_of4(p, q);
  in.fs = q[0];
  in.prev_g = q[1];
  in.prev_k = q[2];
  in.prev_drive = q[3];
  in.cutoff = lane_limit(r[0], splat<f32x8>(16.0f), 0.46f * in.fs);
  in.res = lane_unit(r[1]);
  in.drive = lane_unit(r[2]);
  in.morph = lane_unit(r[3]);
  in.g_arg = kPiF * in.cutoff / in.fs;
  f32x8 two[2];
  rows_at(v.st, [](St s) { return &s->prev_mix; }, p);
  lanes_of2(p, two);
  in.prev_mix = two[0];
  in.prev_cutoff = two[1];
  rows_at(v.st, [](St s) { return &s->memo.g_arg; }, p);
  lanes_of2(p, two);
  in.memo_g_arg = two[0];
  in.memo_g = two[1];
  rows_at(v.st, [](St s) { return &s->memo.res; }, p);
  lanes_of2(p, two);
  in.memo_res = two[0];
  in.memo_k = two[1];
  in.primed = lanes_of(v.st, [](St s) { return s->primed ? 1.0f : 0.0f; }) != 0.0f;
  if constexpr (type == kFormant) {
    for (std::size_t j = 0; j < 3; ++j) {
      alignas(32) float f[8];
      for (std::size_t l = 0; l < 8; ++l) {
        f[l] = kPiF * coeffs::formant_hz(j, in.morph[l], in.cutoff[l], in.fs[l]) / in.fs[l];
      }
      in.f_arg[j] = simd::load8(f);
    }
  }
}

// The calls' g, k and formant g's: from the voices' memos when every voice's arguments
// stand, otherwise through the polynomials in all eight lanes, the memos then taking the
// new values (the bits the one-voice filter keeps there).
template <std::uint64_t type>
ZARV_FILTER_INLINE void lane_coefficients(const LaneVoices& v, std::size_t count, const LaneInput& in, f32x8& g,
                                          f32x8& k, f32x8 (&gf)[3]) {
  using St = const ZarvFilterState*;
  bool type_held = true;
  for (std::size_t l = 0; l < count; ++l) type_held = type_held && v.st[l]->memo.type == type;
  // Idle lanes repeat lane 0, so every lane may be compared.
  const bool g_held = every_lane(in.g_arg == in.memo_g_arg);
  const bool k_held = type_held && every_lane(in.res == in.memo_res);
  bool f_held = true;
  if constexpr (type == kFormant) {
    for (std::size_t j = 0; j < 3; ++j) {
      f_held = f_held && every_lane(in.f_arg[j] == lanes_of(v.st, [&](St s) { return s->memo.f_arg[j]; }));
    }
  }
  g = g_held ? in.memo_g : kernels::tan8(in.g_arg);
  if (k_held) {
    k = in.memo_k;
  } else if constexpr (type <= kPeak) {
    const f32x8 p40 = kernels::exp2_8(in.res * static_cast<float>(coeffs::kLog2Of40));
    for (std::size_t l = 0; l < 8; ++l) k[l] = coeffs::svf_k_of(p40[l]);
  } else {
    for (std::size_t l = 0; l < 8; ++l) k[l] = plain_k(type, in.res[l]);
  }
  for (std::size_t j = 0; j < 3; ++j) {
    if constexpr (type != kFormant) {
      gf[j] = g;
    } else if (f_held) {
      gf[j] = lanes_of(v.st, [&](St s) { return s->memo.gf[j]; });
    } else {
      gf[j] = kernels::tan8(in.f_arg[j]);
    }
  }
  // A held part of the memos already holds these bits.
  float* p[8];
  if (!g_held) {
    rows_at(v.st, [](ZarvFilterState* s) { return &s->memo.g_arg; }, p);
    rows_of2(in.g_arg, g, p, count);
  }
  if (!k_held) {
    rows_at(v.st, [](ZarvFilterState* s) { return &s->memo.res; }, p);
    rows_of2(in.res, k, p, count);
    for (std::size_t l = 0; l < count; ++l) v.st[l]->memo.type = type;
  }
  if constexpr (type == kFormant) {
    if (f_held) return;
    for (std::size_t l = 0; l < count; ++l) {
      ZarvFilterMemo& memo = v.st[l]->memo;
      for (std::size_t j = 0; j < 3; ++j) {
        memo.f_arg[j] = in.f_arg[j][l];
        memo.gf[j] = gf[j][l];
      }
    }
  }
}

// finish_call lane by lane: the ramps from the states' last values (a state not primed
// starts at this call's), then the states take this call's.
template <std::uint64_t type>
ZARV_FILTER_INLINE void lane_ramps(const LaneVoices& v, std::size_t count, const LaneInput& in, f32x8 g, f32x8 k,
                                   const f32x8 (&gf)[3], Ramps<f32x8>& r) {
  const i32x8 primed = in.primed;
  const f32x8 pg = primed ? in.prev_g : g;
  const f32x8 pk = primed ? in.prev_k : k;
  const f32x8 pd = primed ? in.prev_drive : in.drive;
  const f32x8 pm = primed ? in.prev_mix : in.mix;
  r.g0 = pg;
  r.dg = g - pg;
  r.k0 = pk;
  r.dk = k - pk;
  r.drive0 = pd;
  r.ddrive = in.drive - pd;
  r.drive_on = (in.drive > 0.0f) | (pd > 0.0f);
  r.mix0 = pm;
  r.dmix = in.mix - pm;
  r.delay0 = f32x8{};
  r.ddelay = f32x8{};
  if constexpr (type == kComb) {
    const f32x8 pc = primed ? in.prev_cutoff : in.cutoff;
    for (std::size_t l = 0; l < 8; ++l) {
      const std::uint64_t length = v.st[l]->comb_memory.size() / 2;
      r.delay0[l] = comb_delay(in.fs[l], pc[l], length);
      r.ddelay[l] = comb_delay(in.fs[l], in.cutoff[l], length) - r.delay0[l];
    }
  }
  r.damp = 0.9f * in.morph;  // filter_coeffs::comb_damping
  for (std::size_t j = 0; j < 3; ++j) r.gf[j] = gf[j];
  r.any_drive = any_lane(r.drive_on);
  // One section a channel is bound by its chain, where an add is the shorter; two or
  // three by their adds.
  r.two = splat<f32x8>(type == kLp24 || type == kHp24 || type == kFormant ? hidden_two() : 2.0f);
  r.k_moves = any_lane(r.dk != 0.0f);
  r.mix_moves = any_lane(r.dmix != 0.0f);
  float* p[8];
  rows_at(v.st, [](ZarvFilterState* s) { return &s->prev_g; }, p);
  rows_of4({g, k, in.drive, in.mix}, p, count);
  rows_at(v.st, [](ZarvFilterState* s) { return &s->prev_mix; }, p);
  rows_of2(in.mix, in.cutoff, p, count);
  if (!every_lane(primed)) {
    for (std::size_t l = 0; l < count; ++l) v.st[l]->primed = true;
  }
}

template <std::uint64_t type>
ZARV_FILTER_INLINE void filter_lanes_of(const LaneVoices& v, std::size_t count, std::size_t n) {
  LaneInput in;
  lane_input<type>(v, in);
  f32x8 g, k, gf[3];
  lane_coefficients<type>(v, count, in, g, k, gf);
  Ramps<f32x8> r;
  lane_ramps<type>(v, count, in, g, k, gf, r);
  // start + 0 x fraction is the start, bit for bit, for the finite starts every ramp has
  const bool steady = every_lane((r.dg == 0.0f) & (r.dk == 0.0f) & (r.dmix == 0.0f) & (r.ddrive == 0.0f) &
                                 (r.ddelay == 0.0f));

  Channel<f32x8> c[2];
  load_lanes<type>(v, c);
  Comb<f32x8> comb[2];
  if constexpr (type == kComb) {
    for (int ch = 0; ch < 2; ++ch) {
      for (std::size_t l = 0; l < count; ++l) comb[ch].tap[l] = comb_tap(*v.st[l], ch);
      comb[ch].active = count;
    }
  }

  const float fn = static_cast<float>(n);
  Block<f32x8> b;
  f32x8 io[2][kBlock];
  // Held settings in every lane: the first frame's values, once, serve every frame.
  if (steady) fill_block(type, r, 0, 1, fn, b);
  for (std::size_t first = 0; first < n; first += kBlock) {
    const std::size_t m = std::min(kBlock, n - first);
    for (int ch = 0; ch < 2; ++ch) gather_frames(v.buf[ch], first, m, io[ch]);
    if (steady) {
      run_block_of<type, true>(r, b, c, comb, m, io);
    } else if (r.any_drive) {  // the drive's pass reads the whole block first
      fill_block(type, r, first, m, fn, b);
      run_block_of<type, false>(r, b, c, comb, m, io);
    } else {
      float frac[kBlock];
      lane_fractions(first, m, fn, frac);
      const PackRamps<f32x8> p(r);
      run_block_of<type, false>(r, b, c, comb, m, io, &p, frac);
    }
    for (int ch = 0; ch < 2; ++ch) scatter_frames(v.buf[ch], count, first, m, io[ch]);
  }
  save_lanes<type>(v, count, c);
  if constexpr (type == kComb) {
    for (std::size_t l = 0; l < count; ++l) v.st[l]->comb_write = comb[1].tap[l].idx;
  }
}

// Each type a function of its own, built for both paths (one function holding every
// type's loops spilled filter states to the stack).
#define ZARV_LANES_OF(name, type)                                                                        \
  [[gnu::always_inline]] inline void name##_body(const LaneVoices& v, std::size_t count, std::size_t n) { \
    filter_lanes_of<type>(v, count, n);                                                                  \
  }                                                                                                      \
  }                                                                                                      \
  BROVANE_AVX2_DISPATCH(void, name, (const LaneVoices& v, std::size_t count, std::size_t n), (v, count, n)) \
  namespace {
ZARV_LANES_OF(lanes_lp12, kLp12)
ZARV_LANES_OF(lanes_lp24, kLp24)
ZARV_LANES_OF(lanes_hp12, kHp12)
ZARV_LANES_OF(lanes_hp24, kHp24)
ZARV_LANES_OF(lanes_band_pass, kBandPass)
ZARV_LANES_OF(lanes_notch, kNotch)
ZARV_LANES_OF(lanes_peak, kPeak)
ZARV_LANES_OF(lanes_ladder, kLadder)
ZARV_LANES_OF(lanes_comb, kComb)
ZARV_LANES_OF(lanes_formant, kFormant)
#undef ZARV_LANES_OF

}  // namespace

void filter_lanes8(const ZarvFilterVoice* voices, std::size_t count, std::size_t n) {
  LaneVoices v;
  for (std::size_t l = 0; l < 8; ++l) {
    const ZarvFilterVoice& x = voices[l < count ? l : 0];
    v.st[l] = x.state;
    v.set[l] = &x.settings;
    v.buf[0][l] = x.left;
    v.buf[1][l] = x.right;
  }
  switch (std::min<std::uint64_t>(voices[0].settings.filter_type, kFormant)) {
    case kLp12: lanes_lp12(v, count, n); break;
    case kLp24: lanes_lp24(v, count, n); break;
    case kHp12: lanes_hp12(v, count, n); break;
    case kHp24: lanes_hp24(v, count, n); break;
    case kBandPass: lanes_band_pass(v, count, n); break;
    case kNotch: lanes_notch(v, count, n); break;
    case kPeak: lanes_peak(v, count, n); break;
    case kLadder: lanes_ladder(v, count, n); break;
    case kComb: lanes_comb(v, count, n); break;
    default: lanes_formant(v, count, n); break;
  }
}

}  // namespace brovane::zarv::filter_frames
