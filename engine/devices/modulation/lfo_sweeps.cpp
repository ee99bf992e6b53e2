/*
 * Turns LFO phases into the control values of three effects: a phaser frequency, a flanger delay
 * and a tremolo gain. Each sweep shifts the phase for channel 1, folds it into [0, 1), draws a
 * waveform and scales it. The one-value functions use the standard maths library, while the runs
 * go through run4 or run1 with a small function for the value and use the vector_math kernels. A
 * change to a formula therefore has to be made in the one-value, vector and scalar forms alike.
 */
#include "engine/devices/modulation/lfo_sweeps.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/dsp/simd/f32x4.hpp"

namespace brovane {

namespace {

using simd::f32x4;
using simd::i32x4;
using simd::splat;

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr float kHalfPi = 0.5f * std::numbers::pi_v<float>;
constexpr float kWhole = 8388608.0f;  // 2^23: floats this large are whole numbers

// The fraction by truncation, lowered for negative phases; the same steps in both forms.
[[gnu::always_inline]] inline f32x4 fraction4(f32x4 p) {
  // False for NaN as well as for huge values, so both become phase 0 before the integer
  // conversion, which could not represent them.
  const i32x4 ok = simd::vabs(p) < splat(kWhole);
  const f32x4 q = ok ? p : splat(0.0f);
  f32x4 t = __builtin_convertvector(__builtin_convertvector(q, i32x4), f32x4);
  // Truncation goes towards zero, so a negative phase needs one less: -0.25 truncates to 0, is
  // lowered to -1 and leaves 0.75.
  t = t > q ? t - splat(1.0f) : t;
  const f32x4 r = q - t;
  // A very small negative phase gives a difference that rounds to 1, outside the range the
  // waveforms expect, so it becomes 0.
  return r < splat(1.0f) ? r : splat(0.0f);
}
inline float fraction_scalar(float p) {
  const float q = simd::sabs(p) < kWhole ? p : 0.0f;
  float t = static_cast<float>(static_cast<int>(q));
  t = t > q ? t - 1.0f : t;
  const float r = q - t;
  return r < 1.0f ? r : 0.0f;
}

// The offset is in cycles and applies to channel 1 alone; the sum may leave [0, 1), so callers
// fold it afterwards.
float channel_phase(float phase, int channel, float offset) { return channel == 1 ? phase + offset : phase; }

float triangle(float x) { return 1.0f - 4.0f * std::fabs(x - 0.5f); }

float tremolo_shape(int shape, float x) {
  switch (shape) {
    case 1:
      return triangle(x);
    case 2:
      return x < 0.5f ? 1.0f : -1.0f;
    case 3:
      return 1.0f - 2.0f * x;
    // Shape 0 and unknown numbers draw the sine. Like the triangle it starts a cycle at -1,
    // whereas the square and the saw start at +1.
    default:
      return std::sin(kTwoPi * x - kHalfPi);
  }
}

// A run of n values in groups of four, the last group partial.
template <typename Group>
void run4(const float* phases, float offset, int channel, float* out, std::size_t n, Group group) {
  const f32x4 off = splat(channel == 1 ? offset : 0.0f);
  for (std::size_t i = 0; i < n; i += 4) {
    const f32x4 p = simd::load_at(phases, i, n);
    const f32x4 x = fraction4(channel == 1 ? p + off : p);
    simd::store_at(out, i, n, group(x));
  }
}

template <typename One>
void run1(const float* phases, float offset, int channel, float* out, std::size_t n, One one) {
  // The phase is folded after the offset is added, so `one` can rely on a value in [0, 1), as
  // `group` can in run4.
  for (std::size_t i = 0; i < n; ++i) {
    const float p = phases[i];
    out[i] = one(fraction_scalar(channel == 1 ? p + offset : p));
  }
}

// -cos(2 pi x), that is sin(2 pi x - pi / 2).
[[gnu::always_inline]] inline f32x4 low_sine4(f32x4 x) { return splat(0.0f) - kernels::cos_2pi4(x); }
inline float low_sine_scalar(float x) { return 0.0f - kernels::cos_2pi_scalar(x); }

[[gnu::always_inline]] inline f32x4 triangle4(f32x4 x) {
  return splat(1.0f) - splat(4.0f) * simd::vabs(x - splat(0.5f));
}
inline float triangle_scalar(float x) { return 1.0f - 4.0f * simd::sabs(x - 0.5f); }

}  // namespace

float sweep_fraction(float phase) { return fraction_scalar(phase); }

float phaser_sweep(const PhaserSweep& s, float phase, int channel) {
  const float x = sweep_fraction(channel_phase(phase, channel, s.offset));
  // The sine moves the exponent, so the sweep is even in octaves: up to 2.5 either way at depth 1.
  // A centre of 1000 Hz then runs from about 177 Hz at phase 0 to about 5657 Hz at phase 0.5.
  return s.centre_hz * std::exp2(2.5f * s.depth * std::sin(kTwoPi * x - kHalfPi));
}

float flanger_sweep(const FlangerSweep& s, float phase, int channel) {
  const float t = triangle(sweep_fraction(channel_phase(phase, channel, s.offset)));
  // Through zero the result is signed and has no floor: 5 ms at depth 0.5 swings between -2.5 and
  // +2.5 ms.
  if (s.through_zero) return s.delay_ms * s.depth * t;
  // Here the delay only shortens: 5 ms at depth 0.5 goes from 5 ms at phase 0 to 2.5 ms at phase
  // 0.5. The floor matters near depth 1, where the formula reaches 0.
  return std::max(s.delay_ms * (1.0f - s.depth * (0.5f * t + 0.5f)), kFlangerSweepFloorMs);
}

TremoloLevel tremolo_gain(const TremoloSweep& s, float phase, int channel) {
  const float g = tremolo_shape(s.shape, sweep_fraction(channel_phase(phase, channel, s.offset)));
  // The first value is the whole gain, the second its constant dry part. With depth 0.8 and mix
  // 0.5, a waveform at -1 gives 0.2 x 0.5 + 0.5 = 0.6 and one at +1 gives 1.
  return {(1.0f - s.depth * (0.5f - 0.5f * g)) * s.mix + (1.0f - s.mix), 1.0f - s.mix};
}

void phaser_sweep_run(const PhaserSweep& s, const float* phases, int channel, float* out, std::size_t n) {
  const f32x4 k = splat(2.5f * s.depth);
  const f32x4 c = splat(s.centre_hz);
  run4(phases, s.offset, channel, out, n, [&](f32x4 x) { return c * kernels::exp2_4(k * low_sine4(x)); });
}

void phaser_sweep_run_scalar(const PhaserSweep& s, const float* phases, int channel, float* out, std::size_t n) {
  const float k = 2.5f * s.depth;
  run1(phases, s.offset, channel, out, n,
       [&](float x) { return s.centre_hz * kernels::exp2_scalar(k * low_sine_scalar(x)); });
}

void flanger_sweep_run(const FlangerSweep& s, const float* phases, int channel, float* out, std::size_t n) {
  const f32x4 delay = splat(s.delay_ms);
  const f32x4 depth = splat(s.depth);
  if (s.through_zero) {
    // The product is formed once, in the order the scalar run uses, so both multiply the triangle
    // by the same rounded factor.
    const f32x4 k = delay * depth;
    run4(phases, s.offset, channel, out, n, [&](f32x4 x) { return k * triangle4(x); });
    return;
  }
  run4(phases, s.offset, channel, out, n, [&](f32x4 x) {
    const f32x4 v = delay * (splat(1.0f) - depth * (splat(0.5f) * triangle4(x) + splat(0.5f)));
    return simd::vmax(v, splat(kFlangerSweepFloorMs));
  });
}

void flanger_sweep_run_scalar(const FlangerSweep& s, const float* phases, int channel, float* out,
                              std::size_t n) {
  if (s.through_zero) {
    const float k = s.delay_ms * s.depth;
    run1(phases, s.offset, channel, out, n, [&](float x) { return k * triangle_scalar(x); });
    return;
  }
  run1(phases, s.offset, channel, out, n, [&](float x) {
    const float v = s.delay_ms * (1.0f - s.depth * (0.5f * triangle_scalar(x) + 0.5f));
    return simd::smax(v, kFlangerSweepFloorMs);
  });
}

void tremolo_gain_run(const TremoloSweep& s, const float* phases, int channel, float* out, std::size_t n) {
  const f32x4 depth = splat(s.depth);
  const f32x4 mix = splat(s.mix);
  const f32x4 dry = splat(1.0f - s.mix);
  // Takes the waveform in [-1, 1] to the whole gain. The dry part is included but not written
  // separately, unlike in tremolo_gain.
  auto level = [&](f32x4 g) { return (splat(1.0f) - depth * (splat(0.5f) - splat(0.5f) * g)) * mix + dry; };
  // The shape is fixed for a run, so it is chosen once out here and each loop holds a single
  // waveform.
  switch (s.shape) {
    case 1:
      run4(phases, s.offset, channel, out, n, [&](f32x4 x) { return level(triangle4(x)); });
      return;
    case 2:
      run4(phases, s.offset, channel, out, n,
           [&](f32x4 x) { return level(x < splat(0.5f) ? splat(1.0f) : splat(-1.0f)); });
      return;
    case 3:
      run4(phases, s.offset, channel, out, n, [&](f32x4 x) { return level(splat(1.0f) - splat(2.0f) * x); });
      return;
    default:
      run4(phases, s.offset, channel, out, n, [&](f32x4 x) { return level(low_sine4(x)); });
      return;
  }
}

void tremolo_gain_run_scalar(const TremoloSweep& s, const float* phases, int channel, float* out,
                             std::size_t n) {
  const float dry = 1.0f - s.mix;
  auto level = [&](float g) { return (1.0f - s.depth * (0.5f - 0.5f * g)) * s.mix + dry; };
  run1(phases, s.offset, channel, out, n, [&](float x) {
    // The choice is made for each value here; the cases and the default must match the vector
    // form's switch.
    switch (s.shape) {
      case 1:
        return level(triangle_scalar(x));
      case 2:
        return level(x < 0.5f ? 1.0f : -1.0f);
      case 3:
        return level(1.0f - 2.0f * x);
      default:
        return level(low_sine_scalar(x));
    }
  });
}

}  // namespace brovane
