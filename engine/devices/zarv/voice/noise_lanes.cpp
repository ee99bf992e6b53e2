#include "engine/devices/zarv/voice/noise_passes.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/devices/zarv/voice/voice_random.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/dsp/simd/f32x8.hpp"

namespace brovane::zarv::noise_passes {

// Several generator steps at once. A step is shifts and xors, linear over the bits, so
// 4 m of them are one 32 x 32 bit matrix, applied a byte at a time: t[k][v][m - 1] is what
// byte k holding v adds, for jumps of 4, 8, 12 and 16 steps side by side, so one 16-byte
// read per byte serves all four.
struct NoiseJumps {
  alignas(64) std::uint32_t t[4][256][4];
};

constexpr NoiseJumps make_noise_jumps() {
  NoiseJumps j{};
  std::uint32_t column[4][32] = {};  // 4, 8, 12 and 16 steps on from each bit
  for (int b = 0; b < 32; ++b) {
    std::uint32_t x = 1u << b;
    for (int s = 1; s <= 16; ++s) {
      x = zarv_random_step(x);
      if (s % 4 == 0) column[s / 4 - 1][b] = x;
    }
  }
  for (int k = 0; k < 4; ++k) {
    for (int v = 0; v < 256; ++v) {
      for (int m = 0; m < 4; ++m) {
        std::uint32_t sum = 0;
        for (int b = 0; b < 8; ++b) sum ^= (v >> b & 1) != 0 ? column[m][8 * k + b] : 0u;
        j.t[k][v][m] = sum;
      }
    }
  }
  return j;
}

inline constexpr NoiseJumps kNoiseJumps = make_noise_jumps();

// 4 (m + 1) steps on from x.
inline std::uint32_t noise_jump(int m, std::uint32_t x) {
  const auto& t = kNoiseJumps.t;
  return t[0][x & 0xFFu][m] ^ t[1][(x >> 8) & 0xFFu][m] ^ t[2][(x >> 16) & 0xFFu][m] ^ t[3][x >> 24][m];
}

using u32x8 = std::uint32_t __attribute__((vector_size(32)));
using simd::f32x8;
using simd::i32x8;

// 4 x 4 transposes within each half: lane j of v[k] goes to lane k of the result j.
[[gnu::always_inline]] inline void transpose4(f32x8 v[4]) {
  const f32x8 t0 = __builtin_shufflevector(v[0], v[1], 0, 8, 1, 9, 4, 12, 5, 13);
  const f32x8 t1 = __builtin_shufflevector(v[0], v[1], 2, 10, 3, 11, 6, 14, 7, 15);
  const f32x8 t2 = __builtin_shufflevector(v[2], v[3], 0, 8, 1, 9, 4, 12, 5, 13);
  const f32x8 t3 = __builtin_shufflevector(v[2], v[3], 2, 10, 3, 11, 6, 14, 7, 15);
  v[0] = __builtin_shufflevector(t0, t2, 0, 1, 8, 9, 4, 5, 12, 13);
  v[1] = __builtin_shufflevector(t0, t2, 2, 3, 10, 11, 6, 7, 14, 15);
  v[2] = __builtin_shufflevector(t1, t3, 0, 1, 8, 9, 4, 5, 12, 13);
  v[3] = __builtin_shufflevector(t1, t3, 2, 3, 10, 11, 6, 7, 14, 15);
}

// The jumps of 4, 8, 12 and 16 steps from a state, one row read a byte. (In the lanes'
// AVX2 build a gather per byte was slower: gathers cost more than the loads.)
using u32x4 = std::uint32_t __attribute__((vector_size(16)));

// Byte k of x as the offset of its row.
[[gnu::always_inline]] inline std::size_t jump_offset(int k, std::uint32_t x) {
  return (k == 0 ? x << 4 : x >> (8 * k - 4)) & 0xFF0u;
}

[[gnu::always_inline]] inline const unsigned char* jump_rows(int k) {
  return reinterpret_cast<const unsigned char*>(kNoiseJumps.t[k]);
}

[[gnu::always_inline]] inline u32x4 jump_row(int k, std::size_t o) {
  u32x4 v;
  std::memcpy(&v, jump_rows(k) + o, sizeof v);
  return v;
}

[[gnu::always_inline]] inline std::uint32_t jump16(int k, std::size_t o) {
  std::uint32_t v;
  std::memcpy(&v, jump_rows(k) + o + 12, sizeof v);
  return v;
}

// The jumps from x, x moving on 16 steps: that lane read on its own, so the next jumps
// need not wait for the rows.
[[gnu::always_inline]] inline u32x4 channel_jumps(std::uint32_t& x) {
  const std::size_t o0 = jump_offset(0, x), o1 = jump_offset(1, x), o2 = jump_offset(2, x), o3 = jump_offset(3, x);
  x = (jump16(0, o0) ^ jump16(1, o1)) ^ (jump16(2, o2) ^ jump16(3, o3));
  return (jump_row(0, o0) ^ jump_row(1, o1)) ^ (jump_row(2, o2) ^ jump_row(3, o3));
}

// Both channels' jumps from l and r, left's in lanes 0-3 and right's in 4-7.
[[gnu::always_inline]] inline u32x8 group_jumps(std::uint32_t& l, std::uint32_t& r) {
  const u32x4 jl = channel_jumps(l), jr = channel_jumps(r);
  return __builtin_shufflevector(jl, jr, 0, 1, 2, 3, 4, 5, 6, 7);
}

// White in four lanes for one channel, its four blocks side by side, with the wide lanes'
// operations: for the baseline build, where eight-lane shuffles split badly, and for a
// narrowed width. `x` is the channel's state, `y` its tone filter's.
template <int tone>
void white_quads(std::uint32_t& x, float& y, const ZarvToneCoeffs& c, float* v, std::size_t n) {
  using simd::f32x4;
  const f32x4 a = simd::load4(c.a.data()), b = simd::load4(c.p[0].data());
  const f32x4 q = simd::load4(c.q.data()), s1c = simd::load4(c.s1.data()), s2c = simd::load4(c.s2.data());
  auto transpose = [](f32x4 w[4]) {
    const f32x4 t0 = __builtin_shufflevector(w[0], w[1], 0, 4, 1, 5);
    const f32x4 t1 = __builtin_shufflevector(w[0], w[1], 2, 6, 3, 7);
    const f32x4 t2 = __builtin_shufflevector(w[2], w[3], 0, 4, 1, 5);
    const f32x4 t3 = __builtin_shufflevector(w[2], w[3], 2, 6, 3, 7);
    w[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    w[1] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    w[2] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    w[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
  };
  for (std::size_t g = 0; g < n; g += kToneGroup) {
    const std::size_t m = std::min(kToneGroup, n - g);
    const std::uint32_t start = x;
    const u32x4 jumps = channel_jumps(x);
    u32x4 s = __builtin_shufflevector(u32x4{start, 0, 0, 0}, jumps, 0, 4, 5, 6);
    u32x4 states[4];
    f32x4 w[4], ys[4];
    for (std::size_t k = 0; k < 4; ++k) {
      s ^= s << 13;
      s ^= s >> 17;
      s ^= s << 5;
      states[k] = s;
      w[k] = __builtin_convertvector((simd::i32x4)(s >> 8) - 0x800000, f32x4) * (0.7f * 0x1p-23f);
    }
    if (m < kToneGroup) x = states[(m - 1) % 4][(m - 1) / 4];
    if constexpr (tone != 0) {
      f32x4 z[4];
      z[0] = a * w[0];
      for (std::size_t k = 1; k < 4; ++k) z[k] = b * z[k - 1] + a * w[k];
      const f32x4 s1 = z[3] + s1c * __builtin_shufflevector(z[3], z[3], 0, 0, 1, 2);
      const f32x4 s2 = s1 + s2c * __builtin_shufflevector(s1, s1, 0, 0, 0, 1);
      const f32x4 yv = simd::splat(y);
      const f32x4 before = __builtin_shufflevector(yv, s2 + q * yv, 0, 4, 5, 6);
      for (std::size_t k = 0; k < 4; ++k) {
        ys[k] = z[k] + simd::load4(c.p[k].data()) * before;
        w[k] = tone < 0 ? ys[k] : w[k] - ys[k];
      }
      y = ys[(m - 1) % 4][(m - 1) / 4];
    }
    transpose(w);
    if (m == kToneGroup) {
      for (std::size_t i = 0; i < 4; ++i) simd::store4(v + g + 4 * i, w[i]);
    } else {
      float part[kToneGroup];
      for (std::size_t i = 0; i < 4; ++i) simd::store4(part + 4 * i, w[i]);
      std::memcpy(v + g, part, m * sizeof(float));
    }
  }
}

void white_quads(ZarvNoiseState& st, int tone, float* left, float* right, std::size_t n) {
  if (tone < 0) {
    white_quads<-1>(st.rng[0], st.colour[0], st.lp, left, n);
    white_quads<-1>(st.rng[1], st.colour[1], st.lp, right, n);
  } else if (tone > 0) {
    white_quads<1>(st.rng[0], st.colour[0], st.hp, left, n);
    white_quads<1>(st.rng[1], st.colour[1], st.hp, right, n);
  } else {
    white_quads<0>(st.rng[0], st.colour[0], st.hp, left, n);
    white_quads<0>(st.rng[1], st.colour[1], st.hp, right, n);
  }
}

// Sixteen frames of both channels' draws: block j (frames 4j..4j+3) of the left channel
// in lane j, of the right in lane 4 + j; d[k] holds each block's frame k as (x >> 8) -
// 2^23, the draw times 2^23 exactly. The blocks start from `x`, states the jumps give, so
// the longest chain is four steps.
[[gnu::always_inline]] inline void group_draws(u32x8 x, i32x8 d[4]) {
#pragma GCC unroll 4
  for (std::size_t k = 0; k < 4; ++k) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    d[k] = (i32x8)(x >> 8) - 0x800000;
  }
}

// The draws times `scale` (exact for 2^-23: the draw itself); scaling the exact multiple
// once rounds as the draw times scale / 2^-23 would.
[[gnu::always_inline]] inline void draw_values(const i32x8 d[4], float scale, f32x8 v[4]) {
#pragma GCC unroll 4
  for (std::size_t k = 0; k < 4; ++k) v[k] = simd::to_float8(d[k]) * scale;
}

// A group's starts: each channel's state (the last lane of the jumps before) and the
// first three of its jumps.
[[gnu::always_inline]] inline u32x8 group_starts(u32x8 jumps, u32x8 before) {
  return __builtin_shufflevector(before, jumps, 3, 8, 9, 10, 7, 12, 13, 14);
}

// The state a call leaves is read back by the next as it was written, in the same pieces:
// a wide read of narrow writes stalls until they retire.
using u64x2 = std::uint64_t __attribute__((vector_size(16)));

template <typename T>
[[gnu::always_inline]] inline std::uint64_t state_pair(const T* p) {
  static_assert(sizeof(T) == 4);
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename T>
[[gnu::always_inline]] inline void set_state_pair(T* p, std::uint64_t v) {
  static_assert(sizeof(T) == 4);
  std::memcpy(p, &v, sizeof v);
}

// Pink's six states (left's three, right's three): lanes 0-2 and 4-6, in a 16-byte and an
// 8-byte piece.
static_assert(sizeof(ZarvNoiseState::pink) == 24);

[[gnu::always_inline]] inline f32x8 pink_lanes(const std::array<std::array<float, 3>, 2>& p) {
  simd::f32x4 a;
  std::memcpy(&a, p.data(), sizeof a);
  const simd::f32x4 b = (simd::f32x4)u64x2{state_pair(&p[1][1]), 0};
  const simd::f32x4 zero = {};
  const simd::f32x4 lo = __builtin_shufflevector(a, zero, 0, 1, 2, 4);
  const simd::f32x4 hi = __builtin_shufflevector(a, b, 3, 4, 5, 6);
  return __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
}

[[gnu::always_inline]] inline void set_pink_lanes(std::array<std::array<float, 3>, 2>& p, f32x8 s) {
  const simd::f32x4 a = __builtin_shufflevector(s, s, 0, 1, 2, 4);
  const simd::f32x4 b = __builtin_shufflevector(s, s, 5, 6, 5, 6);
  std::memcpy(p.data(), &a, sizeof a);
  set_state_pair(&p[1][1], ((u64x2)b)[0]);
}

// The tone filter's lanes for the layout above, lanes 0-3 left and 4-7 right: its
// coefficients, read where they are used (held in registers across the group they would
// be spilled), and the value before the group.
struct ToneLanes {
  const ZarvToneCoeffs* c;
  f32x8 y;
};

[[gnu::always_inline]] inline ToneLanes tone_lanes(const ZarvToneCoeffs& c, const std::array<float, 2>& colour) {
  const simd::f32x4 y = (simd::f32x4)u64x2{state_pair(colour.data()), 0};
  return {&c, __builtin_shufflevector(y, y, 0, 0, 0, 0, 1, 1, 1, 1)};
}

// One group through the tone filter (tone_scalar's operations): v[k] becomes the output,
// y[k] the filter value, and t.y the value after the group's last frame.
template <int tone>
[[gnu::always_inline]] inline void tone_group(ToneLanes& t, f32x8 v[4], f32x8 y[4]) {
  const ZarvToneCoeffs& c = *t.c;
  const f32x8 a = simd::load8(c.a.data()), b = simd::load8(c.p[0].data());
  f32x8 z[4];
  z[0] = a * v[0];
#pragma GCC unroll 4
  for (std::size_t k = 1; k < 4; ++k) z[k] = b * z[k - 1] + a * v[k];
  const f32x8 s1 = z[3] + simd::load8(c.s1.data()) * __builtin_shufflevector(z[3], z[3], 0, 0, 1, 2, 4, 4, 5, 6);
  const f32x8 s2 = s1 + simd::load8(c.s2.data()) * __builtin_shufflevector(s1, s1, 0, 0, 0, 1, 4, 4, 4, 5);
  const f32x8 after = s2 + simd::load8(c.q.data()) * t.y;  // the value after each block
  const f32x8 before = __builtin_shufflevector(t.y, after, 3, 8, 9, 10, 7, 12, 13, 14);
#pragma GCC unroll 4
  for (std::size_t k = 0; k < 4; ++k) {
    y[k] = z[k] + simd::load8(c.p[k].data()) * before;
    if constexpr (tone > 0) v[k] = v[k] - y[k];
    if constexpr (tone < 0) v[k] = y[k];
  }
  t.y = __builtin_shufflevector(y[3], y[3], 3, 3, 3, 3, 7, 7, 7, 7);
}

// Both channels' draws of one chunk (at most 64 frames): frame i of channel c at
// d[i % 8][2 (i / 8) + c]. Each block of eight frames starts from the state the jumps
// give, and the lanes step four blocks of both channels side by side, so no chain runs
// longer than one jump per block plus eight steps.
struct NoiseDraws {
  alignas(32) float d[8][16];
};

using f32x4 = simd::f32x4;

// Draws n frames (1..64) and hands each frame's pair (left, right in lanes 0 and 1) to
// `frames` in frame order, leaving each channel's state after its last draw. The first
// block's frames are handed over as their row is made, so the steps and the filters
// after them run side by side. The lanes are built from registers and stay there: a
// wide read of narrow stores, or the state going through memory between steps, stalls.
template <typename Frames>
[[gnu::always_inline]] inline void noise_drawn(std::array<std::uint32_t, 2>& rng, std::size_t n, Frames& frames) {
  NoiseDraws dr;
  const std::size_t blocks = (n + 7) / 8;
  const std::size_t last = blocks - 1;
  const std::size_t end_k = n - 8 * last;  // draws of the last block
  std::uint32_t l = rng[0], r = rng[1];
  // Block j's start, jumping on only while a later block needs it.
  auto start = [blocks](std::uint32_t& v, std::size_t j) {
    if (j >= blocks) return 0u;
    const std::uint32_t a = v;
    if (j + 1 < blocks) v = noise_jump(1, v);
    return a;
  };
  u32x8 end{};
  for (std::size_t g = 0; g * 4 < blocks; ++g) {
    const std::size_t j = 4 * g;
    u32x8 x = {start(l, j),     start(r, j),     start(l, j + 1), start(r, j + 1),
               start(l, j + 2), start(r, j + 2), start(l, j + 3), start(r, j + 3)};
    for (std::size_t k = 0; k < 8; ++k) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      const f32x8 v = simd::to_float8((simd::i32x8)(x >> 8)) * 0x1p-23f - 1.0f;
      simd::store8(&dr.d[k][8 * g], v);
      if (k + 1 == end_k && g == last / 4) end = x;
      if (g == 0 && k < n) frames(k, __builtin_shufflevector(v, v, 0, 1, 2, 3));
    }
  }
  rng = {end[2 * (last % 4)], end[2 * (last % 4) + 1]};
  for (std::size_t i = 8; i < n; ++i) {
    std::uint64_t bits;  // one 8-byte read, never a wide read of narrow stores
    std::memcpy(&bits, &dr.d[i % 8][2 * (i / 8)], sizeof bits);
    frames(i, (f32x4)u64x2{bits, 0});
  }
}

// Pink's three filters and its 0.1848 r term, left's in lanes 0..3 and right's in 4..7:
// s = keep s + take r, in quads of frames as above (lanes 3 and 7 hold 0 s + 0.1848 r and
// its quad forms, all 0.1848 r itself as the draw is never -0); the sum adds lane 1, 2,
// then 3 to lane 0 (and 4), as the scalar sum does.
inline constexpr f32x8 kPinkKeep8 = {kPinkKeep[0], kPinkKeep[1], kPinkKeep[2], 0.0f,
                                     kPinkKeep[0], kPinkKeep[1], kPinkKeep[2], 0.0f};
inline constexpr f32x8 kPinkTake8 = {kPinkTakeR[0], kPinkTakeR[1], kPinkTakeR[2], 0.1848f,
                                     kPinkTakeR[0], kPinkTakeR[1], kPinkTakeR[2], 0.1848f};
inline constexpr f32x8 kPinkKeep2x8 = {kPinkKeep2[0], kPinkKeep2[1], kPinkKeep2[2], 0.0f,
                                       kPinkKeep2[0], kPinkKeep2[1], kPinkKeep2[2], 0.0f};
inline constexpr f32x8 kPinkKeep4x8 = {kPinkKeep4[0], kPinkKeep4[1], kPinkKeep4[2], 0.0f,
                                       kPinkKeep4[0], kPinkKeep4[1], kPinkKeep4[2], 0.0f};
inline constexpr f32x8 kPinkKeepTake8 = {kPinkKeepTake[0], kPinkKeepTake[1], kPinkKeepTake[2], 0.0f,
                                         kPinkKeepTake[0], kPinkKeepTake[1], kPinkKeepTake[2], 0.0f};

// Pink frame by frame before its tone filter.
struct NoisePinkFrames {
  float* left;
  float* right;
  f32x8 s, s0{}, d0{}, a{};  // s before the quad, the last even draws, the first pair's sum

  NoisePinkFrames(const ZarvNoiseState& st, float* l, float* r) : left(l), right(r) {
    const auto& p = st.pink;
    s = f32x8{p[0][0], p[0][1], p[0][2], 0.0f, p[1][0], p[1][1], p[1][2], 0.0f};
  }

  [[gnu::always_inline]] void operator()(std::size_t i, f32x4 d) {
    const f32x8 dv = __builtin_shufflevector(d, d, 0, 0, 0, 0, 1, 1, 1, 1);
    switch (i % 4) {
      case 0:
        s0 = s;
        s = kPinkKeep8 * s + kPinkTake8 * dv;
        break;
      case 1:
        a = kPinkKeepTake8 * d0 + kPinkTake8 * dv;
        s = kPinkKeep2x8 * s0 + a;
        break;
      case 2: s = kPinkKeep8 * s + kPinkTake8 * dv; break;
      default: s = kPinkKeep4x8 * s0 + (kPinkKeep2x8 * a + (kPinkKeepTake8 * d0 + kPinkTake8 * dv)); break;
    }
    d0 = dv;
    const f32x8 sum = ((s + __builtin_shufflevector(s, s, 1, 1, 1, 1, 5, 5, 5, 5)) +
                       __builtin_shufflevector(s, s, 2, 2, 2, 2, 6, 6, 6, 6)) +
                      __builtin_shufflevector(s, s, 3, 3, 3, 3, 7, 7, 7, 7);
    const f32x8 v = sum * 0.22f;
    left[i] = v[0];
    right[i] = v[4];
  }

  void finish(ZarvNoiseState& st) const {
    st.pink = {std::array<float, 3>{s[0], s[1], s[2]}, std::array<float, 3>{s[4], s[5], s[6]}};
  }
};

// Lane j of each half, in all four lanes of that half.
template <int j>
[[gnu::always_inline]] inline f32x8 half_lane(f32x8 v) {
  return __builtin_shufflevector(v, v, j, j, j, j, 4 + j, 4 + j, 4 + j, 4 + j);
}

// Pink's filters on a group's draws, a quad a block, the state left at its first m frames; the
// sum then runs on the group's transposed states.
template <int j>
[[gnu::always_inline]] inline void pink_block(f32x8& s, const f32x8 v[4], f32x8 st[4][4], std::size_t m) {
  const std::size_t left = m - std::min<std::size_t>(m, 4 * j);
  if (left == 0) return;
  const f32x8 d0 = half_lane<j>(v[0]), d1 = half_lane<j>(v[1]);
  const f32x8 d2 = half_lane<j>(v[2]), d3 = half_lane<j>(v[3]);
  const f32x8 a = kPinkKeepTake8 * d0 + kPinkTake8 * d1;
  st[0][j] = kPinkKeep8 * s + kPinkTake8 * d0;
  st[1][j] = kPinkKeep2x8 * s + a;
  st[2][j] = kPinkKeep8 * st[1][j] + kPinkTake8 * d2;
  st[3][j] = kPinkKeep4x8 * s + (kPinkKeep2x8 * a + (kPinkKeepTake8 * d2 + kPinkTake8 * d3));
  s = left >= 4 ? st[3][j] : (left == 3 ? st[2][j] : (left == 2 ? st[1][j] : st[0][j]));
}

[[gnu::always_inline]] inline void pink_blocks(f32x8& s, f32x8 v[4], std::size_t m) {
  f32x8 st[4][4] = {};  // [step][block]
  pink_block<0>(s, v, st, m);
  pink_block<1>(s, v, st, m);
  pink_block<2>(s, v, st, m);
  pink_block<3>(s, v, st, m);
#pragma GCC unroll 4
  for (std::size_t k = 0; k < 4; ++k) {
    transpose4(st[k]);
    v[k] = (((st[k][0] + st[k][1]) + st[k][2]) + st[k][3]) * 0.22f;
  }
}

// The chunk's pan gains on frames in the transposed layout (left's four in lanes 0-3,
// right's in 4-7), lane by lane zarv_apply_pan_gains' operations.
struct GainLanes {
  f32x8 start, step{}, frames{};
  bool steady;

  GainLanes(const ZarvGainRamp& g, std::size_t n) : steady(g.steady()) {
    if (steady) {
      start = f32x8{g.gl, g.gl, g.gl, g.gl, g.gr, g.gr, g.gr, g.gr};
      return;
    }
    start = f32x8{g.sl, g.sl, g.sl, g.sl, g.sr, g.sr, g.sr, g.sr};
    const float dl = g.gl - g.sl, dr = g.gr - g.sr;
    step = f32x8{dl, dl, dl, dl, dr, dr, dr, dr};
    frames = simd::splat8(static_cast<float>(n));
  }

  // Gains that stand, from the pair as the state holds it.
  explicit GainLanes(const std::array<float, 2>& g) : steady(true) {
    const simd::f32x4 v = (simd::f32x4)u64x2{state_pair(g.data()), 0};
    start = __builtin_shufflevector(v, v, 0, 0, 0, 0, 1, 1, 1, 1);
  }

  // Frames i..i+3.
  [[gnu::always_inline]] f32x8 apply(f32x8 v, std::size_t i) const {
    if (steady) return v * start;
    const float j0 = static_cast<float>(i + 1);
    const f32x8 j = {j0, j0 + 1.0f, j0 + 2.0f, j0 + 3.0f, j0, j0 + 1.0f, j0 + 2.0f, j0 + 3.0f};
    return v * (start + j * step / frames);
  }
};

// The chunk's gains: the stored ones while the level and pan they were made for stand
// (zarv_pan_gain_ramp's steady case, its stores left out: the ramp from a pair to itself,
// steady unless the pair is not a number), else the ramp to new ones.
[[gnu::always_inline]] inline GainLanes chunk_gains(ZarvNoiseState& st, const ZarvNoiseSettings& s, bool fresh,
                                                    std::size_t n) {
  const float gl = st.gains[0], gr = st.gains[1];
  if (!fresh && s.level == st.gain_key.level && s.pan == st.gain_key.pan && gl == gl && gr == gr) {
    return GainLanes(st.gains);
  }
  return GainLanes(zarv_pan_gain_ramp(st.gains, st.gain_key, s.level, s.pan, fresh), n);
}

// What a chunk of white or pink carries from group to group: the next group's starts and
// jumps (its lanes 3 and 7 both channels 16 steps on, `on_l` and `on_r` the same), the
// channels' states after the group before, pink's filters and the tone filter.
struct WhiteRun {
  u32x8 next, jumps;
  std::uint32_t on_l, on_r, l, r;
  bool drawn;  // the state's `next_draws` are the next group's
  f32x8 s;
  ToneLanes t;
};

// The run as the state holds it: the first group's starts and jumps as the call before
// left them, when they are this state's.
template <bool pink, int tone>
[[gnu::always_inline]] inline WhiteRun white_run(const ZarvNoiseState& st) {
  WhiteRun w;
  const std::uint64_t rng = state_pair(st.rng.data());
  w.l = static_cast<std::uint32_t>(rng);
  w.r = static_cast<std::uint32_t>(rng >> 32);
  w.drawn = st.next_starts[0] == w.l && st.next_starts[4] == w.r;
  if (w.drawn) {
    std::memcpy(&w.next, st.next_starts.data(), sizeof w.next);
    std::memcpy(&w.jumps, st.next_jumps.data(), sizeof w.jumps);
    w.on_l = st.next_jumps[3];
    w.on_r = st.next_jumps[7];
  } else {
    w.on_l = w.l;
    w.on_r = w.r;
    w.jumps = group_jumps(w.on_l, w.on_r);
    w.next = group_starts(w.jumps, u32x8{0, 0, 0, w.l, 0, 0, 0, w.r});
  }
  if constexpr (tone != 0) w.t = tone_lanes(tone < 0 ? st.lp : st.hp, st.colour);
  if constexpr (pink) w.s = pink_lanes(st.pink);
  return w;
}

// The run back into the state; the next starts only after a full group, which made them.
template <bool pink, int tone>
[[gnu::always_inline]] inline void set_white_run(ZarvNoiseState& st, const WhiteRun& w, bool full) {
  set_state_pair(st.rng.data(), static_cast<std::uint64_t>(w.r) << 32 | w.l);
  if (full) {
    std::memcpy(st.next_starts.data(), &w.next, sizeof w.next);
    std::memcpy(st.next_jumps.data(), &w.jumps, sizeof w.jumps);
  }
  if constexpr (pink) set_pink_lanes(st.pink, w.s);
  if constexpr (tone != 0) {
    const simd::f32x4 y = __builtin_shufflevector(w.t.y, w.t.y, 0, 4, 0, 4);
    set_state_pair(st.colour.data(), ((u64x2)y)[0]);
  }
}

// One group of m frames (1..16) at frame g of a chunk of n, the pan gains applied; a group
// short of 16 goes through a buffer, and the states are read at its last frame.
template <bool pink, int tone>
[[gnu::always_inline]] inline void white_group(ZarvNoiseState& st, WhiteRun& w, const GainLanes& gains,
                                               float* left, float* right, std::size_t g, std::size_t m) {
  const u32x8 x = w.next;
  w.l = w.on_l;
  w.r = w.on_r;
  // This group's draws, made by the group before when it could (so their steps are off
  // this group's chain), and the next group's starts, jumps and draws, made here for it.
  i32x8 d[4];
  if (w.drawn) {
#pragma GCC unroll 4
    for (std::size_t k = 0; k < 4; ++k) std::memcpy(&d[k], st.next_draws.data() + 8 * k, sizeof d[k]);
  } else {
    group_draws(x, d);
  }
  if (m == kToneGroup) {
    const u32x8 jumps = group_jumps(w.on_l, w.on_r);
    w.next = group_starts(jumps, w.jumps);
    w.jumps = jumps;
    i32x8 next[4];
    group_draws(w.next, next);
#pragma GCC unroll 4
    for (std::size_t k = 0; k < 4; ++k) std::memcpy(st.next_draws.data() + 8 * k, &next[k], sizeof next[k]);
    w.drawn = true;
  }
  f32x8 v[4];
  draw_values(d, pink ? 0x1p-23f : 0.7f * 0x1p-23f, v);
  if constexpr (pink) pink_blocks(w.s, v, m);
  f32x8 y[4];
  if constexpr (tone != 0) tone_group<tone>(w.t, v, y);
  transpose4(v);
#pragma GCC unroll 4
  for (std::size_t j = 0; j < 4; ++j) v[j] = gains.apply(v[j], g + 4 * j);
  if (m == kToneGroup) {
#pragma GCC unroll 4
    for (std::size_t j = 0; j < 4; ++j) {
      std::memcpy(left + g + 4 * j, &v[j], 4 * sizeof(float));
      std::memcpy(right + g + 4 * j, reinterpret_cast<const float*>(&v[j]) + 4, 4 * sizeof(float));
    }
    return;
  }
  alignas(32) float buf[4][8];
  for (std::size_t j = 0; j < 4; ++j) simd::store8(buf[j], v[j]);
  for (std::size_t f = 0; f < m; ++f) {
    left[g + f] = buf[f / 4][f % 4];
    right[g + f] = buf[f / 4][4 + f % 4];
  }
  // The states after the last frame's draw: its block's start stepped k + 1 times.
  const std::size_t j = (m - 1) / 4, k = (m - 1) % 4;
  w.l = x[j];
  w.r = x[4 + j];
  for (std::size_t i = 0; i <= k; ++i) {
    w.l = zarv_random_step(w.l);
    w.r = zarv_random_step(w.r);
  }
  if constexpr (tone != 0) {
    alignas(32) float ys[8];
    simd::store8(ys, y[k]);
    w.t.y = f32x8{ys[j], 0.0f, 0.0f, 0.0f, ys[4 + j]};
  }
}

// A chunk's last group short of 16 (frames g..n - 1), from the state and back, out of line:
// the full groups' loop keeps its values in registers.
template <bool pink, int tone>
[[gnu::noinline]] BROVANE_TARGET_AVX2 void white_short_group(ZarvNoiseState& st, const GainLanes& gains,
                                                             float* left, float* right, std::size_t g,
                                                             std::size_t n) {
  WhiteRun w = white_run<pink, tone>(st);
  white_group<pink, tone>(st, w, gains, left, right, g, n - g);
  set_white_run<pink, tone>(st, w, false);
}

// White or pink in n frames (1..64), groups of 16 in lanes.
template <bool pink, int tone>
[[gnu::always_inline]] inline void noise_white(ZarvNoiseState& st, const GainLanes& gains, float* left,
                                               float* right, std::size_t n) {
  const std::size_t full = n - n % kToneGroup;
  if (full != 0) {
    WhiteRun w = white_run<pink, tone>(st);
    for (std::size_t g = 0; g < full; g += kToneGroup) {
      white_group<pink, tone>(st, w, gains, left, right, g, kToneGroup);
    }
    set_white_run<pink, tone>(st, w, true);
  }
  if (full < n) white_short_group<pink, tone>(st, gains, left, right, full, n);
}

// Pink before its tone filter and gains, for a narrowed width; built for AVX2 only, as the
// baseline build's frame loop is as fast.
BROVANE_TARGET_AVX2 void noise_pink_lanes(ZarvNoiseState& st, float* left, float* right, std::size_t n) {
  NoisePinkFrames frames(st, left, right);
  noise_drawn(st.rng, n, frames);
  frames.finish(st);
}

// White or pink with its tone filter and gains, built for AVX2 only: split into SSE2
// halves its shuffles cost more than the passes the baseline keeps.
BROVANE_TARGET_AVX2 void noise_white_lanes(ZarvNoiseState& st, const ZarvNoiseSettings& s, bool fresh, float* left,
                                           float* right, std::size_t n) {
  const GainLanes gains = chunk_gains(st, s, fresh, n);
  const int tone = tone_of(s.color);
  if (s.type == kNoisePink) {
    if (tone < 0) {
      noise_white<true, -1>(st, gains, left, right, n);
    } else if (tone > 0) {
      noise_white<true, 1>(st, gains, left, right, n);
    } else {
      noise_white<true, 0>(st, gains, left, right, n);
    }
  } else if (tone < 0) {
    noise_white<false, -1>(st, gains, left, right, n);
  } else if (tone > 0) {
    noise_white<false, 1>(st, gains, left, right, n);
  } else {
    noise_white<false, 0>(st, gains, left, right, n);
  }
}

}  // namespace brovane::zarv::noise_passes
