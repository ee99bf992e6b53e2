/*
 * Designs the low-pass sections of an Oversampler and runs the up and down filtering of a stereo
 * pair a block at a time. Each pair function copies the coefficients and states of both channels
 * into a local PairChain, filters every sub-sample there, and writes the states back at the end,
 * so the next block continues where this one stopped. The up and down filters keep separate
 * states. Pairs that cannot share a loop go through the one-sample functions of the header
 * instead.
 */
#include "engine/dsp/oversampler.hpp"

#include <algorithm>

#include "engine/dsp/simd/f32x4.hpp"

namespace brovane {

void oversampler_set_rate(Oversampler& os, float sample_rate, std::size_t factor) {
  const std::size_t f = factor == 0 ? 1 : std::min(factor, kMaxOversampling);
  // Compared after clamping: asking for 8 while running at 4, at the same rate, keeps the filter
  // states.
  if (f == os.factor && sample_rate == os.sample_rate) return;
  os.factor = f;
  os.sample_rate = sample_rate;
  // At 48000 Hz this gives 21600; at 96000 the 22000 limit wins over 43200. The sections run on
  // the raised stream, so they are designed for `rate`, 192000 for 48000 at factor 4.
  const float cutoff = std::min(0.45f * sample_rate, 22000.0f);
  const float rate = static_cast<float>(f) * sample_rate;
  for (std::size_t k = 0; k < kOversamplerSections; ++k) {
    const BiquadCoeffs c =
        design_biquad(BiquadKind::LowPass, rate, cutoff, kButterworth12Q[k], 0.0f);
    os.up[k] = BiquadSection{c, 0.0f, 0.0f};
    os.down[k] = BiquadSection{c, 0.0f, 0.0f};
  }
}

namespace oversampler_detail {

using simd::f32x4;

// Six sections of two channels in two lanes.
struct PairChain {
  // Lane 0 is left and lane 1 right; lanes 2 and 3 have zero coefficients and states, so they put
  // out 0.
  f32x4 b0[kOversamplerSections], b1[kOversamplerSections], b2[kOversamplerSections], a1[kOversamplerSections],
      a2[kOversamplerSections], z1[kOversamplerSections], z2[kOversamplerSections];
};

PairChain load_chain(const std::array<BiquadSection, kOversamplerSections>& l,
                     const std::array<BiquadSection, kOversamplerSections>& r) {
  PairChain p;
  for (std::size_t k = 0; k < kOversamplerSections; ++k) {
    p.b0[k] = f32x4{l[k].c.b0, r[k].c.b0, 0.0f, 0.0f};
    p.b1[k] = f32x4{l[k].c.b1, r[k].c.b1, 0.0f, 0.0f};
    p.b2[k] = f32x4{l[k].c.b2, r[k].c.b2, 0.0f, 0.0f};
    p.a1[k] = f32x4{l[k].c.a1, r[k].c.a1, 0.0f, 0.0f};
    p.a2[k] = f32x4{l[k].c.a2, r[k].c.a2, 0.0f, 0.0f};
    p.z1[k] = f32x4{l[k].z1, r[k].z1, 0.0f, 0.0f};
    p.z2[k] = f32x4{l[k].z2, r[k].z2, 0.0f, 0.0f};
  }
  return p;
}

// Only the states go back, since run_chain never changes the coefficients.
void store_states(const PairChain& p, std::array<BiquadSection, kOversamplerSections>& l,
                  std::array<BiquadSection, kOversamplerSections>& r) {
  for (std::size_t k = 0; k < kOversamplerSections; ++k) {
    l[k].z1 = p.z1[k][0];
    l[k].z2 = p.z2[k][0];
    r[k].z1 = p.z1[k][1];
    r[k].z2 = p.z2[k][1];
  }
}

// BiquadSection::process through the six sections, lane by lane.
[[gnu::always_inline]] inline f32x4 run_chain(PairChain& p, f32x4 v) {
#pragma GCC unroll 6
  for (std::size_t k = 0; k < kOversamplerSections; ++k) {
    const f32x4 y = p.b0[k] * v + p.z1[k];
    // Needs the old z2, so it must come before the line that overwrites z2.
    p.z1[k] = p.b1[k] * v - p.a1[k] * y + p.z2[k];
    p.z2[k] = p.b2[k] * v - p.a2[k] * y;
    v = y;
  }
  return v;
}

// Equal factors make the test on `left` cover both. Rates need not match, because each lane
// carries its own coefficients.
bool pairs(const Oversampler& left, const Oversampler& right) {
  return left.factor >= 2 && left.factor == right.factor;
}

}  // namespace oversampler_detail

void oversampler_up_pair(Oversampler& left, Oversampler& right, const float* xl, const float* xr, std::size_t n,
                         float gain, float* ul, float* ur) {
  using namespace oversampler_detail;
  const std::size_t f = left.factor;
  if (!pairs(left, right)) {
    // Factor 0 counts as 1, so each input still gives one output. With factors 4 and 2 and n = 64,
    // `ul` receives 256 values and `ur` 128.
    const std::size_t fl = std::max<std::size_t>(f, 1), fr = std::max<std::size_t>(right.factor, 1);
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = 0; j < fl; ++j) ul[i * fl + j] = oversampler_up(left, xl[i], j != 0) * gain;
      for (std::size_t j = 0; j < fr; ++j) ur[i * fr + j] = oversampler_up(right, xr[i], j != 0) * gain;
    }
    return;
  }
  PairChain p = load_chain(left.up, right.up);
  const auto scale = static_cast<float>(f);
  const f32x4 g = simd::splat(gain), tiny = simd::splat(1e-20f);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < f; ++j) {
      // The gain of `factor` makes up for the inserted zeros; 1e-20 keeps states off denormals.
      const f32x4 in = j == 0 ? f32x4{xl[i] * scale, xr[i] * scale, 0.0f, 0.0f} + tiny : simd::splat(0.0f) + tiny;
      // Gain comes after the filter, so changing it between blocks leaves the filter history
      // untouched.
      const f32x4 u = run_chain(p, in) * g;
      ul[i * f + j] = u[0];
      ur[i * f + j] = u[1];
    }
  }
  store_states(p, left.up, right.up);
}

void oversampler_down_pair(Oversampler& left, Oversampler& right, const float* vl, const float* vr, std::size_t n,
                           std::size_t keep, float* out_l, float* out_r) {
  using namespace oversampler_detail;
  if (!pairs(left, right)) {
    const std::size_t fl = std::max<std::size_t>(left.factor, 1), fr = std::max<std::size_t>(right.factor, 1);
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = 0; j < fl; ++j) {
        // Every sub-sample is filtered, even those dropped, because later outputs depend on the
        // states it leaves. `keep` must be below the factor, or nothing is written to the output.
        const float d = oversampler_down(left, vl[i * fl + j]);
        if (j == keep) out_l[i] = d;
      }
      for (std::size_t j = 0; j < fr; ++j) {
        const float d = oversampler_down(right, vr[i * fr + j]);
        if (j == keep) out_r[i] = d;
      }
    }
    return;
  }
  const std::size_t f = left.factor;
  PairChain p = load_chain(left.down, right.down);
  const f32x4 tiny = simd::splat(1e-20f);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < f; ++j) {
      const f32x4 d = run_chain(p, f32x4{vl[i * f + j], vr[i * f + j], 0.0f, 0.0f} + tiny);
      // With factor 4 and keep 0, frame 2 reads values 8 to 11 and outputs the result for value 8.
      if (j == keep) {
        out_l[i] = d[0];
        out_r[i] = d[1];
      }
    }
  }
  store_states(p, left.down, right.down);
}

}  // namespace brovane
