#include "engine/devices/zarv/voice/filter.hpp"

#include <algorithm>
#include <cmath>

#include "engine/devices/zarv/voice/filter_coeffs.hpp"
#include "engine/devices/zarv/voice/rational_tanh.hpp"
#include "engine/dsp/simd/avx2_clones.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/dsp/simd/f32x8.hpp"

namespace brovane::zarv {

// The per-frame arithmetic, written once for one float and for eight lanes (one voice a
// lane): the same operations in the same order, so every lane gives zarv_filter's bits.
namespace filter_frames {

namespace coeffs = filter_coeffs;
using simd::f32x8;
using simd::i32x8;

#define ZARV_FILTER_INLINE [[gnu::always_inline]] inline
// On every lambda that moves a vector: inlined, it is compiled for its caller's clone.
// Left out of line (as at -Og), its body is built for the baseline, which returns and
// passes eight-float vectors in memory where the AVX2 caller uses registers.
#define ZARV_FILTER_LAMBDA __attribute__((always_inline))

constexpr float kPiF = 3.1415927f;
constexpr std::size_t kCombMaxLength = std::size_t{1} << 20;

template <class V>
inline constexpr std::size_t kWidth = sizeof(V) / sizeof(float);

template <class V>
using Mask = std::conditional_t<kWidth<V> == 1, bool, std::conditional_t<kWidth<V> == 4, simd::i32x4, i32x8>>;

template <class V>
ZARV_FILTER_INLINE V splat(float x) {
  if constexpr (kWidth<V> == 1) {
    return x;
  } else {
    return V{} + x;
  }
}

ZARV_FILTER_INLINE float lane(float v, std::size_t) { return v; }
ZARV_FILTER_INLINE float lane(f32x8 v, std::size_t i) { return v[i]; }
ZARV_FILTER_INLINE void set_lane(float& v, std::size_t, float x) { v = x; }
ZARV_FILTER_INLINE float lane(simd::f32x4 v, std::size_t i) { return v[i]; }
ZARV_FILTER_INLINE void set_lane(simd::f32x4& v, std::size_t i, float x) { v[i] = x; }
ZARV_FILTER_INLINE void set_lane(f32x8& v, std::size_t i, float x) { v[i] = x; }

// rational_tanh lane by lane, clamping as std::clamp does.
template <class V>
ZARV_FILTER_INLINE V soft_clip(V y) {
  if constexpr (kWidth<V> == 1) {
    return rational_tanh(y);
  } else {
    const V lo = splat<V>(-3.0f), hi = splat<V>(3.0f);
    const V m = y < lo ? lo : y;
    const V v = hi < m ? hi : m;
    const V v2 = v * v;
    return v * (27.0f + v2) / (27.0f + 9.0f * v2);
  }
}

template <class V>
ZARV_FILTER_INLINE V root(V x) {
  if constexpr (kWidth<V> == 1) {
    return std::sqrt(x);
  } else {
    V r;
    for (std::size_t i = 0; i < kWidth<V>; ++i) r[i] = std::sqrt(x[i]);
    return r;
  }
}

// One call's coefficients for one voice, in scalar floats.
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
  V g0, dg, k0, dk, drive0, ddrive, mix0, dmix, delay0, ddelay, damp, fn;
  V gf[3];
  Mask<V> drive_on;
  bool any_drive;  // some lane shapes its input
};

template <class V>
struct Channel {
  V s[6];
  V l[4];
  V z;
};

// Comb memory of each lane: one channel's half, its mask and the write index.
struct CombTap {
  float* m = nullptr;
  std::uint64_t mask = 0;
  std::uint64_t length = 0;
  std::uint64_t idx = 0;
};

template <class V>
struct Comb {
  CombTap tap[kWidth<V>];
  std::size_t active = kWidth<V>;

  ZARV_FILTER_INLINE V read(V delay) const {
    V r = splat<V>(0.0f);
    for (std::size_t l = 0; l < active; ++l) {
      const CombTap& t = tap[l];
      const float p = static_cast<float>(t.idx + t.length) - lane(delay, l);
      const float fl = std::floor(p);
      const auto i = static_cast<std::uint64_t>(fl);
      const float f = p - fl;
      const float a = t.m[i & t.mask];
      set_lane(r, l, a + (t.m[(i + 1) & t.mask] - a) * f);
    }
    return r;
  }
  ZARV_FILTER_INLINE void write(V y) {
    for (std::size_t l = 0; l < active; ++l) {
      CombTap& t = tap[l];
      t.m[t.idx & t.mask] = lane(y, l);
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

// The ramped values and coefficients of up to kBlock frames, for both channels.
template <class V>
struct Block {
  V g[kBlock], k[kBlock], d[kBlock], root_d[kBlock], mix[kBlock], delay[kBlock];
  SvfCoeffs<V> sec[3];
  V big_g[kBlock], g2[kBlock], g3[kBlock], g4[kBlock], one_g[kBlock];
};

// The block's arithmetic runs on packs: four frames of one voice (f32x4) for the
// one-voice filter, one frame of eight voices (f32x8) for the lanes. Lane by lane the
// operations are those of one frame, so both give the same bits.
template <class V>
using Pack = std::conditional_t<kWidth<V> == 1, simd::f32x4, V>;
template <class V>
inline constexpr std::size_t kPackFrames = kWidth<V> == 1 ? 4 : 1;

template <class V>
ZARV_FILTER_INLINE Pack<V> pack_load(const V* p) {
  if constexpr (kWidth<V> == 1) {
    return simd::load4(p);
  } else {
    return *p;
  }
}
template <class V>
ZARV_FILTER_INLINE void pack_store(V* p, Pack<V> v) {
  if constexpr (kWidth<V> == 1) {
    simd::store4(p, v);
  } else {
    *p = v;
  }
}
template <class V, class T>
ZARV_FILTER_INLINE Pack<V> pack_splat(T x) {
  return Pack<V>{} + x;
}
template <class V>
ZARV_FILTER_INLINE Pack<V> pack_frames(std::size_t j) {
  const float f = static_cast<float>(j);
  if constexpr (kWidth<V> == 1) {
    return simd::f32x4{f, f + 1.0f, f + 2.0f, f + 3.0f};
  } else {
    return Pack<V>{} + f;
  }
}

template <class V>
ZARV_FILTER_INLINE void pack_svf(SvfCoeffs<V>& c, std::size_t i, Pack<V> g, Pack<V> k) {
  const Pack<V> a1 = 1.0f / (1.0f + g * (g + k));
  const Pack<V> a2 = g * a1;
  pack_store(&c.a1[i], a1);
  pack_store(&c.a2[i], a2);
  pack_store(&c.a3[i], g * a2);
}

// Frames first + 1 .. first + m of a call whose ramps divide by n (packs may run past m
// within the block).
template <class V>
ZARV_FILTER_INLINE void fill_block(std::uint64_t type, const Ramps<V>& r, std::size_t first, std::size_t m,
                                   Block<V>& b) {
  using P = Pack<V>;
  constexpr std::size_t step = kPackFrames<V>;
  const P fn = pack_splat<V>(r.fn);
  auto ramp = [&](auto start, auto delta, P jf) ZARV_FILTER_LAMBDA { return pack_splat<V>(start) + jf * pack_splat<V>(delta) / fn; };
  for (std::size_t i = 0; i < m; i += step) {
    const P jf = pack_frames<V>(first + i + 1);
    const P g = ramp(r.g0, r.dg, jf);
    const P k = ramp(r.k0, r.dk, jf);
    pack_store(&b.g[i], g);
    pack_store(&b.k[i], k);
    pack_store(&b.mix[i], ramp(r.mix0, r.dmix, jf));
    if (r.any_drive) {
      const P d = 1.0f + 7.0f * ramp(r.drive0, r.ddrive, jf);
      P root_d;
      for (std::size_t l = 0; l < sizeof(P) / sizeof(float); ++l) root_d[l] = std::sqrt(d[l]);
      pack_store(&b.d[i], d);
      pack_store(&b.root_d[i], root_d);
    }
    if (type <= kPeak) {
      pack_svf(b.sec[0], i, g, k);
      if (type == kLp24 || type == kHp24) pack_svf(b.sec[1], i, g, pack_splat<V>(1.4142135f));
    } else if (type == kLadder) {
      const P one_g = 1.0f + g;
      const P big_g = g / one_g;
      const P g2 = big_g * big_g;
      const P g3 = g2 * big_g;
      pack_store(&b.one_g[i], one_g);
      pack_store(&b.big_g[i], big_g);
      pack_store(&b.g2[i], g2);
      pack_store(&b.g3[i], g3);
      pack_store(&b.g4[i], g3 * big_g);
    } else if (type == kComb) {
      pack_store(&b.delay[i], ramp(r.delay0, r.ddelay, jf));
    } else {
      for (std::size_t sec = 0; sec < 3; ++sec) pack_svf(b.sec[sec], i, pack_splat<V>(r.gf[sec]), k);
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
  const V sum = (b.g3[i] * s[0] + b.g2[i] * s[1] + big_g * s[2] + s[3]) / b.one_g[i];
  V in = soft_clip(((1.0f + k / 2.0f) * x - k * sum) / (1.0f + k * b.g4[i]));
  for (V& st : s) {
    const V v = (in - st) * big_g;
    const V y = st + v;
    st = y + v;
    in = y;
  }
  return in;
}

// One channel over m frames of a block. Load and Store move frame i of the block between
// the voices' buffers and the lanes.
template <std::uint64_t type, class V, class Load, class Store>
ZARV_FILTER_INLINE void run_block_of(const Ramps<V>& r, const Block<V>& b, Channel<V>& chan, Comb<V>& comb,
                                     std::size_t m, Load&& load, Store&& store) {
  const V sqrt2 = splat<V>(1.4142135f);
  Channel<V> c = chan;  // a local copy stays in registers across the stores
  for (std::size_t i = 0; i < m; ++i) {
    const V k = b.k[i];
    const V x = load(i);
    V xp = x;
    if constexpr (kWidth<V> == 1) {
      if (r.drive_on) xp = soft_clip(b.d[i] * x) / b.root_d[i];
    } else if (r.any_drive) {
      xp = r.drive_on ? soft_clip(b.d[i] * x) / b.root_d[i] : x;
    }
    V w, band;
    switch (type) {  // a constant: one loop per type
      case kLp12: w = svf(xp, b.sec[0], i, c.s[0], c.s[1], band); break;
      case kLp24: {
        const V low = svf(xp, b.sec[0], i, c.s[0], c.s[1], band);
        w = svf(low, b.sec[1], i, c.s[2], c.s[3], band);
        break;
      }
      case kHp12: {
        const V low = svf(xp, b.sec[0], i, c.s[0], c.s[1], band);
        w = xp - k * band - low;
        break;
      }
      case kHp24: {
        const V low = svf(xp, b.sec[0], i, c.s[0], c.s[1], band);
        const V high = xp - k * band - low;
        const V low2 = svf(high, b.sec[1], i, c.s[2], c.s[3], band);
        w = high - sqrt2 * band - low2;
        break;
      }
      case kBandPass: svf(xp, b.sec[0], i, c.s[0], c.s[1], band); w = k * band; break;
      case kNotch: svf(xp, b.sec[0], i, c.s[0], c.s[1], band); w = xp - k * band; break;
      case kPeak: {
        const V low = svf(xp, b.sec[0], i, c.s[0], c.s[1], band);
        w = 2.0f * low - xp + k * band;
        break;
      }
      case kLadder: w = ladder(xp, b, i, c.l); break;
      case kComb: {
        const V rd = comb.read(b.delay[i]);
        c.z = (c.z - rd) * r.damp + rd;
        const V y = xp + k * c.z + 1e-20f;
        comb.write(y);
        w = (1.0f - k / 2.0f) * y;
        break;
      }
      default: {
        V b1, b2, b3;
        svf(xp, b.sec[0], i, c.s[0], c.s[1], b1);
        svf(xp, b.sec[1], i, c.s[2], c.s[3], b2);
        svf(xp, b.sec[2], i, c.s[4], c.s[5], b3);
        w = 2.0f * (k * b1 + 0.6f * k * b2 + 0.35f * k * b3);
        break;
      }
    }
    store(i, x + b.mix[i] * (w - x));
  }
  chan = c;
}

template <class V, class Load, class Store>
ZARV_FILTER_INLINE void run_block(std::uint64_t type, const Ramps<V>& r, const Block<V>& b, Channel<V>& c,
                                  Comb<V>& comb, std::size_t m, Load&& load, Store&& store) {
  switch (type) {
    case kLp12: run_block_of<kLp12>(r, b, c, comb, m, load, store); break;
    case kLp24: run_block_of<kLp24>(r, b, c, comb, m, load, store); break;
    case kHp12: run_block_of<kHp12>(r, b, c, comb, m, load, store); break;
    case kHp24: run_block_of<kHp24>(r, b, c, comb, m, load, store); break;
    case kBandPass: run_block_of<kBandPass>(r, b, c, comb, m, load, store); break;
    case kNotch: run_block_of<kNotch>(r, b, c, comb, m, load, store); break;
    case kPeak: run_block_of<kPeak>(r, b, c, comb, m, load, store); break;
    case kLadder: run_block_of<kLadder>(r, b, c, comb, m, load, store); break;
    case kComb: run_block_of<kComb>(r, b, c, comb, m, load, store); break;
    default: run_block_of<kFormant>(r, b, c, comb, m, load, store); break;
  }
}

// Both channels over the call, block by block (the channels are independent: each runs
// all frames from the same start values, so block order does not change a sample).
template <class V, class Load, class Store>
ZARV_FILTER_INLINE void run_call(std::uint64_t type, const Ramps<V>& r, Channel<V> (&c)[2], Comb<V> (&comb)[2],
                                 std::size_t n, const std::size_t (&frames)[2], Load&& load, Store&& store) {
  Block<V> b;
  for (std::size_t first = 0; first < n; first += kBlock) {
    const std::size_t m = std::min(kBlock, n - first);
    fill_block(type, r, first, m, b);
    for (int ch = 0; ch < 2; ++ch) {
      const std::size_t mc = std::min(m, frames[ch] > first ? frames[ch] - first : 0);
      run_block(type, r, b, c[ch], comb[ch], mc, [&](std::size_t i) ZARV_FILTER_LAMBDA { return load(ch, first + i); },
                [&](std::size_t i, V y) ZARV_FILTER_LAMBDA { store(ch, first + i, y); });
    }
  }
}

float type_k(std::uint64_t type, float res) {
  if (type <= kPeak) return coeffs::svf_k(res);
  if (type == kLadder) return coeffs::ladder_k(res);
  if (type == kComb) return coeffs::comb_feedback(res);
  return coeffs::formant_k(res);
}

float comb_delay(float fs, float cutoff, std::uint64_t length) {
  return std::fmin(static_cast<float>(length - 2), std::fmax(fs / cutoff, 2.0f));
}

// This call's coefficients; moves the state's ramp starts on to this call's values.
Coeffs begin_call(ZarvFilterState& st, const ZarvFilterSettings& s) {
  const float fs = st.sample_rate;
  const std::uint64_t length = st.comb_memory.size() / 2;
  Coeffs c{};
  c.type = std::min<std::uint64_t>(s.filter_type, kFormant);
  const float cutoff = coeffs::cutoff(s.cutoff_hz, fs);
  const float morph = coeffs::unit(s.morph);
  const float g = std::tan(kPiF * cutoff / fs);
  const float k = type_k(c.type, coeffs::unit(s.res));
  const float drive = coeffs::unit(s.drive);
  const float mix = coeffs::unit(s.mix);
  if (!st.primed) {
    st.prev_g = g;
    st.prev_k = k;
    st.prev_drive = drive;
    st.prev_mix = mix;
    st.prev_cutoff = cutoff;
    st.primed = true;
  }
  c.g0 = st.prev_g;
  c.dg = g - st.prev_g;
  c.k0 = st.prev_k;
  c.dk = k - st.prev_k;
  c.drive0 = st.prev_drive;
  c.ddrive = drive - st.prev_drive;
  c.drive_on = drive > 0.0f || st.prev_drive > 0.0f;
  c.mix0 = st.prev_mix;
  c.dmix = mix - st.prev_mix;
  c.delay0 = comb_delay(fs, st.prev_cutoff, length);
  c.ddelay = comb_delay(fs, cutoff, length) - c.delay0;
  c.damp = coeffs::comb_damping(morph);
  if (c.type == kFormant) {
    for (std::size_t j = 0; j < 3; ++j) c.gf[j] = std::tan(kPiF * coeffs::formant_hz(j, morph, cutoff, fs) / fs);
  }
  st.prev_g = g;
  st.prev_k = k;
  st.prev_drive = drive;
  st.prev_mix = mix;
  st.prev_cutoff = cutoff;
  return c;
}

template <class V>
void set_ramp_lane(Ramps<V>& r, std::size_t l, const Coeffs& c, std::size_t n) {
  set_lane(r.g0, l, c.g0);
  set_lane(r.dg, l, c.dg);
  set_lane(r.k0, l, c.k0);
  set_lane(r.dk, l, c.dk);
  set_lane(r.drive0, l, c.drive0);
  set_lane(r.ddrive, l, c.ddrive);
  set_lane(r.mix0, l, c.mix0);
  set_lane(r.dmix, l, c.dmix);
  set_lane(r.delay0, l, c.delay0);
  set_lane(r.ddelay, l, c.ddelay);
  set_lane(r.damp, l, c.damp);
  set_lane(r.fn, l, static_cast<float>(n));
  for (std::size_t j = 0; j < 3; ++j) set_lane(r.gf[j], l, c.gf[j]);
  if constexpr (kWidth<V> == 1) {
    r.drive_on = c.drive_on;
  } else {
    r.drive_on[l] = c.drive_on ? -1 : 0;
  }
  r.any_drive = r.any_drive || c.drive_on;
}

template <class V>
void load_channel(Channel<V>& c, std::size_t l, const ZarvFilterState& st, int ch) {
  for (std::size_t i = 0; i < 6; ++i) set_lane(c.s[i], l, st.svf[ch][i]);
  for (std::size_t i = 0; i < 4; ++i) set_lane(c.l[i], l, st.ladder[ch][i]);
  set_lane(c.z, l, st.comb_damp[ch]);
}

template <class V>
void save_channel(const Channel<V>& c, std::size_t l, ZarvFilterState& st, int ch) {
  for (std::size_t i = 0; i < 6; ++i) st.svf[ch][i] = lane(c.s[i], l);
  for (std::size_t i = 0; i < 4; ++i) st.ladder[ch][i] = lane(c.l[i], l);
  st.comb_damp[ch] = lane(c.z, l);
}

CombTap comb_tap(ZarvFilterState& st, int ch) {
  const std::uint64_t length = st.comb_memory.size() / 2;
  return {st.comb_memory.data() + static_cast<std::size_t>(ch) * length, length - 1, length, st.comb_write};
}

BROVANE_AVX2_CLONES
void filter_lanes8(const ZarvFilterVoice* voices, std::size_t count, std::size_t n) {
  Ramps<f32x8> r{};
  Coeffs first{};
  for (std::size_t l = 0; l < count; ++l) {
    const Coeffs c = begin_call(*voices[l].state, voices[l].settings);
    if (l == 0) first = c;
    set_ramp_lane(r, l, c, n);
  }
  for (std::size_t l = count; l < kZarvFilterLanes; ++l) set_ramp_lane(r, l, first, n);  // idle lanes
  Channel<f32x8> c[2]{};
  Comb<f32x8> comb[2];
  for (int ch = 0; ch < 2; ++ch) {
    comb[ch].active = count;
    for (std::size_t l = 0; l < count; ++l) {
      load_channel(c[ch], l, *voices[l].state, ch);
      comb[ch].tap[l] = comb_tap(*voices[l].state, ch);
    }
  }
  auto load = [&](int ch, std::size_t j) ZARV_FILTER_LAMBDA {
    f32x8 x{};
    for (std::size_t l = 0; l < count; ++l) x[l] = (ch == 0 ? voices[l].left : voices[l].right)[j];
    return x;
  };
  auto store = [&](int ch, std::size_t j, f32x8 y) ZARV_FILTER_LAMBDA {
    for (std::size_t l = 0; l < count; ++l) (ch == 0 ? voices[l].left : voices[l].right)[j] = y[l];
  };
  const std::size_t frames[2] = {n, n};
  run_call(first.type, r, c, comb, n, frames, load, store);
  for (std::size_t l = 0; l < count; ++l) {
    for (int ch = 0; ch < 2; ++ch) save_channel(c[ch], l, *voices[l].state, ch);
    voices[l].state->comb_write = comb[1].tap[l].idx;
  }
}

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

void zarv_filter(ZarvFilterState& st, const ZarvFilterSettings& s, std::span<float> left, std::span<float> right) {
  namespace ff = filter_frames;
  using simd::f32x4;
  const std::size_t n = left.size();
  if (n == 0 || st.comb_memory.empty()) return;
  const ff::Coeffs c = ff::begin_call(st, s);
  // Left and right run side by side in lanes 0 and 1 (lanes 2 and 3 idle).
  ff::Ramps<f32x4> r{};
  for (std::size_t l = 0; l < 4; ++l) ff::set_ramp_lane(r, l, c, n);
  ff::Channel<f32x4> chan{};
  ff::Comb<f32x4> comb;
  comb.active = 2;
  for (int ch = 0; ch < 2; ++ch) {
    ff::load_channel(chan, static_cast<std::size_t>(ch), st, ch);
    comb.tap[ch] = ff::comb_tap(st, ch);
  }
  const std::size_t nr = std::min(n, right.size());
  ff::Block<f32x4> b;
  for (std::size_t first = 0; first < n; first += ff::kBlock) {
    const std::size_t m = std::min(ff::kBlock, n - first);
    ff::fill_block(c.type, r, first, m, b);
    float* pl = left.data() + first;
    float* pr = right.data() + first;
    const std::size_t mr = nr > first ? std::min(m, nr - first) : 0;
    ff::run_block(
        c.type, r, b, chan, comb, m, [&](std::size_t i) ZARV_FILTER_LAMBDA { return f32x4{pl[i], i < mr ? pr[i] : 0.0f, 0.0f, 0.0f}; },
        [&](std::size_t i, f32x4 y) ZARV_FILTER_LAMBDA {
          pl[i] = y[0];
          if (i < mr) pr[i] = y[1];
        });
  }
  for (int ch = 0; ch < 2; ++ch) ff::save_channel(chan, static_cast<std::size_t>(ch), st, ch);
  st.comb_write = comb.tap[1].idx;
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
