#include "engine/devices/zarv/fx/rhythm_units.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/devices/zarv/fx/fx_ramps.hpp"
#include "engine/devices/zarv/fx/fx_phase.hpp"
#include "engine/devices/zarv/fx/fx_sync.hpp"
#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/dsp/simd/f32x8.hpp"

namespace brovane::zarv {

namespace {

using simd::f32x4;
using simd::f32x8;
using f64x4 = double __attribute__((vector_size(32)));

// Patterns as written, step 1 first.
constexpr std::array<const char*, 8> kRhythmGatePatterns = {
    "X.X.X.X.X.X.X.X.", "XXXXXXXXXXXXXXXX", "..XX..XX..XX..XX", "X.XXX.XXX.XXX.XX",
    "X..X..X.X..X..X.", "XX.X.XX.XX.X.XX.", "X.XX.X.XX.X..XXX", "XXX.XX.XXXX.X.X.",
};

constexpr std::uint16_t rhythm_bits(const char* steps) {
  std::uint16_t bits = 0;
  for (int k = 0; k < 16; ++k) bits = static_cast<std::uint16_t>(bits | ((steps[k] == 'X' ? 1u : 0u) << k));
  return bits;
}

// Positions in steps (or cycles), counted in units of 2^-30 of a step: the counter's rounding cannot
// move an edge that falls on a frame (a step of 6000 frames is open for exactly 4800).
constexpr int kRhythmStepBits = 30;
constexpr std::int64_t kRhythmStepMask = (std::int64_t{1} << kRhythmStepBits) - 1;
constexpr std::int64_t kRhythmOpenUnits = 858993459;  // 0.8 of a step, rounded to a unit
constexpr double kRhythmUnit = 1.0 / static_cast<double>(std::int64_t{1} << kRhythmStepBits);
inline std::int64_t rhythm_step_units(double steps) {
  return static_cast<std::int64_t>((steps > 0.0 ? (steps < 4e9 ? steps : 4e9) : 0.0) * static_cast<double>(std::int64_t{1} << kRhythmStepBits) + 0.5);
}

constexpr std::array<std::uint16_t, 8> kRhythmGateBits = [] {
  std::array<std::uint16_t, 8> bits{};
  for (std::size_t p = 0; p < 8; ++p) bits[p] = rhythm_bits(kRhythmGatePatterns[p]);
  return bits;
}();

// Both channels times (gain - 1) mix + 1 for every frame's gain.
[[gnu::always_inline]] inline void rhythm_apply(const float* __restrict gains, float mix, std::span<float> left,
                                                std::span<float> right, std::size_t n) {
  float* __restrict l = left.data();
  float* __restrict r = right.data();
  for (std::size_t i = 0; i < n; ++i) {
    const float g = (gains[i] - 1.0f) * mix + 1.0f;
    l[i] *= g;
    r[i] *= g;
  }
}

// The gain smoothed toward every frame's target, both channels times (gain - 1) mix + 1:
// the recursion frame by frame, the products four frames at a time once their gains are
// known (gathered in registers, so the recursion waits on nothing else). Four frames of one
// target that the gain already rests on skip the recursion.
[[gnu::always_inline]] inline float rhythm_smooth_apply(const float* __restrict targets, float gain, float k,
                                                        float mix, std::span<float> left, std::span<float> right,
                                                        std::size_t n) {
  float* __restrict l = left.data();
  float* __restrict r = right.data();
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const float t = targets[i];
    if (targets[i + 1] == t && targets[i + 2] == t && targets[i + 3] == t &&
        std::bit_cast<std::uint32_t>(gain + (t - gain) * k) == std::bit_cast<std::uint32_t>(gain)) {
      // At rest on a steady target: every step gives the gain back, bit for bit.
      const f32x4 g = simd::splat((gain - 1.0f) * mix + 1.0f);
      simd::store4(l + i, simd::load4(l + i) * g);
      simd::store4(r + i, simd::load4(r + i) * g);
      continue;
    }
    const float g0 = gain += (targets[i] - gain) * k;
    const float g1 = gain += (targets[i + 1] - gain) * k;
    const float g2 = gain += (targets[i + 2] - gain) * k;
    const float g3 = gain += (targets[i + 3] - gain) * k;
    const f32x4 g = (f32x4{g0, g1, g2, g3} - 1.0f) * mix + 1.0f;
    simd::store4(l + i, simd::load4(l + i) * g);
    simd::store4(r + i, simd::load4(r + i) * g);
  }
  for (; i < n; ++i) {
    gain += (targets[i] - gain) * k;
    const float g = (gain - 1.0f) * mix + 1.0f;
    l[i] *= g;
    r[i] *= g;
  }
  return gain;
}

// floor(y) for 0 <= y < 2^52, exactly: the round-to-nearest magic number gives the nearest
// whole number, one too many where it rounded up.
[[gnu::always_inline]] inline f64x4 rhythm_floor_small4(f64x4 y) {
  const f64x4 magic = f64x4{} + 4503599627370496.0;
  const f64x4 r = (y + magic) - magic;
  return r > y ? r - 1.0 : r;
}

// floor(y) for y >= 0, exactly: below 2^52 the round-to-nearest magic number gives the
// nearest whole number, one too many where it rounded up; above it every double is whole.
[[gnu::always_inline]] inline f64x4 rhythm_floor4(f64x4 y) {
  const f64x4 magic = f64x4{} + 4503599627370496.0;
  return y < magic ? rhythm_floor_small4(y) : y;
}

// The phases rhythm_step_units gives four frames from `position` on (advanced by b a
// frame, as one at a time; it returns advanced past the four): the count a of 2^-30 steps
// of position / cycle (clamped as it clamps, rounded as its truncation rounds) less its
// whole steps, as a 2^-30 - floor(a 2^-30), in doubles, where every step is exact. A
// power-of-two cycle divides exactly as a product with its reciprocal `inverse`. The lanes
// are built in registers: lanes stored one by one and then loaded as a vector would stall.
template <bool PowerOfTwo>
[[gnu::always_inline]] inline f32x4 rhythm_phases4(double& position, double b, double cycle, double inverse) {
  f64x4 p;
  for (int k = 0; k < 4; ++k) {
    p[k] = position;
    position += b;
  }
  const double units = static_cast<double>(std::int64_t{1} << kRhythmStepBits);
  const f64x4 x = PowerOfTwo ? p * inverse : p / cycle;
  // x > 0 ? min(x, 4e9) : 0, NaN included, as the larger then the smaller.
  const f64x4 above = x > 0.0 ? x : f64x4{};
  const f64x4 clamped = above < 4e9 ? above : f64x4{} + 4e9;
  const f64x4 steps = rhythm_floor4(clamped * units + 0.5) * kRhythmUnit;  // below 2^52
  return __builtin_convertvector(steps - rhythm_floor_small4(steps), f32x4);
}
// Eight of them.
template <bool PowerOfTwo>
[[gnu::always_inline]] inline f32x8 rhythm_phases8(double& position, double b, double cycle, double inverse) {
  const f32x4 lo = rhythm_phases4<PowerOfTwo>(position, b, cycle, inverse);
  const f32x4 hi = rhythm_phases4<PowerOfTwo>(position, b, cycle, inverse);
  return __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
}

// The pump shapes over eight phases; the scalar twin lane by lane.
[[gnu::always_inline]] inline f32x8 rhythm_shape8(std::size_t shape, f32x8 phi, bool scalar) {
  if (scalar) {
    f32x8 y;
    for (int k = 0; k < 8; ++k) y[k] = pump_shape_value(shape, phi[k]);
    return y;
  }
  const f32x8 zero = simd::splat8(0.0f), one = simd::splat8(1.0f);
  switch (shape) {
    case 0: {
      const f32x8 x = simd::vmin8(phi * 1.6f, one);
      const simd::i32x8 flat = x == one;
      // The flat part after the duck: 1^1.6 is exactly 1.
      const simd::i32x4 low = __builtin_shufflevector(flat, flat, 0, 1, 2, 3);
      if (simd::all_lanes(low & __builtin_shufflevector(flat, flat, 4, 5, 6, 7))) return one;
      const f32x8 p = kernels::pow8(simd::vmax8(x, simd::splat8(1e-30f)), simd::splat8(1.6f));
      return x > zero ? p : zero;
    }
    case 1:
      return simd::vmin8(simd::vmax8((phi - 0.3f) * 4.0f, zero), one);
    case 2:
      return phi * phi;
    case 3: {
      const f32x8 x = one - phi;
      f32x8 root;
      for (int k = 0; k < 8; ++k) root[k] = std::sqrt(x[k]);
      return x * root;
    }
    case 4: {
      const f32x8 s = kernels::sin_2pi8(phi * 0.5f);
      return s * s;
    }
    case 5:
      return phi < simd::splat8(0.5f) ? one : zero;
    default:
      return kernels::cos_2pi8(phi) * 0.5f + 0.5f;
  }
}

// The beat n frames on from `position`, b a frame, added one frame at a time.
inline double rhythm_advance(double position, double b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) position += b;
  return position;
}

// The tempo targets of n frames from k.start on, eight frames at a time (the last group's
// spare lanes go unused, so `targets` holds n rounded up to eights); returns the beat n
// frames on.
[[gnu::always_inline]] inline double pump_targets(const PumpTargetKey& key, float* targets, std::size_t n) {
  const PumpTargetKey k = key;  // a copy: the stores to `targets` cannot change it
  const bool power_of_two = (std::bit_cast<std::uint64_t>(k.cycle) & ((std::uint64_t{1} << 52) - 1)) == 0;
  const double inverse = 1.0 / k.cycle;
  double q = k.start;
  for (std::size_t i = 0; i < n; i += 8) {
    const f32x8 phi = power_of_two ? rhythm_phases8<true>(q, k.b, k.cycle, inverse)
                                   : rhythm_phases8<false>(q, k.b, k.cycle, inverse);
    const f32x8 g = rhythm_shape8(k.shape, phi, k.scalar);
    simd::store8(targets + i, 1.0f - (1.0f - g) * k.depth);
  }
  return n % 8 == 0 ? q : rhythm_advance(k.start, k.b, n);  // q: the same n additions
}

}  // namespace

std::uint16_t gate_pattern_bits(std::size_t pattern) { return kRhythmGateBits[std::min<std::size_t>(pattern, 7)]; }

float pump_shape_value(std::size_t shape, float phi) {
  switch (shape) {
    case 0: {
      const float x = std::fmin(phi * 1.6f, 1.0f);
      return x > 0.0f ? kernels::pow_scalar(std::fmax(x, 1e-30f), 1.6f) : 0.0f;
    }
    case 1:
      return std::fmin(std::fmax((phi - 0.3f) * 4.0f, 0.0f), 1.0f);
    case 2:
      return phi * phi;
    case 3: {
      const float x = 1.0f - phi;
      return x * std::sqrt(x);
    }
    case 4: {
      const float s = kernels::sin_2pi_scalar(phi * 0.5f);
      return s * s;
    }
    case 5:
      return phi < 0.5f ? 1.0f : 0.0f;
    default:
      return kernels::cos_2pi_scalar(phi) * 0.5f + 0.5f;
  }
}

// Gate.

void GateUnit::set_sample_rate(float, std::size_t) {}

void GateUnit::reset() {
  position_ = 0.0;
  gain_ = 1.0f;
}

inline void GateUnit::process_body(std::span<const float> s, std::span<float> left, std::span<float> right,
                       const FxContext& context) {
  const std::size_t n = std::min({left.size(), right.size(), kFxMaxFrames});
  if (n == 0) return;
  const double fs = context.sample_rate;
  const double bps = fx_beats_per_second(context);
  const double b = bps / fs;
  const double step = fx_rate_beats(s[0]);
  const std::uint16_t bits = gate_pattern_bits(fx_sync_index(s[1]));
  const float depth = s[2], mix = s[4];
  const double time = (step / bps * s[3] * 0.4 + 0.001) * fs;
  if (!(time == smoothing_for_)) {
    smoothing_for_ = time;
    smoothing_ = 1.0f - static_cast<float>(std::exp(-1.0 / time));
  }
  const float closed = 1.0f - depth, k = smoothing_;
  double position = fx_beat_at_start(context, position_);
  float gain = gain_;
  alignas(16) float gains[kFxMaxFrames];
  for (std::size_t i = 0; i < n; ++i) {
    const std::int64_t a = rhythm_step_units(position / step);
    const auto index = static_cast<std::uint32_t>((a >> kRhythmStepBits) & 15);
    const bool open = (a & kRhythmStepMask) < kRhythmOpenUnits && ((bits >> index) & 1u) != 0;
    gain += ((open ? 1.0f : closed) - gain) * k;
    gains[i] = gain;
    position += b;
  }
  gain_ = gain;
  rhythm_apply(gains, mix, left, right, n);
  position_ = fx_beat_kept(context, position);
}

ZARV_FX_PROCESS_DISPATCH(GateUnit)

void GateUnit::readout(std::span<float, kFxReadoutCount> values) const { values[0] = gain_; }

// Pump.

void PumpUnit::set_sample_rate(float, std::size_t) {}

void PumpUnit::reset() {
  position_ = 0.0;
  gain_ = 1.0f;
  ahead_ = {};
  ahead_count_ = 0;
}

inline void PumpUnit::process_body(std::span<const float> s, std::span<float> left, std::span<float> right,
                       const FxContext& context) {
  const std::size_t n = std::min({left.size(), right.size(), kFxMaxFrames});
  if (n == 0) return;
  const ProcessContext& p = context.process;
  const double fs = context.sample_rate;
  const double b = fx_beats_per_second(context) / fs;
  const double cycle = fx_rate_beats(s[0]);
  const std::size_t shape = fx_whole_index(s[1], 6);
  const float depth = s[2], smooth = s[3], mix = s[4];
  if (!(smooth == smooth_for_ && context.sample_rate == rate_for_)) {
    smooth_for_ = smooth;
    rate_for_ = context.sample_rate;
    smoothing_ = 1.0f - static_cast<float>(std::exp(-1.0 / ((0.03 * smooth + 0.0015) * fs)));
    key_rise_ = 1.0f - static_cast<float>(std::exp(-1.0 / (0.002 * fs)));
    key_fall_ = 1.0f - static_cast<float>(std::exp(-1.0 / ((smooth * 0.4 + 0.06) * fs)));
  }
  const float o = smoothing_;
  const bool keyed = p.sidechain_left.has_value() && p.sidechain_right.has_value() && s.size() > 5 && s[5] > 0.5f;
  double position = fx_beat_at_start(context, position_);
  keyed_ = keyed;
  if (keyed) {
    alignas(16) float targets[kFxMaxFrames];
    const std::span<const float> sl = *p.sidechain_left, sr = *p.sidechain_right;
    const float rise = key_rise_, fall = key_fall_;
    float key = key_level_;
    for (std::size_t i = 0; i < n; ++i) {
      const float x = fx_max(i < sl.size() ? std::fabs(sl[i]) : 0.0f, i < sr.size() ? std::fabs(sr[i]) : 0.0f);
      key += (x > key ? rise : fall) * (x - key);
      targets[i] = 1.0f - fx_min(4.0f * key, 1.0f) * depth;
    }
    key_level_ = key;
    gain_ = rhythm_smooth_apply(targets, gain_, o, mix, left, right, n);
    position += b * static_cast<double>(n);
  } else {
    const PumpTargetKey now{position, b, cycle, shape, depth, fx_scalar_path(context)};
    float* targets = targets_[ahead_slot_].data();
    if (ahead_ == now && ahead_count_ >= n) {
      position = ahead_count_ == n ? ahead_end_ : rhythm_advance(position, b, n);
    } else {
      position = pump_targets(now, targets, n);
    }
    gain_ = rhythm_smooth_apply(targets, gain_, o, mix, left, right, n);
    ahead_slot_ ^= 1;
    ahead_ = now;
    ahead_.start = fx_beat_after(context, position, n);
    ahead_count_ = n;
    ahead_end_ = pump_targets(ahead_, targets_[ahead_slot_].data(), n);
  }
  position_ = fx_beat_kept(context, position);
}

ZARV_FX_PROCESS_DISPATCH(PumpUnit)

void PumpUnit::readout(std::span<float, kFxReadoutCount> values) const {
  values[0] = gain_;
  values[1] = keyed_ ? 1.0f : 0.0f;
}

}  // namespace brovane::zarv
