/*
 * Runs the reverb's heavier block loops: signed sums of eight interleaved lanes, the tail and
 * early mix, the width matrix and four all-passes in series. Each vector loop takes four frames at
 * a time and has a scalar twin with the same float operations in the same order, so an edit to one
 * must be made in the other to keep their bits equal. Only the diffusers carry state from call to
 * call, in rings the caller owns along with the write position.
 */
#include "engine/devices/space/reverb/space_reverb_kernels.hpp"

#include <algorithm>

#include "engine/dsp/simd/lane_shuffles.hpp"

namespace brovane::kernels {

using simd::f32x4;

void signed_lane_sums(const float* lanes, simd::f32x8 signs, float* out, std::size_t m) {
  const f32x4 lo_signs = low_half(signs), hi_signs = high_half(signs);
  std::size_t j = 0;
  for (; j + 4 <= m; j += 4) {
    f32x4 col[8];
#pragma GCC unroll 2
    for (std::size_t half = 0; half < 2; ++half) {
      const float* f = lanes + j * 8 + half * 4;
      f32x4 a = simd::load4(f), b = simd::load4(f + 8), c = simd::load4(f + 16),
            d = simd::load4(f + 24);
      // After the transpose each vector holds one lane over four frames: col[5][2] is lane 5 of
      // frame j + 2, read from lanes[(j + 2) * 8 + 5].
      lanes::transpose4(a, b, c, d);
      col[half * 4] = a;
      col[half * 4 + 1] = b;
      col[half * 4 + 2] = c;
      col[half * 4 + 3] = d;
    }
    // The products are added strictly from lane 0 to lane 7. Pairwise sums would round differently
    // from the scalar twin and from the leftover frames below.
    f32x4 sum = col[0] * simd::splat(lo_signs[0]);
    for (int k = 1; k < 4; ++k) sum += col[k] * simd::splat(lo_signs[k]);
    for (int k = 0; k < 4; ++k) sum += col[4 + k] * simd::splat(hi_signs[k]);
    simd::store4(out + j, sum);
  }
  for (; j < m; ++j) {
    out[j] = lane_sum8(simd::load8(lanes + j * 8) * signs);
  }
}

void signed_lane_sums_scalar(const float* lanes, const Lanes8& signs, float* out, std::size_t m) {
  for (std::size_t j = 0; j < m; ++j) {
    float sum = lanes[j * 8] * signs[0];
    for (std::size_t k = 1; k < 8; ++k) sum += lanes[j * 8 + k] * signs[k];
    out[j] = sum;
  }
}

namespace {

// std::min(a, 1): 1 where 1 < a, else a (a NaN stays).
[[gnu::always_inline]] inline f32x4 min_one4(f32x4 a) {
  return simd::splat(1.0f) < a ? simd::splat(1.0f) : a;
}

}  // namespace

void tail_mix_block(const TailMix& mix, float* tail_l, float* tail_r, std::size_t n) {
  using namespace simd;
  // Only early_l is tested, so early_r must be set whenever early_l is.
  const bool sides = mix.early_l != nullptr;
  for (std::size_t j = 0; j < n; j += 4) {
    const f32x4 e = load_at(mix.early, j, n);
    const f32x4 el = sides ? load_at(mix.early_l, j, n) : splat(0.0f);
    const f32x4 er = sides ? load_at(mix.early_r, j, n) : splat(0.0f);
    // With both gains at 1, early = 0.25 gives gt = 0.5 and ge = 0.25, early = 0.5 gives 0.5 for
    // both, and early = 0.75 gives gt = 0.25 and ge = 0.5.
    const f32x4 gt = min_one4(splat(2.0f) * (splat(1.0f) - e)) * splat(mix.output_gain) * splat(0.5f);
    const f32x4 ge = min_one4(splat(2.0f) * e) * splat(mix.early_level) * splat(mix.output_gain) * splat(0.5f);
    store_at(tail_l, j, n, el * ge + load_at(tail_l, j, n) * gt);
    store_at(tail_r, j, n, er * ge + load_at(tail_r, j, n) * gt);
  }
}

void tail_mix_block_scalar(const TailMix& mix, float* tail_l, float* tail_r, std::size_t n) {
  const bool sides = mix.early_l != nullptr;
  for (std::size_t j = 0; j < n; ++j) {
    const float el = sides ? mix.early_l[j] : 0.0f;
    const float er = sides ? mix.early_r[j] : 0.0f;
    // The argument order matters: std::min returns its first argument when the comparison fails,
    // so a NaN passes through here as it does in min_one4.
    const float gt = std::min(2.0f * (1.0f - mix.early[j]), 1.0f) * mix.output_gain * 0.5f;
    const float ge = std::min(2.0f * mix.early[j], 1.0f) * mix.early_level * mix.output_gain * 0.5f;
    tail_l[j] = el * ge + tail_l[j] * gt;
    tail_r[j] = er * ge + tail_r[j] * gt;
  }
}

void width_block(const float* width, float* l, float* r, std::size_t n) {
  using namespace simd;
  for (std::size_t j = 0; j < n; j += 4) {
    const f32x4 w = load_at(width, j, n);
    // Width 1 gives near 1 and far 0 (unchanged), width 0 gives 0.5 and 0.5 (mono), width 2 gives
    // 1.5 and -0.5.
    const f32x4 near = splat(0.5f) + splat(0.5f) * w, far = splat(0.5f) - splat(0.5f) * w;
    // Both channels are loaded before either store, because the right output still needs the old
    // left input.
    const f32x4 a = load_at(l, j, n), b = load_at(r, j, n);
    store_at(l, j, n, near * a + far * b);
    store_at(r, j, n, far * a + near * b);
  }
}

void width_block_scalar(const float* width, float* l, float* r, std::size_t n) {
  for (std::size_t j = 0; j < n; ++j) {
    const float near = 0.5f + 0.5f * width[j], far = 0.5f - 0.5f * width[j];
    const float a = l[j], b = r[j];
    l[j] = near * a + far * b;
    r[j] = far * a + near * b;
  }
}

namespace {

// Diffuser k over frame j (at ring position at) by the scalar operations.
[[gnu::always_inline]] inline float diffuse_frame(const DiffuserSide& side, std::size_t k,
                                                  float size, float x, std::size_t at,
                                                  std::size_t n) {
  float* ring = side.rings[k];
  // The read comes before the write at the same position, so the ring still holds only earlier
  // frames.
  const float v = read_one(ring, side.base[k] * size * side.spread, at, n);
  const float t = x + side.g * v;
  ring[at] = settle_state_scalar(t);
  return v - side.g * t;
}

// Diffuser k over m frames (input x, output out), four frames to a vector where reads at
// delays of 5 .. n - 6 samples touch only cells written before the group and not
// rewritten by it. kBounded: every delay of the run is known to lie there.
template <bool kBounded>
void diffuse_one(const DiffuserSide& side, std::size_t k, const float* size, const float* x,
                 float* out, std::size_t pos, std::size_t n, std::size_t m) {
  using namespace simd;
  // With n = 100 and a group writing cells 50 to 53, its last frame at delay 5 reads cells 48 and
  // 49, and its first frame at delay 94 reads cells 56 and 57, clear of the group at both ends.
  const f32x4 shortest = splat(5.0f);
  const f32x4 longest = splat(static_cast<float>(n) - 6.0f);
  const f32x4 g = splat(side.g);
  const auto len = static_cast<std::int32_t>(n);
  float* ring = side.rings[k];
  const float base = side.base[k], spread = side.spread;
  i32x4 at4 = splat_i(static_cast<std::int32_t>(pos)) + i32x4{0, 1, 2, 3};
  // The comparison gives all-ones lanes, so the mask subtracts n only where a position passed the
  // end: pos 8 in a ring of 10 gives 8, 9, 0, 1.
  at4 -= (at4 > splat_i(len - 1)) & splat_i(len);
  std::size_t at = pos;
  std::size_t j = 0;
  for (; j + 4 <= m; j += 4) {
    const f32x4 d = splat(base) * load4(size + j) * splat(spread);
    // A NaN delay fails both comparisons and sends the group to the scalar branch.
    if (kBounded || all_lanes((d >= shortest) & (d <= longest))) {
      const f32x4 v = read_frames_at4(ring, d, at4, n);
      const f32x4 t = load4(x + j) + g * v;
      const f32x4 kept = settle_state4(t);
      if (at + 4 <= n) {
        store4(ring + at, kept);
      } else {
        for (std::size_t q = 0; q < 4; ++q) ring[at + q >= n ? at + q - n : at + q] = kept[q];
      }
      // The input at j was loaded before this store, which lets x and out be the same run.
      store4(out + j, v - g * t);
      at += 4;
      if (at >= n) at -= n;
    } else {
      // A short delay can need a cell written within this group: at delay 2, frame j + 2 reads
      // what frame j has just stored.
      for (std::size_t q = 0; q < 4; ++q) {
        out[j + q] = diffuse_frame(side, k, size[j + q], x[j + q], at, n);
        at = at + 1 == n ? 0 : at + 1;
      }
    }
    // This runs after either branch, keeping the vector positions in step with at.
    at4 += splat_i(4);
    at4 -= (at4 > splat_i(len - 1)) & splat_i(len);
  }
  for (; j < m; ++j) {
    out[j] = diffuse_frame(side, k, size[j], x[j], at, n);
    at = at + 1 == n ? 0 : at + 1;
  }
}

}  // namespace

void diffuse_side(const DiffuserSide& side, const float* size, const float* in, float* out,
                  std::size_t pos, std::size_t n, std::size_t m) {
  using namespace simd;
  // The run's smallest and largest sizes bound every delay (the products are monotonic):
  // a diffuser whose bounds lie within the limits needs no test per group.
  f32x4 lo = splat(0.0f), hi = splat(0.0f);
  // NaN sizes are tracked separately, since the minimum and maximum alone may not show them.
  i32x4 usable = splat_i(-1);
  const std::size_t whole = m / 4 * 4;
  for (std::size_t j = 0; j < whole; j += 4) {
    const f32x4 sf = load4(size + j);
    lo = j == 0 ? sf : vmin(lo, sf);
    hi = j == 0 ? sf : vmax(hi, sf);
    usable &= sf == sf;
  }
  const float size_lo = std::min({lo[0], lo[1], lo[2], lo[3]});
  const float size_hi = std::max({hi[0], hi[1], hi[2], hi[3]});
  for (std::size_t k = 0; k < 4; ++k) {
    const float* x = k == 0 ? in : out;
    // Taking both products and then their min and max keeps the bounds right even if a negative
    // factor swaps them. Base 100, spread 1 and sizes 0.5 to 1.5 give delays 50 to 150: a ring of
    // 200 skips the group tests, one of 150 (limit 144) keeps them.
    const float d_a = side.base[k] * size_lo * side.spread, d_b = side.base[k] * size_hi * side.spread;
    if (whole > 0 && all_lanes(usable) && std::min(d_a, d_b) >= 5.0f &&
        std::max(d_a, d_b) <= static_cast<float>(n) - 6.0f) {
      diffuse_one<true>(side, k, size, x, out, pos, n, m);
    } else {
      diffuse_one<false>(side, k, size, x, out, pos, n, m);
    }
  }
}

void diffuse_side_scalar(const DiffuserSide& side, const float* size, const float* in,
                         float* out, std::size_t pos, std::size_t n, std::size_t m) {
  std::size_t at = pos;
  for (std::size_t j = 0; j < m; ++j) {
    float x = in[j];
    // Going through all four diffusers per frame matches the run-by-run order above, as long as
    // the four rings are separate.
    for (std::size_t k = 0; k < 4; ++k) x = diffuse_frame(side, k, size[j], x, at, n);
    out[j] = x;
    at = at + 1 == n ? 0 : at + 1;
  }
}

}  // namespace brovane::kernels
