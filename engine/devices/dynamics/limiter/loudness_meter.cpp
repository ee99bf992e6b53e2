#include "engine/devices/dynamics/limiter/loudness_meter.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/devices/dynamics/limiter/k_weighting.hpp"
#include "engine/dsp/kernels/state_guard.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/numeric.hpp"

namespace brovane {
namespace {

using simd::f32x4;
using simd::i32x4;

// The four sections side by side in one vector, pipelined by one frame: lanes 0 and 1
// run the shelves on frame i while lanes 2 and 3 run the high-passes on the shelves'
// output of frame i - 1. Each lane does exactly what its section's own process does.
struct KWeightingRun {
  f32x4 b0, b1, b2, a1, a2;
  f32x4 z1, z2;

  explicit KWeightingRun(const LoudnessMeter& m) {
    auto lanes = [&](auto field) {
      return f32x4{field(m.k_weighting[0]), field(m.k_weighting[1]), field(m.k_weighting[2]),
                   field(m.k_weighting[3])};
    };
    b0 = lanes([](const BiquadSection& s) { return s.c.b0; });
    b1 = lanes([](const BiquadSection& s) { return s.c.b1; });
    b2 = lanes([](const BiquadSection& s) { return s.c.b2; });
    a1 = lanes([](const BiquadSection& s) { return s.c.a1; });
    a2 = lanes([](const BiquadSection& s) { return s.c.a2; });
    z1 = lanes([](const BiquadSection& s) { return s.z1; });
    z2 = lanes([](const BiquadSection& s) { return s.z2; });
  }

  void save(LoudnessMeter& m) const {
    for (int k = 0; k < 4; ++k) {
      m.k_weighting[k].z1 = z1[k];
      m.k_weighting[k].z2 = z2[k];
    }
  }

  // One step of the lanes selected by `active` (all bits set) on x; the others keep
  // their states. A lane whose two states are both below the guard, or either not
  // finite, is cleared whole: the states of these filters nearly cancel, so clearing
  // one alone would feed the other.
  [[gnu::always_inline]] f32x4 step(f32x4 x, i32x4 active) {
    const f32x4 y = b0 * x + z1;
    const f32x4 n1 = b1 * x - a1 * y + z2;
    const f32x4 n2 = b2 * x - a2 * y;
    z1 = active ? n1 : z1;
    z2 = active ? n2 : z2;
    const i32x4 keep = kernels::usable4(z1) | kernels::usable4(z2);
    const f32x4 largest = simd::splat(std::numeric_limits<float>::max());
    const i32x4 finite = (simd::vabs(z1) <= largest) & (simd::vabs(z2) <= largest);
    if (!simd::all_lanes(keep & finite)) [[unlikely]] {
      z1 = (keep & finite) ? z1 : simd::splat(0.0f);
      z2 = (keep & finite) ? z2 : simd::splat(0.0f);
    }
    return y;
  }
};

double mean_of_newest(const LoudnessMeter& m, std::uint64_t count) {
  double sum = 0.0;
  for (std::uint64_t j = 1; j <= count; ++j) {
    sum += m.block_power[(m.ring_pos + kLoudnessBlocks - j) % kLoudnessBlocks];
  }
  return sum / static_cast<double>(count);
}

void finish_block(LoudnessMeter& m) {
  m.block_power[m.ring_pos] = m.power_sum / static_cast<double>(m.block_count);
  m.ring_pos = (m.ring_pos + 1) % kLoudnessBlocks;
  m.ring_filled = std::min<std::uint64_t>(m.ring_filled + 1, kLoudnessBlocks);
  m.power_sum = 0.0;
  m.block_count = 0;
  m.momentary_lufs = lufs_of_power(mean_of_newest(m, std::min<std::uint64_t>(m.ring_filled, 4)));
  m.short_term_lufs = lufs_of_power(mean_of_newest(m, m.ring_filled));
}

// The weighted power of one frame (lanes 2 and 3 of a step's output).
[[gnu::always_inline]] inline void add_power(LoudnessMeter& m, f32x4 y) {
  const double kl = y[2];
  const double kr = y[3];
  m.power_sum += kl * kl + kr * kr;
  if (++m.block_count >= m.block_length) finish_block(m);
}

}  // namespace

float lufs_of_power(double mean_power) {
  if (!(mean_power > 1e-12)) return kSilentLufs;
  return static_cast<float>(10.0 * std::log10(mean_power) - 0.691);
}

void loudness_prepare(LoudnessMeter& m, float sample_rate) {
  const KWeighting k = design_k_weighting(sample_rate);
  m.k_weighting[0].c = k.shelf;
  m.k_weighting[1].c = k.shelf;
  m.k_weighting[2].c = k.high_pass;
  m.k_weighting[3].c = k.high_pass;
  m.block_length = std::max<std::uint32_t>(saturating_cast<std::uint32_t>(0.1 * sample_rate), 1);
  loudness_reset(m);
}

void loudness_reset(LoudnessMeter& m) {
  for (BiquadSection& s : m.k_weighting) s.clear();
  m.block_power.fill(0.0);
  m.power_sum = 0.0;
  m.ring_pos = 0;
  m.ring_filled = 0;
  m.block_count = 0;
  m.momentary_lufs = kSilentLufs;
  m.short_term_lufs = kSilentLufs;
}

void loudness_process(LoudnessMeter& m, const float* left, const float* right, std::size_t n) {
  if (n == 0) return;
  const i32x4 shelves = {-1, -1, 0, 0};
  const i32x4 both = {-1, -1, -1, -1};
  const i32x4 high_passes = {0, 0, -1, -1};
  KWeightingRun run(m);
  f32x4 y = run.step(f32x4{left[0], right[0], 0.0f, 0.0f}, shelves);
  for (std::size_t i = 1; i < n; ++i) {
    y = run.step(f32x4{left[i], right[i], y[0], y[1]}, both);
    add_power(m, y);
  }
  y = run.step(f32x4{0.0f, 0.0f, y[0], y[1]}, high_passes);
  add_power(m, y);
  run.save(m);
}

}  // namespace brovane
