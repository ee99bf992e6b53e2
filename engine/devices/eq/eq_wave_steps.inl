// The wavefront's steps at W doubles a vector (W = 2, 4 or 8). Included once per
// vector path, inside that path's namespace and target options, so that every vector
// operation is compiled for the path that runs it. Needs <cstring>, <cstdint>, <utility>,
// <type_traits> and eq_wave.hpp before it.

using f64x2 = double __attribute__((vector_size(16)));
using f64x4 = double __attribute__((vector_size(32)));
using f64x8 = double __attribute__((vector_size(64)));
using i64x2 = std::int64_t __attribute__((vector_size(16)));
using i64x4 = std::int64_t __attribute__((vector_size(32)));
using i64x8 = std::int64_t __attribute__((vector_size(64)));
using f32x2 = float __attribute__((vector_size(8)));
using f32x4 = float __attribute__((vector_size(16)));
using f32x8 = float __attribute__((vector_size(32)));

template <int W>
struct Vec;
template <>
struct Vec<2> {
  using F = f64x2;
  using I = i64x2;
  using N = f32x2;
};
template <>
struct Vec<4> {
  using F = f64x4;
  using I = i64x4;
  using N = f32x4;
};
template <>
struct Vec<8> {
  using F = f64x8;
  using I = i64x8;
  using N = f32x8;
};

template <class V, class T>
[[gnu::always_inline]] inline V vload(const T* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <class V, class T>
[[gnu::always_inline]] inline void vstore(T* p, const V& v) {
  std::memcpy(p, &v, sizeof v);
}

// l[i] = float(a[i] * g), r[i] = float(b[i] * g) for i < n, W at a time.
template <int W>
inline void write_scaled(const double* a, const double* b, double g, float* l, float* r,
                         std::size_t n) {
  using F = typename Vec<W>::F;
  using N = typename Vec<W>::N;
  std::size_t i = 0;
  for (; i + W <= n; i += W) {
    vstore(l + i, __builtin_convertvector(vload<F>(a + i) * g, N));
    vstore(r + i, __builtin_convertvector(vload<F>(b + i) * g, N));
  }
  for (; i < n; ++i) {
    l[i] = static_cast<float>(a[i] * g);
    r[i] = static_cast<float>(b[i] * g);
  }
}

// The last two lanes of a, then all but the last two of b.
template <int W>
[[gnu::always_inline]] inline typename Vec<W>::F shift_in(const typename Vec<W>::F& a,
                                                        const typename Vec<W>::F& b) {
  using I [[maybe_unused]] = typename Vec<W>::I;
  if constexpr (W == 2) {
    return a;
  } else if constexpr (W == 4) {
#if defined(__clang__)
    return __builtin_shufflevector(a, b, 2, 3, 4, 5);
#else
    return __builtin_shuffle(a, b, I{2, 3, 4, 5});
#endif
  } else {
#if defined(__clang__)
    return __builtin_shufflevector(a, b, 6, 7, 8, 9, 10, 11, 12, 13);
#else
    return __builtin_shuffle(a, b, I{6, 7, 8, 9, 10, 11, 12, 13});
#endif
  }
}

// A recursive state worth keeping, lane by lane (as the scalar flush: finite and not
// below 1e-30 in magnitude, else 0).
template <int W>
[[gnu::always_inline]] inline typename Vec<W>::F flushed(const typename Vec<W>::F& v) {
  using F = typename Vec<W>::F;
  using I = typename Vec<W>::I;
  const F a = (F)((I)v & 0x7fffffffffffffff);
  return ((a >= 1e-30) & (a <= 1.7976931348623157e308)) ? v : F{};
}

// 2 * a - b. Doubling is exact, so the fused form rounds once where the plain one rounds
// the same sum once: the same bits (2 * a does not overflow for any state a band reaches).
template <int W>
[[gnu::always_inline]] inline typename Vec<W>::F twice_less(const typename Vec<W>::F& two,
                                                           const typename Vec<W>::F& a,
                                                           const typename Vec<W>::F& b) {
  using F = typename Vec<W>::F;
  if constexpr (W == 4) {
    return (F)_mm256_fmsub_pd((__m256d)two, (__m256d)a, (__m256d)b);
  } else if constexpr (W == 8) {
    return (F)_mm512_fmsub_pd((__m512d)two, (__m512d)a, (__m512d)b);
  } else {
    return two * a - b;
  }
}

// Whether flushing would change any of the two doubles at p or the two at q: a value
// kept is +0, or finite and not below 1e-30 in magnitude (-0 becomes +0). Read as
// integers: on the AVX2 and AVX-512 steps the four at once, where a 0 answers yes (the
// flush that follows keeps it); on the SSE2 steps one by one, off the vector pipes.
template <int W>
[[gnu::always_inline]] inline bool any_to_flush(const double* p, const double* q) {
  constexpr std::uint64_t lo = 0x39b4484bfeebc2a0;  // 1e-30
  constexpr std::uint64_t hi = 0x7fefffffffffffff;  // the largest finite double
  if constexpr (W >= 4) {
    const __m256i u = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)), 1);
    const __m256i a = _mm256_and_si256(u, _mm256_set1_epi64x(0x7fffffffffffffff));
    const __m256i out = _mm256_or_si256(_mm256_cmpgt_epi64(_mm256_set1_epi64x(lo), a),
                                        _mm256_cmpgt_epi64(a, _mm256_set1_epi64x(hi)));
    return !_mm256_testz_si256(out, out);
  } else {
    bool any = false;
    for (const double* at : {p, p + 1, q, q + 1}) {
      std::uint64_t u;
      std::memcpy(&u, at, sizeof u);
      const std::uint64_t a = u & 0x7fffffffffffffff;
      any |= (a - lo > hi - lo) & (u != 0);
    }
    return any;
  }
}

// One step over every vector, highest first so that each reads its neighbour's output of
// the step before. Masked: only lanes whose frame is in the block move. Not Fading:
// every mix is 1 and stays so.
template <int W, bool Masked, bool Fading>
[[gnu::always_inline]] inline void step(EqWave& w, const EqWaveBlock& io, std::size_t t) {
  using F = typename Vec<W>::F;
  using I = typename Vec<W>::I;
  constexpr std::size_t kBands = W / 2;
  const F one = F{} + 1.0, two = F{} + 2.0;
  F in{};
  in[W - 2] = t < io.total ? static_cast<double>(io.in_l[t]) : 0.0;
  in[W - 1] = t < io.total ? static_cast<double>(io.in_r[t]) : 0.0;
  const auto st = static_cast<std::int64_t>(t);
  const auto total = static_cast<std::int64_t>(io.total);
  // Band i's frame ends a chunk where i = start + t + 1 (mod 16).
  const std::size_t ending = io.start + t + 1 + kEqChunk * kEqBandCount;
  for (std::size_t o = w.lanes; o > 0;) {
    o -= W;
    const F prev = o == 0 ? in : vload<F>(w.out + o - W);
    const F x = shift_in<W>(prev, vload<F>(w.out + o));
    I act{};
    if constexpr (Masked) {
      const I band = vload<I>(w.band_of_lane + o);
      act = (band <= st) & (band > st - total);
    }
    const std::size_t d = (ending - o / 2) % kEqChunk;
    const bool flush = d < kBands;
    I ends{};
    if (flush) {
      ends = vload<I>(w.band_of_lane + o) == static_cast<std::int64_t>(o / 2 + d);
      if constexpr (Masked) ends &= act;
    }
    F y = x;
    const std::size_t g = o / W;
    const std::size_t sections = w.sections[g];
    for (std::size_t k = 0; k < sections; ++k) {
      const F s1 = vload<F>(w.s1[k] + o), s2 = vload<F>(w.s2[k] + o);
      const F a1 = vload<F>(w.a1[k] + o), a2 = vload<F>(w.a2[k] + o), a3 = vload<F>(w.a3[k] + o);
      const F m0 = vload<F>(w.m0[k] + o), m1 = vload<F>(w.m1[k] + o), m2 = vload<F>(w.m2[k] + o);
      const F tt = y - s2;
      const F bp = a1 * s1 + a2 * tt;
      const F low = s2 + a2 * s1 + a3 * tt;
      F n1 = twice_less<W>(two, bp, s1);
      F n2 = twice_less<W>(two, low, s2);
      F ny = m0 * y + m1 * bp + m2 * low;
      if (!w.plain[k][g]) {
        const I pole = vload<I>(w.one_pole[k] + o), live = vload<I>(w.live[k] + o);
        const F v = (y - s1) * vload<F>(w.k1[k] + o);
        const F lo = s1 + v;
        n1 = pole ? lo + v : n1;
        n2 = pole ? s2 : n2;
        ny = pole ? m0 * (y - lo) + m2 * lo : ny;
        n1 = live ? n1 : s1;
        n2 = live ? n2 : s2;
        ny = live ? ny : y;
      }
      if constexpr (Masked) {
        n1 = act ? n1 : s1;
        n2 = act ? n2 : s2;
      }
      if (flush) {
        n1 = ends ? flushed<W>(n1) : n1;
        n2 = ends ? flushed<W>(n2) : n2;
      }
      vstore(w.s1[k] + o, n1);
      vstore(w.s2[k] + o, n2);
      y = ny;
    }
    F out;
    if constexpr (Fading) {
      const F mix = vload<F>(w.mix + o);
      F m = mix + io.fade_step;
      m = m < one ? m : one;
      if constexpr (Masked) m = act ? m : mix;
      vstore(w.mix + o, m);
      out = x + (y - x) * m;
    } else {
      out = x + (y - x);  // (y - x) * 1 is y - x
    }
    if constexpr (Masked) out = act ? out : F{};
    vstore(w.out + o, out);
  }
}

// The coefficients of one vector's two-pole section.
template <int W>
struct TwoPole {
  typename Vec<W>::F a1, a2, a3, m0, m1, m2;
};

template <int W>
[[gnu::always_inline]] inline TwoPole<W> two_pole_at(const EqWave& w, std::size_t o) {
  using F = typename Vec<W>::F;
  return {vload<F>(w.a1[0] + o), vload<F>(w.a2[0] + o), vload<F>(w.a3[0] + o),
          vload<F>(w.m0[0] + o), vload<F>(w.m1[0] + o), vload<F>(w.m2[0] + o)};
}

// One frame of a two-pole section at a mix of 1 (the arithmetic of step): the new states
// and the output, y = m0 * x + m1 * bp + m2 * low, without the terms Form (kEqForm* bits)
// makes trivial. m0 = 1: m0 * x is x for every x. m2 = 0: the sum before + m2 * low is
// that sum again unless it is -0, when y may now be -0 where it was +0, or low is not
// finite. Neither zero changes out = x + (y - x): for x not zero, y - x is -x either way;
// for x = +0, adding either zero gives +0; for x = -0, y - x is +0 for either zero y and
// -0 + +0 is +0 (the faded x + (y - x) * m alike, as (y - x) * m keeps those signs). Low
// is finite where x and the states are (the EQ's gains keep states far from overflow):
// only after an infinite or NaN input, until the chunk-end flush clears the states, was
// the output NaN and may now be infinite. So for finite input the bits are those of the
// full form, which step and the scalar pass run.
template <int W, int Form = 0>
[[gnu::always_inline]] inline void two_pole_tick(const TwoPole<W>& c, const typename Vec<W>::F& two,
                                                 const typename Vec<W>::F& x,
                                                 const typename Vec<W>::F& s1,
                                                 const typename Vec<W>::F& s2,
                                                 typename Vec<W>::F& n1, typename Vec<W>::F& n2,
                                                 typename Vec<W>::F& out) {
  using F = typename Vec<W>::F;
  const F tt = x - s2;
  const F bp = c.a1 * s1 + c.a2 * tt;
  const F low = s2 + c.a2 * s1 + c.a3 * tt;
  n1 = twice_less<W>(two, bp, s1);
  n2 = twice_less<W>(two, low, s2);
  F y;
  if constexpr ((Form & kEqFormUnitInput) != 0) {
    y = x + c.m1 * bp;
  } else {
    y = c.m0 * x + c.m1 * bp;
  }
  if constexpr ((Form & kEqFormNoLow) == 0) y = y + c.m2 * low;
  out = x + (y - x);  // (y - x) * 1 is y - x
}

// fn(form) with vector g's form as a constant: Form, or with kEqFormMixed the form the
// vector has.
template <int Form, class Fn>
[[gnu::always_inline]] inline void with_form(const EqWave& w, std::size_t g, Fn&& fn) {
  if constexpr (Form != kEqFormMixed) {
    fn(std::integral_constant<int, Form>{});
  } else {
    switch (w.forms[g]) {
      case kEqFormBell: fn(std::integral_constant<int, kEqFormBell>{}); break;
      case kEqFormUnitInput: fn(std::integral_constant<int, kEqFormUnitInput>{}); break;
      case kEqFormNoLow: fn(std::integral_constant<int, kEqFormNoLow>{}); break;
      default: fn(std::integral_constant<int, 0>{}); break;
    }
  }
}

// Unmasked steps [t0, t1) of G vectors of single two-pole bands at a mix of 1, with the
// outputs and states held in registers from step to step (the same arithmetic as step).
// wet_l[t - base] takes the last band's output.
template <int W, std::size_t G, int Form>
[[gnu::always_inline]] inline void run_held(EqWave& w, const EqWaveBlock& io, std::size_t t0,
                                            std::size_t t1, std::size_t base) {
  using F = typename Vec<W>::F;
  using I = typename Vec<W>::I;
  constexpr std::size_t kBands = W / 2;
  const F two = F{} + 2.0;
  F out[G], s1[G], s2[G];
  for (std::size_t g = 0; g < G; ++g) {
    out[g] = vload<F>(w.out + g * W);
    s1[g] = vload<F>(w.s1[0] + g * W);
    s2[g] = vload<F>(w.s2[0] + g * W);
  }
  const auto li = static_cast<std::int64_t>(2 * w.bands - 2 - (G - 1) * W);
  I pick{};
  pick[0] = li;
  pick[1] = li + 1;
  for (std::size_t t = t0; t < t1; ++t) {
    F in{};
    in[W - 2] = static_cast<double>(io.in_l[t]);
    in[W - 1] = static_cast<double>(io.in_r[t]);
    const std::size_t ending = io.start + t + 1 + kEqChunk * kEqBandCount;
    // Highest vector first, unrolled.
    const auto vector = [&](auto index) __attribute__((always_inline)) {
      constexpr std::size_t g = G - 1 - decltype(index)::value;
      const std::size_t o = g * W;
      F x;
      if constexpr (g == 0) {
        x = shift_in<W>(in, out[0]);
      } else {
        x = shift_in<W>(out[g - 1], out[g]);
      }
      // The states as values of their own: the held arrays must not be reached through
      // the call's references, or they leave the registers.
      const F a = s1[g], b = s2[g];
      F n1, n2, y;
      with_form<Form>(w, g, [&](auto form) __attribute__((always_inline)) {
        two_pole_tick<W, decltype(form)::value>(two_pole_at<W>(w, o), two, x, a, b, n1, n2, y);
      });
      const std::size_t d = (ending - o / 2) % kEqChunk;
      if (d < kBands) {
        const I ends = vload<I>(w.band_of_lane + o) == static_cast<std::int64_t>(o / 2 + d);
        n1 = ends ? flushed<W>(n1) : n1;
        n2 = ends ? flushed<W>(n2) : n2;
      }
      s1[g] = n1;
      s2[g] = n2;
      out[g] = y;
    };
    [&]<std::size_t... J>(std::index_sequence<J...>) __attribute__((always_inline)) {
      (vector(std::integral_constant<std::size_t, J>{}), ...);
    }(std::make_index_sequence<G>{});
#if defined(__clang__)
    w.wet_l[t - base] = out[G - 1][li];
    w.wet_r[t - base] = out[G - 1][li + 1];
#else
    const F last = __builtin_shuffle(out[G - 1], pick);
    w.wet_l[t - base] = last[0];
    w.wet_r[t - base] = last[1];
#endif
  }
  for (std::size_t g = 0; g < G; ++g) {
    vstore(w.out + g * W, out[g]);
    vstore(w.s1[0] + g * W, s1[g]);
    vstore(w.s2[0] + g * W, s2[g]);
  }
}

// v as a value the compiler cannot see, so that 2 * v stays a multiply rather than
// becoming v + v (the same bits) and the adds and multiplies share the pipes evenly.
template <class V>
[[gnu::always_inline]] inline V opaque(V v) {
  if constexpr (sizeof(V) == 64) {
    asm("" : "+v"(v));
  } else {
    asm("" : "+x"(v));
  }
  return v;
}

// Steps [t0, t1) of single two-pole bands at a mix of 1, every vector from and to memory
// (the same arithmetic as step). Masked: only the vectors holding a band whose frame is in
// the block run, and their other lanes keep their states. The chunk-end flush runs after
// the step on the one or two bands it falls on. wet_l[t - base] takes the last band's
// output.
template <int W, bool Masked, int Form>
[[gnu::always_inline]] inline void run_single(EqWave& w, const EqWaveBlock& io, std::size_t t0,
                                              std::size_t t1, std::size_t base) {
  using F = typename Vec<W>::F;
  using I = typename Vec<W>::I;
  constexpr std::size_t kBands = W / 2;
  const F two = opaque(F{} + 2.0);
  const std::size_t last = 2 * w.bands - 2;
  double* const out = w.out;
  double* const s1p = w.s1[0];
  double* const s2p = w.s2[0];
  for (std::size_t t = t0; t < t1; ++t) {
    // Bands [lo, hi] run this step; vectors [glo, ghi) hold them.
    std::size_t lo = 0, hi = w.bands - 1;
    if constexpr (Masked) {
      lo = t >= io.total ? t - io.total + 1 : 0;
      hi = std::min(t, w.bands - 1);
    }
    const std::size_t glo = lo / kBands, ghi = hi / kBands + 1;
    const I lo_v = I{} + static_cast<std::int64_t>(lo) - 1;
    const I hi_v = I{} + static_cast<std::int64_t>(hi) + 1;
    F in{};
    in[W - 2] = t < io.total ? static_cast<double>(io.in_l[t]) : 0.0;
    in[W - 1] = t < io.total ? static_cast<double>(io.in_r[t]) : 0.0;
    const auto section = [&](std::size_t o, const F& x) __attribute__((always_inline)) {
      const F s1 = vload<F>(s1p + o), s2 = vload<F>(s2p + o);
      F n1, n2, o_;
      with_form<Form>(w, o / W, [&](auto form) __attribute__((always_inline)) {
        two_pole_tick<W, decltype(form)::value>(two_pole_at<W>(w, o), two, x, s1, s2, n1, n2, o_);
      });
      if constexpr (Masked) {
        const I band = vload<I>(w.band_of_lane + o);
        const I act = (band > lo_v) & (band < hi_v);
        n1 = act ? n1 : s1;
        n2 = act ? n2 : s2;
        o_ = act ? o_ : F{};
      }
      vstore(s1p + o, n1);
      vstore(s2p + o, n2);
      vstore(out + o, o_);
    };
    // Highest vector first: each reads its own and its neighbour's output of the step
    // before, the neighbour's still in `cur` from the vector above.
    F cur = vload<F>(out + (ghi - 1) * W);
    for (std::size_t g = ghi - 1; g > 0 && g >= glo; --g) {
      const F prev = vload<F>(out + (g - 1) * W);
      section(g * W, shift_in<W>(prev, cur));
      cur = prev;
    }
    if (glo == 0) section(0, shift_in<W>(in, cur));
    // Band i's frame ends a chunk where i = start + t + 1 (mod 16).
    for (std::size_t i = (io.start + t + 1) % kEqChunk; i <= hi; i += kEqChunk) {
      if (i < lo) continue;
      const std::size_t o = i / kBands * W;
      const std::size_t j = 2 * i;
      if (!any_to_flush<W>(s1p + j, s2p + j)) continue;
      const I ends = vload<I>(w.band_of_lane + o) == static_cast<std::int64_t>(i);
      const F n1 = vload<F>(s1p + o), n2 = vload<F>(s2p + o);
      vstore(s1p + o, ends ? flushed<W>(n1) : n1);
      vstore(s2p + o, ends ? flushed<W>(n2) : n2);
    }
    w.wet_l[t - base] = out[last];
    w.wet_r[t - base] = out[last + 1];
  }
}

// run_held for the vector count the wave has, where that few fit the registers.
template <int W, int Form>
[[gnu::always_inline]] inline bool run_held_any(EqWave& w, const EqWaveBlock& io,
                                                std::size_t t0, std::size_t t1,
                                                std::size_t base) {
  if constexpr (W == 8) {
    switch (w.lanes / W) {
      case 1: run_held<W, 1, Form>(w, io, t0, t1, base); return true;
      case 2: run_held<W, 2, Form>(w, io, t0, t1, base); return true;
      case 3: run_held<W, 3, Form>(w, io, t0, t1, base); return true;
      case 4: run_held<W, 4, Form>(w, io, t0, t1, base); return true;
      case 5: run_held<W, 5, Form>(w, io, t0, t1, base); return true;
      case 6: run_held<W, 6, Form>(w, io, t0, t1, base); return true;
      default: return false;
    }
  } else if constexpr (W == 4) {
    switch (w.lanes / W) {
      case 1: run_held<W, 1, Form>(w, io, t0, t1, base); return true;
      case 2: run_held<W, 2, Form>(w, io, t0, t1, base); return true;
      case 3: run_held<W, 3, Form>(w, io, t0, t1, base); return true;
      case 4: run_held<W, 4, Form>(w, io, t0, t1, base); return true;
      default: return false;
    }
  }
  return false;
}

// The wave's steps between its fill and drain, every band running, with the form every
// vector shares as a constant (bells and notches, or the full form), else a branch on
// each vector's form.
template <int W, int Form>
[[gnu::always_inline]] inline void run_unmasked(EqWave& w, const EqWaveBlock& io, std::size_t t0,
                                                std::size_t t1, std::size_t base) {
  if (!run_held_any<W, Form>(w, io, t0, t1, base)) run_single<W, false, Form>(w, io, t0, t1, base);
}

template <int W>
[[gnu::always_inline]] inline void run(EqWave& w, const EqWaveBlock& io, std::size_t t0,
                                       std::size_t t1) {
  if (w.single && !w.fading) {
    // The wave's fill (t + 1 < bands) and drain (t >= total) are masked, the steps between
    // not.
    const std::size_t fill_end = std::min(t1, std::max(t0, w.bands - 1));
    const std::size_t plain_end = std::min(t1, std::max(fill_end, io.total));
    if (t0 < fill_end) run_single<W, true, kEqFormMixed>(w, io, t0, fill_end, t0);
    if (fill_end < plain_end) {
      switch (w.form) {
        case kEqFormBell: run_unmasked<W, kEqFormBell>(w, io, fill_end, plain_end, t0); break;
        case 0: run_unmasked<W, 0>(w, io, fill_end, plain_end, t0); break;
        default: run_unmasked<W, kEqFormMixed>(w, io, fill_end, plain_end, t0); break;
      }
    }
    if (plain_end < t1) run_single<W, true, kEqFormMixed>(w, io, plain_end, t1, t0);
    return;
  }
  const std::size_t last = 2 * w.bands - 2;
  for (std::size_t t = t0; t < t1; ++t) {
    const bool masked = t + 1 < w.bands || t >= io.total;
    if (w.fading) {
      if (masked) {
        step<W, true, true>(w, io, t);
      } else {
        step<W, false, true>(w, io, t);
      }
    } else if (masked) {
      step<W, true, false>(w, io, t);
    } else {
      step<W, false, false>(w, io, t);
    }
    w.wet_l[t - t0] = w.out[last];
    w.wet_r[t - t0] = w.out[last + 1];
  }
}
