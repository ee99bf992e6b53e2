/*
 * Turns pitch and unison settings into numbers a wavetable reader can use: how far to step, which
 * band-limited copy to read, and how each stacked voice is tuned and panned. The unison layout has
 * two stages: a shared scalar plan fixes ratios, gains and pan angles, then a vector or a scalar
 * pass turns the angles into left and right gains. Warp modes come as a pair, one function bending
 * the read phase and the other estimating how much that steepens it. Nothing here keeps state
 * between calls.
 */
#include "engine/devices/zarv/voice/oscillator.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/dsp/simd/avx2_dispatch.hpp"
#include "engine/dsp/simd/f32x8.hpp"

// Band levels, phase increments, the unison layout and the warp positions: the per-chunk
// numbers the oscillator passes (oscillator.cpp) read.
namespace brovane::zarv {

namespace {

constexpr float kOscPi = 3.1415927f;

float osc_sign(float x) { return x < 0.0f ? -1.0f : 1.0f; }

}  // namespace

std::size_t zarv_band_harmonics(std::size_t level) {
  return std::max<std::size_t>(static_cast<std::size_t>(std::floor(1023.0 / std::pow(2.0, level / 2.0))), 1);
}

std::size_t select_band_level(float increment) {
  // Rounding up keeps the top harmonic at or below half the sample rate: increment 0.01 gives 2
  // log2(20.46) = 8.7, so level 9 with 45 harmonics, reaching 0.45. The 1e-9 floor keeps the
  // logarithm finite at increment 0.
  const double x = std::ceil(2.0 * std::log2(std::max(static_cast<double>(increment), 1e-9) * 2046.0));
  return static_cast<std::size_t>(std::clamp(x, 0.0, 20.0));
}

std::uint32_t zarv_phase_increment(float hz, float sample_rate) {
  const float inc = std::min(hz / sample_rate, 0.49f);
  // At most 0.49 of the cycle, so below 2^32; negative and NaN frequencies give 0.
  return inc > 0.0f ? static_cast<std::uint32_t>(static_cast<double>(inc) * 4294967296.0) : 0u;
}

namespace oscillator_layout {

// Per copy: frequency ratio, gain and pan phase (pan + 1) / 8 (a quarter turn spans the
// pan law), copies past the stack at the centre; the cosines and sines come after.
struct LayoutPlan {
  ZarvUnisonLayout out;
  // Stays 0 for copies past the stack, which silences them in both gain passes.
  alignas(32) std::array<float, 16> gain{};
  alignas(32) std::array<float, 16> phase{};
  std::size_t u = 1;
};

LayoutPlan plan_layout(std::uint64_t unison, float detune, float blend, float width) {
  LayoutPlan plan;
  plan.phase.fill(0.125f);
  const std::size_t u = std::clamp<std::uint64_t>(unison, 1, kZarvMaxUnison);
  plan.u = u;
  if (u == 1) {
    plan.out.ratio[0] = 1.0f;
    return plan;
  }
  const float fu = static_cast<float>(u);
  const float side = blend / std::sqrt(fu);
  const std::size_t m = u % 2 == 1 ? 1 : 2;
  // Solves m centre^2 + (u - m) side^2 = 1, so blend leaves the summed power alone: with 4 copies,
  // blend 0 gives 0.707 and 0, blend 1 gives 0.5 for all.
  const float centre = std::sqrt(std::max((1.0f - static_cast<float>(u - m) * side * side) / static_cast<float>(m),
                                          0.0f));
  const float w1 = std::min(width, 1.0f);
  const float w2 = std::clamp(width - 1.0f, 0.0f, 1.0f);
  for (std::size_t k = 0; k < u; ++k) {
    const bool is_centre = m == 1 ? k == (u - 1) / 2 : (k == u / 2 - 1 || k == u / 2);
    plan.gain[k] = is_centre ? centre : side;
    const float x = 2.0f * static_cast<float>(k) / static_cast<float>(u - 1) - 1.0f;
    const float ax = std::fabs(x);
    // The jitter factor is 0 at x = -1, 0 and 1, so the outermost copies keep the full detune and
    // an odd stack's middle copy stays in tune.
    const float o = std::clamp(x + (1.0f - ax) * ax * UNISON_JITTER[k % 16] * 8.0f / fu, -1.0f, 1.0f);
    const float c = detune * o * 0.6931472f / 12.0f;
    // Second-order series for 2^(detune o / 12); a full semitone gives 1.05943.
    plan.out.ratio[k] = 1.0f + c + c * c / 2.0f;
    const auto d = static_cast<std::size_t>(std::llabs(static_cast<long long>(2 * k + 1) - static_cast<long long>(u)));
    // Copies mirrored about the centre share d, and the side flips from one such pair to the next:
    // 4 copies go left, right, left, right, so each side gets a flat and a sharp one.
    const float sign = ((d + 1) >> 1) % 2 == 0 ? osc_sign(o) : -osc_sign(o);
    const float ro = std::sqrt(std::fabs(o));
    // Up to width 1 the pan scales with ro; beyond that w2 pulls every copy outwards, until at
    // width 2 all sit hard left or right.
    const float pan = std::clamp(((1.0f - ro) * w2 + w1 * ro) * sign, -1.0f, 1.0f);
    plan.phase[k] = (pan + 1.0f) * 0.125f;
  }
  return plan;
}

}  // namespace oscillator_layout

namespace {
[[gnu::always_inline]] inline ZarvUnisonLayout zarv_unison_layout_body(std::uint64_t unison, float detune, float blend, float width) {
  oscillator_layout::LayoutPlan plan = oscillator_layout::plan_layout(unison, detune, blend, width);
  if (plan.u == 1) {
    plan.out.left[0] = plan.out.right[0] = 1.0f;
    return plan.out;
  }
  for (std::size_t h = 0; h < 16; h += 8) {
    const simd::f32x8 phase = simd::load8(&plan.phase[h]);
    const simd::f32x8 gain = simd::load8(&plan.gain[h]);
    simd::store8(&plan.out.left[h], kernels::cos_2pi8(phase) * 1.4142135f * gain);
    simd::store8(&plan.out.right[h], kernels::sin_2pi8(phase) * 1.4142135f * gain);
  }
  return plan.out;
}
}  // namespace
BROVANE_AVX2_DISPATCH(ZarvUnisonLayout, zarv_unison_layout, (std::uint64_t unison, float detune, float blend, float width), (unison, detune, blend, width))

ZarvUnisonLayout zarv_unison_layout_scalar(std::uint64_t unison, float detune, float blend, float width) {
  oscillator_layout::LayoutPlan plan = oscillator_layout::plan_layout(unison, detune, blend, width);
  if (plan.u == 1) {
    plan.out.left[0] = plan.out.right[0] = 1.0f;
    return plan.out;
  }
  for (std::size_t k = 0; k < 16; ++k) {
    // The factors multiply in the same order as in the vector pass, since regrouping could round
    // differently and break the bit match.
    plan.out.left[k] = kernels::cos_2pi_scalar(plan.phase[k]) * 1.4142135f * plan.gain[k];
    plan.out.right[k] = kernels::sin_2pi_scalar(plan.phase[k]) * 1.4142135f * plan.gain[k];
  }
  return plan.out;
}

float zarv_warp_position(std::uint64_t mode, float a, float p, float mod) {
  switch (mode) {
    case kWarpSync: {
      const float q = (1.0f + 7.0f * a) * p;
      return q - std::floor(q);
    }
    case kWarpBendPlus: return std::pow(p, std::exp2(2.5f * a));
    case kWarpBendMinus: return 1.0f - std::pow(1.0f - p, std::exp2(2.5f * a));
    case kWarpPwm: return std::min(p / (1.0f - 0.92f * a), 1.0f);
    // Both halves meet at (1 + a) / 2 when p = 0.5; at a = 1 the frame is read forwards, then
    // backwards.
    case kWarpMirror: return p < 0.5f ? (1.0f + a) * p : (1.0f - 3.0f * a) * p + 2.0f * a;
    case kWarpFm: {
      const float q = p + 4.0f * a * a * mod;
      const float w = q - std::floor(q);
      // A tiny negative q can round up to exactly 1 after the floor is subtracted, so it wraps to
      // 0.
      return w < 1.0f ? w : 0.0f;
    }
    case kWarpPhaseDist: {
      // The frame's midpoint is reached at p = c, which moves from 0.5 down to 0.02 as a rises.
      const float c = 0.5f - 0.48f * a;
      return p < c ? 0.5f * p / c : 0.5f + 0.5f * (p - c) / (1.0f - c);
    }
    case kWarpQuantize: {
      const float n = std::max(std::round(std::exp2(8.0f - 7.0f * a)), 2.0f);
      return std::floor(p * n) / n;
    }
    default: return p;
  }
}

float zarv_warp_bandwidth(std::uint64_t mode, float a, float hz, float source_hz) {
  switch (mode) {
    case kWarpSync: return 1.0f + 7.0f * a;
    case kWarpBendPlus:
    case kWarpBendMinus: return std::exp2(2.5f * a);
    case kWarpPwm: return 1.0f / (1.0f - 0.92f * a);
    case kWarpMirror: return 1.0f + a;
    // Peak phase slope under a sine modulator: a = 0.5 with equal frequencies gives 1 + 2 pi =
    // 7.28. The floor of 1 Hz avoids dividing by zero.
    case kWarpFm: return 1.0f + 4.0f * a * a * 2.0f * kOscPi * std::min(source_hz / std::max(hz, 1.0f), 8.0f);
    case kWarpPhaseDist: return 0.5f / (0.5f - 0.48f * a);
    default: return 1.0f;
  }
}

}  // namespace brovane::zarv
