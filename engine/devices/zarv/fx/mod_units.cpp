#include "engine/devices/zarv/fx/mod_units.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/devices/zarv/fx/fx_phase.hpp"
#include "engine/devices/zarv/fx/fx_ramps.hpp"
#include "engine/devices/zarv/voice/filter_coeffs.hpp"
#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/dsp/simd/avx2_dispatch.hpp"
#include "engine/dsp/simd/f32x8.hpp"
#include "engine/dsp/simd/lane_shuffles.hpp"
#include "engine/dsp/stereo_biquad.hpp"
#include "engine/numeric.hpp"

namespace brovane::zarv {

namespace {

using simd::f32x4;

// sin(2 pi q) over a run in place: eight lanes at a time, or the scalar twin.
[[gnu::always_inline]] inline void mod_sin_run_body(float* q, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) simd::store8(q + i, kernels::sin_2pi8(simd::load8(q + i)));
  if (i < n) {
    alignas(32) float rest[8] = {};
    std::copy(q + i, q + n, rest);
    const simd::f32x8 y = kernels::sin_2pi8(simd::load8(rest));
    for (std::size_t k = 0; i + k < n; ++k) q[i + k] = y[k];
  }
}
BROVANE_AVX2_DISPATCH(void, mod_sin_run, (float* q, std::size_t n), (q, n))

void mod_sin(float* q, std::size_t n, bool scalar) {
  if (!scalar) {
    mod_sin_run(q, n);
    return;
  }
  for (std::size_t i = 0; i < n; ++i) q[i] = kernels::sin_2pi_scalar(q[i]);
}

struct PhaserRun {
  f32x4 a_start, a_step;
  float feedback, wet, dry;
  float* left;
  float* right;
  std::size_t n;
};

// The chain of S stages over the call, in place.
template <std::size_t S>
void phaser_run(const PhaserRun& p, std::array<f32x4, 8>& stages, f32x4& last_out) {
  f32x4 st[S];
  for (std::size_t k = 0; k < S; ++k) st[k] = stages[k];
  f32x4 last = last_out;
  for (std::size_t i = 0; i < p.n; ++i) {
    const f32x4 c = p.a_start + static_cast<float>(i + 1) * p.a_step;
    const f32x4 in = stereo_pair(p.left[i], p.right[i]);
    const f32x4 c2 = c * c;
    const f32x4 c3 = c2 * c;
    f32x4 x = in + p.feedback * last;
    // Stages in threes (then a pair or one): the last output of a group as c^3 x plus the
    // group's states weighted by powers of c, so the chain through the stages waits on one
    // product and one sum per group.
    std::size_t k = 0;
#pragma GCC unroll 3
    for (; k + 2 < S; k += 3) {
      const f32x4 q1 = c * st[k] + st[k + 1];
      const f32x4 y1 = c * x + st[k];
      const f32x4 y2 = c2 * x + q1;
      const f32x4 y3 = c3 * x + (c * q1 + st[k + 2]);
      st[k] = x - c * y1 + 1e-20f;
      st[k + 1] = y1 - c * y2 + 1e-20f;
      st[k + 2] = y2 - c * y3 + 1e-20f;
      x = y3;
    }
    if constexpr (S % 3 == 2) {
      const f32x4 y1 = c * x + st[S - 2];
      const f32x4 y2 = c2 * x + (c * st[S - 2] + st[S - 1]);
      st[S - 2] = x - c * y1 + 1e-20f;
      st[S - 1] = y1 - c * y2 + 1e-20f;
      x = y2;
    } else if constexpr (S % 3 == 1) {
      const f32x4 y = c * x + st[S - 1];
      st[S - 1] = x - c * y + 1e-20f;
      x = y;
    }
    last = x;
    const f32x4 out = x * p.wet + in * p.dry;
    p.left[i] = out[0];
    p.right[i] = out[1];
  }
  for (std::size_t k = 0; k < S; ++k) stages[k] = st[k];
  last_out = last;
}

}  // namespace

// Chorus and flanger.

void ChorusUnit::set_sample_rate(float sample_rate, std::size_t) {
  sample_rate_ = sample_rate;
  const std::uint32_t n = fx_memory_length(std::floor(0.07 * sample_rate) + 8.0);
  memory_.assign(n);
}

void ChorusUnit::reset() {
  memory_.clear();
  phase_ = 0.0f;
}

void ChorusUnit::process(std::span<const float> s, std::span<float> left, std::span<float> right,
                         const FxContext& context) {
  const std::size_t n = std::min({left.size(), right.size(), kFxMaxFrames});
  if (n == 0 || memory_.left.empty()) return;
  const float fs = sample_rate_;
  const float inc = s[0] / fs;
  const float depth = s[1] * 0.001f * fs;
  const float base = s[2] * 0.001f * fs;
  const float feedback = s[3], mix = s[4];
  const float cap = static_cast<float>(memory_.left.samples.size() - 4);
  const bool scalar = fx_scalar_path(context);
  // Every frame's delays: lanes left voice 0, left voice 1, right voice 0, right voice 1.
  // Every frame's sweeps, 2 V lanes: left voices, then right voices (a quarter cycle on).
  const std::size_t lanes = 2 * voices_;
  alignas(32) float sweep[4 * kFxMaxFrames];
  float phase = phase_;
  for (std::size_t i = 0; i < n; ++i) {
    phase += inc;
    if (phase >= 1.0f) phase -= 1.0f;
    float* q = sweep + lanes * i;
    if (voices_ == 2) {
      q[0] = phase;
      q[1] = phase + 0.5f;
      q[2] = phase + 0.25f;
      q[3] = phase + 0.75f;
    } else {
      q[0] = phase;
      q[1] = phase + 0.25f;
    }
  }
  phase_ = phase;
  for (std::size_t k = lanes * n; k % 4 != 0; ++k) sweep[k] = 0.0f;  // the last vector's spare lanes
  mod_sin(sweep, lanes * n, scalar);
  // Whole vectors: the array has room past lanes * n, whose lanes are not read.
  for (std::size_t k = 0; k < lanes * n; k += 4) {
    const f32x4 d = (simd::load4(sweep + k) * 0.5f + 0.5f) * depth + base;
    simd::store4(sweep + k, simd::vmin(simd::splat(cap), simd::vmax(simd::splat(1.0f), d)));
  }
  std::uint32_t w = memory_.write;
  const std::uint32_t mask = memory_.left.mask;
  float* ml = memory_.left.samples.data();
  float* mr = memory_.right.samples.data();
  for (std::size_t i = 0; i < n; ++i) {
    const float* d = sweep + lanes * i;
    float wet_l, wet_r;
    if (voices_ == 2) {
      wet_l = (memory_.left.read(w, d[0]) + memory_.left.read(w, d[1])) / 2.0f;
      wet_r = (memory_.right.read(w, d[2]) + memory_.right.read(w, d[3])) / 2.0f;
    } else {
      wet_l = memory_.left.read(w, d[0]);
      wet_r = memory_.right.read(w, d[1]);
    }
    const float xl = left[i], xr = right[i];
    ml[w] = feedback * wet_l + xl + 1e-20f;
    mr[w] = feedback * wet_r + xr + 1e-20f;
    left[i] = xl + (wet_l - xl) * mix;
    right[i] = xr + (wet_r - xr) * mix;
    w = (w + 1) & mask;
  }
  memory_.write = w;
}

// Phaser.

float phaser_sweep_hz(float center_hz, float depth, float sin_value, float sample_rate) {
  return filter_coeffs::limit(center_hz * kernels::exp2_scalar(2.0f * depth * sin_value), 20.0f, 0.45f * sample_rate);
}

void PhaserUnit::set_sample_rate(float sample_rate, std::size_t) { sample_rate_ = sample_rate; }

void PhaserUnit::reset() {
  stages_.fill(f32x4{});
  last_out_ = f32x4{};
  phase_ = 0.0f;
}

namespace {

[[gnu::always_inline]] inline f32x4 phaser_sin(f32x4 q) { return kernels::sin_2pi4(q); }
[[gnu::always_inline]] inline simd::f32x8 phaser_sin(simd::f32x8 q) { return kernels::sin_2pi8(q); }

// The all-pass coefficients at the sweep phases q: tan-warped cutoffs of the centre moved
// up to 2 depth octaves either way.
template <class V>
[[gnu::always_inline]] inline V phaser_coefficients(V q, float depth, float center, float fs, bool scalar) {
  constexpr int lanes = sizeof(V) / sizeof(float);
  V sweep;
  if (scalar) {
    for (int k = 0; k < lanes; ++k) sweep[k] = kernels::sin_2pi_scalar(q[k]);
  } else {
    sweep = phaser_sin(q);
  }
  V f;
  if (scalar) {
    for (int k = 0; k < lanes; ++k) f[k] = center * kernels::exp2_scalar(2.0f * depth * sweep[k]);
  } else {
    f = center * kernels::exp2_lanes(2.0f * depth * sweep);
  }
  f = filter_coeffs::limit(f, V{} + 20.0f, V{} + 0.45f * fs);  // crossed below 44.4 Hz: the upper bound
  const V arg = 3.1415927f * f / fs;
  V t;
  if (scalar) {
    for (int k = 0; k < lanes; ++k) t[k] = kernels::tan_scalar(arg[k]);
  } else {
    t = kernels::tan_lanes(arg);
  }
  return (t - 1.0f) / (t + 1.0f);
}

// The ramp of one call from phase p0 to p0 + advance over n frames: the coefficients at
// its ends, the right side a quarter cycle on.
PhaserRamp phaser_ramp(float p0, float advance, float depth, float center, float fs, std::size_t n, bool scalar) {
  const float p1 = p0 + advance;
  const f32x4 a = phaser_coefficients(f32x4{p0, p1, p0 + 0.25f, p1 + 0.25f}, depth, center, fs, scalar);
  const f32x4 start{a[0], a[2], 0.0f, 0.0f};
  return {start, (f32x4{a[1], a[3], 0.0f, 0.0f} - start) / static_cast<float>(n)};
}

// The phase after a call that ends at `end`.
[[gnu::always_inline]] inline float phaser_wrap(float end) { return end - std::floor(end); }

template <class V>
[[gnu::always_inline]] inline V phaser_load(const float* p) {
  return kernels::vector_math_detail::Lanes<V>::load(p);
}
template <class V>
[[gnu::always_inline]] inline void phaser_store(float* p, V v) {
  kernels::vector_math_detail::Lanes<V>::store(p, v);
}

// The next kCalls calls' ramps from phase x0 on, their shared ends worked out once: the
// coefficients at each call's start phase and at the phase after the last, in lanes of V.
template <class V>
[[gnu::always_inline]] inline void phaser_ahead_body(PhaserAhead& b, float x0, float advance, float depth,
                                                     float center, float fs, std::size_t n) {
  constexpr std::size_t lanes = sizeof(V) / sizeof(float);
  constexpr std::size_t calls = PhaserAhead::kCalls;
  alignas(32) float x[calls], left[calls + lanes], right[calls + lanes];
  float p = x0;
  std::uint32_t whole = 0;
  for (std::size_t k = 0; k < calls; ++k) {
    x[k] = p;
    b.phase[k] = std::bit_cast<std::uint32_t>(p);
    const float end = p + advance;
    p = phaser_wrap(end);
    whole |= (std::bit_cast<std::uint32_t>(end) == std::bit_cast<std::uint32_t>(p) ? 1u : 0u) << k;
  }
  for (std::size_t k = 0; k < calls; k += lanes) {
    const V q = phaser_load<V>(x + k);
    phaser_store(left + k, phaser_coefficients(q, depth, center, fs, false));
    phaser_store(right + k, phaser_coefficients(q + 0.25f, depth, center, fs, false));
  }
  V last{};
  last[0] = p;
  last[1] = p + 0.25f;
  last = phaser_coefficients(last, depth, center, fs, false);
  left[calls] = last[0];
  right[calls] = last[1];
  const float frames = static_cast<float>(n);
  for (std::size_t k = 0; k < calls; k += lanes) {
    const V l = phaser_load<V>(left + k), r = phaser_load<V>(right + k);
    phaser_store(b.start_l.data() + k, l);
    phaser_store(b.start_r.data() + k, r);
    phaser_store(b.step_l.data() + k, (phaser_load<V>(left + k + 1) - l) / frames);
    phaser_store(b.step_r.data() + k, (phaser_load<V>(right + k + 1) - r) / frames);
  }
  b.whole = whole;
  b.at = 0;
}
BROVANE_TARGET_AVX2 void phaser_ahead_avx2(PhaserAhead& b, float x0, float advance, float depth, float center,
                                           float fs, std::size_t n) {
  phaser_ahead_body<simd::f32x8>(b, x0, advance, depth, center, fs, n);
}
void phaser_ahead_baseline(PhaserAhead& b, float x0, float advance, float depth, float center, float fs,
                           std::size_t n) {
  phaser_ahead_body<f32x4>(b, x0, advance, depth, center, fs, n);
}

}  // namespace

void PhaserUnit::process(std::span<const float> s, std::span<float> left, std::span<float> right,
                         const FxContext& context) {
  const std::size_t n = std::min({left.size(), right.size(), kFxMaxFrames});
  if (n == 0) return;
  const float fs = sample_rate_;
  const float depth = s[1], center = s[2], feedback = s[3], mix = s[4];
  const auto count = std::clamp<std::uint64_t>(saturating_cast<std::uint64_t>(fx_max(s[5], 0.0f)), 2, 8);
  const float advance = s[0] * static_cast<float>(n) / fs;
  const float p0 = phase_;
  const float next = phaser_wrap(p0 + advance);
  PhaserRamp ramp;
  if (fx_scalar_path(context)) {
    ramp = phaser_ramp(p0, advance, depth, center, fs, n, true);
  } else {
    // A ramp is a long chain of dependent steps: worked out a batch of calls ahead, it waits
    // once for the batch, beside the chains of the calls in between.
    const std::array<std::uint32_t, 5> made_for = {
        std::bit_cast<std::uint32_t>(s[0]), std::bit_cast<std::uint32_t>(s[1]), std::bit_cast<std::uint32_t>(s[2]),
        std::bit_cast<std::uint32_t>(fs), static_cast<std::uint32_t>(n)};
    const bool wide = context.path >= SimdPath::Avx2;
    const auto refill = [&](float x0) {
      if (wide) {
        phaser_ahead_avx2(ahead_, x0, advance, depth, center, fs, n);
      } else {
        phaser_ahead_baseline(ahead_, x0, advance, depth, center, fs, n);
      }
      ahead_.made_for = made_for;
    };
    if (!(ahead_.at < PhaserAhead::kCalls && made_for == ahead_.made_for &&
          std::bit_cast<std::uint32_t>(p0) == ahead_.phase[ahead_.at])) {
      refill(p0);
    }
    const std::size_t k = ahead_.at++;
    if ((ahead_.whole >> k & 1u) != 0) {
      ramp = {f32x4{ahead_.start_l[k], ahead_.start_r[k], 0.0f, 0.0f},
              f32x4{ahead_.step_l[k], ahead_.step_r[k], 0.0f, 0.0f}};
    } else {
      ramp = phaser_ramp(p0, advance, depth, center, fs, n, false);  // its end wraps
    }
    if (ahead_.at == PhaserAhead::kCalls) refill(next);
  }
  const float dry = 1.0f - 0.5f * mix;
  const float wet = 0.5f * mix;
  const PhaserRun run{ramp.start, ramp.step, feedback, wet, dry, left.data(), right.data(), n};
  switch (count) {
    case 2: phaser_run<2>(run, stages_, last_out_); break;
    case 3: phaser_run<3>(run, stages_, last_out_); break;
    case 4: phaser_run<4>(run, stages_, last_out_); break;
    case 5: phaser_run<5>(run, stages_, last_out_); break;
    case 6: phaser_run<6>(run, stages_, last_out_); break;
    case 7: phaser_run<7>(run, stages_, last_out_); break;
    default: phaser_run<8>(run, stages_, last_out_); break;
  }
  phase_ = next;
}

// Dimension.

void DimensionUnit::set_sample_rate(float sample_rate, std::size_t) {
  sample_rate_ = sample_rate;
  const std::uint32_t n = fx_memory_length(std::floor(0.06 * sample_rate) + 8.0);
  memory_.assign(n);
}

void DimensionUnit::reset() {
  memory_.clear();
}

void DimensionUnit::process(std::span<const float> s, std::span<float> left, std::span<float> right,
                            const FxContext& context) {
  const std::size_t n = std::min({left.size(), right.size(), kFxMaxFrames});
  if (n == 0 || memory_.left.empty()) return;
  const float fs = sample_rate_;
  const float e = s[0] * 0.0035f * fs;  // sweep depth in samples
  const float inc = s[1] / fs;
  const float gain = 0.5f * s[2];
  const bool scalar = fx_scalar_path(context);
  const f32x4 factor{1.0f, 1.37f, 0.71f, 1.93f};
  const f32x4 offset{0.0f, 0.25f, 0.5f, 0.75f};
  // The taps' centres in samples, from the exact times: 288, 480, 672 and 864 at 48 kHz.
  const double rate = fs;
  const f32x4 base{static_cast<float>(0.006 * rate), static_cast<float>(0.010 * rate),
                   static_cast<float>(0.014 * rate), static_cast<float>(0.018 * rate)};
  alignas(32) float taps[4 * kFxMaxFrames];
  float phase = phase_;
  for (std::size_t i = 0; i < n; ++i) {
    const float p = phase + inc;
    // The fractional part: p - 1 from 1 up to 2 (every rate below the sample rate).
    phase = p >= 1.0f ? p - 1.0f : p;
    if (!(phase >= 0.0f && phase < 1.0f)) phase = p - std::floor(p);
    simd::store4(taps + 4 * i, factor * phase + offset);
  }
  phase_ = phase;
  mod_sin(taps, 4 * n, scalar);
  std::uint32_t w = memory_.write;
  const std::uint32_t mask = memory_.left.mask;
  float* const ml = memory_.left.samples.data();
  float* const mr = memory_.right.samples.data();
  const float* const lefts[4] = {ml, ml, ml, ml};
  const float* const rights[4] = {mr, mr, mr, mr};
  // Every frame's four taps of each side, then their sums: four frames at a time, the
  // taps turned into lanes of frames (or one frame at a time, the scalar twin).
  alignas(16) f32x4 reads_l[kFxMaxFrames], reads_r[kFxMaxFrames];
  for (std::size_t i = 0; i < n; ++i) {
    ml[w] = left[i];
    mr[w] = right[i];
    const f32x4 t = simd::load4(taps + 4 * i) * e + base;
    reads_l[i] = fx_read4(lefts, mask, w, t);
    reads_r[i] = fx_read4(rights, mask, w, t);
    w = (w + 1) & mask;
  }
  memory_.write = w;
  std::size_t i = 0;
  if (!scalar) {
    for (; i + 4 <= n; i += 4) {
      f32x4 l0 = reads_l[i], l1 = reads_l[i + 1], l2 = reads_l[i + 2], l3 = reads_l[i + 3];
      f32x4 r0 = reads_r[i], r1 = reads_r[i + 1], r2 = reads_r[i + 2], r3 = reads_r[i + 3];
      lanes::transpose4(l0, l1, l2, l3);
      lanes::transpose4(r0, r1, r2, r3);
      const f32x4 xl = simd::load4(left.data() + i), xr = simd::load4(right.data() + i);
      simd::store4(left.data() + i, xl + (l0 - 0.6f * l1 + l2 - 0.6f * l3) * gain);
      simd::store4(right.data() + i, xr + (r1 + r3 - 0.6f * r0 - 0.6f * r2) * gain);
    }
  }
  for (; i < n; ++i) {
    const f32x4 l = reads_l[i], r = reads_r[i];
    left[i] += (l[0] - 0.6f * l[1] + l[2] - 0.6f * l[3]) * gain;
    right[i] += (r[1] + r[3] - 0.6f * r[0] - 0.6f * r[2]) * gain;
  }
}

}  // namespace brovane::zarv
