#include "engine/devices/zarv/fx/mod_units.hpp"

#include <algorithm>
#include <cmath>

#include "engine/devices/zarv/fx/fx_ramps.hpp"
#include "engine/devices/zarv/voice/filter_coeffs.hpp"
#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/dsp/stereo_biquad.hpp"
#include "engine/numeric.hpp"

namespace brovane::zarv {

namespace {

using simd::f32x4;

// sin(2 pi q) in four lanes: the vector function, or its scalar twin lane by lane.
f32x4 mod_sin4(f32x4 q, bool scalar) {
  if (!scalar) return kernels::sin_2pi4(q);
  return f32x4{kernels::sin_2pi_scalar(q[0]), kernels::sin_2pi_scalar(q[1]), kernels::sin_2pi_scalar(q[2]),
               kernels::sin_2pi_scalar(q[3])};
}

}  // namespace

// Chorus and flanger.

void ChorusUnit::set_sample_rate(float sample_rate, std::size_t) {
  sample_rate_ = sample_rate;
  const std::uint32_t n = fx_memory_length(std::floor(0.07 * sample_rate) + 8.0);
  left_.assign(n);
  right_.assign(n);
  write_ = 0;
}

void ChorusUnit::reset() {
  left_.clear();
  right_.clear();
  phase_ = 0.0f;
}

void ChorusUnit::process(std::span<const float> s, std::span<float> left, std::span<float> right, const FxContext&) {
  const std::size_t n = std::min({left.size(), right.size(), kFxMaxFrames});
  if (n == 0 || left_.empty()) return;
  const float fs = sample_rate_;
  const float inc = s[0] / fs;
  const float depth = s[1] * 0.001f * fs;
  const float base = s[2] * 0.001f * fs;
  const float feedback = s[3], mix = s[4];
  const float cap = static_cast<float>(left_.samples.size() - 4);
  const bool scalar = fx_scalar_path();
  // Every frame's delays: lanes left voice 0, left voice 1, right voice 0, right voice 1.
  alignas(16) f32x4 delay[kFxMaxFrames];
  float phase = phase_;
  for (std::size_t i = 0; i < n; ++i) {
    phase += inc;
    if (phase >= 1.0f) phase -= 1.0f;
    const f32x4 sweep = mod_sin4(f32x4{phase, phase + 0.5f, phase + 0.25f, phase + 0.75f}, scalar);
    delay[i] = simd::vmin(simd::splat(cap), simd::vmax(simd::splat(1.0f), (sweep * 0.5f + 0.5f) * depth + base));
  }
  phase_ = phase;
  std::uint32_t w = write_;
  const std::uint32_t mask = left_.mask;
  float* ml = left_.samples.data();
  float* mr = right_.samples.data();
  for (std::size_t i = 0; i < n; ++i) {
    const f32x4 d = delay[i];
    float wet_l = left_.read(w, d[0]);
    float wet_r = right_.read(w, d[2]);
    if (voices_ == 2) {
      wet_l = (wet_l + left_.read(w, d[1])) / 2.0f;
      wet_r = (wet_r + right_.read(w, d[3])) / 2.0f;
    }
    const float xl = left[i], xr = right[i];
    ml[w] = feedback * wet_l + xl + 1e-20f;
    mr[w] = feedback * wet_r + xr + 1e-20f;
    left[i] = xl + (wet_l - xl) * mix;
    right[i] = xr + (wet_r - xr) * mix;
    w = (w + 1) & mask;
  }
  write_ = w;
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

void PhaserUnit::process(std::span<const float> s, std::span<float> left, std::span<float> right, const FxContext&) {
  const std::size_t n = std::min({left.size(), right.size(), kFxMaxFrames});
  if (n == 0) return;
  const float fs = sample_rate_;
  const float depth = s[1], center = s[2], feedback = s[3], mix = s[4];
  const auto count = std::clamp<std::uint64_t>(saturating_cast<std::uint64_t>(std::fmax(s[5], 0.0f)), 2, 8);
  const float p0 = phase_;
  const float p1 = p0 + s[0] * static_cast<float>(n) / fs;
  // The four coefficients of the call: left start and end, right start and end.
  const f32x4 q{p0, p1, p0 + 0.25f, p1 + 0.25f};
  const bool scalar = fx_scalar_path();
  const f32x4 sweep = mod_sin4(q, scalar);
  const f32x4 lo = simd::splat(20.0f), hi = simd::splat(0.45f * fs);
  f32x4 f;
  if (scalar) {
    for (int k = 0; k < 4; ++k) f[k] = center * kernels::exp2_scalar(2.0f * depth * sweep[k]);
  } else {
    f = center * kernels::exp2_4(2.0f * depth * sweep);
  }
  f = filter_coeffs::limit(f, lo, hi);  // crossed below 44.4 Hz: the upper bound
  f32x4 t;
  const f32x4 arg = 3.1415927f * f / fs;
  if (scalar) {
    for (int k = 0; k < 4; ++k) t[k] = kernels::tan_scalar(arg[k]);
  } else {
    t = kernels::tan4(arg);
  }
  const f32x4 a = (t - 1.0f) / (t + 1.0f);
  const f32x4 a_start{a[0], a[2], 0.0f, 0.0f};
  const f32x4 a_step = (f32x4{a[1], a[3], 0.0f, 0.0f} - a_start) / static_cast<float>(n);
  const float dry = 1.0f - 0.5f * mix;
  const float wet = 0.5f * mix;
  std::array<f32x4, 8> st = stages_;
  f32x4 last = last_out_;
  for (std::size_t i = 0; i < n; ++i) {
    const f32x4 c = a_start + static_cast<float>(i + 1) * a_step;
    const f32x4 in = stereo_pair(left[i], right[i]);
    f32x4 x = in + feedback * last;
    for (std::size_t k = 0; k < count; ++k) {
      const f32x4 y = c * x + st[k];
      st[k] = x - c * y + 1e-20f;
      x = y;
    }
    last = x;
    const f32x4 out = x * wet + in * dry;
    left[i] = out[0];
    right[i] = out[1];
  }
  stages_ = st;
  last_out_ = last;
  phase_ = p1 - std::floor(p1);
}

// Dimension.

void DimensionUnit::set_sample_rate(float sample_rate, std::size_t) {
  sample_rate_ = sample_rate;
  const std::uint32_t n = fx_memory_length(std::floor(0.06 * sample_rate) + 8.0);
  left_.assign(n);
  right_.assign(n);
  write_ = 0;
}

void DimensionUnit::reset() {
  left_.clear();
  right_.clear();
}

void DimensionUnit::process(std::span<const float> s, std::span<float> left, std::span<float> right,
                            const FxContext&) {
  const std::size_t n = std::min({left.size(), right.size(), kFxMaxFrames});
  if (n == 0 || left_.empty()) return;
  const float fs = sample_rate_;
  const float e = s[0] * 0.0035f * fs;  // sweep depth in samples
  const float inc = s[1] / fs;
  const float gain = 0.5f * s[2];
  const bool scalar = fx_scalar_path();
  const f32x4 factor{1.0f, 1.37f, 0.71f, 1.93f};
  const f32x4 offset{0.0f, 0.25f, 0.5f, 0.75f};
  // The taps' centres in samples, from the exact times: 288, 480, 672 and 864 at 48 kHz.
  const double rate = fs;
  const f32x4 base{static_cast<float>(0.006 * rate), static_cast<float>(0.010 * rate),
                   static_cast<float>(0.014 * rate), static_cast<float>(0.018 * rate)};
  alignas(16) f32x4 taps[kFxMaxFrames];
  float phase = phase_;
  for (std::size_t i = 0; i < n; ++i) {
    const float p = phase + inc;
    phase = p - std::floor(p);
    taps[i] = mod_sin4(factor * phase + offset, scalar) * e + base;
  }
  phase_ = phase;
  std::uint32_t w = write_;
  const std::uint32_t mask = left_.mask;
  for (std::size_t i = 0; i < n; ++i) {
    const float xl = left[i], xr = right[i];
    left_.samples[w] = xl;
    right_.samples[w] = xr;
    const f32x4 t = taps[i];
    const f32x4 l{left_.read(w, t[0]), left_.read(w, t[1]), left_.read(w, t[2]), left_.read(w, t[3])};
    const f32x4 r{right_.read(w, t[0]), right_.read(w, t[1]), right_.read(w, t[2]), right_.read(w, t[3])};
    left[i] = xl + (l[0] - 0.6f * l[1] + l[2] - 0.6f * l[3]) * gain;
    right[i] = xr + (r[1] + r[3] - 0.6f * r[0] - 0.6f * r[2]) * gain;
    w = (w + 1) & mask;
  }
  write_ = w;
}

}  // namespace brovane::zarv
