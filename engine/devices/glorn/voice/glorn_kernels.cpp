// The voice's vector kernels, each with its scalar twin: the smoothers as lanes, four
// exponentials at once, and over a run of steps the cutoffs, the ladder coefficients,
// the amp and output drive and the half-band decimators' tap sums.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cmath>
#include <cstring>

#include "engine/devices/glorn/voice/glorn_voice.hpp"
#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/dsp/simd/avx2_dispatch.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/dsp/simd/f32x8.hpp"
#include "engine/dsp/simd/f64x2.hpp"

namespace brovane {

// Two one-pole stages in series. The second reads the first's value of this same step, so the two
// lines must keep their order: from 0 to a target of 1 with c = 0.5, s1 goes 0.5, 0.75 and s2 goes
// 0.25, 0.5.
void glorn_smooth_scalar(GlornSmoothers& s, float c) {
  for (std::size_t i = 0; i < kGlornSmoothed; ++i) {
    s.s1[i] += (s.target[i] - s.s1[i]) * c;
    s.s2[i] += (s.s1[i] - s.s2[i]) * c;
  }
}

namespace glorn_kernels {

using f64x4 = double __attribute__((vector_size(32)));

// tan(pi x) for x (clamped to 1e-6..0.49) in (0, 0.5): a [7/6] Pade form of the angle
// or, past pi / 4, the reciprocal of it at the complement; for one double or four.
template <class T>
[[gnu::always_inline]] inline T ladder_tan(T x) {
  const T y = x * M_PI;
  const auto near = y <= M_PI / 4.0;
  // Past pi / 4 the tangent comes from tan(y) = 1 / tan(pi / 2 - y), which keeps w in the range
  // where the fraction is accurate and swaps nu and de in the result. For x = 0.4, w is 0.1 pi
  // with tangent 0.325, and the result is its reciprocal, 3.08.
  const T w = near ? y : M_PI / 2.0 - y;
  const T w2 = w * w;
  const T nu = w * (((-w2 + 378.0) * w2 - 17325.0) * w2 + 135135.0);
  const T de = ((-28.0 * w2 + 3150.0) * w2 - 62370.0) * w2 + 135135.0;
  return (near ? nu : de) / (near ? de : nu);
}

// The coefficients of g (one double or four) stored at step i on.
template <class T>
[[gnu::always_inline]] inline void ladder_store(T g, std::size_t i, LadderRun& out) {
  // With g = 1, G and H are both 0.5, so g3h and g4 are both 0.0625. The order of values must
  // match that of rows, and the same row list is repeated in ladder_repeat and ladder_run_body: a
  // new coefficient has to go into each of them.
  const T H = 1.0 / (1.0 + g), G = g * H, G2 = G * G;
  const T values[8] = {G, H, G2 * G * H, G2 * H, G * H, G2, G2 * G, G2 * G2};
  double* rows[8] = {out.G, out.H, out.g3h, out.g2h, out.gh, out.g2, out.g3, out.g4};
  for (std::size_t r = 0; r < 8; ++r) std::memcpy(rows[r] + i, &values[r], sizeof(T));
}

// Step i's coefficients are step i - 1's when their cutoffs are the same.
inline void ladder_repeat(std::size_t i, LadderRun& out) {
  double* rows[8] = {out.G, out.H, out.g3h, out.g2h, out.gh, out.g2, out.g3, out.g4};
  // Needs i of at least 1 and step i - 1 already stored, so a run is filled in ascending order.
  for (double* row : rows) row[i] = row[i - 1];
}

inline void ladder_one(const float* fc, std::size_t i, float rate, LadderRun& out) {
  // The comparison is on bits, as in same_cutoffs, so the scalar and vector paths agree on which
  // steps repeat.
  if (i > 0 && std::bit_cast<std::uint32_t>(fc[i]) == std::bit_cast<std::uint32_t>(fc[i - 1])) {
    ladder_repeat(i, out);
    return;
  }
  double x = static_cast<double>(fc[i]) / rate;
  // Keeps the angle off 0 and below a quarter turn, where the tangent has no finite value. At a
  // rate of 48000 the upper limit is 23520 Hz.
  x = x < 0.000001 ? 0.000001 : x;
  x = x > 0.49 ? 0.49 : x;
  // The tangent is rounded to float before the double arithmetic of ladder_store. The vector body
  // rounds at the same point, and dropping it in one of them would make the twins differ.
  ladder_store(static_cast<double>(static_cast<float>(ladder_tan(x))), i, out);
}

// Whether the four cutoffs after fc[0] are bit for bit fc[0].
[[gnu::always_inline]] inline bool same_cutoffs(const float* fc) {
  // Reads five floats from fc on. The caller passes the step before its block, which is why it
  // tests i > 0 first.
  std::uint32_t a[5];
  std::memcpy(a, fc, sizeof a);
  return ((a[1] ^ a[0]) | (a[2] ^ a[0]) | (a[3] ^ a[0]) | (a[4] ^ a[0])) == 0;
}

[[gnu::always_inline]] inline void ladder_run_body(const float* fc, std::size_t n, float rate, LadderRun& out) {
  const f64x4 lo = {0.000001, 0.000001, 0.000001, 0.000001}, hi = {0.49, 0.49, 0.49, 0.49};
  const double rd = rate;
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    // A held cutoff (the usual case between drift updates) repeats the last step's values.
    if (i > 0 && same_cutoffs(fc + i - 1)) {
      // Taken from the step just before the block, which is filled whether it was computed or
      // itself repeated, so a cutoff held over many blocks is passed along without another
      // tangent.
      const double last[8] = {out.G[i - 1], out.H[i - 1], out.g3h[i - 1], out.g2h[i - 1],
                              out.gh[i - 1], out.g2[i - 1], out.g3[i - 1], out.g4[i - 1]};
      double* rows[8] = {out.G, out.H, out.g3h, out.g2h, out.gh, out.g2, out.g3, out.g4};
      for (std::size_t r = 0; r < 8; ++r) {
        const f64x4 v = {last[r], last[r], last[r], last[r]};
        std::memcpy(rows[r] + i, &v, sizeof v);
      }
      continue;
    }
    f64x4 x = __builtin_convertvector(simd::load4(fc + i), f64x4) / rd;
    x = x < 0.000001 ? lo : x;
    x = x > 0.49 ? hi : x;
    const f64x4 t = ladder_tan(x);
    ladder_store(__builtin_convertvector(__builtin_convertvector(t, simd::f32x4), f64x4), i, out);
  }
  // The last one to three steps. They can still repeat a value the vector loop stored, since
  // ladder_one looks back at step i - 1 in out.
  for (; i < n; ++i) ladder_one(fc, i, rate, out);
}

// Undoes the logarithm of the cutoff target: x = 0 gives 261.6256 Hz and x = 1 twice that. max_hz
// must be at least 8, or the clamp's bounds are out of order.
inline float cutoff_one(float x, float max_hz) { return std::clamp(kernels::exp2_scalar(x) * 261.6256f, 8.0f, max_hz); }

[[gnu::always_inline]] inline void cutoffs_body(const float* x, std::size_t n, float max_hz, float* out) {
  using namespace simd;
  const f32x8 lo = splat8(8.0f), hi = splat8(max_hz);
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const f32x8 c = kernels::exp2_8(load8(x + i)) * splat8(261.6256f);
    // The comparisons are in std::clamp's order, so a lane picks the same value as cutoff_one,
    // even for a NaN.
    store8(out + i, c < lo ? lo : (hi < c ? hi : c));
  }
  for (; i < n; ++i) out[i] = cutoff_one(x[i], max_hz);
}

using kernels::vector_math_detail::Lanes;

// pade_tanh, lane by lane (four or eight lanes).
template <class V>
[[gnu::always_inline]] inline V pade_tanh_lanes(V x) {
  using L = Lanes<V>;
  const V one = L::fill(1.0f), minus_one = L::fill(-1.0f);
  const V x2 = x * x;
  // The fraction gives 0.778 at x = 1 and reaches 1 at x = 3, beyond which it would keep growing;
  // hence the clamp to -1..1 on the next line.
  const V v = x * (x2 + 27.0f) / (9.0f * x2 + 27.0f);
  const V c = v < minus_one ? minus_one : (one < v ? one : v);
  const V sign = x > 0.0f ? one : minus_one;
  // Past 4.97 the clamp has already given the sign. The select matters for huge inputs, whose
  // square overflows to infinity and turns the fraction into a NaN.
  return L::abs(x) > 4.97f ? sign : c;
}
[[gnu::always_inline]] inline simd::f32x4 pade_tanh4(simd::f32x4 x) { return pade_tanh_lanes(x); }

[[gnu::always_inline]] inline void amp_run_body(const float* y, const float* amp, const GlornAmpFrame* frames,
                                                std::size_t n, float* out) {
  using namespace simd;
  for (std::size_t i = 0; i < n; ++i) {
    const GlornAmpFrame& f = frames[i];
    // n counts frames, so y, amp and out hold 4n steps. The amp level changes from step to step,
    // while the frame's factors are held over its four steps.
    f32x4 v = load4(y + 4 * i) * load4(amp + 4 * i) * splat(f.g_out) * splat(f.amp_factor) * splat(4.5f);
    // A crossfade from the plain signal to the shaped one: out_mix 0 leaves v as it is, 1 replaces
    // it. With o at or below the threshold the shaper is skipped altogether.
    if (f.o > 0.00001f) v += (pade_tanh4(splat(f.pre_gain) * v) * splat(f.makeup) - v) * splat(f.out_mix);
    store4(out + 4 * i, v);
  }
}

// The run as one line l (65 samples of history, oldest first, then the new ones) kept as
// its even and odd samples: output m's centre is l[34 + 2m], its taps
// l[34 + 2m +- (1 + 2k)], so e[17 + m] and o[17 + m + k], o[16 + m - k].
struct DecimateLines {
  // Sized for at most kGlornRun pairs in a run; a longer run would write past both arrays.
  // Splitting the line puts the samples that neighbouring outputs need from one tap side by side,
  // so eight outputs load as one vector.
  float e[33 + kGlornRun], o[33 + kGlornRun];
};

// The even and the odd ones of 16 values, eight of each.
[[gnu::always_inline]] inline void split16(const float* x, float* even, float* odd) {
  using namespace simd;
  const f32x8 a = load8(x), b = load8(x + 8);
  store8(even, __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14));
  store8(odd, __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15));
}

[[gnu::always_inline]] inline void decimate_lines(const HalfBandDecimator& d, const float* in, std::size_t pairs,
                                                  DecimateLines& b) {
  // The history is stored twice, 65 apart, so the 65 samples from pos on are contiguous and in
  // time order wherever pos stands.
  const float* h = d.history.data() + d.pos;
  for (std::size_t j = 0; j < 32; j += 8) split16(h + 2 * j, b.e + j, b.o + j);
  b.e[32] = h[64];
  std::size_t m = 0;
  // The history's length is odd, so the run's first sample has the odd index 65 in the line. That
  // is why the even places of in go to o and the odd ones to e.
  for (; m + 8 <= pairs; m += 8) split16(in + 2 * m, b.o + 32 + m, b.e + 33 + m);
  for (; m < pairs; ++m) {  // l[65 + 2m] = in[2m], l[66 + 2m] = in[2m + 1]
    b.o[32 + m] = in[2 * m];
    b.e[33 + m] = in[2 * m + 1];
  }
}

// The last 65 samples of the line become the history, oldest at 0: the old history's
// newest ones that are still in it, then the run's.
// (The copies in vectors: a library copy of this size starts slowly.)
[[gnu::always_inline]] inline void copy_floats(float* to, const float* from, std::size_t n) {
  using namespace simd;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) store8(to + i, load8(from + i));
  for (; i < n; ++i) to[i] = from[i];
}
[[gnu::always_inline]] inline void decimate_keep(HalfBandDecimator& d, const float* in, std::size_t pairs) {
  float* h = d.history.data();
  const std::size_t from_in = std::min<std::size_t>(2 * pairs, 65), kept = 65 - from_in;
  // Must come before the input is copied in, which overwrites the places read here. With 16 pairs,
  // 32 samples come from the run and the 33 newest old ones move to the front; the ranges can
  // overlap, hence memmove. From 33 pairs on nothing old is kept.
  if (kept > 0) std::memmove(h, h + d.pos + from_in, kept * sizeof(float));
  copy_floats(h + kept, in + 2 * pairs - from_in, from_in);
  // Restores the second copy that push_pair and the next run rely on, so single pairs and whole
  // runs can be mixed on one decimator.
  copy_floats(h + 65, h, 65);
  d.pos = 0;
}

inline float decimate_one(const HalfBandDecimator& d, const DecimateLines& b, std::size_t m) {
  float acc[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  for (std::size_t j = 0; j < 4; ++j) {
    for (std::size_t l = 0; l < 4; ++l) {
      const std::size_t k = 4 * j + l;
      acc[l] += d.coefs[k] * (b.o[17 + m + k] + b.o[16 + m - k]);
    }
  }
  // A half-band filter's taps at even distances from the centre are 0, so the centre and 16
  // symmetric pairs are the whole sum. The partial sums are added in the same pairing as in the
  // vector loop; another order would round differently.
  return 0.5f * b.e[17 + m] + ((acc[0] + acc[1]) + (acc[2] + acc[3]));
}

[[gnu::always_inline]] inline void decimate_run_body(HalfBandDecimator& d, const float* in, std::size_t pairs,
                                                     float* out) {
  using namespace simd;
  DecimateLines b;
  decimate_lines(d, in, pairs, b);
  // The taps in four accumulators (tap 4j + l into l), unrolled so that they stay in registers.
  f32x8 c[16];
  // Loaded once, outside the loop over outputs, as the taps stay the same through the run.
  for (std::size_t k = 0; k < 16; ++k) c[k] = splat8(d.coefs[k]);
  const auto tap = [&](std::size_t m, std::size_t k) __attribute__((always_inline)) {
    return c[k] * (load8(b.o + 17 + m + k) + load8(b.o + 16 + m - k));
  };
  std::size_t m = 0;
  for (; m + 8 <= pairs; m += 8) {
    f32x8 a0 = splat8(0.0f), a1 = a0, a2 = a0, a3 = a0;
    for (std::size_t k = 0; k < 16; k += 4) {
      a0 += tap(m, k);
      a1 += tap(m, k + 1);
      a2 += tap(m, k + 2);
      a3 += tap(m, k + 3);
    }
    store8(out + m, splat8(0.5f) * load8(b.e + 17 + m) + ((a0 + a1) + (a2 + a3)));
  }
  for (; m < pairs; ++m) out[m] = decimate_one(d, b, m);
  // Last, because the lines were built from the old history. It reads the end of in after out has
  // been written, so out must not overlap that part of in.
  decimate_keep(d, in, pairs);
}

// The ladder's input gains of a frame's four steps.
template <class T>
[[gnu::always_inline]] inline void gains_store(const LadderRun& run, T k, T comp, std::size_t i, LadderGains& out) {
  T g4;
  std::memcpy(&g4, run.g4 + i, sizeof g4);
  // The ladder's output depends on its own input through k, and dividing by 1 + k g4 solves that
  // loop within the step instead of delaying it. With k = 4 and g4 = 0.0625 the divisor is 1.25,
  // so b is 3.2 and, for comp = 1, a is 0.8.
  const T inv_den = 1.0 / (1.0 + k * g4);
  const T a = comp * inv_den, b = k * inv_den;
  std::memcpy(out.a_gain + i, &a, sizeof a);
  std::memcpy(out.b_gain + i, &b, sizeof b);
}

[[gnu::always_inline]] inline void ladder_gains_body(const LadderRun& run, const float* k, const float* comp,
                                                     std::size_t frames, LadderGains& out) {
  for (std::size_t i = 0; i < frames; ++i) {
    const double kd = k[i], cd = comp[i];
    gains_store(run, f64x4{kd, kd, kd, kd}, f64x4{cd, cd, cd, cd}, 4 * i, out);
  }
}

// floor and x - floor(x) lane by lane, exact for |x| < 2^31.
template <class V>
[[gnu::always_inline]] inline V floor_lanes(V x) {
  // The conversion to integers cuts towards 0, so a negative value with a fraction lands one too
  // high: -0.25 becomes 0, is corrected to -1, and leaves a fraction of 0.75.
  const V t = __builtin_convertvector(__builtin_convertvector(x, typename Lanes<V>::I), V);
  return t > x ? t - 1.0f : t;
}
template <class V>
[[gnu::always_inline]] inline V frac_lanes(V x) { return x - floor_lanes(x); }

// glorn_voice::step_residual and corner_residual lane by lane; lanes outside both
// windows are 0, and a vector with none inside skips the divisions.
template <class V>
[[gnu::always_inline]] inline bool near_edges(V t, float dt) {
  return !Lanes<V>::none((t < dt) | (t > 1.0f - dt));
}
template <class V>
[[gnu::always_inline]] inline V step_residual_lanes(V t, float dt) {
  const V zero = Lanes<V>::fill(0.0f);
  if (!near_edges(t, dt)) return zero;
  const V lo = 1.0f - t / dt, hi = (t - 1.0f) / dt + 1.0f;
  // The correction runs from 0 up to 0.5 just before the wrap and from -0.5 back to 0 just after
  // it. With dt = 0.01, phase 0.995 gives 0.125 and phase 0.005 gives -0.125. Taken twice from the
  // saw, it brings both sides of the jump to 0.
  return t < dt ? -0.5f * lo * lo : (t > 1.0f - dt ? 0.5f * hi * hi : zero);
}
template <class V>
[[gnu::always_inline]] inline V corner_residual_lanes(V t, float dt) {
  const V zero = Lanes<V>::fill(0.0f);
  if (!near_edges(t, dt)) return zero;
  const V lo = 1.0f - t / dt, hi = (t - 1.0f) / dt + 1.0f;
  // The same windows for a change of slope instead of a jump: the value is 1/6 on both sides of
  // the corner and falls off as a cube.
  return t < dt ? lo * lo * lo / 6.0f : (t > 1.0f - dt ? hi * hi * hi / 6.0f : zero);
}

// glorn_osc_sample (without a sync correction) for four or eight phases sharing dt and
// the mix.
template <class V>
[[gnu::always_inline]] inline V osc_sample_lanes(V a, float dt, const WaveMix& mix) {
  using L = Lanes<V>;
  V out = L::fill(0.0f);
  // The saw and the pulse both jump where the phase wraps, so they share one correction.
  const V r = mix.saw > 0.0f || mix.pulse > 0.0f ? step_residual_lanes(a, dt) : out;
  if (mix.saw > 0.0f) out += mix.saw * (2.0f * a - 1.0f - 2.0f * r);
  if (mix.pulse > 0.0f) {
    // The cap at 0.49 keeps the clamp's lower bound under its upper one at high pitches. The clamp
    // then leaves both parts of the pulse at least one step long.
    const float m = std::min(dt, 0.49f);
    const float w = std::clamp(mix.width, m, 1.0f - m);
    const V sign = a < w ? L::fill(1.0f) : L::fill(-1.0f);
    // The second correction is for the falling edge at w, moved to phase 0; adding 1 keeps the
    // argument of frac from going negative. The last term removes the mean: a width of 0.25
    // averages -0.5, which is 2w - 1.
    out += mix.pulse * (sign + 2.0f * r - 2.0f * step_residual_lanes(frac_lanes(1.0f + a - w), dt) - (2.0f * w - 1.0f));
  }
  if (mix.tri > 0.0f) {
    // The triangle runs from -1 at phase 0 to 1 at phase 0.5. Its slope changes by 8 per cycle at
    // each of those corners, in opposite directions, hence the factor and the two residuals of
    // opposite sign.
    out += mix.tri * (1.0f - 4.0f * L::abs(a - 0.5f) +
                      8.0f * dt * (corner_residual_lanes(a, dt) - corner_residual_lanes(frac_lanes(a + 0.5f), dt)));
  }
  return out;
}

// Whether two frames describe the same sources, bit for bit.
[[gnu::always_inline]] inline bool same_sources(const GlornSourceFrame& a, const GlornSourceFrame& b) {
  using namespace simd;
  // The vectors below cover exactly the 88 bytes before feedback. A field added to the frame has
  // to be added to the comparison too, or two different frames would be rendered as one.
  static_assert(offsetof(GlornSourceFrame, feedback) == 22 * sizeof(float));
  const auto ints8 = [](const GlornSourceFrame& f, std::size_t at) __attribute__((always_inline)) {
    i32x8 v;
    std::memcpy(&v, reinterpret_cast<const char*>(&f) + at, sizeof v);
    return v;
  };
  const auto ints4 = [](const GlornSourceFrame& f, std::size_t at) __attribute__((always_inline)) {
    i32x4 v;
    std::memcpy(&v, reinterpret_cast<const char*>(&f) + at, sizeof v);
    return v;
  };
  const i32x8 d8 = (ints8(a, 0) ^ ints8(b, 0)) | (ints8(a, 32) ^ ints8(b, 32));
  // Bytes 64..87: one vector from 64 and one from 72 (overlapping).
  const i32x4 d4 = __builtin_shufflevector(d8, d8, 0, 1, 2, 3) | __builtin_shufflevector(d8, d8, 4, 5, 6, 7) |
                   (ints4(a, 64) ^ ints4(b, 64)) | (ints4(a, 72) ^ ints4(b, 72));
  // Frames that differ just in the sign of a zero count as different, which costs speed but does
  // not change the sound.
  return no_lanes(d4 != 0) && a.feedback == b.feedback;
}

// The mixer input and driven input of the steps at t, of one frame's description (four
// lanes: one frame; eight: two frames alike).
template <class V>
[[gnu::always_inline]] inline void sources_lanes(const GlornSourceFrame& f, const GlornSourceSteps& st, std::size_t t,
                                                 bool sub_sine, float* in, float* driven) {
  using namespace simd;
  using L = Lanes<V>;
  constexpr WaveMix kSquare{0.0f, 0.0f, 1.0f, 0.5f};
  const auto load = [](const float* p) __attribute__((always_inline)) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
  };
  // A phase per step, but one increment and one wave mix for the frame. Osc 2's sync correction
  // arrives ready-made per step, as these lanes know nothing of the sync.
  const V x1 = osc_sample_lanes(load(st.a1 + t), f.inc1, f.mix1);
  const V x2 = osc_sample_lanes(load(st.a2 + t), f.inc2, f.mix2) + load(st.sync2 + t);
  // A silent osc 3 or sub is not computed. The test is for exactly 0, so a level still fading out
  // is rendered.
  const V x3 = f.level[2] != 0.0f ? osc_sample_lanes(load(st.a3 + t), f.inc3, f.mix3) : L::fill(0.0f);
  V sub = L::fill(0.0f);
  if (f.level[3] != 0.0f) {
    if (!sub_sine) {
      sub = osc_sample_lanes(load(st.sub + t), f.inc_sub, kSquare);
    } else {
      // The sine kernel takes four lanes, so an eight-lane pass fills sub in two halves.
      for (std::size_t h = 0; h < sizeof(V) / sizeof(f32x4); ++h) {
        const f32x4 part = kernels::sin_2pi4(load4(st.sub + t + 4 * h));
        std::memcpy(reinterpret_cast<char*>(&sub) + sizeof part * h, &part, sizeof part);
      }
    }
  }
  const V v = (x1 * f.level[0] + x2 * f.level[1] + x3 * f.level[2] + sub * f.level[3] +
               load(st.noise + t) * f.level[4]) * 0.45f;
  std::memcpy(in + t, &v, sizeof v);
  // With feedback on, driven is left untouched at these steps and just the mixer input is written,
  // so the caller must not read driven here as a result.
  if (!f.feedback) {
    const V d = pade_tanh_lanes(v * f.D);
    std::memcpy(driven + t, &d, sizeof d);
  }
}

[[gnu::always_inline]] inline void sources_run_body(const GlornSourceFrame* frames, const GlornSourceSteps& st,
                                                    std::size_t count, bool sub_sine, float* in, float* driven) {
  // Pairs need not start at an even frame: for frames A, B, B the first goes alone and the other
  // two together. A last frame without a partner takes the four-lane path.
  for (std::size_t i = 0; i < count;) {
    // Two frames alike (a held sound) in one pass of eight lanes.
    if (i + 1 < count && same_sources(frames[i], frames[i + 1])) {
      sources_lanes<simd::f32x8>(frames[i], st, 4 * i, sub_sine, in, driven);
      i += 2;
    } else {
      sources_lanes<simd::f32x4>(frames[i], st, 4 * i, sub_sine, in, driven);
      i += 1;
    }
  }
}

// The output ceiling of four frames, and the running peak lane by lane (std::max's order).
[[gnu::always_inline]] inline simd::f32x4 ceiling4(simd::f32x4 y) {
  using namespace simd;
  const f32x4 a = vabs(y);
  if (all_lanes(a <= 0.708f)) return y;
  // Above 0.708 the excess is squeezed into the remaining 0.292, so the level approaches 1 and the
  // curve leaves the knee with slope 1. An input of 1 gives 0.708 + 0.292 * 0.778, about 0.935.
  const f32x4 eased = 0.708f + 0.292f * pade_tanh4((a - 0.708f) / 0.292f);
  return a <= 0.708f ? y : (y < 0.0f ? -eased : eased);
}

// Frames from..n one at a time.
inline float output_frames(const float* l, const float* r, const float* gain, std::size_t from, std::size_t n,
                           float peak, float* left, float* right) {
  // Serves both as the tail of the vector loop and, from frame 0, as the whole scalar twin. The
  // peak is measured after gain and ceiling.
  for (std::size_t i = from; i < n; ++i) {
    left[i] = glorn_soft_ceiling(l[i] * gain[i]);
    right[i] = glorn_soft_ceiling(r[i] * gain[i]);
    peak = std::max(peak, std::max(std::fabs(left[i]), std::fabs(right[i])));
  }
  return peak;
}

// With l and r the same line (no effects), each frame's ceiling serves both sides.
template <bool mono>
[[gnu::always_inline]] inline float output_lanes(const float* l, const float* r, const float* gain, std::size_t n,
                                                 float peak, float* left, float* right) {
  using namespace simd;
  f32x4 top = splat(peak);
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const f32x4 g = load4(gain + i);
    const f32x4 a = ceiling4(load4(l + i) * g), b = mono ? a : ceiling4(load4(r + i) * g);
    store4(left + i, a);
    store4(right + i, b);
    const f32x4 m = mono ? vabs(a) : (vabs(a) < vabs(b) ? vabs(b) : vabs(a));
    // A NaN makes the comparison false, so it leaves the running peak as it was.
    top = top < m ? m : top;
  }
  // Folds the four lane peaks into one before the remaining frames continue from it. Each lane
  // started from the incoming peak, so a run of zero frames returns that unchanged.
  for (std::size_t j = 0; j < 4; ++j) peak = std::max(peak, top[j]);
  return output_frames(l, r, gain, i, n, peak, left, right);
}

[[gnu::always_inline]] inline float output_run_body(const float* l, const float* r, const float* gain, std::size_t n,
                                                    float peak, float* left, float* right) {
  // Compares the pointers, not the samples: two buffers with equal contents give the same output
  // but take the two-sided path.
  return l == r ? output_lanes<true>(l, r, gain, n, peak, left, right)
                : output_lanes<false>(l, r, gain, n, peak, left, right);
}

// These lines wrap the _body functions above under the names the public functions below call. The
// second list passes the parameters on, so it has to follow the first in names and order.
BROVANE_AVX2_DISPATCH(void, ladder_gains,
                      (const LadderRun& run, const float* k, const float* comp, std::size_t frames, LadderGains& out),
                      (run, k, comp, frames, out))
BROVANE_AVX2_DISPATCH(void, sources_run,
                      (const GlornSourceFrame* frames, const GlornSourceSteps& st, std::size_t count, bool sub_sine,
                       float* in, float* driven),
                      (frames, st, count, sub_sine, in, driven))
BROVANE_AVX2_DISPATCH(float, output_run,
                      (const float* l, const float* r, const float* gain, std::size_t n, float peak, float* left,
                       float* right),
                      (l, r, gain, n, peak, left, right))
BROVANE_AVX2_DISPATCH(void, ladder_run, (const float* fc, std::size_t n, float rate, LadderRun& out),
                      (fc, n, rate, out))
BROVANE_AVX2_DISPATCH(void, cutoffs, (const float* x, std::size_t n, float max_hz, float* out), (x, n, max_hz, out))
BROVANE_AVX2_DISPATCH(void, amp_run,
                      (const float* y, const float* amp, const GlornAmpFrame* frames, std::size_t n, float* out),
                      (y, amp, frames, n, out))
BROVANE_AVX2_DISPATCH(void, decimate_run, (HalfBandDecimator & d, const float* in, std::size_t pairs, float* out),
                      (d, in, pairs, out))

}  // namespace glorn_kernels

void glorn_ladder_run(const float* fc, std::size_t n, float rate, LadderRun& out) {
  glorn_kernels::ladder_run(fc, n, rate, out);
}
void glorn_ladder_run_scalar(const float* fc, std::size_t n, float rate, LadderRun& out) {
  // Goes through ladder_one for each step, so held cutoffs are repeated here too and the results
  // can be compared with the vector run.
  for (std::size_t i = 0; i < n; ++i) glorn_kernels::ladder_one(fc, i, rate, out);
}

void glorn_ladder_gains(const LadderRun& run, const float* k, const float* comp, std::size_t frames,
                        LadderGains& out) {
  glorn_kernels::ladder_gains(run, k, comp, frames, out);
}
void glorn_ladder_gains_scalar(const LadderRun& run, const float* k, const float* comp, std::size_t frames,
                               LadderGains& out) {
  for (std::size_t i = 0; i < frames; ++i) {
    // k and comp belong to the frame while g4 belongs to the step, so the gains can differ within
    // a frame whose cutoff moves.
    for (std::size_t j = 4 * i; j < 4 * i + 4; ++j) {
      glorn_kernels::gains_store(run, static_cast<double>(k[i]), static_cast<double>(comp[i]), j, out);
    }
  }
}

void glorn_sources_run(const GlornSourceFrame* frames, const GlornSourceSteps& steps, std::size_t count,
                       bool sub_sine, float* in, float* driven) {
  glorn_kernels::sources_run(frames, steps, count, sub_sine, in, driven);
}
void glorn_sources_run_scalar(const GlornSourceFrame* frames, const GlornSourceSteps& st, std::size_t count,
                              bool sub_sine, float* in, float* driven) {
  // The state is built with its sync fields cleared and just the phase set, so the wave comes out
  // without a sync correction; osc 2's is added from sync2.
  const auto wave = [](float a, float dt, const WaveMix& mix) { return glorn_osc_sample(OscState{false, 0.0f, 0.0f, a}, dt, mix); };
  for (std::size_t i = 0; i < count; ++i) {
    const GlornSourceFrame& f = frames[i];
    for (std::size_t t = 4 * i; t < 4 * i + 4; ++t) {
      const float x1 = wave(st.a1[t], f.inc1, f.mix1);
      const float x2 = wave(st.a2[t], f.inc2, f.mix2) + st.sync2[t];
      const float x3 = f.level[2] != 0.0f ? wave(st.a3[t], f.inc3, f.mix3) : 0.0f;
      float sub = 0.0f;
      if (f.level[3] != 0.0f) {
        sub = sub_sine ? kernels::sin_2pi_scalar(st.sub[t]) : wave(st.sub[t], f.inc_sub, WaveMix{0.0f, 0.0f, 1.0f, 0.5f});
      }
      in[t] = (x1 * f.level[0] + x2 * f.level[1] + x3 * f.level[2] + sub * f.level[3] + st.noise[t] * f.level[4]) *
              0.45f;
      if (!f.feedback) driven[t] = pade_tanh(in[t] * f.D);
    }
  }
}

float glorn_output_run(const float* l, const float* r, const float* gain, std::size_t n, float peak, float* left,
                       float* right) {
  return glorn_kernels::output_run(l, r, gain, n, peak, left, right);
}
float glorn_output_run_scalar(const float* l, const float* r, const float* gain, std::size_t n, float peak,
                              float* left, float* right) {
  return glorn_kernels::output_frames(l, r, gain, 0, n, peak, left, right);
}

void glorn_cutoffs(const float* x, std::size_t n, float max_hz, float* out) {
  glorn_kernels::cutoffs(x, n, max_hz, out);
}
void glorn_cutoffs_scalar(const float* x, std::size_t n, float max_hz, float* out) {
  for (std::size_t i = 0; i < n; ++i) out[i] = glorn_kernels::cutoff_one(x[i], max_hz);
}

void glorn_amp_run(const float* y, const float* amp, const GlornAmpFrame* frames, std::size_t n, float* out) {
  glorn_kernels::amp_run(y, amp, frames, n, out);
}
void glorn_amp_run_scalar(const float* y, const float* amp, const GlornAmpFrame* frames, std::size_t n,
                          float* out) {
  for (std::size_t i = 0; i < n; ++i) {
    const GlornAmpFrame& f = frames[i];
    for (std::size_t j = 0; j < 4; ++j) {
      // The factors are multiplied in the same order as in amp_run_body, since float products
      // round differently in another order.
      float v = y[4 * i + j] * amp[4 * i + j] * f.g_out * f.amp_factor * 4.5f;
      if (f.o > 0.00001f) v += (pade_tanh(f.pre_gain * v) * f.makeup - v) * f.out_mix;
      out[4 * i + j] = v;
    }
  }
}

void glorn_exp2x4(const float* x, float* out) { simd::store4(out, kernels::exp2_4(simd::load4(x))); }
void glorn_exp2x4_scalar(const float* x, float* out) {
  for (std::size_t i = 0; i < 4; ++i) out[i] = kernels::exp2_scalar(x[i]);
}

namespace glorn_kernels {

// The step's matrix raised to 2^k, column j its image of bit j.
struct XorshiftPowers {
  std::uint32_t column[64][32];
};
// An xorshift step is linear over XOR, so the image of x is the XOR of the images of its set bits:
// x = 5 gives columns[0] ^ columns[2].
constexpr std::uint32_t xorshift_apply(const std::uint32_t* columns, std::uint32_t x) {
  std::uint32_t y = 0;
  for (std::size_t j = 0; j < 32; ++j) {
    if ((x >> j) & 1u) y ^= columns[j];
  }
  return y;
}
constexpr XorshiftPowers xorshift_powers() {
  XorshiftPowers p{};
  for (std::size_t j = 0; j < 32; ++j) {
    std::uint32_t x = std::uint32_t{1} << j;
    p.column[0][j] = glorn_xorshift(x);
  }
  for (std::size_t k = 1; k < 64; ++k) {
    // Applying a matrix to its own columns squares it, so entry k advances the generator by 2^k
    // steps, twice as far as entry k - 1.
    for (std::size_t j = 0; j < 32; ++j) p.column[k][j] = xorshift_apply(p.column[k - 1], p.column[k - 1][j]);
  }
  return p;
}
// Built at compile time, so a jump costs no set-up; the table takes 8 KB.
constexpr XorshiftPowers kXorshiftPowers = xorshift_powers();

}  // namespace glorn_kernels

std::uint32_t glorn_xorshift_jump(std::uint32_t x, std::uint64_t n) {
  // Takes one matrix per set bit of n: a jump of 5 applies the 1-step and the 4-step one. Their
  // order does not matter, as powers of one matrix commute. n = 0 returns x, and a state of 0
  // stays 0.
  for (std::size_t k = 0; n != 0; ++k, n >>= 1) {
    if (n & 1u) x = glorn_kernels::xorshift_apply(glorn_kernels::kXorshiftPowers.column[k], x);
  }
  return x;
}

HalfBandDecimator design_halfband() {
  // Sums the power series, each term made from the one before, until a term no longer matters at
  // double precision's scale or 49 terms are added.
  auto bessel_i0 = [](double x) {
    double sum = 1.0, term = 1.0;
    const double q = (x / 2.0) * (x / 2.0);
    for (int j = 1; j < 50; ++j) {
      term = term * q / (static_cast<double>(j) * j);
      sum += term;
      if (term < 1e-12 * sum) break;
    }
    return sum;
  };
  HalfBandDecimator d;
  double c[16];
  double total = 0.0;
  const double i0_beta = bessel_i0(8.6);
  for (int k = 0; k < 16; ++k) {
    const double n = 2.0 * k + 1.0;
    // n runs over the odd distances 1 to 31, so r stays below 1 and the square root below has a
    // positive argument.
    const double r = n / 32.0;
    const double window = bessel_i0(8.6 * std::sqrt(1.0 - r * r)) / i0_beta;
    const double arg = n * M_PI / 2.0;
    // A windowed sinc at half the band. At odd n the sine is 1 or -1 in turn, so the signs
    // alternate; for k = 0 the value before the window is 0.318.
    c[k] = window * 0.5 * std::sin(arg) / arg;
    total += c[k];
  }
  for (int k = 0; k < 16; ++k) d.coefs[k] = static_cast<float>(c[k] / (0.5 + 2.0 * total));
  return d;
}

namespace glorn_kernels {

std::size_t push_pair(HalfBandDecimator& d, float x0, float x1) {
  d.history[d.pos] = x0;
  // The copy 65 places on lets a reader take 65 samples in a row from pos without wrapping. With
  // pos at 64, x0 goes to 64 and 129, x1 to 0 and 65, and pos ends at 1.
  d.history[d.pos + 65] = x0;
  d.pos = d.pos == 64 ? 0 : d.pos + 1;
  d.history[d.pos] = x1;
  d.history[d.pos + 65] = x1;
  d.pos = d.pos == 64 ? 0 : d.pos + 1;
  // After the second step pos is at the oldest sample, so the centre of the 65 is 32 further on.
  return d.pos + 32;
}

}  // namespace glorn_kernels

// Lane l of group j sums tap 4j + l: history[c + 1 + 2(4j + l)] and history[c - 1 - 2(4j + l)].
float halfband_decimate(HalfBandDecimator& d, float x0, float x1) {
  using namespace simd;
  const std::size_t c = glorn_kernels::push_pair(d, x0, x1);
  const float* h = d.history.data();
  f32x4 acc = splat(0.0f);
  for (std::size_t j = 0; j < 4; ++j) {
    // Two loads span eight samples after the centre and the shuffle keeps those at odd distances;
    // for j = 0 these are c + 1, 3, 5 and 7. The last group ends at c + 32, the newest sample.
    const f32x4 f0 = load4(h + c + 1 + 8 * j), f1 = load4(h + c + 5 + 8 * j);
    const f32x4 fwd = __builtin_shufflevector(f0, f1, 0, 2, 4, 6);
    const f32x4 b0 = load4(h + c - 8 - 8 * j), b1 = load4(h + c - 4 - 8 * j);
    // Reversed, so that lane l holds the sample as far before the centre as fwd has after it: for
    // j = 0, c - 1, 3, 5 and 7. One coefficient then serves both.
    const f32x4 bwd = __builtin_shufflevector(b0, b1, 7, 5, 3, 1);
    acc += load4(&d.coefs[4 * j]) * (fwd + bwd);
  }
  return 0.5f * h[c] + ((acc[0] + acc[1]) + (acc[2] + acc[3]));
}

void halfband_decimate_run(HalfBandDecimator& d, const float* in, std::size_t pairs, float* out) {
  glorn_kernels::decimate_run(d, in, pairs, out);
}
void halfband_decimate_run_scalar(HalfBandDecimator& d, const float* in, std::size_t pairs, float* out) {
  // Moves pos on pair by pair, where the vector run ends with pos at 0. The 65 samples read from
  // pos are the same, so the two can follow each other.
  for (std::size_t m = 0; m < pairs; ++m) out[m] = halfband_decimate_scalar(d, in[2 * m], in[2 * m + 1]);
}

float halfband_decimate_scalar(HalfBandDecimator& d, float x0, float x1) {
  const std::size_t c = glorn_kernels::push_pair(d, x0, x1);
  const float* h = d.history.data();
  float acc[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  for (std::size_t j = 0; j < 4; ++j) {
    for (std::size_t l = 0; l < 4; ++l) {
      const std::size_t k = 4 * j + l;
      // k reaches 15, so the furthest samples read are 31 from the centre, inside the 65 from pos
      // on.
      acc[l] += d.coefs[k] * (h[c + 1 + 2 * k] + h[c - 1 - 2 * k]);
    }
  }
  return 0.5f * h[c] + ((acc[0] + acc[1]) + (acc[2] + acc[3]));
}

}  // namespace brovane
