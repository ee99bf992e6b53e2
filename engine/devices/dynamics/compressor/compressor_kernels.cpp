#include "engine/devices/dynamics/compressor/compressor_kernels.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

#include "engine/dsp/kernels/level_kernels.hpp"
#include "engine/dsp/kernels/meter_kernels.hpp"
#include "engine/dsp/kernels/peak_kernels.hpp"
#include "engine/dsp/kernels/state_guard.hpp"
#include "engine/dsp/simd/avx2_dispatch.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/dsp/simd/f32x8.hpp"
#include "engine/numeric.hpp"

namespace brovane::compressor_kernels {
namespace {

using namespace simd;
using kernels::kDenormalGuard;
using kernels::usable4;
using kernels::vector_math_detail::Lanes;

// The capped target reduction (dB) for detector values, any lane count; target_one is its
// scalar twin.
template <class V>
[[gnu::always_inline]] inline V target_lanes(V det, const BlockSettings& s) {
  using L = Lanes<V>;
  const V over = kernels::db_from_gain_lanes(L::max(det, L::fill(kLevelFloor))) - L::fill(s.threshold_db);
  const V t = over + L::fill(s.half_knee);
  const V soft = (L::fill(s.slope) * (t * t)) / L::fill(s.two_knee);
  const V hard = L::fill(s.slope) * L::max(over, L::fill(0.0f));  // slope x over above 0, else 0
  const V gr = L::abs(over) * L::fill(2.0f) <= L::fill(s.knee_test) ? soft : hard;
  // A NaN reduction (only from non-finite settings) takes the cap.
  return L::min(gr, L::fill(s.range_db));
}
[[gnu::always_inline]] inline float target_one(float det, const BlockSettings& s) {
  const float over = kernels::db_from_gain_scalar(smax(det, kLevelFloor)) - s.threshold_db;
  const float t = over + s.half_knee;
  const float soft = (s.slope * (t * t)) / s.two_knee;
  const float hard = s.slope * smax(over, 0.0f);
  const float gr = sabs(over) * 2.0f <= s.knee_test ? soft : hard;
  return smin(gr, s.range_db);
}

// The two key filter sections side by side in one vector: lanes {left, right, left,
// right}, so that each frame is one pass of the transposed direct form II.
struct KeyFilterRun {
  f32x4 b0, b1, b2, a1, a2;
  f32x4 z1, z2;

  explicit KeyFilterRun(const Compressor& c) {
    const BiquadSection& l = c.key_filter[0];
    const BiquadSection& r = c.key_filter[1];
    b0 = f32x4{l.c.b0, r.c.b0, l.c.b0, r.c.b0};
    b1 = f32x4{l.c.b1, r.c.b1, l.c.b1, r.c.b1};
    b2 = f32x4{l.c.b2, r.c.b2, l.c.b2, r.c.b2};
    a1 = f32x4{l.c.a1, r.c.a1, l.c.a1, r.c.a1};
    a2 = f32x4{l.c.a2, r.c.a2, l.c.a2, r.c.a2};
    z1 = f32x4{l.z1, r.z1, l.z1, r.z1};
    z2 = f32x4{l.z2, r.z2, l.z2, r.z2};
  }

  void save(Compressor& c) const {
    c.key_filter[0].z1 = z1[0];
    c.key_filter[0].z2 = z2[0];
    c.key_filter[1].z1 = z1[1];
    c.key_filter[1].z2 = z2[1];
  }

  // Frames [from, to) of the sources into the same frames of the destinations.
  [[gnu::always_inline]] void run(const float* src_l, const float* src_r, float* dst_l,
                                  float* dst_r, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      const f32x4 x = f32x4{src_l[i], src_r[i], src_l[i], src_r[i]};
      const f32x4 y = b0 * x + z1;
      z1 = b1 * x - a1 * y + z2;
      z2 = b2 * x - a2 * y;
      // Rare (a decayed or broken signal): one predictable test per frame.
      if (!all_lanes(usable4(low_halves(z1, z2)))) [[unlikely]] {
        z1 = kernels::settle_state4(z1);
        z2 = kernels::settle_state4(z2);
      }
      dst_l[i] = y[0];
      dst_r[i] = y[1];
    }
  }
};

// The passes of one chunk over groups of eight frames: the element-wise ones kLanes lanes
// at a time (eight in the AVX2 build, four in the baseline one, where eight would not fit
// its registers), one frame at a time with kLanes 0 (the scalar path) and in a short last
// group: the same operations, so the same bits. The key filter and the smoothing run frame
// by frame.
template <std::size_t kLanes>
struct ChunkPasses {
  using V = std::conditional_t<kLanes == 8, f32x8, f32x4>;
  using L = Lanes<V>;
  static constexpr std::size_t kGroup = 8;
  static constexpr bool kScalar = kLanes == 0;
  const BlockSettings s;  // a copy: stores to the runs cannot change it
  CompressorScratch& w;
  float* left;
  float* right;
  const float* key_l;
  const float* key_r;

  // det[i] = the larger magnitude of the key's two channels; the target reduction goes to
  // env[i], which the smoothing then turns into the reduction in place.
  [[gnu::always_inline]] void detect(std::size_t from, std::size_t to) {
    float* det = w.det.data();
    float* target = w.env.data();
    if (!kScalar && to - from == kGroup) {
      for (std::size_t i = from; i < to; i += sizeof(V) / sizeof(float)) {
        const V d = L::max(L::abs(L::load(key_l + i)), L::abs(L::load(key_r + i)));
        L::store(det + i, d);
        L::store(target + i, target_lanes(d, s));
      }
      return;
    }
    for (std::size_t i = from; i < to; ++i) {
      det[i] = smax(sabs(key_l[i]), sabs(key_r[i]));
      target[i] = target_one(det[i], s);
    }
  }

  // The output from each frame's reduction, in place, and its level.
  [[gnu::always_inline]] void apply(std::size_t from, std::size_t to) {
    const float* env = w.env.data();
    float* level = w.level.data();
    if (!kScalar && to - from == kGroup) {
      for (std::size_t i = from; i < to; i += sizeof(V) / sizeof(float)) {
        const V g = kernels::exp2_nonpos_lanes(L::load(env + i) * -kernels::kDbToLog2) * s.makeup;
        const V xl = L::load(left + i);
        const V xr = L::load(right + i);
        const V ol = xl * g * s.mix + s.dry * xl;
        const V orr = xr * g * s.mix + s.dry * xr;
        L::store(left + i, ol);
        L::store(right + i, orr);
        L::store(level + i, L::max(L::abs(ol), L::abs(orr)));
      }
      return;
    }
    for (std::size_t i = from; i < to; ++i) {
      const float g = kernels::exp2_nonpos_scalar(env[i] * -kernels::kDbToLog2) * s.makeup;
      const float xl = left[i];
      const float xr = right[i];
      const float ol = xl * g * s.mix + s.dry * xl;
      const float orr = xr * g * s.mix + s.dry * xr;
      left[i] = ol;
      right[i] = orr;
      level[i] = smax(sabs(ol), sabs(orr));
    }
  }
};

// The smoothed reduction, in place over frames [from, to) of the targets: towards a target
// above it with the attack, else with the release; below the guard (or NaN, from infinite
// settings) it is 0.
//
// The vector form keeps the reduction in every lane and picks the coefficient by the sign
// of reduction - target, in a register (the choice is unpredictable, so never a branch),
// which is the same choice: the difference is negative exactly when the target is above,
// and where it is 0 either coefficient gives the same step (the reduction is never -0, the
// guard gives +0).
template <bool kScalar>
struct Smoothing;
template <>
struct Smoothing<true> {
  float e, attack, release;
  Smoothing(float start, float a, float r) : e(start), attack(a), release(r) {}
  [[gnu::always_inline]] void run(float* env, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      const float t = env[i];
      const float next = t + (e - t) * (t > e ? attack : release);
      e = next >= kDenormalGuard ? next : 0.0f;
      env[i] = e;
    }
  }
  float value() const { return e; }
};
template <>
struct Smoothing<false> {
  f32x4 e, attack, release;
  Smoothing(float start, float a, float r) : e(splat(start)), attack(splat(a)), release(splat(r)) {}
  [[gnu::always_inline]] void run(float* env, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      const f32x4 t = splat(env[i]);
      const f32x4 d = e - t;
      f32x4 next = t + d * ((i32x4)d < 0 ? attack : release);
      if (!(next[0] >= kDenormalGuard)) [[unlikely]]
        next = splat(0.0f);
      e = next;
      env[i] = e[0];
    }
  }
  float value() const { return e[0]; }
};

alignas(16) constexpr std::array<float, kCompressorChunk> kZeros{};

// The key filter and the detector over the group of frames from `from` on.
template <bool kFilter, std::size_t kLanes>
[[gnu::always_inline]] inline void key_group(KeyFilterRun& filter, ChunkPasses<kLanes>& p, const float* src_l,
                                             const float* src_r, std::size_t from, std::size_t m) {
  const std::size_t to = std::min(m, from + ChunkPasses<kLanes>::kGroup);
  if constexpr (kFilter) filter.run(src_l, src_r, p.w.key_l.data(), p.w.key_r.data(), from, to);
  p.detect(from, to);
}

// One chunk, software-pipelined by groups of eight frames: while the smoothing runs over
// group g, the key filter and the detector run over group g + 1 and the output over group
// g - 1; none of them waits on the smoothing, so they fill its latency.
template <std::size_t kLanes, bool kFilter, bool kListen>
[[gnu::always_inline]] inline void run_groups(Compressor& c, ChunkPasses<kLanes>& p, const float* src_l,
                                              const float* src_r, std::size_t m) {
  constexpr std::size_t kGroup = ChunkPasses<kLanes>::kGroup;
  KeyFilterRun filter(c);
  Smoothing<kLanes == 0> smooth(c.gain_reduction_db, p.s.attack, p.s.release);
  key_group<kFilter>(filter, p, src_l, src_r, 0, m);
  for (std::size_t from = 0; from < m; from += kGroup) {
    const std::size_t to = std::min(m, from + kGroup);
    if (to < m) key_group<kFilter>(filter, p, src_l, src_r, to, m);
    smooth.run(p.w.env.data(), from, to);
    if (!kListen && from > 0) p.apply(from - kGroup, from);
  }
  if (!kListen && m > 0) p.apply((m - 1) / kGroup * kGroup, m);
  if constexpr (kFilter) filter.save(c);
  c.gain_reduction_db = smooth.value();
}

template <std::size_t kLanes>
[[gnu::always_inline]] inline void chunk_body(Compressor& c, const BlockSettings& s, float* left,
                                              float* right, const float* side_l, const float* side_r,
                                              std::size_t m) {
  CompressorScratch& w = c.scratch;
  const bool sidechain = side_l != nullptr;
  const float* src_l = sidechain ? side_l : left;
  const float* src_r = sidechain ? side_r : right;
  const bool filtered = c.key_filter_on;
  ChunkPasses<kLanes> p{s, w, left, right, filtered ? w.key_l.data() : src_l,
                         filtered ? w.key_r.data() : src_r};
  // The detector is the input's level when the key is the unfiltered input.
  const bool own_level = sidechain || filtered;
  if (c.metered && own_level) {
    if constexpr (kLanes == 0) {
      kernels::stereo_abs_max_block_scalar(left, right, w.level.data(), m);
    } else {
      kernels::stereo_abs_max_block(left, right, w.level.data(), m);
    }
    kernels::offer_run(c.meter, 0, w.level.data(), m);
  }
  if (c.key_listen) {
    filtered ? run_groups<kLanes, true, true>(c, p, src_l, src_r, m)
             : run_groups<kLanes, false, true>(c, p, src_l, src_r, m);
    if (p.key_l != left) {
      std::memcpy(left, p.key_l, m * sizeof(float));
      std::memcpy(right, p.key_r, m * sizeof(float));
    }
  } else {
    filtered ? run_groups<kLanes, true, false>(c, p, src_l, src_r, m)
             : run_groups<kLanes, false, false>(c, p, src_l, src_r, m);
  }
  if (!c.metered) return;
  if (!own_level) kernels::offer_run(c.meter, 0, w.det.data(), m);
  kernels::offer_run(c.meter, 1, c.key_listen ? w.det.data() : w.level.data(), m);
  kernels::offer_run(c.meter, 2, w.env.data(), m);
  kernels::offer_run(c.meter, 3, sidechain ? w.det.data() : kZeros.data(), m);
}

// The vector passes built for AVX2 (eight lanes) and for the baseline (four).
BROVANE_TARGET_AVX2 void chunk_avx2(Compressor& c, const BlockSettings& s, float* left, float* right,
                                    const float* side_l, const float* side_r, std::size_t m) {
  chunk_body<8>(c, s, left, right, side_l, side_r, m);
}
void chunk_baseline(Compressor& c, const BlockSettings& s, float* left, float* right, const float* side_l,
                    const float* side_r, std::size_t m) {
  chunk_body<4>(c, s, left, right, side_l, side_r, m);
}

}  // namespace

BlockSettings block_settings(const Compressor& c) {
  BlockSettings s{};
  s.threshold_db = c.threshold_db;
  s.slope = 1.0f - 1.0f / c.ratio;
  s.knee_test = c.knee_db > 0.0f ? c.knee_db : -1.0f;
  s.half_knee = c.knee_db / 2.0f;
  s.two_knee = 2.0f * c.knee_db;
  s.range_db = c.range_db;
  s.attack = c.attack_coeff;
  s.release = c.release_coeff;
  s.makeup = c.makeup_gain;
  s.mix = c.mix;
  s.dry = 1.0f - c.mix;
  return s;
}

void process_chunk(Compressor& c, const BlockSettings& s, float* left, float* right,
                   const float* side_l, const float* side_r, std::size_t m) {
  const SimdPath path = simd_path();
  if (path == SimdPath::Scalar) {
    chunk_body<0>(c, s, left, right, side_l, side_r, m);
  } else if (path >= SimdPath::Avx2) {
    chunk_avx2(c, s, left, right, side_l, side_r, m);
  } else {
    chunk_baseline(c, s, left, right, side_l, side_r, m);
  }
}

}  // namespace brovane::compressor_kernels
