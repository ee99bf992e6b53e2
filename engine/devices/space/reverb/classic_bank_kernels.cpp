/*
 * Runs the eight feedback combs and a single all-pass over short runs of samples. The comb pass
 * turns its reads from comb-major to frame-major, sums them, recurses through the frames with the
 * low-pass state in vector lanes, then turns the new values back. The state carries from one run
 * to the next, while the caller moves the ring data in and out. An empty run changes nothing,
 * which the callers use when a ring does not wrap.
 */
#include "engine/devices/space/reverb/classic_bank_kernels.hpp"

#include "engine/dsp/kernels/state_guard.hpp"
#include "engine/dsp/simd/lane_shuffles.hpp"

namespace brovane::kernels {

using simd::f32x4;
using simd::f32x8;
using simd::splat;
using simd::splat8;

// `writes` may be the same buffer as `reads`, as classic_bank_run passes it: everything is copied
// and summed before the first write. `in` must not overlap `sums`, which is complete before `in`
// is read. More than kCombRun frames would overrun the local array.
void classic_combs_run(const float* reads, const float* in, float fb, float dc, f32x8& state,
                       float* writes, float* sums, std::size_t m) {
  // Frame-major copies of the reads and the writes: eight floats per frame.
  alignas(32) float frames[kCombRun * 8];
  std::size_t j = 0;
  for (; j + 4 <= m; j += 4) {
#pragma GCC unroll 2
    // Half 0 handles combs 0 to 3 and half 1 combs 4 to 7, each filling its four floats of the
    // eight-float frames.
    for (std::size_t half = 0; half < 2; ++half) {
      const float* r = reads + half * 4 * kCombRun + j;
      f32x4 a = simd::load4(r), b = simd::load4(r + kCombRun), c = simd::load4(r + 2 * kCombRun),
            d = simd::load4(r + 3 * kCombRun);
      // Before the transpose each vector is one comb over four frames; after it, each is one frame
      // over four combs, hence the stores eight floats apart.
      lanes::transpose4(a, b, c, d);
      float* f = frames + j * 8 + half * 4;
      simd::store4(f, a);
      simd::store4(f + 8, b);
      simd::store4(f + 16, c);
      simd::store4(f + 24, d);
    }
  }
  for (; j < m; ++j) {
    // Frames beyond a multiple of four go one by one: m = 10 leaves frames 8 and 9.
    for (std::size_t k = 0; k < 8; ++k) frames[j * 8 + k] = reads[k * kCombRun + j];
  }
  // The sums, frame-wise in comb order.
  for (j = 0; j + 4 <= m; j += 4) {
    f32x4 s = simd::load4(reads + j);
#pragma GCC unroll 7
    for (std::size_t k = 1; k < 8; ++k) s += simd::load4(reads + k * kCombRun + j);
    simd::store4(sums + j, s);
  }
  for (; j < m; ++j) {
    float s = reads[j];
    for (std::size_t k = 1; k < 8; ++k) s += reads[k * kCombRun + j];
    sums[j] = s;
  }
  // The recursion, in two four-lane halves held in registers; the flush is a branch
  // (almost never taken on a sounding comb), so only the multiply and add are on the
  // chain from frame to frame.
  const f32x4 vdc = splat(dc), one_minus_dc = splat(1.0f - dc), vfb = splat(fb);
  f32x4 lo = low_half(state), hi = high_half(state);
  for (j = 0; j < m; ++j) {
    float* f = frames + j * 8;
    lo = lo * vdc + one_minus_dc * simd::load4(f);
    hi = hi * vdc + one_minus_dc * simd::load4(f + 4);
    if (!simd::all_lanes(usable4(lo) & usable4(hi))) [[unlikely]] {
      lo = settle_state4(lo);
      hi = settle_state4(hi);
    }
    const f32x4 x = splat(in[j]);
    // The new comb values replace the reads in the frame buffer, so the sums cannot be taken from
    // it after this loop.
    simd::store4(f, settle_state4(lo * vfb + x));
    simd::store4(f + 4, settle_state4(hi * vfb + x));
  }
  state = join_halves(lo, hi);
  // Back to comb-major.
  for (j = 0; j + 4 <= m; j += 4) {
#pragma GCC unroll 2
    for (std::size_t half = 0; half < 2; ++half) {
      const float* f = frames + j * 8 + half * 4;
      f32x4 a = simd::load4(f), b = simd::load4(f + 8), c = simd::load4(f + 16),
            d = simd::load4(f + 24);
      lanes::transpose4(a, b, c, d);
      float* w = writes + half * 4 * kCombRun + j;
      simd::store4(w, a);
      simd::store4(w + kCombRun, b);
      simd::store4(w + 2 * kCombRun, c);
      simd::store4(w + 3 * kCombRun, d);
    }
  }
  for (; j < m; ++j) {
    for (std::size_t k = 0; k < 8; ++k) writes[k * kCombRun + j] = frames[j * 8 + k];
  }
}

void classic_combs_run_scalar(const float* reads, const float* in, float fb, float dc,
                              Lanes8& state, float* writes, float* sums, std::size_t m) {
  for (std::size_t j = 0; j < m; ++j) {
    float sum = 0.0f;
    for (std::size_t k = 0; k < 8; ++k) {
      const float y = reads[k * kCombRun + j];
      state[k] = settle_state_scalar(state[k] * dc + (1.0f - dc) * y);
      writes[k * kCombRun + j] = settle_state_scalar(state[k] * fb + in[j]);
      // Starting from y rather than adding it to 0 keeps a negative zero, as the vector sum does.
      sum = k == 0 ? y : sum + y;
    }
    sums[j] = sum;
  }
}

void classic_allpass_run(float* cells, float* a, std::size_t m) {
  std::size_t j = 0;
  for (; j + 4 <= m; j += 4) {
    const f32x4 v = simd::load4(cells + j);
    const f32x4 x = simd::load4(a + j);
    // The new cell and the output both need the old v and x, so both are loaded before either
    // store. With v = 1 and x = 0.2 the cell becomes 0.7 and the output 0.8.
    simd::store4(cells + j, settle_state4(v * splat(0.5f) + x));
    simd::store4(a + j, v - x);
  }
  if (j < m) {
    const f32x4 v = simd::load_at(cells, j, m);
    const f32x4 x = simd::load_at(a, j, m);
    simd::store_at(cells, j, m, settle_state4(v * splat(0.5f) + x));
    simd::store_at(a, j, m, v - x);
  }
}

void classic_allpass_run_scalar(float* cells, float* a, std::size_t m) {
  for (std::size_t j = 0; j < m; ++j) {
    // The old cell is held because the next line overwrites it before the output uses it.
    const float v = cells[j];
    cells[j] = settle_state_scalar(v * 0.5f + a[j]);
    a[j] = v - a[j];
  }
}

}  // namespace brovane::kernels
