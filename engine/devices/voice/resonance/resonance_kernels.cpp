/*
 * Holds the inner loops of the suppressor, each as a four-lane form and a scalar twin with the
 * same arithmetic. Two real channels share one interleaved complex array of 2n floats: pack_frame
 * fills it, follow_power and apply_gains separate the channels again through the symmetry of the
 * spectrum, and overlap_add takes them back out after the inverse transform. Between those two
 * spectrum steps, the level, trend and cut kernels work on plain arrays with one value per bin.
 * The loops keep no state of their own; smoothed powers, cuts and overlap sums live in the
 * caller's arrays.
 */
#include "engine/devices/voice/resonance/resonance_kernels.hpp"

#include "engine/dsp/kernels/level_kernels.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/dsp/simd/lane_shuffles.hpp"

namespace brovane::resonance_kernels {
namespace {

using namespace simd;

constexpr float kCutFloor = 1e-4f;
constexpr float kPowerFloor = 1e-24f;

// Channel A's and B's parts of bin k (real and imaginary parts of each).
struct BinPair {
  float ar, ai, br, bi;
};
// For real channels, Z(n - k) holds the conjugates of A and B, so sums and differences with Z(k)
// separate them. Z(k) = 3 + 1i and Z(n - k) = 1 + 5i give A = 2 - 2i and B = 3 - 1i. The mask
// sends bin 0 to itself and needs n to be a power of two.
inline BinPair unpack_one(const float* z, std::size_t k, std::size_t n) {
  const std::size_t m = (n - k) & (n - 1);
  const float kr = z[2 * k], ki = z[2 * k + 1], nr = z[2 * m], ni = z[2 * m + 1];
  return {(kr + nr) * 0.5f, (ki - ni) * 0.5f, (ki + ni) * 0.5f, (nr - kr) * 0.5f};
}

struct BinPair4 {
  f32x4 ar, ai, br, bi;
};
// Bins k..k+3 (1 <= k, k + 3 <= n/2): Z(n - k - 3 .. n - k) loaded and turned around.
[[gnu::always_inline]] inline BinPair4 unpack4(const float* z, std::size_t k, std::size_t n) {
  const f32x4 lo = load4(z + 2 * k), hi = load4(z + 2 * k + 4);
  const f32x4 kr = lanes::mix<0, 2, 4, 6>(lo, hi), ki = lanes::mix<1, 3, 5, 7>(lo, hi);
  // The mirror bins lie in descending order: with k = 1 and n = 1024 the load starts at 1020, and
  // the reversal pairs bin 1 with 1023. As k is at least 1, no wrap is needed.
  const std::size_t m = n - k - 3;
  const f32x4 nlo = load4(z + 2 * m), nhi = load4(z + 2 * m + 4);
  const f32x4 nr = lanes::swizzle<3, 2, 1, 0>(lanes::mix<0, 2, 4, 6>(nlo, nhi));
  const f32x4 ni = lanes::swizzle<3, 2, 1, 0>(lanes::mix<1, 3, 5, 7>(nlo, nhi));
  const f32x4 half = splat(0.5f);
  return {(kr + nr) * half, (ki - ni) * half, (ki + ni) * half, (nr - kr) * half};
}

// A coefficient of 1 jumps straight to the target. The floor keeps the later logarithm finite in
// silence.
inline float follow_one_power(float p, float target, float coeff) {
  return smax(p + (target - p) * coeff, kPowerFloor);
}

// The targets of one bin; returns their sum.
inline float power_one(const PowerRuns& r, std::size_t k, std::size_t n, float coeff, bool linked) {
  const BinPair v = unpack_one(r.packed, k, n);
  float ta = v.ar * v.ar + v.ai * v.ai;
  float tb = v.br * v.br + v.bi * v.bi;
  // Equal targets give both channels the same spectrum to analyse. The returned sum is unaffected:
  // 4 and 2 become 3 and 3, still 6.
  if (linked) ta = tb = (ta + tb) * 0.5f;
  r.power_a[k] = follow_one_power(r.power_a[k], ta, coeff);
  r.power_b[k] = follow_one_power(r.power_b[k], tb, coeff);
  return ta + tb;
}

// Both channels are read out before anything is written, since bin k and its mirror are
// overwritten in place.
inline void gains_one(float* z, std::size_t k, std::size_t n, float ga, float gb) {
  const BinPair v = unpack_one(z, k, n);
  const float ar = ga * v.ar, ai = ga * v.ai, br = gb * v.br, bi = gb * v.bi;
  z[2 * k] = ar - bi;
  z[2 * k + 1] = ai + br;
  // Bin 0 would put its mirror at index n, past the end, and bin n/2 is its own mirror; the write
  // above already completes both.
  if (k < n - k && k != 0) {
    z[2 * (n - k)] = ar + bi;
    z[2 * (n - k) + 1] = br - ai;
  }
}

// The cut grows by 2 dB per dB of excess: 1.5 dB over the threshold asks for 3 dB, and a depth of
// 6 dB is reached at 3 dB. Focus scales after the limit, so at the range edges the deepest
// possible cut shrinks as well.
inline float wanted_one(float level, float trend, float focus, float threshold, float depth) {
  const float x = level - trend - threshold;
  return x > 0.0f ? smin(depth, 2.0f * x) * focus : 0.0f;
}

// The parabola is 1 at the centre and reaches 0 at distance width, one bin beyond the half-width.
// With half-width 1 the width is 2, so a 4 dB cut leaves 3 dB on each neighbour.
inline float notch_one(float spread, float j, float centre, float width, float cut) {
  const float q = sabs(j - centre) / width;
  return smax(spread, (1.0f - q * q) * cut);
}

// Attack applies while the cut has to grow, release otherwise. Results under the floor become
// exactly 0, so a release ends instead of shrinking without end.
inline float follow_one(float cut, float target, float attack, float release) {
  const float c = cut + (target - cut) * (cut < target ? attack : release);
  return c < kCutFloor ? 0.0f : c;
}

// Reads one value on either side, so it must not be used on the first or last bin. A lone 4 dB
// value would average down to 2 dB; the 0.9 limit holds it at 3.6 dB.
inline float target_one(const float* s) {
  const float t = 0.25f * s[-1] + 0.5f * s[0] + 0.25f * s[1];
  return smax(t, 0.9f * s[0]);
}

inline float gain_one(float cut, float mix, bool delta) {
  const float pass = kernels::exp2_nonpos_scalar(-cut * kernels::kDbToLog2);
  const float g = 1.0f - (1.0f - pass) * mix;
  return delta ? 1.0f - g : g;
}

}  // namespace

void pack_frame(const FrameRuns& r, std::size_t n, bool mid_side) {
  const f32x4 half = splat(0.5f);
  for (std::size_t j = 0; j < n; j += 4) {
    f32x4 a = load4(r.a + j), b = load4(r.b + j);
    if (mid_side) {
      const f32x4 mid = (a + b) * half;
      b = (a - b) * half;
      a = mid;
    }
    const f32x4 w = load4(r.window + j);
    a = a * w;
    b = b * w;
    store4(r.packed + 2 * j, lanes::mix<0, 4, 1, 5>(a, b));
    store4(r.packed + 2 * j + 4, lanes::mix<2, 6, 3, 7>(a, b));
  }
}

void pack_frame_scalar(const FrameRuns& r, std::size_t n, bool mid_side) {
  for (std::size_t j = 0; j < n; ++j) {
    float a = r.a[j], b = r.b[j];
    if (mid_side) {
      const float mid = (a + b) * 0.5f;
      b = (a - b) * 0.5f;
      a = mid;
    }
    r.packed[2 * j] = a * r.window[j];
    r.packed[2 * j + 1] = b * r.window[j];
  }
}

// Adds to what earlier frames left in both accumulators, so the caller has to shift and clear them
// between frames. The transforms are unnormalised and the window is applied twice, so scale is the
// only place here where either can be compensated.
void overlap_add(const OverlapRuns& r, std::size_t n, float scale, bool mid_side) {
  const f32x4 s = splat(scale);
  for (std::size_t j = 0; j < n; j += 4) {
    const f32x4 lo = load4(r.packed + 2 * j), hi = load4(r.packed + 2 * j + 4);
    const f32x4 w = load4(r.window + j);
    const f32x4 re = lanes::mix<0, 2, 4, 6>(lo, hi) * w * s;
    const f32x4 im = lanes::mix<1, 3, 5, 7>(lo, hi) * w * s;
    if (mid_side) {
      store4(r.left + j, load4(r.left + j) + (re + im));
      store4(r.right + j, load4(r.right + j) + (re - im));
    } else {
      store4(r.left + j, load4(r.left + j) + re);
      store4(r.right + j, load4(r.right + j) + im);
    }
  }
}

void overlap_add_scalar(const OverlapRuns& r, std::size_t n, float scale, bool mid_side) {
  for (std::size_t j = 0; j < n; ++j) {
    const float re = r.packed[2 * j] * r.window[j] * scale;
    const float im = r.packed[2 * j + 1] * r.window[j] * scale;
    if (mid_side) {
      r.left[j] += re + im;
      r.right[j] += re - im;
    } else {
      r.left[j] += re;
      r.right[j] += im;
    }
  }
}

// Both twins: bin 0 alone, then bins 1..n/2 in groups of four with one partial sum per
// lane.
float follow_power(const PowerRuns& r, std::size_t n, float coeff, bool linked) {
  // Bin 0 has no separate mirror block to load, so it goes through the scalar path and its sum
  // seeds lane 0. The groups after it reach n/2 exactly when n is a multiple of 8: for 1024 the
  // last one is bins 509 to 512.
  float sum0 = power_one(r, 0, n, coeff, linked);
  const f32x4 c = splat(coeff), floor = splat(kPowerFloor), half = splat(0.5f);
  f32x4 total = {sum0, 0.0f, 0.0f, 0.0f};
  for (std::size_t k = 1; k + 3 <= n / 2; k += 4) {
    const BinPair4 v = unpack4(r.packed, k, n);
    f32x4 ta = v.ar * v.ar + v.ai * v.ai;
    f32x4 tb = v.br * v.br + v.bi * v.bi;
    if (linked) ta = tb = (ta + tb) * half;
    total = total + (ta + tb);
    const f32x4 pa = load4(r.power_a + k), pb = load4(r.power_b + k);
    store4(r.power_a + k, vmax(pa + (ta - pa) * c, floor));
    store4(r.power_b + k, vmax(pb + (tb - pb) * c, floor));
  }
  // The result is the frame's unsmoothed power over bins 0 to n/2. The scalar twin adds its four
  // partial sums in this same order, so that rounding follows the same path.
  return (total[0] + total[1]) + (total[2] + total[3]);
}

float follow_power_scalar(const PowerRuns& r, std::size_t n, float coeff, bool linked) {
  float total[4] = {power_one(r, 0, n, coeff, linked), 0.0f, 0.0f, 0.0f};
  for (std::size_t k = 1; k + 3 <= n / 2; k += 4) {
    for (std::size_t i = 0; i < 4; ++i) total[i] += power_one(r, k + i, n, coeff, linked);
  }
  return (total[0] + total[1]) + (total[2] + total[3]);
}

void apply_gains(float* z, std::size_t n, const float* gain_a, const float* gain_b) {
  gains_one(z, 0, n, gain_a[0], gain_b[0]);
  for (std::size_t k = 1; k + 3 <= n / 2; k += 4) {
    const BinPair4 v = unpack4(z, k, n);
    const f32x4 ga = load4(gain_a + k), gb = load4(gain_b + k);
    const f32x4 ar = ga * v.ar, ai = ga * v.ai, br = gb * v.br, bi = gb * v.bi;
    const f32x4 kr = ar - bi, ki = ai + br;
    store4(z + 2 * k, lanes::mix<0, 4, 1, 5>(kr, ki));
    store4(z + 2 * k + 4, lanes::mix<2, 6, 3, 7>(kr, ki));
    // Bins n - k - 3 .. n - k in memory order; at k + 3 = n/2 the shared bin gets the
    // same value twice.
    const f32x4 nr = lanes::swizzle<3, 2, 1, 0>(ar + bi);
    const f32x4 ni = lanes::swizzle<3, 2, 1, 0>(br - ai);
    const std::size_t m = n - k - 3;
    store4(z + 2 * m, lanes::mix<0, 4, 1, 5>(nr, ni));
    store4(z + 2 * m + 4, lanes::mix<2, 6, 3, 7>(nr, ni));
  }
}

void apply_gains_scalar(float* z, std::size_t n, const float* gain_a, const float* gain_b) {
  // Stopping at n/2 matters: gains_one also writes the mirror, so going further would apply the
  // gains twice.
  for (std::size_t k = 0; k <= n / 2; ++k) gains_one(z, k, n, gain_a[k], gain_b[k]);
}

void level_db(const float* power, float* level, std::size_t n) {
  std::size_t k = 0;
  // The conversion expects an amplitude, and power is an amplitude squared, so half the dB value
  // is right. The power floor of 1e-24 becomes -240 dB.
  for (; k + 4 <= n; k += 4) store4(level + k, kernels::db_from_gain4(load4(power + k)) * splat(0.5f));
  level_db_scalar(power + k, level + k, n - k);
}

void level_db_scalar(const float* power, float* level, std::size_t n) {
  for (std::size_t k = 0; k < n; ++k) level[k] = kernels::db_from_gain_scalar(power[k]) * 0.5f;
}

void widen_max(const float* in, float* out, std::size_t n, std::size_t step) {
  // The last step entries have no partner and are copied. For 513 values and step 4, 509 are
  // paired and the final 4 pass through.
  const std::size_t pairs = n > step ? n - step : 0;
  std::size_t i = 0;
  for (; i + 4 <= pairs; i += 4) store4(out + i, vmax(load4(in + i), load4(in + i + step)));
  for (; i < pairs; ++i) out[i] = smax(in[i], in[i + step]);
  for (; i < n; ++i) out[i] = in[i];
}

void widen_max_scalar(const float* in, float* out, std::size_t n, std::size_t step) {
  for (std::size_t i = 0; i < n; ++i) out[i] = i + step < n ? smax(in[i], in[i + step]) : in[i];
}

void wanted_cut(const WantedRuns& r, std::size_t n, float threshold_db, float depth_db) {
  const f32x4 thr = splat(threshold_db), depth = splat(depth_db), zero = splat(0.0f);
  std::size_t k = 0;
  for (; k + 4 <= n; k += 4) {
    const f32x4 x = load4(r.level + k) - load4(r.trend + k) - thr;
    const f32x4 w = vmin(depth, splat(2.0f) * x) * load4(r.focus + k);
    // The product is computed in all lanes and would be negative below the threshold, so those
    // lanes are replaced by zero.
    store4(r.wanted + k, x > zero ? w : zero);
  }
  for (; k < n; ++k) r.wanted[k] = wanted_one(r.level[k], r.trend[k], r.focus[k], threshold_db, depth_db);
}

void wanted_cut_scalar(const WantedRuns& r, std::size_t n, float threshold_db, float depth_db) {
  for (std::size_t k = 0; k < n; ++k) {
    r.wanted[k] = wanted_one(r.level[k], r.trend[k], r.focus[k], threshold_db, depth_db);
  }
}

void notch(float* spread, std::size_t from, std::size_t to, std::size_t centre,
           std::size_t half, float cut) {
  // Centre and width are independent of from and to, so a notch clipped by the array's edge is cut
  // off there, not squeezed.
  const float c = static_cast<float>(centre);
  const float width = static_cast<float>(half + 1);
  const f32x4 vc = splat(c), vw = splat(width), vcut = splat(cut), one = splat(1.0f);
  const f32x4 lanes = {0.0f, 1.0f, 2.0f, 3.0f};
  std::size_t j = from;
  // to is inclusive, so a block of four may end on it but not write beyond it.
  for (; j + 4 <= to + 1; j += 4) {
    const f32x4 q = vabs(splat(static_cast<float>(j)) + lanes - vc) / vw;
    store4(spread + j, vmax(load4(spread + j), (one - q * q) * vcut));
  }
  for (; j <= to; ++j) spread[j] = notch_one(spread[j], static_cast<float>(j), c, width, cut);
}

void notch_scalar(float* spread, std::size_t from, std::size_t to, std::size_t centre,
                  std::size_t half, float cut) {
  const float c = static_cast<float>(centre);
  const float width = static_cast<float>(half + 1);
  for (std::size_t j = from; j <= to; ++j) {
    spread[j] = notch_one(spread[j], static_cast<float>(j), c, width, cut);
  }
}

// Needs n of at least 2, and spread and cut as separate arrays, or the smoothing would read
// neighbours already updated. The two end bins lack a neighbour and follow their raw spread value.
void follow_cut(const float* spread, float* cut, std::size_t n, float attack, float release) {
  cut[0] = follow_one(cut[0], spread[0], attack, release);
  const f32x4 att = splat(attack), rel = splat(release), floor = splat(kCutFloor),
              zero = splat(0.0f);
  std::size_t k = 1;
  // The load at k + 1 reaches index k + 4, so this bound keeps it inside the array.
  for (; k + 4 <= n - 1; k += 4) {
    const f32x4 sm = load4(spread + k - 1), s0 = load4(spread + k), sp = load4(spread + k + 1);
    const f32x4 t = splat(0.25f) * sm + splat(0.5f) * s0 + splat(0.25f) * sp;
    const f32x4 g = vmax(t, splat(0.9f) * s0);
    const f32x4 c0 = load4(cut + k);
    const f32x4 c = c0 + (g - c0) * (c0 < g ? att : rel);
    store4(cut + k, c < floor ? zero : c);
  }
  for (; k < n - 1; ++k) cut[k] = follow_one(cut[k], target_one(spread + k), attack, release);
  cut[n - 1] = follow_one(cut[n - 1], spread[n - 1], attack, release);
}

void follow_cut_scalar(const float* spread, float* cut, std::size_t n, float attack,
                       float release) {
  cut[0] = follow_one(cut[0], spread[0], attack, release);
  for (std::size_t k = 1; k < n - 1; ++k) {
    cut[k] = follow_one(cut[k], target_one(spread + k), attack, release);
  }
  cut[n - 1] = follow_one(cut[n - 1], spread[n - 1], attack, release);
}

// Returns the largest cut of either channel in dB, taken before mix and delta, so the value does
// not shrink when the mix is lowered. Here n counts bins, and a count such as 513 leaves one for
// the scalar tail.
float cut_gains(const GainRuns& r, std::size_t n, float mix, bool delta) {
  const f32x4 vmix = splat(mix), one = splat(1.0f), scale = splat(-kernels::kDbToLog2);
  f32x4 top = splat(0.0f);
  std::size_t k = 0;
  for (; k + 4 <= n; k += 4) {
    const f32x4 ca = load4(r.cut_a + k), cb = load4(r.cut_b + k);
    top = vmax(top, vmax(ca, cb));
    f32x4 ga = one - (one - kernels::exp2_nonpos4(ca * scale)) * vmix;
    f32x4 gb = one - (one - kernels::exp2_nonpos4(cb * scale)) * vmix;
    if (delta) {
      ga = one - ga;
      gb = one - gb;
    }
    store4(r.gain_a + k, ga);
    store4(r.gain_b + k, gb);
  }
  float m = smax(smax(top[0], top[1]), smax(top[2], top[3]));
  for (; k < n; ++k) {
    m = smax(m, smax(r.cut_a[k], r.cut_b[k]));
    r.gain_a[k] = gain_one(r.cut_a[k], mix, delta);
    r.gain_b[k] = gain_one(r.cut_b[k], mix, delta);
  }
  return m;
}

float cut_gains_scalar(const GainRuns& r, std::size_t n, float mix, bool delta) {
  float m = 0.0f;
  for (std::size_t k = 0; k < n; ++k) {
    m = smax(m, smax(r.cut_a[k], r.cut_b[k]));
    r.gain_a[k] = gain_one(r.cut_a[k], mix, delta);
    r.gain_b[k] = gain_one(r.cut_b[k], mix, delta);
  }
  return m;
}

}  // namespace brovane::resonance_kernels
