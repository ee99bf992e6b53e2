/*
 * Holds the retro effect's whole-run loops over plain float arrays: the wobble delay and its
 * interpolated reads, the drive curve, the tape curve and the final dry/wet mix. The delay times
 * written by the first pass are the ones the read pass takes as d. The vector loops advance four
 * frames at a time and pass i and n to the load and store helpers for a short last group, while
 * each scalar twin does the same arithmetic one frame at a time. No state is kept here between
 * calls; what must carry over, such as the write position or the finite flag, belongs to the
 * caller.
 */
#include "engine/devices/colour/retro/retro_kernels.hpp"

#include <limits>

#include "engine/dsp/catmull_rom.hpp"
#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/dsp/simd/f32x4.hpp"

namespace brovane::kernels {
namespace {

using simd::f32x4;
using simd::i32x4;
using simd::splat;

constexpr float kFloatMax = std::numeric_limits<float>::max();
// Amounts at or below this leave the samples bit for bit as they were; a NaN amount does too,
// since the comparison is then false.
constexpr float kModuleOn = 1e-4f;

}  // namespace

void retro_delay_block(const float* wobble, const float* wow, const float* flutter,
                       const float* drift, float latency, float rate, float* d, std::size_t n) {
  for (std::size_t i = 0; i < n; i += 4) {
    // The swing is in milliseconds, hence the later factor of 0.001 x rate. With wobble 1 at 48
    // kHz, the 2.6 peak moves the delay by 124.8 frames and the flutter's 0.1 by 4.8.
    const f32x4 swing = splat(2.6f) * sin_2pi4(simd::load_at(wow, i, n)) +
                        simd::load_at(drift, i, n) +
                        splat(0.1f) * sin_2pi4(simd::load_at(flutter, i, n));
    const f32x4 v = splat(latency) + simd::load_at(wobble, i, n) * swing * splat(0.001f) * splat(rate);
    simd::store_at(d, i, n, v);
  }
}

void retro_delay_block_scalar(const float* wobble, const float* wow, const float* flutter,
                              const float* drift, float latency, float rate, float* d,
                              std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const float swing = 2.6f * sin_2pi_scalar(wow[i]) + drift[i] + 0.1f * sin_2pi_scalar(flutter[i]);
    d[i] = latency + wobble[i] * swing * 0.001f * rate;
  }
}

void retro_delay_read_block(const float* left, const float* right, std::uint32_t size,
                            std::uint32_t position, const float* d, float* out_l, float* out_r,
                            std::size_t n) {
  // The mask works as a modulo only because size is a power of two; it also keeps each index
  // inside the memory, whatever the delay.
  const i32x4 mask = simd::splat_i(static_cast<std::int32_t>(size - 1));
  const i32x4 step = {0, 1, 2, 3};
  for (std::size_t i = 0; i < n; i += 4) {
    const i32x4 pos = (simd::splat_i(static_cast<std::int32_t>(position + i)) + step) & mask;
    // Adding size keeps p positive for delays shorter than the memory, so truncation rounds down.
    // With size 1024, position 10 and d 288.25, p is 745.75: at is 745, t is 0.75, and frames 744
    // to 747 are read.
    const f32x4 p = __builtin_convertvector(pos + simd::splat_i(static_cast<std::int32_t>(size)), f32x4) -
                    simd::load_at(d, i, n);
    const i32x4 at = __builtin_convertvector(p, i32x4);
    const f32x4 t = p - __builtin_convertvector(at, f32x4);
    // The newest frame touched is at + 2. For d = 1.5 that is the frame's own write position; at d
    // = 1 it would already be one further, where the oldest data still lies.
    const i32x4 im = (at - 1) & mask, i0 = at & mask, i1 = (at + 1) & mask, i2 = (at + 2) & mask;
    f32x4 l[4], r[4];
    for (int k = 0; k < 4; ++k) {
      l[0][k] = left[im[k]];
      l[1][k] = left[i0[k]];
      l[2][k] = left[i1[k]];
      l[3][k] = left[i2[k]];
      r[0][k] = right[im[k]];
      r[1][k] = right[i0[k]];
      r[2][k] = right[i1[k]];
      r[3][k] = right[i2[k]];
    }
    simd::store_at(out_l, i, n, catmull_rom(l[0], l[1], l[2], l[3], t));
    simd::store_at(out_r, i, n, catmull_rom(r[0], r[1], r[2], r[3], t));
  }
}

void retro_delay_read_block_scalar(const float* left, const float* right, std::uint32_t size,
                                   std::uint32_t position, const float* d, float* out_l,
                                   float* out_r, std::size_t n) {
  const std::uint32_t mask = size - 1;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t pos = (position + static_cast<std::uint32_t>(i)) & mask;
    const float p = static_cast<float>(static_cast<std::int32_t>(pos + size)) - d[i];
    // Truncation equals floor here only while p is not negative, which the added size ensures for
    // d up to size.
    const std::int32_t at = static_cast<std::int32_t>(p);
    const float t = p - static_cast<float>(at);
    const std::uint32_t u = static_cast<std::uint32_t>(at);
    const std::uint32_t im = (u - 1) & mask, i0 = u & mask, i1 = (u + 1) & mask, i2 = (u + 2) & mask;
    out_l[i] = catmull_rom(left[im], left[i0], left[i1], left[i2], t);
    out_r[i] = catmull_rom(right[im], right[i0], right[i1], right[i2], t);
  }
}

void retro_distort_block(const float* amount, float* pairs, std::size_t frames) {
  for (std::size_t i = 0; i < frames; i += 4) {
    const f32x4 v = simd::load_at(amount, i, frames);
    // At v = 1 the drive is 13 and k about 0.146, so quiet samples gain 13^0.25, about 1.9, while
    // loud ones level off near 0.146. At v = 0 the samples pass unchanged.
    const f32x4 drive = splat(1.0f) + splat(12.0f) * (v * v);
    const f32x4 k = pow4(drive, splat(-0.75f));
    // The last group may hold fewer than four frames, and pairs has no room promised beyond 4 x
    // frames floats, so the inner loop stops at the real count.
    const std::size_t count = frames - i < 4 ? frames - i : 4;
    for (std::size_t j = 0; j < count; ++j) {
      const int lane = static_cast<int>(j);
      // Here a vector holds one frame's four sub-samples, not four frames, so that frame's amount,
      // drive and gain are spread over all lanes.
      const f32x4 vj = simd::lane_splat(v, lane);
      float* at = pairs + 4 * (i + j);
      const f32x4 u = simd::load4(at);
      const f32x4 y = (splat(1.0f) - vj) * u +
                      vj * tanh4(simd::lane_splat(drive, lane) * u) * simd::lane_splat(k, lane);
      simd::store4(at, y);
    }
  }
}

void retro_distort_block_scalar(const float* amount, float* pairs, std::size_t frames) {
  for (std::size_t i = 0; i < frames; ++i) {
    const float v = amount[i];
    const float drive = 1.0f + 12.0f * (v * v);
    const float k = pow_scalar(drive, -0.75f);
    for (std::size_t j = 0; j < 4; ++j) {
      const float u = pairs[4 * i + j];
      pairs[4 * i + j] = (1.0f - v) * u + v * tanh_scalar(drive * u) * k;
    }
  }
}

namespace {

[[gnu::always_inline]] inline f32x4 tape4(f32x4 x, f32x4 q, f32x4 k, f32x4 w) {
  const f32x4 z = q * x;
  const f32x4 z2 = z * z;
  // The squared term has the same sign for both halves of the wave, which makes the curve
  // lopsided: z = 1 becomes tanh(1.025), z = -1 becomes tanh(-0.975).
  const f32x4 y = tanh4(z + splat(0.05f) * z2 / (z2 + splat(1.0f))) * k;
  // Silence leaves as 1e-20 instead of zero, far above the denormal range, so filters fed from it
  // do not decay into denormals.
  return x + (y - x) * w + splat(1e-20f);
}

inline float tape_scalar(float x, float q, float k, float w) {
  const float z = q * x;
  const float z2 = z * z;
  const float y = tanh_scalar(z + 0.05f * z2 / (z2 + 1.0f)) * k;
  return x + (y - x) * w + 1e-20f;
}

}  // namespace

void retro_magnetic_block(const float* amount, float* left, float* right, std::size_t n) {
  for (std::size_t i = 0; i < n; i += 4) {
    const f32x4 m = simd::load_at(amount, i, n);
    const i32x4 on = m > splat(kModuleOn);
    // The curve is skipped only when all four lanes are off; in a mixed group the selects below
    // return the untouched input for the lanes that are off.
    if (!(on[0] | on[1] | on[2] | on[3])) continue;
    const f32x4 q = splat(1.0f) + splat(3.0f) * m;
    const f32x4 k = pow4(q, splat(-0.8f));
    // The blend stops at the full curve, while q and k keep following m above 1. At m = 1, q is 4
    // and k about 0.33.
    const f32x4 w = simd::vmin(m, splat(1.0f));
    const f32x4 l = simd::load_at(left, i, n);
    const f32x4 r = simd::load_at(right, i, n);
    simd::store_at(left, i, n, on ? tape4(l, q, k, w) : l);
    simd::store_at(right, i, n, on ? tape4(r, q, k, w) : r);
  }
}

void retro_magnetic_block_scalar(const float* amount, float* left, float* right, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const float m = amount[i];
    if (!(m > kModuleOn)) continue;
    const float q = 1.0f + 3.0f * m;
    const float k = pow_scalar(q, -0.8f);
    const float w = simd::smin(m, 1.0f);
    left[i] = tape_scalar(left[i], q, k, w);
    right[i] = tape_scalar(right[i], q, k, w);
  }
}

float retro_output_block(const float* wet_l, const float* wet_r, const float* dry_l,
                         const float* dry_r, const float* mix, const float* gain, float* out_l,
                         float* out_r, float* mid, std::size_t n, bool& finite) {
  f32x4 peak = splat(0.0f);
  // Starts with every bit set and can only lose lanes.
  i32x4 ok = simd::splat_i(-1);
  const f32x4 big = splat(kFloatMax);
  for (std::size_t i = 0; i < n; i += 4) {
    const f32x4 m = simd::load_at(mix, i, n);
    const f32x4 g = simd::load_at(gain, i, n);
    const f32x4 dry = splat(1.0f) - m;
    const f32x4 l = (simd::load_at(wet_l, i, n) * m + simd::load_at(dry_l, i, n) * dry) * g;
    const f32x4 r = (simd::load_at(wet_r, i, n) * m + simd::load_at(dry_r, i, n) * dry) * g;
    simd::store_at(out_l, i, n, l);
    simd::store_at(out_r, i, n, r);
    simd::store_at(mid, i, n, (l + r) * splat(0.5f));
    const f32x4 al = simd::vabs(l), ar = simd::vabs(r);
    peak = simd::vmax(al, peak);
    peak = simd::vmax(ar, peak);
    // A NaN fails the comparison and an infinity exceeds the largest float, so one test catches
    // both.
    ok &= (al <= big) & (ar <= big);
  }
  // Only ever cleared, never set, so one flag can gather the result of several calls; the caller
  // must start it at true.
  finite = finite && simd::all_lanes(ok);
  return simd::smax(simd::smax(peak[0], peak[1]), simd::smax(peak[2], peak[3]));
}

float retro_output_block_scalar(const float* wet_l, const float* wet_r, const float* dry_l,
                                const float* dry_r, const float* mix, const float* gain,
                                float* out_l, float* out_r, float* mid, std::size_t n,
                                bool& finite) {
  float peak = 0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    const float dry = 1.0f - mix[i];
    const float l = (wet_l[i] * mix[i] + dry_l[i] * dry) * gain[i];
    const float r = (wet_r[i] * mix[i] + dry_r[i] * dry) * gain[i];
    out_l[i] = l;
    out_r[i] = r;
    mid[i] = (l + r) * 0.5f;
    const float al = simd::sabs(l), ar = simd::sabs(r);
    peak = simd::smax(al, peak);
    peak = simd::smax(ar, peak);
    finite = finite && al <= kFloatMax && ar <= kFloatMax;
  }
  return peak;
}

}  // namespace brovane::kernels
