/*
 * Runs the reverb's inner loops over one run of frames: comb outputs are summed per channel, the
 * sums pass through the all-passes in place, the comb buffers are refilled while the wet signal is
 * low-cut, and the result is mixed into the dry signal. The sums have to be taken before the
 * refill, because a comb's output and its replacement share one cell. The block forms take as many
 * frames as fit their vector width and finish the rest one by one. Damping stores and filter
 * states come from the caller and are handed back updated, so consecutive runs join without a
 * seam.
 */
#include "engine/devices/space/basic_reverb/basic_reverb_kernels.hpp"

#include "engine/dsp/kernels/state_guard.hpp"
#include "engine/dsp/simd/avx2_dispatch.hpp"
#include "engine/dsp/simd/f32x8.hpp"
#include "engine/dsp/simd/lane_shuffles.hpp"

namespace brovane {
namespace {

using simd::f32x4;

using lanes::transpose4;

// Buffer values below the denormal guard become 0 (a NaN too; an infinity stays, and the
// block's non-finite output clears the state).
[[gnu::always_inline]] inline f32x4 flush_tiny4(f32x4 v) {
  using namespace simd;
  // The comparison gives all ones or all zeros per lane, so the AND keeps a value's exact bits or
  // yields +0, the same zero the scalar form returns.
  return (f32x4)((i32x4)v & (vabs(v) >= splat(kernels::kDenormalGuard)));
}
inline float flush_tiny_scalar(float v) {
  // The test has to be "at least the guard": a NaN fails it and becomes 0, whereas a "below the
  // guard" test would let the NaN through.
  return simd::sabs(v) >= kernels::kDenormalGuard ? v : 0.0f;
}
[[gnu::always_inline]] inline simd::f32x8 flush_tiny8(simd::f32x8 v) {
  using namespace simd;
  return (f32x8)((i32x8)v & (vabs8(v) >= splat8(kernels::kDenormalGuard)));
}

// Two four-lane vectors as one eight-lane vector, and its halves.
[[gnu::always_inline]] inline simd::f32x8 join8(f32x4 lo, f32x4 hi) {
  return __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
}
[[gnu::always_inline]] inline f32x4 low4(simd::f32x8 v) { return __builtin_shufflevector(v, v, 0, 1, 2, 3); }
[[gnu::always_inline]] inline f32x4 high4(simd::f32x8 v) { return __builtin_shufflevector(v, v, 4, 5, 6, 7); }

// transpose4 in each four-lane half of four eight-lane vectors.
[[gnu::always_inline]] inline void transpose4_halves(simd::f32x8& a, simd::f32x8& b, simd::f32x8& c,
                                                     simd::f32x8& d) {
  using lanes::mix8;
  // With a = a0..a7 and so on, t0 is a0 b0 a1 b1 | a4 b4 a5 b5; pairing it with t2 makes the new a
  // equal a0 b0 c0 d0 | a4 b4 c4 d4. Applying the function twice restores the input.
  const simd::f32x8 t0 = mix8<0, 8, 1, 9, 4, 12, 5, 13>(a, b);
  const simd::f32x8 t1 = mix8<2, 10, 3, 11, 6, 14, 7, 15>(a, b);
  const simd::f32x8 t2 = mix8<0, 8, 1, 9, 4, 12, 5, 13>(c, d);
  const simd::f32x8 t3 = mix8<2, 10, 3, 11, 6, 14, 7, 15>(c, d);
  a = mix8<0, 1, 8, 9, 4, 5, 12, 13>(t0, t2);
  b = mix8<2, 3, 10, 11, 6, 7, 14, 15>(t0, t2);
  c = mix8<0, 1, 8, 9, 4, 5, 12, 13>(t1, t3);
  d = mix8<2, 3, 10, 11, 6, 7, 14, 15>(t1, t3);
}

}  // namespace

namespace {

// For n = 30 this takes 24 frames in eights, 4 in a four and 2 in the scalar tail. Rows are added
// in the same order in all three, since float sums depend on the order.
[[gnu::always_inline]] inline void comb_sum_block_body(const float* const* rows, std::size_t count, float* sum,
                                                       std::size_t n) {
  using namespace simd;
  std::size_t t = 0;
  for (; t + 8 <= n; t += 8) {
    f32x8 acc = splat8(0.0f);
    for (std::size_t c = 0; c < count; ++c) acc += load8(rows[c] + t);
    store8(sum + t, acc);
  }
  for (; t + 4 <= n; t += 4) {
    f32x4 acc = splat(0.0f);
    for (std::size_t c = 0; c < count; ++c) acc += load4(rows[c] + t);
    store4(sum + t, acc);
  }
  // The row pointers are shared and stay at the run's start, so the tail gets t as an offset,
  // while sum is advanced directly.
  comb_sum_block_scalar(rows, count, sum + t, n - t, t);
}

}  // namespace

BROVANE_AVX2_DISPATCH(void, comb_sum_block, (const float* const* rows, std::size_t count, float* sum, std::size_t n),
                      (rows, count, sum, n))

void comb_sum_block_scalar(const float* const* rows, std::size_t count, float* sum,
                           std::size_t n, std::size_t offset) {
  for (std::size_t t = 0; t < n; ++t) {
    float acc = 0.0f;
    for (std::size_t c = 0; c < count; ++c) acc += rows[c][offset + t];
    sum[t] = acc;
  }
}

namespace {

// Filters one frame of both channels; lanes 2 and 3 are fed zeros and their outputs dropped.
[[gnu::always_inline]] inline void low_cut_step(BiquadLanes& f, float* wet_l, float* wet_r,
                                                std::size_t t) {
  const f32x4 y = f.process(f32x4{wet_l[t], wet_r[t], 0.0f, 0.0f});
  wet_l[t] = y[0];
  wet_r[t] = y[1];
}

}  // namespace

namespace {

// Vectorised across combs, not across frames: each store depends on the frame before, but the
// combs do not depend on each other.
[[gnu::always_inline]] inline void comb_feedback_block_body(std::array<f32x4, 4>& stores, const CombFeedback& combs,
                                                            BiquadLanes& low_cut_state, float* wet_l,
                                                            float* wet_r, std::size_t n) {
  using namespace simd;
  // A copy the comb writes cannot alias, so its state stays in registers.
  BiquadLanes low_cut = low_cut_state;
  const f32x4 g = splat(combs.feedback);
  const f32x4 d = splat(combs.damp);
  const f32x4 keep = splat(1.0f - combs.damp);
  const f32x8 g8 = splat8(combs.feedback);
  const f32x8 d8 = splat8(combs.damp);
  const f32x8 keep8 = splat8(1.0f - combs.damp);
  const float* x = combs.x;
  // Eight combs a vector: lanes 0..3 of stores[2h], 4..7 of stores[2h + 1].
  f32x8 st8[2] = {join8(stores[0], stores[1]), join8(stores[2], stores[3])};
  std::size_t t = 0;
  for (; t + 4 <= n; t += 4) {
    for (std::size_t h = 0; h < 2; ++h) {
      // h = 0 covers the left channel's eight combs, h = 1 the right channel's.
      float* const* r = combs.rows + 8 * h;
      // All four frames are loaded before the stores below overwrite the same cells.
      f32x8 o0 = join8(load4(r[0] + t), load4(r[4] + t)), o1 = join8(load4(r[1] + t), load4(r[5] + t)),
            o2 = join8(load4(r[2] + t), load4(r[6] + t)), o3 = join8(load4(r[3] + t), load4(r[7] + t));
      transpose4_halves(o0, o1, o2, o3);  // o_j: frame t + j of the eight combs
      f32x8 st = st8[h];
      // The four updates must stay in frame order. With damp 0.16 and feedback 0.868, an output of
      // 1 on an empty store gives 0.84 and writes x + 0.729; a following output of 0 leaves 0.134
      // in the store.
      st = o0 * keep8 + st * d8;
      f32x8 w0 = flush_tiny8(splat8(x[t]) + st * g8);
      st = o1 * keep8 + st * d8;
      f32x8 w1 = flush_tiny8(splat8(x[t + 1]) + st * g8);
      st = o2 * keep8 + st * d8;
      f32x8 w2 = flush_tiny8(splat8(x[t + 2]) + st * g8);
      st = o3 * keep8 + st * d8;
      f32x8 w3 = flush_tiny8(splat8(x[t + 3]) + st * g8);
      st8[h] = st;
      // Back from one vector per frame to one per pair of rows: w0 then holds four frames of row 0
      // and four of row 4.
      transpose4_halves(w0, w1, w2, w3);
      store4(r[0] + t, low4(w0));
      store4(r[1] + t, low4(w1));
      store4(r[2] + t, low4(w2));
      store4(r[3] + t, low4(w3));
      store4(r[4] + t, high4(w0));
      store4(r[5] + t, high4(w1));
      store4(r[6] + t, high4(w2));
      store4(r[7] + t, high4(w3));
    }
    for (std::size_t j = 0; j < 4; ++j) low_cut_step(low_cut, wet_l, wet_r, t + j);
  }
  // Unpacked before the tail, which continues the recursion from stores.
  stores = {low4(st8[0]), high4(st8[0]), low4(st8[1]), high4(st8[1])};
  // At most three frames remain, taken four combs at a time.
  for (; t < n; ++t) {
    for (std::size_t k = 0; k < 4; ++k) {
      float* const* r = combs.rows + 4 * k;
      const f32x4 o = f32x4{r[0][t], r[1][t], r[2][t], r[3][t]};
      const f32x4 st = o * keep + stores[k] * d;
      stores[k] = st;
      const f32x4 w = flush_tiny4(splat(x[t]) + st * g);
      for (int j = 0; j < 4; ++j) r[j][t] = w[j];
    }
    low_cut_step(low_cut, wet_l, wet_r, t);
  }
  low_cut_state = low_cut;
}

}  // namespace

BROVANE_AVX2_DISPATCH(void, comb_feedback_block,
                      (std::array<f32x4, 4> & stores, const CombFeedback& combs, BiquadLanes& low_cut, float* wet_l,
                       float* wet_r, std::size_t n),
                      (stores, combs, low_cut, wet_l, wet_r, n))

void comb_feedback_block_scalar(std::array<f32x4, 4>& stores, const CombFeedback& combs,
                                BiquadLanes& low_cut, float* wet_l, float* wet_r,
                                std::size_t n) {
  const float keep = 1.0f - combs.damp;
  // Going comb by comb through the whole run gives the same result, as no comb reads another's
  // buffer or store. Comb 9, for example, uses lane 1 of stores[2].
  for (std::size_t c = 0; c < kReverbCombLanes; ++c) {
    float st = stores[c / 4][c % 4];
    float* row = combs.rows[c];
    for (std::size_t t = 0; t < n; ++t) {
      st = row[t] * keep + st * combs.damp;
      row[t] = flush_tiny_scalar(combs.x[t] + st * combs.feedback);
    }
    stores[c / 4][c % 4] = st;
  }
  BiquadSection left{low_cut.lane(0), low_cut.z1[0], low_cut.z2[0]};
  BiquadSection right{low_cut.lane(1), low_cut.z1[1], low_cut.z2[1]};
  for (std::size_t t = 0; t < n; ++t) {
    wet_l[t] = left.process(wet_l[t]);
    wet_r[t] = right.process(wet_r[t]);
  }
  // Only lanes 0 and 1 were filtered here; the other two keep their states.
  low_cut.z1 = f32x4{left.z1, right.z1, low_cut.z1[2], low_cut.z1[3]};
  low_cut.z2 = f32x4{left.z2, right.z2, low_cut.z2[2], low_cut.z2[3]};
}

namespace {

// Frames can be handled eight at once because the run never reaches a cell it has already written.
// A stored 0.4 and an input of 1 put 1.2 in the buffer and output -0.6.
[[gnu::always_inline]] inline void allpass_block_body(float* buffer, float* s, std::size_t n) {
  using namespace simd;
  std::size_t t = 0;
  for (; t + 8 <= n; t += 8) {
    const f32x8 b = load8(buffer + t);
    const f32x8 in = load8(s + t);
    store8(buffer + t, flush_tiny8(in + b * splat8(0.5f)));
    // The output is not flushed, so a NaN arriving in s is kept out of the buffer but still
    // travels on to the mix's finite check.
    store8(s + t, b - in);
  }
  for (; t + 4 <= n; t += 4) {
    const f32x4 b = load4(buffer + t);
    const f32x4 in = load4(s + t);
    store4(buffer + t, flush_tiny4(in + b * splat(0.5f)));
    store4(s + t, b - in);
  }
  allpass_block_scalar(buffer + t, s + t, n - t);
}

}  // namespace

BROVANE_AVX2_DISPATCH(void, allpass_block, (float* buffer, float* s, std::size_t n), (buffer, s, n))

void allpass_block_scalar(float* buffer, float* s, std::size_t n) {
  for (std::size_t t = 0; t < n; ++t) {
    // Kept aside because the next statement overwrites the cell before the output needs its old
    // value.
    const float b = buffer[t];
    buffer[t] = flush_tiny_scalar(s[t] + b * 0.5f);
    s[t] = b - s[t];
  }
}

bool reverb_mix_block(float* left, float* right, const float* wet_l, const float* wet_r,
                      const ReverbMix& m, float* level, std::size_t n) {
  using namespace simd;
  const f32x4 w1 = splat(m.wet1), w2 = splat(m.wet2), mix = splat(m.mix);
  const f32x4 dry = splat(1.0f - m.mix), three = splat(3.0f);
  f32x4 check = splat(0.0f);
  std::size_t t = 0;
  for (; t + 4 <= n; t += 4) {
    const f32x4 wl = load4(wet_l + t);
    const f32x4 wr = load4(wet_r + t);
    const f32x4 ml = wl * w1 + wr * w2;
    const f32x4 mr = wr * w1 + wl * w2;
    // Measured before the mix amount is applied, so the wet level shows even at mix 0.
    store4(level + t, vmax(vabs(ml), vabs(mr)) * three);
    // With mix 0.2, a dry 0.5 and a matrixed wet 0.1 give 0.5 x 0.8 + 0.1 x 0.2 x 3 = 0.46.
    const f32x4 l = load4(left + t) * dry + ml * mix * three;
    const f32x4 r = load4(right + t) * dry + mr * mix * three;
    store4(left + t, l);
    store4(right + t, r);
    // A finite value minus itself is 0, an infinity or NaN gives NaN, and a NaN stays in the sum.
    // This needs strict float rules; a build that assumes finite maths could drop the check.
    check += (l - l) + (r - r);
  }
  const bool finite = (check[0] + check[1]) + (check[2] + check[3]) == 0.0f;
  // The scalar call stands first so that the tail is mixed even when finite is already false; the
  // other order would short-circuit past it.
  return reverb_mix_block_scalar(left + t, right + t, wet_l + t, wet_r + t, m, level + t,
                                 n - t) &&
         finite;
}

bool reverb_mix_block_scalar(float* left, float* right, const float* wet_l, const float* wet_r,
                             const ReverbMix& m, float* level, std::size_t n) {
  using namespace simd;
  bool finite = true;
  for (std::size_t t = 0; t < n; ++t) {
    const float ml = wet_l[t] * m.wet1 + wet_r[t] * m.wet2;
    const float mr = wet_r[t] * m.wet1 + wet_l[t] * m.wet2;
    level[t] = smax(sabs(ml), sabs(mr)) * 3.0f;
    left[t] = left[t] * (1.0f - m.mix) + ml * m.mix * 3.0f;
    right[t] = right[t] * (1.0f - m.mix) + mr * m.mix * 3.0f;
    // Once false, the flag stays false, but the remaining frames are still mixed.
    finite = finite && left[t] - left[t] == 0.0f && right[t] - right[t] == 0.0f;
  }
  return finite;
}

}  // namespace brovane
