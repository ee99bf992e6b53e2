/*
 * Adds one windowed grain, read from the stereo input rings, to the wet signal at one output time
 * or over a run of them. For each time grain_add works out weight and source position, and
 * read_grain turns the position into two samples. Over a run, grain_run picks the AVX2 pass or the
 * scalar loop over grain_add, and the AVX2 pass hands back to that loop each block of eight it
 * cannot read as one filter. Output is added to what the arrays hold, so overlapping grains can
 * share them.
 */
#include "engine/devices/voice/shifter/grain_read.hpp"

#include <algorithm>
#include <cmath>

#include "engine/devices/voice/smoothstep.hpp"
#include "engine/devices/voice/voice_kernels.hpp"
#include "engine/dsp/simd/avx2_dispatch.hpp"
#include "engine/dsp/simd/simd_path.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace brovane {

void read_grain(const InputRings& rings, const SincTable& table, std::int64_t now, double pos,
                float& out_l, float& out_r) {
  // Floor, not a plain cast, keeps frac in [0, 1) for negative positions too.
  const double fl = std::floor(pos);
  const std::int64_t i = static_cast<std::int64_t>(fl);
  const double frac = pos - fl;
  // Rounds the fraction to the nearest of 256 steps, so the result runs from 0 to 256: a fraction
  // of 0.25 gives 64, and 0.999 gives 256, which is the next whole sample.
  const std::int64_t phase = static_cast<std::int64_t>(frac * 256.0 + 0.5);
  const std::uint64_t mask = rings.mask;
  auto at = [mask](const std::vector<float>& ring, std::int64_t t) {
    return ring[static_cast<std::uint64_t>(t) & mask];
  };
  // This cannot read past the clock: a fraction this large means pos is not whole, so pos <= now
  // implies i + 1 <= now.
  if (phase >= 256) {
    out_l = at(rings.left, i + 1);
    out_r = at(rings.right, i + 1);
  } else if (phase == 0) {
    out_l = at(rings.left, i);
    out_r = at(rings.right, i);
  } else if (i + 4 <= now) {
    const float* taps = table.data() + static_cast<std::size_t>(phase) * kSincTaps;
    const std::uint64_t j = static_cast<std::uint64_t>(i - 3) & mask;
    // The kernel needs eight adjacent values. With a ring of 8192, j = 8186 would run to 8194, so
    // the taps' samples are first gathered through the mask.
    if (j + kSincTaps <= rings.length()) {
      kernels::dot8_stereo(taps, rings.left.data() + j, rings.right.data() + j, out_l, out_r);
    } else {
      float l8[kSincTaps], r8[kSincTaps];
      for (std::size_t k = 0; k < kSincTaps; ++k) {
        l8[k] = at(rings.left, i - 3 + static_cast<std::int64_t>(k));
        r8[k] = at(rings.right, i - 3 + static_cast<std::int64_t>(k));
      }
      kernels::dot8_stereo(taps, l8, r8, out_l, out_r);
    }
  } else {
    // Too close to the clock for the sinc's later taps, so this draws a straight line between two
    // neighbours, using the exact fraction instead of the rounded phase.
    const std::int64_t next = std::min(i + 1, now);
    const float w = static_cast<float>(frac);
    const float al = at(rings.left, i), ar = at(rings.right, i);
    out_l = al + w * (at(rings.left, next) - al);
    out_r = ar + w * (at(rings.right, next) - ar);
  }
}

bool grain_add(const InputRings& rings, const SincTable& table, const Grain& g, std::int64_t now,
               float& wet_l, float& wet_r) {
  const double t = static_cast<double>(now);
  // The subtraction happens in double and only the small difference is narrowed, so a large clock
  // value costs no precision.
  const float x = static_cast<float>(t - g.centre);
  if (x >= g.right_half) return false;
  // u is 0 at the centre and 1 at either edge, each side scaled by its own half. A zero half never
  // gives 0 / 0: the right side has already returned, and the left side divides a positive number
  // and ends as infinity.
  const float u = x < 0.0f ? -x / g.left_half : x / g.right_half;
  if (u >= 1.0f) return false;
  // At the centre the read sits exactly delay behind the clock, and from there it moves at rate.
  // With centre 10000, delay 480 and rate 1.5, time 10010 reads 9530 + 5 = 9535. The clamp to t
  // keeps a fast grain from overtaking the input.
  const double pos = std::min((t - g.delay) + static_cast<double>(x * (g.rate - 1.0f)), t);
  float vl, vr;
  read_grain(rings, table, now, pos, vl, vr);
  const float w = g.gain * (1.0f - smoothstep(u));
  wet_l += vl * w;
  wet_r += vr * w;
  return true;
}

void grain_run_scalar(const InputRings& rings, const SincTable& table, const Grain& g,
                      std::uint64_t t0, std::size_t n, float* wet_l, float* wet_r,
                      std::int32_t* sounded) {
  for (std::size_t k = 0; k < n; ++k) {
    // Entries are set but not cleared, so marks left by earlier grains survive.
    if (grain_add(rings, table, g, static_cast<std::int64_t>(t0 + k), wet_l[k], wet_r[k])) sounded[k] = -1;
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
namespace {

// Which of four read positions lie in [f, f + 1) at the phase ph0 (their first sample f).
BROVANE_TARGET_AVX2 inline int grain_same_reads(__m256d pos, __m256d f, __m256d ph0) {
  const __m256d one = _mm256_set1_pd(1.0);
  // The phase is left untruncated here; lying in [ph0, ph0 + 1) is the same as truncating to ph0.
  // For f = 101 and ph0 = 64, position 101.25 gives 64.5 and passes.
  const __m256d ph = _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(pos, f), _mm256_set1_pd(256.0)), _mm256_set1_pd(0.5));
  const __m256d ok = _mm256_and_pd(
      _mm256_and_pd(_mm256_cmp_pd(f, pos, _CMP_LE_OQ), _mm256_cmp_pd(pos, _mm256_add_pd(f, one), _CMP_LT_OQ)),
      _mm256_and_pd(_mm256_cmp_pd(ph, ph0, _CMP_GE_OQ), _mm256_cmp_pd(ph, _mm256_add_pd(ph0, one), _CMP_LT_OQ)));
  return _mm256_movemask_pd(ok);
}

// Eight output times at once: window, weights and read positions in registers; where the
// eight reads fall on consecutive samples at one phase (as a grain read at rate 1 does) they
// are one eight-tap filter over the ring, added tap by tap as the one-at-a-time read adds.
BROVANE_TARGET_AVX2 void grain_run_avx2(const InputRings& rings, const SincTable& table, const Grain& g,
                                        std::uint64_t t0, std::size_t n, float* wet_l, float* wet_r,
                                        std::int32_t* sounded) {
  const float* left = rings.left.data();
  const float* right = rings.right.data();
  const std::uint64_t mask = rings.mask, length = rings.length();
  const __m256d lo_lanes = _mm256_setr_pd(0.0, 1.0, 2.0, 3.0), hi_lanes = _mm256_setr_pd(4.0, 5.0, 6.0, 7.0);
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
  const __m256 sign = _mm256_set1_ps(-0.0f);
  const __m256 left_half = _mm256_set1_ps(g.left_half), right_half = _mm256_set1_ps(g.right_half);
  const __m256 gain = _mm256_set1_ps(g.gain), slope = _mm256_set1_ps(g.rate - 1.0f);
  const __m256 three = _mm256_set1_ps(3.0f), two = _mm256_set1_ps(2.0f);
  const __m256d centre = _mm256_set1_pd(g.centre), delay = _mm256_set1_pd(g.delay);
  // The last block may be partial but still loads and stores eight values, up to seven past n,
  // which is what the padding is for.
  for (std::size_t k = 0; k < n; k += 8) {
    const std::uint64_t t = t0 + k;
    const __m256d tb = _mm256_set1_pd(static_cast<double>(t));
    const __m256d t_lo = _mm256_add_pd(tb, lo_lanes), t_hi = _mm256_add_pd(tb, hi_lanes);
    const __m256 x = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(_mm256_sub_pd(t_lo, centre))),
                                          _mm256_cvtpd_ps(_mm256_sub_pd(t_hi, centre)), 1);
    const __m256 neg = _mm256_cmp_ps(x, zero, _CMP_LT_OQ);
    const __m256 u = _mm256_div_ps(_mm256_blendv_ps(x, _mm256_xor_ps(x, sign), neg),
                                   _mm256_blendv_ps(right_half, left_half, neg));
    const __m256i in_run = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<std::int32_t>(std::min<std::size_t>(n - k, 8))), lanes);
    // The negated, unordered comparisons let a NaN through, just as the early returns of grain_add
    // do.
    const __m256 live = _mm256_and_ps(_mm256_and_ps(_mm256_castsi256_ps(in_run), _mm256_cmp_ps(x, right_half, _CMP_NGE_UQ)),
                                      _mm256_cmp_ps(u, one, _CMP_NGE_UQ));
    const int live_bits = _mm256_movemask_ps(live);
    if (live_bits == 0) {
      // Past the window's end nothing sounds again.
      if (_mm256_cvtss_f32(x) >= g.right_half) return;
      // Here lane 0 is still ahead of the window's left edge, so a later block may sound.
      continue;
    }
    const __m256 xr = _mm256_mul_ps(x, slope);
    const __m256d a_lo = _mm256_add_pd(_mm256_sub_pd(t_lo, delay), _mm256_cvtps_pd(_mm256_castps256_ps128(xr)));
    const __m256d a_hi = _mm256_add_pd(_mm256_sub_pd(t_hi, delay), _mm256_cvtps_pd(_mm256_extractf128_ps(xr, 1)));
    // With this operand order the minimum yields the same value as std::min in grain_add, even for
    // a NaN position.
    const __m256d pos_lo = _mm256_min_pd(t_lo, a_lo), pos_hi = _mm256_min_pd(t_hi, a_hi);

    // The first time's read fixes the case; every sounding one must fall on the next
    // sample at the same phase.
    const double p = _mm256_cvtsd_f64(pos_lo);
    const double fl0 = std::floor(p);
    const std::int64_t i0 = static_cast<std::int64_t>(fl0);
    const std::int64_t phase = static_cast<std::int64_t>((p - fl0) * 256.0 + 0.5);
    const __m256d base = _mm256_set1_pd(fl0), ph0 = _mm256_set1_pd(static_cast<double>(phase));
    const int same = grain_same_reads(pos_lo, _mm256_add_pd(base, lo_lanes), ph0) |
                     (grain_same_reads(pos_hi, _mm256_add_pd(base, hi_lanes), ph0) << 4);
    __m256 vl, vr;
    // Lanes that do not sound may disagree, since their results are dropped by the blend below. At
    // rate 1.25 lane 7 has drifted 1.75 samples from its expected place, so such a block goes to
    // the scalar loop if that lane sounds.
    bool read = (live_bits & ~same) == 0;
    if (read && (phase >= 256 || phase == 0)) {
      const std::uint64_t j = static_cast<std::uint64_t>(i0 + (phase >= 256 ? 1 : 0)) & mask;
      read = j + 8 <= length;
      if (read) {
        vl = _mm256_loadu_ps(left + j);
        vr = _mm256_loadu_ps(right + j);
      }
    } else if (read) {
      const std::uint64_t j = static_cast<std::uint64_t>(i0 - 3) & mask;
      // Source and clock both advance by one per lane, so checking lane 0 against t covers all
      // eight. Eight lanes of eight taps span 15 adjacent samples, which must not cross the ring's
      // end.
      read = i0 + 4 <= static_cast<std::int64_t>(t) && j + 15 <= length;
      if (read) {
        const float* taps = table.data() + static_cast<std::size_t>(phase) * kSincTaps;
        __m256 tap = _mm256_broadcast_ss(taps);
        vl = _mm256_mul_ps(tap, _mm256_loadu_ps(left + j));
        vr = _mm256_mul_ps(tap, _mm256_loadu_ps(right + j));
        // Lane m sums taps[q] times the sample at j + m + q, which is the whole eight-tap read for
        // time t + m.
        for (std::size_t q = 1; q < kSincTaps; ++q) {
          tap = _mm256_broadcast_ss(taps + q);
          vl = _mm256_add_ps(vl, _mm256_mul_ps(tap, _mm256_loadu_ps(left + j + q)));
          vr = _mm256_add_ps(vr, _mm256_mul_ps(tap, _mm256_loadu_ps(right + j + q)));
        }
      }
    }
    if (!read) {
      // Nothing of this block has been stored yet, so the scalar loop can add all of it without
      // counting any sample twice.
      grain_run_scalar(rings, table, g, t, std::min<std::size_t>(8, n - k), wet_l + k, wet_r + k, sounded + k);
      continue;
    }
    const __m256 w = _mm256_mul_ps(gain, _mm256_sub_ps(one, _mm256_mul_ps(_mm256_mul_ps(u, u),
                                                                          _mm256_sub_ps(three, _mm256_mul_ps(two, u)))));
    const __m256 l = _mm256_loadu_ps(wet_l + k), r = _mm256_loadu_ps(wet_r + k);
    // Blending puts the old value back in lanes outside the window or past n, whatever was read
    // for them.
    _mm256_storeu_ps(wet_l + k, _mm256_blendv_ps(l, _mm256_add_ps(l, _mm256_mul_ps(vl, w)), live));
    _mm256_storeu_ps(wet_r + k, _mm256_blendv_ps(r, _mm256_add_ps(r, _mm256_mul_ps(vr, w)), live));
    float* s = reinterpret_cast<float*>(sounded + k);
    // A live lane is all ones, which is -1 as an integer; OR keeps the marks of other grains.
    _mm256_storeu_ps(s, _mm256_or_ps(_mm256_loadu_ps(s), live));
  }
}

}  // namespace
#endif

void grain_run(const InputRings& rings, const SincTable& table, const Grain& g, std::uint64_t t0,
               std::size_t n, float* wet_l, float* wet_r, std::int32_t* sounded) {
#if defined(__x86_64__) && defined(__GNUC__)
  // The choice is made at run time, because the AVX2 pass is compiled for instructions that the
  // rest of the build need not assume.
  if (simd_path() >= SimdPath::Avx2) return grain_run_avx2(rings, table, g, t0, n, wet_l, wet_r, sounded);
#endif
  grain_run_scalar(rings, table, g, t0, n, wet_l, wet_r, sounded);
}

}  // namespace brovane
