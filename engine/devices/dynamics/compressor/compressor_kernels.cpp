#include "engine/devices/dynamics/compressor/compressor_kernels.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/dsp/kernels/level_kernels.hpp"
#include "engine/dsp/kernels/meter_kernels.hpp"
#include "engine/dsp/kernels/peak_kernels.hpp"
#include "engine/dsp/kernels/state_guard.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/numeric.hpp"

namespace brovane::compressor_kernels {
namespace {

using namespace simd;
using kernels::db_from_gain4;
using kernels::exp2_nonpos4;
using kernels::kDenormalGuard;
using kernels::usable4;

static_assert(kCompressorChunk % 4 == 0, "chunks hold whole vectors");

// The capped target reduction (dB) for four detector values.
[[gnu::always_inline]] inline f32x4 target_of(f32x4 det, const BlockSettings& s) {
  const f32x4 over = db_from_gain4(vmax(det, splat(kLevelFloor))) - splat(s.threshold_db);
  const f32x4 t = over + splat(s.half_knee);
  const f32x4 soft = (splat(s.slope) * (t * t)) / splat(s.two_knee);
  const f32x4 hard = splat(s.slope) * vmax(over, splat(0.0f));  // slope x over above 0, else 0
  const f32x4 gr = vabs(over) * splat(2.0f) <= splat(s.knee_test) ? soft : hard;
  // A NaN reduction (only from non-finite settings) takes the cap.
  return vmin(gr, splat(s.range_db));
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

// One step of the smoothed reduction towards the target in lane k of `targets`. Both
// candidate steps are computed and one is picked by a mask (in vector registers, so that
// the compiler cannot turn the unpredictable choice into a branch); every lane of the
// result holds the same value.
[[gnu::always_inline]] inline f32x4 envelope_step(f32x4 env, f32x4 target, f32x4 attack,
                                                  f32x4 release) {
  const f32x4 diff = env - target;
  const f32x4 rising = target + diff * attack;
  const f32x4 falling = target + diff * release;
  f32x4 next = target > env ? rising : falling;
  // Below the guard (or NaN, from infinite settings) the reduction is 0.
  if (!(next[0] >= kDenormalGuard)) [[unlikely]]
    next = splat(0.0f);
  return next;
}

// Frames i .. i+3 of the chunk (fewer at its end) from their smoothed reduction, in
// place, and their output level.
[[gnu::always_inline]] inline void output_group(CompressorScratch& w, const BlockSettings& s,
                                                float* left, float* right, std::size_t i,
                                                std::size_t m, f32x4 env) {
  const f32x4 g = exp2_nonpos4(env * splat(-kernels::kDbToLog2)) * splat(s.makeup);
  const f32x4 xl = load_at(left, i, m);
  const f32x4 xr = load_at(right, i, m);
  const f32x4 ol = xl * g * splat(s.mix) + splat(s.dry) * xl;
  const f32x4 orr = xr * g * splat(s.mix) + splat(s.dry) * xr;
  store_at(left, i, m, ol);
  store_at(right, i, m, orr);
  store4(w.level.data() + i, vmax(vabs(ol), vabs(orr)));
}

// Detector, targets, envelope and output of one chunk, software-pipelined by groups of
// four frames: while the envelope recursion runs over group g, the key filter runs over
// group g + 2, the detector and target of group g + 1 and the output of group g - 1 are
// computed; none of them depends on the recursion, so they fill its latency. key_l /
// key_r are the unfiltered key (m frames). Stores the detector and the reduction of
// every frame in the scratch and returns the reduction after the last frame.
template <bool kListen, bool kFilter>
float run_gain_stage(Compressor& c, const BlockSettings& s, float* left, float* right,
                     const float* key_l, const float* key_r, std::size_t m) {
  CompressorScratch& w = c.scratch;
  const std::size_t groups = (m + 3) / 4;
  const f32x4 attack = splat(s.attack);
  const f32x4 release = splat(s.release);
  KeyFilterRun filter(c);
  float* filtered_l = w.key_l.data();
  float* filtered_r = w.key_r.data();
  auto detector = [&](std::size_t i) {
    f32x4 kl, kr;
    if constexpr (kFilter) {
      kl = load4(filtered_l + i);
      kr = load4(filtered_r + i);
    } else {
      kl = load_at(key_l, i, m);
      kr = load_at(key_r, i, m);
    }
    const f32x4 det = vmax(vabs(kl), vabs(kr));
    store4(w.det.data() + i, det);
    return det;
  };
  if constexpr (kFilter) {
    filter.run(key_l, key_r, filtered_l, filtered_r, 0, std::min<std::size_t>(m, 8));
  }
  f32x4 e = splat(c.gain_reduction_db);
  f32x4 targets = target_of(detector(0), s);
  f32x4 previous = e;  // the reductions of the group before
  for (std::size_t g = 0; g < groups; ++g) {
    const std::size_t i = 4 * g;
    if constexpr (kFilter) {
      if (i + 8 < m) {
        filter.run(key_l, key_r, filtered_l, filtered_r, i + 8, std::min(m, i + 12));
      }
    }
    const f32x4 current = targets;
    if (g + 1 < groups) targets = target_of(detector(i + 4), s);
    f32x4 reductions;
    if (m - i >= 4) {
      const f32x4 e0 = envelope_step(e, lane_splat(current, 0), attack, release);
      const f32x4 e1 = envelope_step(e0, lane_splat(current, 1), attack, release);
      const f32x4 e2 = envelope_step(e1, lane_splat(current, 2), attack, release);
      e = envelope_step(e2, lane_splat(current, 3), attack, release);
      reductions = gather_lane0(e0, e1, e2, e);
    } else {
      float out[4];
      for (std::size_t k = 0; k < 4; ++k) {
        if (i + k < m) e = envelope_step(e, splat(current[k]), attack, release);
        out[k] = e[0];
      }
      reductions = load4(out);
    }
    store4(w.env.data() + i, reductions);
    if (!kListen && g > 0) output_group(w, s, left, right, i - 4, m, previous);
    previous = reductions;
  }
  if (!kListen && groups > 0) output_group(w, s, left, right, 4 * (groups - 1), m, previous);
  if constexpr (kFilter) filter.save(c);
  return e[0];
}

template <bool kListen>
float run_gain_stage(Compressor& c, const BlockSettings& s, float* left, float* right,
                     const float* key_l, const float* key_r, std::size_t m) {
  return c.key_filter_on ? run_gain_stage<kListen, true>(c, s, left, right, key_l, key_r, m)
                         : run_gain_stage<kListen, false>(c, s, left, right, key_l, key_r, m);
}

alignas(16) constexpr std::array<float, kCompressorChunk> kZeros{};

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
  CompressorScratch& w = c.scratch;
  const bool sidechain = side_l != nullptr;
  const float* key_l = sidechain ? side_l : left;
  const float* key_r = sidechain ? side_r : right;

  if (c.metered) {
    kernels::stereo_abs_max_block(left, right, w.level.data(), m);
    kernels::offer_run(c.meter, 0, w.level.data(), m);
  }

  if (c.key_listen) {
    c.gain_reduction_db = run_gain_stage<true>(c, s, left, right, key_l, key_r, m);
    if (c.key_filter_on) {
      std::memcpy(left, w.key_l.data(), m * sizeof(float));
      std::memcpy(right, w.key_r.data(), m * sizeof(float));
    } else if (sidechain) {
      std::memcpy(left, key_l, m * sizeof(float));
      std::memcpy(right, key_r, m * sizeof(float));
    }
    if (c.metered) kernels::offer_run(c.meter, 1, w.det.data(), m);
  } else {
    c.gain_reduction_db = run_gain_stage<false>(c, s, left, right, key_l, key_r, m);
    if (c.metered) kernels::offer_run(c.meter, 1, w.level.data(), m);
  }
  if (!c.metered) return;
  kernels::offer_run(c.meter, 2, w.env.data(), m);
  kernels::offer_run(c.meter, 3, sidechain ? w.det.data() : kZeros.data(), m);
}

}  // namespace brovane::compressor_kernels
